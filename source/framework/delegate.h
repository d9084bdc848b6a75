#pragma once
// Delegates and named events. A delegate binds an event name to one member
// function of one object; every delegate bound under a name forms a chain
// that firing walks in binding order. Tables (qelDelegateMap) own their
// chains through shared pointers and keep them until they are destroyed.
//
// Delegates hold a plain pointer to their object, and objects bind into
// other objects' tables, so a table can outlive a binder. Every bindable
// object therefore carries a liveness token (qelBindable); a delegate keeps
// the token of its object, and firing passes over a delegate whose object is
// gone instead of calling into freed memory.

#include <type_traits>
#include <utility>

#include "core/assert.h"
#include "core/types.h"
#include "framework/hashMap.h"
#include "framework/kstring.h"
#include "framework/sharedPtr.h"

// Shared between an object and the delegates bound to it; cleared when the
// object goes.
class qelLiveness {
public:
    bool m_bAlive = true;
};

// Base of every class whose member functions are bound to named events.
class qelBindable {
public:
    qelBindable() = default;
    // A copy is another object: it gets its own token when it is first bound.
    qelBindable(const qelBindable&) {}
    qelBindable& operator=(const qelBindable&) { return *this; }
    ~qelBindable() { RevokeBindings(); }

    // The token that delegates bound to this object keep.
    const qelSharedPtr<qelLiveness>& LivenessToken() {
        if (!m_liveness.IsValid()) m_liveness = qelSharedPtr<qelLiveness>(new qelLiveness);
        return m_liveness;
    }
    // Every delegate bound to this object so far stops calling it; later
    // bindings work again.
    void RevokeBindings() {
        if (m_liveness.IsValid()) m_liveness->m_bAlive = false;
        m_liveness.Release();
    }

private:
    qelSharedPtr<qelLiveness> m_liveness;
};

class qelDelegateCallbackBase {
public:
    explicit qelDelegateCallbackBase(const char* name) : name(name) {}
    virtual ~qelDelegateCallbackBase() = default;

    virtual void InvokePointerInt(void* pointer, int32 value) = 0;
    virtual void InvokePointer(void* pointer) = 0;
    virtual void InvokeFloat(float value) = 0;
    virtual void Invoke() = 0;

    // Appends a delegate behind the chain's last one; called on the head.
    void Append(const qelSharedPtr<qelDelegateCallbackBase>& delegate) {
        if (next.IsValid()) {
            qelAssert(m_pLast.Get());
            if (m_pLast.IsValid()) m_pLast->next = delegate;
        } else {
            next = delegate;
        }
        m_pLast = delegate;
    }

    // False once the bound object has been destroyed.
    bool IsLive() const { return m_liveness.IsValid() && m_liveness->m_bAlive; }

    qelStr name;
    qelSharedPtr<qelDelegateCallbackBase> next;
    qelSharedPtr<qelDelegateCallbackBase> m_pLast;  // on the head only

protected:
    qelSharedPtr<qelLiveness> m_liveness;
};

template <typename T>
class qelDelegateCallback final : public qelDelegateCallbackBase {
public:
    using callback_t = void (T::*)();
    using callback1F_t = void (T::*)(float);
    using callback1P_t = void (T::*)(void*);
    using callback2PI_t = void (T::*)(void*, int32);

    qelDelegateCallback(const char* name, T* object, callback_t callback)
        : qelDelegateCallbackBase(name), m_pObject(object), m_pCallback(callback) {
        Track();
    }
    qelDelegateCallback(const char* name, T* object, callback1F_t callback)
        : qelDelegateCallbackBase(name), m_pObject(object), m_pCallback1F(callback) {
        Track();
    }
    qelDelegateCallback(const char* name, T* object, callback1P_t callback)
        : qelDelegateCallbackBase(name), m_pObject(object), m_pCallback1P(callback) {
        Track();
    }
    qelDelegateCallback(const char* name, T* object, callback2PI_t callback)
        : qelDelegateCallbackBase(name), m_pObject(object), m_pCallback2PI(callback) {
        Track();
    }

    void InvokePointerInt(void* pointer, int32 value) override {
        qelAssert(m_pCallback2PI);
        if (m_pCallback2PI && IsLive()) (m_pObject->*m_pCallback2PI)(pointer, value);
    }
    void InvokePointer(void* pointer) override {
        qelAssert(m_pCallback1P);
        if (m_pCallback1P && IsLive()) (m_pObject->*m_pCallback1P)(pointer);
    }
    void InvokeFloat(float value) override {
        qelAssert(m_pCallback1F);
        if (m_pCallback1F && IsLive()) (m_pObject->*m_pCallback1F)(value);
    }
    void Invoke() override {
        qelAssert(m_pCallback);
        if (m_pCallback && IsLive()) (m_pObject->*m_pCallback)();
    }

    T* m_pObject;
    callback_t m_pCallback = nullptr;
    callback1F_t m_pCallback1F = nullptr;
    callback1P_t m_pCallback1P = nullptr;
    callback2PI_t m_pCallback2PI = nullptr;

private:
    void Track() {
        static_assert(std::is_base_of_v<qelBindable, T>, "bound objects carry a liveness token");
        if (m_pObject) m_liveness = m_pObject->LivenessToken();
    }
};

// Builds the shared delegate that a table's Add takes.
template <typename T, typename F>
qelSharedPtr<qelDelegateCallbackBase> qelMakeDelegate(const char* name, T* object, F callback) {
    return qelSharedPtr<qelDelegateCallbackBase>(new qelDelegateCallback<T>(name, object, callback));
}

class qelDelegateMap {
public:
    using chain_t = qelSharedPtr<qelDelegateCallbackBase>;
    // Firing an event that is already firing on the same table is endless
    // recursion and is refused with a warning. Chains of other events and
    // tables, as a level wires its actors, nest freely up to this depth,
    // which keeps handlers that make fresh objects off the end of the stack.
    static constexpr int32 MAX_FIRING_DEPTH = 1024;

    qelDelegateMap() = default;
    qelDelegateMap(const qelDelegateMap&) = delete;
    qelDelegateMap& operator=(const qelDelegateMap&) = delete;

    // Appends to the chain of the delegate's name, or starts that chain.
    void Add(const chain_t& delegate);

    void Invoke(const char* name);
    void InvokePointer(const char* name, void* pointer);
    void InvokeFloat(const char* name, float value);

    // The chain's head, or null.
    qelDelegateCallbackBase* Find(const char* name) const {
        const auto* node = m_chains.Find(name);
        return node ? node->value.Get() : nullptr;
    }
    uint64 ChainCount() const { return m_chains.Count(); }
    static int32 FiringDepth();

private:
    template <typename F>
    void Fire(const char* name, F&& call);
    // False (with a warning) when the event is already firing on this table
    // or firing is nested too deep.
    bool EnterFiring(const char* name) const;
    static void LeaveFiring();

    // Keyed by the head delegate's own name text.
    qelHashMap<const char*, chain_t> m_chains;
};

template <typename F>
void qelDelegateMap::Fire(const char* name, F&& call) {
    if (!name) name = "";
    const auto* node = m_chains.Find(name);
    if (!node) return;
    if (!EnterFiring(name)) return;
    // The walk holds each delegate it stands on, so a handler may let go of
    // the chain (or of the whole table) without freeing the element in use;
    // it follows the live next links, so delegates bound meanwhile are reached.
    chain_t current = node->value;
    while (current.IsValid()) {
        if (current->IsLive()) call(*current);
        chain_t following = current->next;
        current = std::move(following);
    }
    LeaveFiring();
}

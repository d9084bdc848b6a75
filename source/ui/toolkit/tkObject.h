#pragma once
// Toolkit objects: a class, a name, a parent and children in the order they
// were attached, and the object's variables, event handlers and timers.
//
// Destroying an object destroys its children first (in attach order), then
// runs its class's destroy operations (most derived first) and frees its
// handlers, timers and variables. While an event or a timer is being
// delivered, destruction is held back: the object leaves its parent at once
// and receives nothing more, and is freed when the outermost delivery
// returns, so a handler may destroy the object it runs on.

#include <cstddef>

#include "core/types.h"
#include "ui/toolkit/tkClass.h"
#include "ui/toolkit/tkEvent.h"
#include "ui/toolkit/tkTimer.h"
#include "ui/toolkit/tkVariable.h"

class qelTkObject {
public:
    static constexpr int32 NAME_SIZE = 128;

    // Every object's block comes from the allocation hooks with the asking
    // file and line (QEL_TK_NEW); null when they have none.
    static void* operator new(std::size_t size, const char* file, int line) noexcept;
    static void operator delete(void* block, const char* file, int line);
    static void operator delete(void* block);

    // An object of the class (its size, at least the base's, zero-filled)
    // with its init operations run, attached to the parent when one is
    // given; null when out of memory.
    static qelTkObject* New(qelTkObject* parent, const char* name, const qelTkClass& cls, const char* file,
                            int line);

    qelTkObject();
    virtual ~qelTkObject();
    qelTkObject(const qelTkObject&) = delete;
    qelTkObject& operator=(const qelTkObject&) = delete;

    // Sets the class and runs the init operations of its registered
    // ancestors and its own, outermost first.
    void InitClass(const qelTkClass& cls);
    const qelTkClass& GetClass() const { return *m_pClass; }
    const char* GetClassName() const { return m_pClass->name[0] ? m_pClass->name : m_pClass->hierarchy; }
    // A whole hierarchy, the last element or a pattern ending in "*".
    bool OfClass(const char* pattern) const { return qelTkClassMatches(*m_pClass, pattern); }

    const char* GetName() const { return m_name; }
    void SetName(const char* name);

    qelTkObject* GetParent() const { return m_pParent; }
    qelTkObject* GetFirstChild() const { return m_pFirstChild; }
    qelTkObject* GetLastChild() const { return m_pLastChild; }
    qelTkObject* GetNextSibling() const { return m_pNextSibling; }
    qelTkObject* GetPrevSibling() const { return m_pPrevSibling; }
    int32 ChildCount() const;
    // The root of the tree the object is in.
    qelTkObject* GetRoot();

    // Appends the child (leaving its old parent first). Attaching an object
    // under itself or its own descendant is refused.
    bool Attach(qelTkObject* child);
    // Runs on the child once it is attached (a widget takes its new
    // parent's visibility).
    virtual void Attached() {}
    void Detach();
    void Destroy();
    bool IsDying() const { return m_bDying; }

    // The direct child of exactly that name; a path "a/b/c" of such names.
    qelTkObject* FindChild(const char* name) const;
    qelTkObject* Find(const char* path) const;
    // Depth first, each object before its children, children in attach
    // order. The visitor returns false to stop the walk; so does the walk.
    template <class Visitor>
    bool WalkDepthFirst(Visitor&& visit) {
        if (!visit(*this)) return false;
        for (qelTkObject* child = m_pFirstChild; child; child = child->m_pNextSibling) {
            if (!child->WalkDepthFirst(visit)) return false;
        }
        return true;
    }

    qelTkVariables& Vars() { return m_vars; }
    const qelTkVariables& Vars() const { return m_vars; }
    qelTkEvents& Events() { return m_events; }
    qelTkTimers& Timers() { return m_timers; }

private:
    friend class qelTkEvents;
    friend class qelTkDelivery;

    void Unlink();
    void MarkDying();
    void DestroyNow();
    void NeedSweep();

    const qelTkClass* m_pClass;
    char m_name[NAME_SIZE] = {};
    qelTkObject* m_pParent = nullptr;
    qelTkObject* m_pFirstChild = nullptr;
    qelTkObject* m_pLastChild = nullptr;
    qelTkObject* m_pNextSibling = nullptr;
    qelTkObject* m_pPrevSibling = nullptr;
    bool m_bDying = false;
    bool m_bNeedsSweep = false;
    qelTkObject* m_pNextDoomed = nullptr;  // destructions held back
    qelTkObject* m_pNextSweep = nullptr;   // objects with handlers to free
    qelTkVariables m_vars;
    qelTkEvents m_events;
    qelTkTimers m_timers;
};

#define QEL_TK_NEW(Type) new (__FILE__, __LINE__) Type
#define QEL_TK_OBJECT_NEW(parent, name, cls) qelTkObject::New((parent), (name), (cls), __FILE__, __LINE__)

// A delivery in progress (an event posted, timers processed): objects
// destroyed and handlers removed meanwhile wait for the outermost one to end.
class qelTkDelivery {
public:
    qelTkDelivery();
    ~qelTkDelivery();
    qelTkDelivery(const qelTkDelivery&) = delete;
    qelTkDelivery& operator=(const qelTkDelivery&) = delete;

    static bool Running();

private:
    friend class qelTkObject;
    static void HoldBackDestruction(qelTkObject& object);
    static void HoldBackSweep(qelTkObject& object);
    static void ForgetSweep(qelTkObject& object);
    static void Finish();
};

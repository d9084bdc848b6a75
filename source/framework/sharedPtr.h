#pragma once
// Shared ownership of one object through a separately allocated controller
// that holds a strong and a weak count. The counts are plain integers: shared
// pointers stay on one thread. No weak references are taken, so the weak
// count only keeps the controller alive until the object has been disposed of.

#include <cassert>
#include <utility>

#include "core/types.h"

namespace qelSharedPtrInternals {

class qelReferenceController {
public:
    virtual ~qelReferenceController() = default;
    // Destroys the owned object; called once, when the strong count drops to 0.
    virtual void DisposeObject() = 0;

    int32 m_strongCount = 1;
    int32 m_weakCount = 1;
};

template <typename T>
class qelReferenceControllerImpl : public qelReferenceController {
public:
    explicit qelReferenceControllerImpl(T* object) : m_pObject(object) {}

    void DisposeObject() override {
        delete m_pObject;
        m_pObject = nullptr;
    }

    T* m_pObject;
};

}  // namespace qelSharedPtrInternals

template <typename T>
class qelSharedPtr {
public:
    qelSharedPtr() = default;

    // Takes ownership of a new object. The controller deletes it as the type
    // it was made as, so a base pointer may hold a derived object.
    template <typename U>
    explicit qelSharedPtr(U* object) : m_pObject(object) {
        if (object) m_pController = new qelSharedPtrInternals::qelReferenceControllerImpl<U>(object);
    }

    qelSharedPtr(const qelSharedPtr& other) : m_pObject(other.m_pObject), m_pController(other.m_pController) {
        if (m_pController) m_pController->m_strongCount++;
    }

    template <typename U>
    qelSharedPtr(const qelSharedPtr<U>& other) : m_pObject(other.m_pObject), m_pController(other.m_pController) {
        if (m_pController) m_pController->m_strongCount++;
    }

    qelSharedPtr(qelSharedPtr&& other) noexcept
        : m_pObject(std::exchange(other.m_pObject, nullptr)), m_pController(std::exchange(other.m_pController, nullptr)) {}

    ~qelSharedPtr() { Release(); }

    qelSharedPtr& operator=(const qelSharedPtr& other) {
        // Count the new owner first: assigning a pointer to itself stays safe.
        if (other.m_pController) other.m_pController->m_strongCount++;
        T* object = other.m_pObject;
        qelSharedPtrInternals::qelReferenceController* controller = other.m_pController;
        Release();
        m_pObject = object;
        m_pController = controller;
        return *this;
    }

    qelSharedPtr& operator=(qelSharedPtr&& other) noexcept {
        if (this != &other) {
            Release();
            m_pObject = std::exchange(other.m_pObject, nullptr);
            m_pController = std::exchange(other.m_pController, nullptr);
        }
        return *this;
    }

    void Release() {
        qelSharedPtrInternals::qelReferenceController* controller = m_pController;
        m_pObject = nullptr;
        m_pController = nullptr;
        if (!controller) return;
        if (controller->m_strongCount-- == 1) {
            controller->DisposeObject();
            if (controller->m_weakCount-- == 1) delete controller;
        }
    }

    bool IsValid() const { return m_pObject != nullptr; }
    T* Get() const { return m_pObject; }
    int32 UseCount() const { return m_pController ? m_pController->m_strongCount : 0; }

    T& operator*() const {
        assert(IsValid());
        return *m_pObject;
    }
    T* operator->() const {
        assert(IsValid());
        return m_pObject;
    }

    bool operator==(const qelSharedPtr& other) const { return m_pObject == other.m_pObject; }

private:
    template <typename U>
    friend class qelSharedPtr;

    T* m_pObject = nullptr;
    qelSharedPtrInternals::qelReferenceController* m_pController = nullptr;
};

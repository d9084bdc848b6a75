#pragma once
// Intrusive reference counting: the object carries its count, a counted
// pointer holds one reference, and the last release destroys the object.

#include <cassert>
#include <utility>

#include "core/types.h"

class qelRefCountObject {
public:
    qelRefCountObject() = default;
    qelRefCountObject(const qelRefCountObject&) = delete;
    qelRefCountObject& operator=(const qelRefCountObject&) = delete;
    virtual ~qelRefCountObject() { assert(m_refCount == 0); }

    void AddRef() { m_refCount++; }
    // Drops one reference; the last one destroys the object.
    void Release() {
        if (--m_refCount == 0) delete this;
    }
    int32 RefCount() const { return m_refCount; }

protected:
    int32 m_refCount = 0;
};

template <typename T>
class qelRefCountPtr {
public:
    qelRefCountPtr() = default;
    qelRefCountPtr(T* object) : m_pObject(object) {  // implicit: a counted pointer stands for its object
        if (m_pObject) m_pObject->AddRef();
    }
    qelRefCountPtr(const qelRefCountPtr& other) : qelRefCountPtr(other.m_pObject) {}
    qelRefCountPtr(qelRefCountPtr&& other) noexcept : m_pObject(std::exchange(other.m_pObject, nullptr)) {}
    ~qelRefCountPtr() { Release(); }

    qelRefCountPtr& operator=(T* object) {
        if (object == m_pObject) return *this;
        // Count the new object before letting go of the old one, which may own it.
        if (object) object->AddRef();
        Release();
        m_pObject = object;
        return *this;
    }
    qelRefCountPtr& operator=(const qelRefCountPtr& other) { return *this = other.m_pObject; }
    qelRefCountPtr& operator=(qelRefCountPtr&& other) noexcept {
        if (this != &other) {
            Release();
            m_pObject = std::exchange(other.m_pObject, nullptr);
        }
        return *this;
    }

    void Release() {
        T* object = std::exchange(m_pObject, nullptr);
        if (object) object->Release();
    }

    T* Get() const { return m_pObject; }
    T* RefType() const { return m_pObject; }
    T* operator->() const { return m_pObject; }
    T& operator*() const { return *m_pObject; }
    bool IsValid() const { return m_pObject != nullptr; }

private:
    T* m_pObject = nullptr;
};

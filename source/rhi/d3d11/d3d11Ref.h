#pragma once
// A counted reference to a Direct3D object. Creation calls hand out objects
// that already carry one reference for the caller: Receive passes the slot
// to such a call, Set adds a reference of its own.

#include <utility>

template <typename T>
class qelD3D11Ref {
public:
    qelD3D11Ref() = default;
    qelD3D11Ref(const qelD3D11Ref& other) { Set(other.m_p); }
    qelD3D11Ref(qelD3D11Ref&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    ~qelD3D11Ref() { Release(); }

    qelD3D11Ref& operator=(const qelD3D11Ref& other) {
        Set(other.m_p);
        return *this;
    }
    qelD3D11Ref& operator=(qelD3D11Ref&& other) noexcept {
        if (this != &other) {
            Release();
            m_p = std::exchange(other.m_p, nullptr);
        }
        return *this;
    }

    void Set(T* object) {
        if (object) object->AddRef();
        Release();
        m_p = object;
    }
    // The slot for a creation call's result; what was held is released.
    T** Receive() {
        Release();
        return &m_p;
    }
    void** ReceiveVoid() { return reinterpret_cast<void**>(Receive()); }
    void Release() {
        T* object = std::exchange(m_p, nullptr);
        if (object) object->Release();
    }

    T* RefType() const { return m_p; }
    T* operator->() const { return m_p; }

private:
    T* m_p = nullptr;
};

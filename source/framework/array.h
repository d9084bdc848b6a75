#pragma once
// Growable array that grows in whole steps of its granularity. Element access
// is checked against the allocated size (not the length): slots between the
// length and the size are valid storage that owners fill directly.

#include <utility>

#include "core/assert.h"
#include "core/types.h"

template <typename T>
class qelArray {
public:
    static constexpr uint32 DEFAULT_GRANULARITY = 64;

    qelArray() = default;
    explicit qelArray(uint32 size) : m_dwGranularity(size) {
        qelAssert(size != 0);
        if (m_dwGranularity == 0) m_dwGranularity = DEFAULT_GRANULARITY;
    }
    qelArray(const qelArray& other) { *this = other; }
    qelArray(qelArray&& other) noexcept { Swap(other); }
    ~qelArray() { Release(); }

    qelArray& operator=(const qelArray& other);
    qelArray& operator=(qelArray&& other) noexcept {
        if (this != &other) {
            Release();
            Swap(other);
        }
        return *this;
    }

    T* Push(const T& value);
    T* PushNew();
    void Remove(uint32 index);
    void Resize(uint32 n);

    T* Data() {
        qelAssert(m_dwSize > 0);
        return m_pData;
    }

    T& operator[](uint32 index) {
        qelAssert(index < m_dwSize);
        return index < m_dwSize ? m_pData[index] : Scratch();
    }
    const T& operator[](uint32 index) const {
        qelAssert(index < m_dwSize);
        return index < m_dwSize ? m_pData[index] : Scratch();
    }

    T& Last() {
        qelAssert(m_dwLength > 0);
        return m_dwLength > 0 ? m_pData[m_dwLength - 1] : Scratch();
    }

    uint32 Length() const { return m_dwLength; }
    uint32 Size() const { return m_dwSize; }
    uint32 Granularity() const { return m_dwGranularity; }
    void Clear() { m_dwLength = 0; }
    void Empty() { Resize(0); }

    T* begin() { return m_pData; }
    T* end() { return m_pData + m_dwLength; }
    const T* begin() const { return m_pData; }
    const T* end() const { return m_pData + m_dwLength; }

private:
    // Stands in for a slot outside the storage, so a bad index that the
    // assertion let through never touches memory the array does not own.
    static T& Scratch() {
        static T scratch;
        scratch = T();
        return scratch;
    }

    uint32 RoundUp(uint32 n) const { return (n + m_dwGranularity - 1) / m_dwGranularity * m_dwGranularity; }

    void Release() {
        if (m_dwSize != 0) delete[] m_pData;
        m_pData = nullptr;
        m_dwSize = 0;
        m_dwLength = 0;
    }

    void Swap(qelArray& other) noexcept {
        std::swap(m_pData, other.m_pData);
        std::swap(m_dwSize, other.m_dwSize);
        std::swap(m_dwLength, other.m_dwLength);
        std::swap(m_dwGranularity, other.m_dwGranularity);
    }

    T* m_pData = nullptr;
    uint32 m_dwSize = 0;
    uint32 m_dwLength = 0;
    uint32 m_dwGranularity = DEFAULT_GRANULARITY;
};

template <typename T>
qelArray<T>& qelArray<T>::operator=(const qelArray& other) {
    if (this == &other) return *this;
    Release();
    m_dwSize = other.m_dwSize;
    m_dwLength = other.m_dwLength;
    m_dwGranularity = other.m_dwGranularity;
    if (m_dwSize != 0) {
        m_pData = new T[m_dwSize];
        for (uint32 i = 0; i < m_dwLength; i++) m_pData[i] = other.m_pData[i];
    }
    return *this;
}

template <typename T>
T* qelArray<T>::Push(const T& value) {
    if (m_dwLength + 1 >= m_dwSize) {
        // The value may be one of our own elements, which the growth moves away.
        T copy(value);
        Resize(m_dwSize + m_dwGranularity);
        m_pData[m_dwLength] = std::move(copy);
    } else {
        m_pData[m_dwLength] = value;
    }
    return &m_pData[m_dwLength++];
}

template <typename T>
T* qelArray<T>::PushNew() {
    if (m_dwLength + 1 >= m_dwSize) Resize(m_dwSize + m_dwGranularity);
    return &m_pData[m_dwLength++];
}

template <typename T>
void qelArray<T>::Resize(uint32 n) {
    if (n == m_dwSize) return;
    if (n == 0) {
        Release();
        return;
    }
    qelAssert(m_dwGranularity > 0);
    const uint32 newSize = RoundUp(n);
    T* data = new T[newSize];
    if (m_pData) {
        const uint32 kept = n < m_dwLength ? n : m_dwLength;
        for (uint32 i = 0; i < kept; i++) data[i] = std::move(m_pData[i]);
        delete[] m_pData;
    }
    m_pData = data;
    m_dwSize = newSize;
    if (n < m_dwLength) m_dwLength = n;
}

template <typename T>
void qelArray<T>::Remove(uint32 index) {
    if (m_dwSize < 2 || m_dwLength == 0 || index >= m_dwLength) return;
    qelAssert(index < m_dwSize);
    qelAssert(m_dwGranularity > 0);
    if (m_dwLength == 1) {
        Release();
        return;
    }
    for (uint32 i = index; i + 1 < m_dwLength; i++) m_pData[i] = std::move(m_pData[i + 1]);
    m_pData[m_dwLength - 1] = T();
    // The length drops before any shrink, so the shrink keeps every element.
    m_dwLength--;
    if (RoundUp(m_dwLength) != m_dwSize) Resize(m_dwLength);
}

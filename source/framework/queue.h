#pragma once
// A ring of fixed capacity: empty when both indices are equal. It keeps no
// count and has no full test, so posting into a ring with capacity - 1 unread
// elements makes it read as empty.

#include <new>

#include "core/types.h"

template <typename T, uint32 INLINE_CAPACITY = 64>
class qelQueue {
public:
    qelQueue() : m_capacity(INLINE_CAPACITY), m_write(0), m_read(0), m_pStorage(m_inline) {}
    ~qelQueue() {
        if (m_pStorage != m_inline) delete[] m_pStorage;
    }
    qelQueue(const qelQueue&) = delete;
    qelQueue& operator=(const qelQueue&) = delete;

    // Replaces the inline storage with a larger ring of its own; the indices
    // restart. When the allocation fails the ring has no storage and stores
    // nothing.
    void Allocate(uint32 capacity, const T& blank) {
        if (m_pStorage != m_inline) delete[] m_pStorage;
        m_pStorage = new (std::nothrow) T[capacity];
        m_capacity = capacity;
        m_write = m_read = 0;
        Fill(blank);
    }

    void Fill(const T& blank) {
        if (!m_pStorage) return;
        for (uint32 i = 0; i < m_capacity; i++) m_pStorage[i] = blank;
    }

    void Push(const T& value) {
        if (!m_pStorage) return;
        m_pStorage[m_write] = value;
        m_write = (m_write + 1) % m_capacity;
    }

    bool Pop(T& out) {
        if (m_read == m_write) return false;
        out = m_pStorage[m_read];
        m_read = (m_read + 1) % m_capacity;
        return true;
    }

    bool IsEmpty() const { return m_read == m_write; }
    uint32 Capacity() const { return m_capacity; }
    uint32 WriteIndex() const { return m_write; }
    uint32 ReadIndex() const { return m_read; }

private:
    uint32 m_capacity;
    uint32 m_write;
    uint32 m_read;
    T* m_pStorage;
    T m_inline[INLINE_CAPACITY];
};

#pragma once
// Push-only stack that grows by a fixed step. Indexed access is checked
// against the allocated slots, not against the items pushed.

#include <utility>

#include "core/assert.h"
#include "core/types.h"

template <typename T>
class qelStack {
public:
    explicit qelStack(uint32 stackSize) : m_dwStackSize(stackSize) {}
    ~qelStack() { delete[] m_pItems; }

    qelStack(const qelStack&) = delete;
    qelStack& operator=(const qelStack&) = delete;

    // Drops the items and starts again with stackSize slots, also the step.
    void Init(uint32 stackSize) {
        qelAssert(stackSize != 0);
        delete[] m_pItems;
        m_pItems = new T[stackSize];
        m_dwLength = stackSize;
        m_dwCount = 0;
        m_dwStackSize = stackSize;
    }

    void Push(const T& value) {
        if (m_pItems && m_dwCount < m_dwLength) {
            m_pItems[m_dwCount++] = value;
            return;
        }
        // The value may be one of our own items, which the growth moves away.
        T copy(value);
        if (!Grow()) return;
        m_pItems[m_dwCount++] = std::move(copy);
    }

    // Makes room for at least `slots` items at once, keeping those pushed;
    // the growth step stays as it is.
    void Reserve(uint32 slots) {
        if (slots <= m_dwLength) return;
        T* items = new T[slots];
        for (uint32 i = 0; i < m_dwCount; i++) items[i] = std::move(m_pItems[i]);
        delete[] m_pItems;
        m_pItems = items;
        m_dwLength = slots;
    }

    // The new top item, left for the caller to fill.
    T* PushNew() {
        if (!Grow()) return &Scratch();
        return &m_pItems[m_dwCount++];
    }

    T& operator[](uint32 index) {
        const uint32 length = m_dwLength;
        qelAssert(index < length);
        return index < length ? m_pItems[index] : Scratch();
    }

    // Removes the top item; nothing happens on an empty stack.
    void Pop() {
        if (m_dwCount > 0) m_dwCount--;
    }
    T& Top() { return (*this)[m_dwCount - 1]; }

    void Clear() { m_dwCount = 0; }
    // Drops the items and the storage; the next push allocates one step.
    void Free() {
        delete[] m_pItems;
        m_pItems = nullptr;
        m_dwLength = 0;
        m_dwCount = 0;
    }
    T* Begin() { return m_pItems; }
    T* End() { return m_pItems + m_dwCount; }
    uint32 Count() const { return m_dwCount; }
    uint32 CurrentLength() const { return m_dwCount; }
    uint32 Length() const { return m_dwLength; }

private:
    static T& Scratch() {
        static T scratch;
        scratch = T();
        return scratch;
    }

    // Makes room for one more item; false when there is no step to grow by.
    bool Grow() {
        const uint32 size = m_dwStackSize;
        qelAssert(size != 0);
        if (size == 0 && m_dwCount == m_dwLength) return false;
        if (!m_pItems) {
            m_pItems = new T[size];
            m_dwLength = size;
        } else if (m_dwCount == m_dwLength) {
            T* items = new T[m_dwLength + size];
            for (uint32 i = 0; i < m_dwCount; i++) items[i] = std::move(m_pItems[i]);
            delete[] m_pItems;
            m_pItems = items;
            m_dwLength += size;
        }
        return true;
    }

    T* m_pItems = nullptr;
    uint32 m_dwLength = 0;     // allocated slots: the bound of indexed access
    uint32 m_dwCount = 0;      // items pushed
    uint32 m_dwStackSize = 0;  // growth step
};

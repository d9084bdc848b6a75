#pragma once
// A first-fit allocator over one fixed region with an address-ordered free
// list that merges neighbours. The job tasks of a run are carved out of it
// without touching the runtime's allocator.

#include "core/types.h"

struct qelMemoryPoolBlock {
    uint32 m_magic;
    uint32 m_pad;
    qelMemoryPoolBlock* m_pPrev;
    qelMemoryPoolBlock* m_pNext;
    byte* m_pData;
    uint64 m_size;  // data bytes behind the header
    uint64 m_pad2;
};
static_assert(sizeof(qelMemoryPoolBlock) == 48, "pool block header must be 48 bytes");

class qelMemoryPool {
public:
    static constexpr uint32 MAGIC = 0x3151983;
    // Free blocks carry a marker of their own, so freeing one of them again,
    // or a stale pointer into them, fails the magic check.
    static constexpr uint32 FREE_MARK = 0x46524545;
    static constexpr uint64 HEADER_SIZE = 48;
    static constexpr uint64 DEFAULT_CAPACITY = 0x4000000;  // 64 MiB

    qelMemoryPool() = default;
    ~qelMemoryPool();
    qelMemoryPool(const qelMemoryPool&) = delete;
    qelMemoryPool& operator=(const qelMemoryPool&) = delete;

    bool Init(uint64 capacity = DEFAULT_CAPACITY);
    void* Malloc(uint64 size);
    void Free(void* ptr, const char* file, int line);
    void FreeAll();
    uint64 Usage() const;

    const qelMemoryPoolBlock* FreeHead() const { return m_pFreeHead; }
    const qelMemoryPoolBlock* UsedHead() const { return m_pUsedHead; }
    byte* Base() const { return m_pBase; }
    uint64 Capacity() const { return m_capacity; }

private:
    qelMemoryPoolBlock* FindFirstFit(uint64 need) const;
    void ReplaceInFreeList(qelMemoryPoolBlock* old, qelMemoryPoolBlock* replacement);
    void UnlinkUsed(qelMemoryPoolBlock* block);
    void InsertFreeByAddress(qelMemoryPoolBlock* block);
    void UnlinkFree(qelMemoryPoolBlock* block);
    static bool Adjacent(const qelMemoryPoolBlock* lower, const qelMemoryPoolBlock* upper);

    qelMemoryPoolBlock* m_pFreeHead = nullptr;
    qelMemoryPoolBlock* m_pFreeTail = nullptr;
    qelMemoryPoolBlock* m_pUsedHead = nullptr;
    byte* m_pBase = nullptr;
    byte* m_pEnd = nullptr;
    uint64 m_capacity = 0;
};

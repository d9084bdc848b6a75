/*
 * Hands out blocks from one malloc'd region, each behind a 48-byte header, and keeps the free ones
 * in a list sorted by address. Malloc takes the first free block that is big enough, cuts the
 * request off its front and leaves the rest in the old block's place in the list; the used part
 * moves to the head of the used list. Free puts a block back by address and merges it with
 * neighbours that touch it, which works only while that order holds. Init must succeed before
 * Malloc can find space.
 */
#include "core/memPool.h"

#include <cassert>
#include <cstdlib>

#include "system/system.h"

namespace {

// Failures of Malloc name the pool's own header, since it takes no caller.
constexpr const char* POOL_FILE = "core/memPool.h";

qelMemoryPoolBlock* MakeFreeBlock(byte* at, uint64 dataSize) {
    auto* block = reinterpret_cast<qelMemoryPoolBlock*>(at);
    block->m_magic = qelMemoryPool::FREE_MARK;
    block->m_pad = 0;
    block->m_pPrev = nullptr;
    block->m_pNext = nullptr;
    block->m_pData = at + qelMemoryPool::HEADER_SIZE;
    block->m_size = dataSize;
    block->m_pad2 = 0;
    return block;
}

}  // namespace

qelMemoryPool::~qelMemoryPool() { std::free(m_pBase); }

// Starts over with one free block that spans the region: 1024 bytes give 976 bytes of data.
// Pointers from an earlier Init die with the old region. A capacity of 48 or less is refused, as
// it leaves no data byte.
bool qelMemoryPool::Init(uint64 capacity) {
    std::free(m_pBase);
    m_pFreeHead = m_pFreeTail = m_pUsedHead = nullptr;
    m_pBase = m_pEnd = nullptr;
    m_capacity = 0;
    if (capacity <= HEADER_SIZE) return false;
    m_pBase = static_cast<byte*>(std::malloc(capacity));
    if (!m_pBase) return false;
    m_capacity = capacity;
    m_pEnd = m_pBase + capacity;
    m_pFreeHead = m_pFreeTail = MakeFreeBlock(m_pBase, capacity - HEADER_SIZE);
    return true;
}

void* qelMemoryPool::Malloc(uint64 size) {
    assert(size > 0);
    if (size == 0) return nullptr;
    // Rounding and the header add at most 63 bytes, so a size that would wrap goes straight to the
    // error instead of matching a small block.
    bool overflow = size > UINT64_MAX - 15 - HEADER_SIZE;
    uint64 rounded = overflow ? size : (size + 15) & ~uint64(15);
    qelMemoryPoolBlock* found = overflow ? nullptr : FindFirstFit(rounded + HEADER_SIZE);
    if (!found) {
        g_pSystem->Error("qelMemoryPool::Malloc: failed on allocation of %llu bytes (%s:%d)",
                         static_cast<unsigned long long>(rounded), POOL_FILE, __LINE__);
        return nullptr;
    }
    uint64 need = rounded + HEADER_SIZE;
    // Malloc(20) rounds to 32 and needs 80 bytes, so a free block of 976 leaves a remainder of
    // 896. The remainder may have 0 data bytes; it stays listed until a neighbour merges with it.
    qelMemoryPoolBlock* remainder = MakeFreeBlock(reinterpret_cast<byte*>(found) + need, found->m_size - need);
    ReplaceInFreeList(found, remainder);

    found->m_magic = MAGIC;
    found->m_size = rounded;
    found->m_pData = reinterpret_cast<byte*>(found) + HEADER_SIZE;
    found->m_pPrev = nullptr;
    found->m_pNext = m_pUsedHead;
    if (m_pUsedHead) m_pUsedHead->m_pPrev = found;
    m_pUsedHead = found;
    return found->m_pData;
}

// Every split leaves a remainder with a header of its own, so a block exactly
// the requested size is not enough.
qelMemoryPoolBlock* qelMemoryPool::FindFirstFit(uint64 need) const {
    for (qelMemoryPoolBlock* block = m_pFreeHead; block; block = block->m_pNext) {
        if (block->m_size >= need) return block;
    }
    return nullptr;
}

void qelMemoryPool::ReplaceInFreeList(qelMemoryPoolBlock* old, qelMemoryPoolBlock* replacement) {
    replacement->m_pPrev = old->m_pPrev;
    replacement->m_pNext = old->m_pNext;
    if (old->m_pPrev) old->m_pPrev->m_pNext = replacement; else m_pFreeHead = replacement;
    if (old->m_pNext) old->m_pNext->m_pPrev = replacement; else m_pFreeTail = replacement;
}

void qelMemoryPool::UnlinkUsed(qelMemoryPoolBlock* block) {
    if (block->m_pPrev) block->m_pPrev->m_pNext = block->m_pNext; else m_pUsedHead = block->m_pNext;
    if (block->m_pNext) block->m_pNext->m_pPrev = block->m_pPrev;
    block->m_pPrev = block->m_pNext = nullptr;
}

void qelMemoryPool::UnlinkFree(qelMemoryPoolBlock* block) {
    if (block->m_pPrev) block->m_pPrev->m_pNext = block->m_pNext; else m_pFreeHead = block->m_pNext;
    if (block->m_pNext) block->m_pNext->m_pPrev = block->m_pPrev; else m_pFreeTail = block->m_pPrev;
    block->m_pPrev = block->m_pNext = nullptr;
}

void qelMemoryPool::InsertFreeByAddress(qelMemoryPoolBlock* block) {
    qelMemoryPoolBlock* after = m_pFreeHead;
    while (after && after->m_pData <= block->m_pData) after = after->m_pNext;
    // With no higher block, the new one goes behind the tail; in an empty list it becomes both
    // head and tail.
    block->m_pNext = after;
    block->m_pPrev = after ? after->m_pPrev : m_pFreeTail;
    if (block->m_pPrev) block->m_pPrev->m_pNext = block; else m_pFreeHead = block;
    if (after) after->m_pPrev = block; else m_pFreeTail = block;
}

bool qelMemoryPool::Adjacent(const qelMemoryPoolBlock* lower, const qelMemoryPoolBlock* upper) {
    return lower->m_pData + lower->m_size == reinterpret_cast<const byte*>(upper);
}

void qelMemoryPool::Free(void* ptr, const char* file, int line) {
    assert(ptr != NULL && "addr != NULL");
    if (!ptr) return;
    auto* block = reinterpret_cast<qelMemoryPoolBlock*>(static_cast<byte*>(ptr) - HEADER_SIZE);
    if (block->m_magic != MAGIC) {
        g_pSystem->Error("qelMemoryPool::Free: tried to free a pointer without a tag ID (%s:%d)", file, line);
        return;
    }
    if (block->m_pData != ptr) {
        g_pSystem->Error("qelMemoryPool::Free: failed (%s:%d)", file, line);
        return;
    }
    UnlinkUsed(block);
    block->m_magic = FREE_MARK;
    InsertFreeByAddress(block);

    qelMemoryPoolBlock* previous = block->m_pPrev;
    if (previous && Adjacent(previous, block)) {
        // The lower block swallows this one together with its header, so 32 and 64 bytes join to
        // 144. Its next link then leads to the block above, ready for the second merge.
        UnlinkFree(block);
        previous->m_size += block->m_size + HEADER_SIZE;
        block = previous;
        if (block->m_magic != FREE_MARK) {
            g_pSystem->Error("qelMemoryPool::Free: Found a pointer without a tag ID (%s:%d)", file, line);
            return;
        }
    }
    qelMemoryPoolBlock* next = block->m_pNext;
    if (next && Adjacent(block, next)) {
        UnlinkFree(next);
        block->m_size += next->m_size + HEADER_SIZE;
    }
}

void qelMemoryPool::FreeAll() {
    while (m_pUsedHead) Free(m_pUsedHead->m_pData, __FILE__, __LINE__);
}

// Counts rounded data sizes without headers: one block from Malloc(20) adds 32.
uint64 qelMemoryPool::Usage() const {
    uint64 total = 0;
    for (qelMemoryPoolBlock* block = m_pUsedHead; block; block = block->m_pNext) total += block->m_size;
    return total;
}

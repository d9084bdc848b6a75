/*
 * Allocates memory in blocks that carry a header in front of the caller's data, with a magic
 * number, the size, the tag and the links of that tag's list. Malloc and Realloc link a block into
 * its tag, Free steps back from the data to the header and unlinks it, and Purge releases
 * everything under one tag. A block can also know the address of one owner pointer, which is set
 * to null when the block goes away. The lists also feed the usage figures, the consistency check
 * and the statistics rows.
 */
#include "core/memHeap.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "core/assert.h"
#include "core/cmd.h"
#include "core/statsOverlay.h"
#include "system/system.h"

// The engine's tags, constant-initialised in registration order and linked to
// each other, so they exist before any static constructor can allocate.
constinit qelHeapTag g_tagStatic("static", 0, nullptr, &g_tagAuto);
constinit qelHeapTag g_tagAuto("auto", 1, &g_tagStatic, &g_tagFile);
constinit qelHeapTag g_tagFile("file", 2, &g_tagAuto, &g_tagObject);
constinit qelHeapTag g_tagObject("object", 3, &g_tagFile, &g_tagAnimation);
constinit qelHeapTag g_tagAnimation("animation", 4, &g_tagObject, &g_tagPacket);
constinit qelHeapTag g_tagPacket("packet", 5, &g_tagAnimation, &g_tagScript);
constinit qelHeapTag g_tagScript("script", 6, &g_tagPacket, &g_tagSound);
constinit qelHeapTag g_tagSound("sound", 7, &g_tagScript, &g_tagUI);
constinit qelHeapTag g_tagUI("ui", 8, &g_tagSound, nullptr);

namespace {

constinit qelHeapTag* s_pFirstTag = &g_tagStatic;
constinit qelHeapTag* s_pLastTag = &g_tagUI;
// Must equal the number of tags defined above, whose indices run from 0 to 8: the next tag
// registered takes this value, 9, as its index.
constinit int32 s_tagCount = 9;

constinit int32 s_cachedIndex = -1;
constinit qelHeapTag* s_pCachedTag = nullptr;

constinit bool s_bStatsEnabled = false;

// Builder workers, the job threads and the main thread all take and free
// blocks: every tag's list and counters, the tag list and the index cache
// change and are read under this one lock. The runtime's allocator is safe
// on its own and is called outside it, as is any fatal error (whose
// shutdown purges tags and so takes the lock again).
constinit std::mutex s_heapLock;
using heapLock_t = std::unique_lock<std::mutex>;

bool SystemIsQuitting() { return qelSystem::Sys_IsQuitting(); }

// Plain pointer arithmetic without a check. GetBlock is the entry that also tests the magic.
qelHeapBlock* HeaderOf(void* ptr) {
    return reinterpret_cast<qelHeapBlock*>(static_cast<byte*>(ptr) - qelHeap::HEADER_SIZE);
}

void* DataOf(qelHeapBlock* block) { return reinterpret_cast<byte*>(block) + qelHeap::HEADER_SIZE; }

// The whole block size, or 0 when the header cannot be added without overflow.
uint64 BlockSizeFor(uint64 size) {
    if (size > UINT64_MAX - qelHeap::HEADER_SIZE) return 0;
    return size + qelHeap::HEADER_SIZE;
}

// The caller holds the lock. The block goes to the head of the list, so linking takes the same
// time however long the list is. It starts without an owner, and m_size is the caller's size
// without the header.
void LinkBlock(qelHeapBlock* block, qelHeapTag& tag, uint64 size) {
    block->m_tagIndex = static_cast<uint32>(tag.m_index);
    block->m_id = ++tag.m_lastId;
    block->m_pOwner = nullptr;
    block->m_magic = qelHeap::MAGIC;
    block->m_size = size;
    block->m_pTag = &tag;
    block->m_pPrev = nullptr;
    block->m_pNext = tag.m_pHead;
    if (tag.m_pHead) tag.m_pHead->m_pPrev = block;
    tag.m_pHead = block;
    tag.m_allocCount++;
}

// The caller holds the lock. A block with no predecessor is the head, so the tag itself must move
// on to the next one. The allocation count is left as it is; TakeStatsLine works out the frees
// from it.
void UnlinkBlock(qelHeapBlock* block) {
    qelHeapTag* tag = block->m_pTag;
    if (block->m_pPrev) {
        block->m_pPrev->m_pNext = block->m_pNext;
    } else if (tag) {
        tag->m_pHead = block->m_pNext;
    }
    if (block->m_pNext) block->m_pNext->m_pPrev = block->m_pPrev;
    block->m_pTag = nullptr;
    block->m_pPrev = nullptr;
    block->m_pNext = nullptr;
}

// Writes through the stored address, so the owner variable must still exist when its block is
// released.
void ClearOwner(qelHeapBlock* block) {
    if (block->m_pOwner) *block->m_pOwner = nullptr;
}

// Clearing the magic before the memory goes back to the runtime turns a double
// free or a stale pointer into the fatal "without heap tag" report.
void ReleaseBlock(qelHeapBlock* block) {
    block->m_magic = 0;
    std::free(block);
}

// The first fault found in the lists, or null when they are sound.
const char* FirstListFault() {
    for (qelHeapTag* tag = s_pFirstTag; tag; tag = tag->m_pNext) {
        qelHeapBlock* previous = nullptr;
        for (qelHeapBlock* block = tag->m_pHead; block; block = block->m_pNext) {
            // The magic is tested before the block's links are trusted for the next step.
            if (block->m_magic != qelHeap::MAGIC) return "found block without heap tag";
            if (block->m_pPrev != previous) return "bad link list found";
            previous = block;
        }
    }
    return nullptr;
}

// The walks of one tag's list, for callers that hold the lock.
uint64 UsageLocked(const qelHeapTag& tag) {
    uint64 total = 0;
    for (qelHeapBlock* block = tag.m_pHead; block; block = block->m_pNext) total += block->m_size;
    return total;
}

int32 BlockCountLocked(const qelHeapTag& tag) {
    int32 count = 0;
    for (qelHeapBlock* block = tag.m_pHead; block; block = block->m_pNext) count++;
    return count;
}

}  // namespace

// Appends the tag to the end of the list, which keeps its index equal to its place there.
// TagForIndex relies on that when it counts links.
qelHeapTag::qelHeapTag(const char* name)
    : m_pName(name), m_pHead(nullptr), m_index(0), m_lastId(0), m_allocCount(0),
      m_pPrev(nullptr), m_pNext(nullptr) {
    const heapLock_t lock(s_heapLock);
    m_index = s_tagCount++;
    m_pPrev = s_pLastTag;
    if (s_pLastTag) {
        s_pLastTag->m_pNext = this;
    } else {
        s_pFirstTag = this;
    }
    s_pLastTag = this;
}

namespace qelHeap {

void* Malloc(uint64 size, qelHeapTag& tag, const char* file, int line) {
    if (size == 0) Assert_Fail("size > 0", file, line);
    uint64 total = BlockSizeFor(size);
    // A size too large for the header gives a total of 0 and ends in the same error as a failed
    // allocation.
    void* memory = total ? std::malloc(total) : nullptr;
    if (!memory) {
        g_pSystem->Error("qelHeap::Malloc: failed on allocation of %llu bytes (%s:%d)",
                         static_cast<unsigned long long>(size), file, line);
    }
    auto* block = static_cast<qelHeapBlock*>(memory);
    const heapLock_t lock(s_heapLock);
    LinkBlock(block, tag, size);
    return DataOf(block);
}

void* Calloc(uint64 size, qelHeapTag& tag, const char* file, int line) {
    void* data = Malloc(size, tag, file, line);
    std::memset(data, 0, size);
    return data;
}

void* Calloc(uint64 size, const char* file, int line) { return Calloc(size, g_tagAuto, file, line); }

void* Realloc(void* ptr, uint64 size, qelHeapTag& tag, const char* file, int line) {
    if (!ptr) return Malloc(size, tag, file, line);
    if (size == 0) {
        Free(ptr, file, line);
        return nullptr;
    }
    qelHeapBlock* block = GetBlock(ptr, file, line);
    {
        // The block must leave its list before std::realloc, which may move it: its neighbours
        // would go on pointing at the old address.
        const heapLock_t lock(s_heapLock);
        UnlinkBlock(block);
    }
    // The owner would point at the old data, so it becomes null while the header can still be
    // read. The caller has to store the returned pointer and call SetOwner again.
    ClearOwner(block);
    uint64 total = BlockSizeFor(size);
    void* memory = total ? std::realloc(block, total) : nullptr;
    if (!memory) {
        g_pSystem->Error("qelHeap::Realloc: failed on allocation of %llu bytes (%s:%d)",
                         static_cast<unsigned long long>(size), file, line);
    }
    block = static_cast<qelHeapBlock*>(memory);
    const heapLock_t lock(s_heapLock);
    // The block counts as a new allocation with a new id, and may land under a different tag. The
    // old contents are kept, but bytes added by growing are not cleared.
    LinkBlock(block, tag, size);
    return DataOf(block);
}

void Free(void* ptr, const char* file, int line) {
    qelHeapBlock* block = GetBlock(ptr, file, line);
    // Owner pointers are left untouched while the system is quitting; Purge follows the same rule.
    if (!SystemIsQuitting()) ClearOwner(block);
    {
        const heapLock_t lock(s_heapLock);
        UnlinkBlock(block);
    }
    ReleaseBlock(block);
}

void Purge(qelHeapTag& tag, const char* file, int line) {
    bool quitting = SystemIsQuitting();
    heapLock_t lock(s_heapLock);
    qelHeapBlock* block = tag.m_pHead;
    while (block) {
        if (block->m_magic != MAGIC) {
            lock.unlock();
            g_pSystem->Error("qelHeap::Purge: Purging without heap tag (%s:%d)", file, line);
        }
        // The link has to be read before the block is released.
        qelHeapBlock* next = block->m_pNext;
        if (!quitting) ClearOwner(block);
        ReleaseBlock(block);
        block = next;
    }
    // The blocks were not unlinked one by one, so the list is emptied here in one step, before the
    // lock is let go.
    tag.m_pHead = nullptr;
}

// Null is an error here as well, so callers that allow null must test for it first.
qelHeapBlock* GetBlock(void* ptr, const char* file, int line) {
    qelHeapBlock* block = ptr ? HeaderOf(ptr) : nullptr;
    if (!block || block->m_magic != MAGIC) {
        g_pSystem->Error("qelHeap::GetBlock: found a pointer without heap tag (%s:%d)", file, line);
    }
    return block;
}

// The variable must already hold the block's data pointer, and its address must stay valid until
// the block is released or gets another owner. A block has one owner; a later call replaces it.
void SetOwner(void** owner, const char* file, int line) {
    GetBlock(*owner, file, line)->m_pOwner = owner;
}

void** GetOwner(void* ptr, const char* file, int line) { return GetBlock(ptr, file, line)->m_pOwner; }

void CheckBlocks(const char* file, int line) {
    heapLock_t lock(s_heapLock);
    const char* fault = FirstListFault();
    // The fault is a string literal, so it can still be used once the lock is released.
    lock.unlock();
    if (fault) g_pSystem->Error("qelHeap::CheckBlocks: %s (%s:%d)", fault, file, line);
}

uint64 Usage(const qelHeapTag& tag) {
    const heapLock_t lock(s_heapLock);
    return UsageLocked(tag);
}

int32 BlockCount(const qelHeapTag& tag) {
    const heapLock_t lock(s_heapLock);
    return BlockCountLocked(tag);
}

qelHeapTag* TagForIndex(int32 index) {
    const heapLock_t lock(s_heapLock);
    // The cache starts with index -1 and a null tag, so asking for -1 before anything is cached
    // also gives null.
    if (index == s_cachedIndex) return s_pCachedTag;
    qelHeapTag* tag = s_pFirstTag;
    for (int32 i = 0; i < index && tag; i++) tag = tag->m_pNext;
    // For a negative index the loop does not run and tag is still the first one. Returning here
    // keeps that from being handed out or cached.
    if (index < 0) return nullptr;
    // Only a tag found is remembered: an index not taken yet may belong to a
    // tag registered later.
    if (tag) {
        s_cachedIndex = index;
        s_pCachedTag = tag;
    }
    return tag;
}

qelHeapTag* FirstTag() {
    const heapLock_t lock(s_heapLock);
    return s_pFirstTag;
}

int32 TagCount() {
    const heapLock_t lock(s_heapLock);
    return s_tagCount;
}

bool StatsEnabled() { return s_bStatsEnabled; }

void SetStatsEnabled(bool enabled) { s_bStatsEnabled = enabled; }

qelHeapStatsLine TakeStatsLine(qelHeapTag& tag) {
    const heapLock_t lock(s_heapLock);
    // The Locked walks are needed here: Usage and BlockCount would take the mutex again, and
    // std::mutex is not recursive.
    int32 live = BlockCountLocked(tag);
    qelHeapStatsLine line{tag.m_pName, static_cast<int32>(UsageLocked(tag) >> 10), tag.m_allocCount,
                          tag.m_allocCount - live};
    // Starting again from the live count makes the next difference show only new frees. With 10
    // blocks live, 5 taken and 3 freed, the count is 15 and 12 are live, so the row shows 15
    // allocated and 3 freed, and the count becomes 12. Each call therefore uses up the figures.
    tag.m_allocCount = live;
    return line;
}

// Each tag's row: its name, then its size, allocations and frees in columns.
void DrawStats() {
    if (!s_bStatsEnabled) return;
    for (qelHeapTag* tag = s_pFirstTag; tag; tag = tag->m_pNext) {
        const qelHeapStatsLine line = TakeStatsLine(*tag);
        g_pStatsOverlay->DrawLine(qelStatsLine{
            line.name,
            qelStr::Format(": %ikb\t allocated: %i\t freed: %i", line.kilobytes, line.allocated, line.freed),
            STATS_VALUE_COLOR,
            {128.0f, 192.0f, 320.0f}});
    }
    g_pStatsOverlay->Skip();
}

}  // namespace qelHeap

// The memory is zeroed before the constructor runs, and objects created without a tag are charged
// to the static one.
void* qelHeapObject::operator new(std::size_t size) { return qelHeap::Calloc(size, g_tagStatic, __FILE__, __LINE__); }

void* qelHeapObject::operator new(std::size_t size, qelHeapTag& tag) {
    return qelHeap::Calloc(size, tag, __FILE__, __LINE__);
}

void qelHeapObject::operator delete(void* ptr) {
    // Deleting null is allowed in C++, but Free would report it as a pointer without heap tag.
    if (ptr) qelHeap::Free(ptr, __FILE__, __LINE__);
}

// The counterpart of the tagged new, which the language calls when the constructor throws.
void qelHeapObject::operator delete(void* ptr, qelHeapTag&) {
    if (ptr) qelHeap::Free(ptr, __FILE__, __LINE__);
}

static void Heap_StatHeap_f() { qelHeap::SetStatsEnabled(!qelHeap::StatsEnabled()); }
static qelCommand s_statHeapCommand("statheap", Heap_StatHeap_f);

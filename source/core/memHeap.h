#pragma once
// The tagged heap: every block belongs to a heap tag, so a whole class of data
// (per-frame scratch, loaded files, sound data, ...) can be freed in one step.
// Each block carries a 64-byte header in front of the caller's data.

#include <cstddef>

#include "core/types.h"

struct qelHeapBlock;

class qelHeapTag {
public:
    // Registers a tag at run time: it takes the next index and joins the end
    // of the tag list.
    explicit qelHeapTag(const char* name);

    // The engine's own tags are constant-initialised with fixed indices and
    // links (see memHeap.cpp), so their order never depends on link order and
    // they are usable from any static initialiser.
    constexpr qelHeapTag(const char* name, int32 index, qelHeapTag* prev, qelHeapTag* next)
        : m_pName(name), m_pHead(nullptr), m_index(index), m_lastId(0), m_allocCount(0),
          m_pPrev(prev), m_pNext(next) {}

    qelHeapTag(const qelHeapTag&) = delete;
    qelHeapTag& operator=(const qelHeapTag&) = delete;

    const char* m_pName;
    qelHeapBlock* m_pHead;  // newest block first
    int32 m_index;
    uint64 m_lastId;
    int32 m_allocCount;     // blocks allocated since the usage display last looked
    qelHeapTag* m_pPrev;
    qelHeapTag* m_pNext;
};

struct qelHeapBlock {
    uint32 m_magic;
    uint32 m_tagIndex;
    uint64 m_id;
    uint64 m_size;
    qelHeapTag* m_pTag;
    void** m_pOwner;
    qelHeapBlock* m_pPrev;
    qelHeapBlock* m_pNext;
    uint64 m_pad;  // keeps the header at 64 bytes (and the data 16-byte aligned)
};
static_assert(sizeof(qelHeapBlock) == 64, "heap block header must be 64 bytes");

// The engine's tags, in registration order.
extern qelHeapTag g_tagStatic;     // lives until shutdown
extern qelHeapTag g_tagAuto;       // per-frame scratch, purged every frame
extern qelHeapTag g_tagFile;       // whole files read into memory
extern qelHeapTag g_tagObject;     // objects of the class registry
extern qelHeapTag g_tagAnimation;  // animation data
extern qelHeapTag g_tagPacket;     // network packet buffers
extern qelHeapTag g_tagScript;     // the script engine's memory
extern qelHeapTag g_tagSound;      // sound data
extern qelHeapTag g_tagUI;         // the user-interface toolkit's memory

namespace qelHeap {

constexpr uint32 MAGIC = 0x3151983;
constexpr uint64 HEADER_SIZE = 64;

void* Malloc(uint64 size, qelHeapTag& tag, const char* file, int line);
void* Calloc(uint64 size, qelHeapTag& tag, const char* file, int line);
void* Calloc(uint64 size, const char* file, int line);  // tag "auto"
void* Realloc(void* ptr, uint64 size, qelHeapTag& tag, const char* file, int line);
void Free(void* ptr, const char* file, int line);
void Purge(qelHeapTag& tag, const char* file, int line);
qelHeapBlock* GetBlock(void* ptr, const char* file, int line);
void SetOwner(void** owner, const char* file, int line);
void** GetOwner(void* ptr, const char* file, int line);
void CheckBlocks(const char* file, int line);
uint64 Usage(const qelHeapTag& tag);
qelHeapTag* TagForIndex(int32 index);
qelHeapTag* FirstTag();
int32 TagCount();
int32 BlockCount(const qelHeapTag& tag);

// The on-screen usage display ("statheap").
struct qelHeapStatsLine {
    const char* name;
    int32 kilobytes;
    int32 allocated;
    int32 freed;
};
void DrawStats();
bool StatsEnabled();
void SetStatsEnabled(bool enabled);
// Fills the display line of one tag and restarts its allocation count from
// the number of live blocks, as drawing the line does.
qelHeapStatsLine TakeStatsLine(qelHeapTag& tag);

}  // namespace qelHeap

#define QEL_MALLOC(size, tag) qelHeap::Malloc((size), (tag), __FILE__, __LINE__)
#define QEL_CALLOC(size, tag) qelHeap::Calloc((size), (tag), __FILE__, __LINE__)
#define QEL_REALLOC(ptr, size, tag) qelHeap::Realloc((ptr), (size), (tag), __FILE__, __LINE__)
#define QEL_FREE(ptr) qelHeap::Free((ptr), __FILE__, __LINE__)
#define QEL_PURGE(tag) qelHeap::Purge((tag), __FILE__, __LINE__)
#define QEL_SETOWNER(pptr) qelHeap::SetOwner(reinterpret_cast<void**>(pptr), __FILE__, __LINE__)

// Base of small records that live in the tagged heap (hash-list entries and
// the like). Blocks come zero-filled from tag "static" unless a tag is given.
class qelHeapObject {
public:
    virtual ~qelHeapObject() = default;

    static void* operator new(std::size_t size);
    static void* operator new(std::size_t size, qelHeapTag& tag);
    static void operator delete(void* ptr);
    static void operator delete(void* ptr, qelHeapTag& tag);
};

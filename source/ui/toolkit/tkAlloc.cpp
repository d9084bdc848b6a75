/*
 * Passes the toolkit's allocations to a replaceable set of four functions, kept in s_hooks, and
 * turns a null result into the toolkit's error text. A block is freed by whichever hooks are
 * installed at that moment, so hooks swapped in while blocks are live must be able to free the
 * earlier ones.
 */
#include "ui/toolkit/tkAlloc.h"

#include <cstring>

#include "core/memHeap.h"
#include "ui/toolkit/tkCore.h"

namespace {

void* HeapMalloc(std::size_t size, const char* file, int line) {
    return qelHeap::Malloc(size, g_tagUI, file, line);
}

void* HeapRealloc(void* block, std::size_t size, const char* file, int line) {
    return qelHeap::Realloc(block, size, g_tagUI, file, line);
}

char* HeapStrdup(const char* text, const char* file, int line) {
    // Counts the terminating zero, so that the copy carries it: "ab" takes 3 bytes.
    const std::size_t size = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(qelHeap::Malloc(size, g_tagUI, file, line));
    std::memcpy(copy, text, size);
    return copy;
}

// The free hook is not told who called, so the heap gets this line as the position.
void HeapFree(void* block) { qelHeap::Free(block, __FILE__, __LINE__); }

constexpr qelTkAllocHooks HEAP_HOOKS = {HeapMalloc, HeapRealloc, HeapStrdup, HeapFree};
// Filled in before any static object's constructor runs, so such a constructor can already
// allocate.
constinit qelTkAllocHooks s_hooks = HEAP_HOOKS;

}  // namespace

// Copies the table, so the caller's struct need not outlive the call.
void qelTkSetAllocHooks(const qelTkAllocHooks* hooks) { s_hooks = hooks ? *hooks : HEAP_HOOKS; }

const qelTkAllocHooks& qelTkGetAllocHooks() { return s_hooks; }

const qelTkAllocHooks& qelTkDefaultAllocHooks() { return HEAP_HOOKS; }

void* qelTkMalloc(std::size_t size, const char* file, int line) {
    // A zero size still gets a block of its own, so that null always means
    // failure.
    void* block = s_hooks.malloc(size ? size : 1, file, line);
    if (!block) qelTkSetError("Out of memory");
    return block;
}

void* qelTkRealloc(void* block, std::size_t size, const char* file, int line) {
    // A size of 0 asks for 1 byte, so shrinking to nothing keeps a block and null still means
    // failure.
    void* moved = s_hooks.realloc(block, size ? size : 1, file, line);
    if (!moved) qelTkSetError("Out of memory");
    return moved;
}

char* qelTkStrdup(const char* text, const char* file, int line) {
    // Null text gives an empty string of its own, which has to be freed like any other.
    char* copy = s_hooks.strdup(text ? text : "", file, line);
    if (!copy) qelTkSetError("Out of memory");
    return copy;
}

void qelTkFree(void* block) {
    if (block) s_hooks.free(block);
}

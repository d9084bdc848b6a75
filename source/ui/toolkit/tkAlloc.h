#pragma once
// The toolkit's allocation hooks. Every block the toolkit takes, objects
// included, goes through them with the file and line that asked for it; the
// default hooks take the blocks from the engine heap under the tag "ui". A
// hook that returns null makes the asking operation fail with the error text
// "Out of memory".

#include <cstddef>

struct qelTkAllocHooks {
    void* (*malloc)(std::size_t size, const char* file, int line);
    void* (*realloc)(void* block, std::size_t size, const char* file, int line);
    char* (*strdup)(const char* text, const char* file, int line);
    void (*free)(void* block);
};

// Installs the hooks; null puts the engine-heap defaults back.
void qelTkSetAllocHooks(const qelTkAllocHooks* hooks);
const qelTkAllocHooks& qelTkGetAllocHooks();
// The engine-heap hooks, for a caller that wraps them.
const qelTkAllocHooks& qelTkDefaultAllocHooks();

void* qelTkMalloc(std::size_t size, const char* file, int line);
void* qelTkRealloc(void* block, std::size_t size, const char* file, int line);
char* qelTkStrdup(const char* text, const char* file, int line);
void qelTkFree(void* block);

#define QEL_TK_MALLOC(size) qelTkMalloc((size), __FILE__, __LINE__)
#define QEL_TK_REALLOC(block, size) qelTkRealloc((block), (size), __FILE__, __LINE__)
#define QEL_TK_STRDUP(text) qelTkStrdup((text), __FILE__, __LINE__)
#define QEL_TK_FREE(block) qelTkFree(block)

#include "win32/backtrace.h"

#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "framework/kstring.h"

namespace {

constexpr int MAX_ASSERT_FILES = 10000;
// Corrupted stacks can make a walk run on; the crash log stops at the same depth.
constexpr int MAX_FRAMES = 256;

// A name is free when it cannot be opened for reading. A directory of that
// name opens, so it is passed over like a file.
bool NameIsFree(const char* path) {
    int file = open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0) return true;
    close(file);
    return false;
}

}  // namespace

void Sys_FindAssertFileName(qelStr& outPath) {
    for (int i = 0; i < MAX_ASSERT_FILES; i++) {
        outPath = qelStr::MakeBasePath(qelStr::Format("assert_%04d.txt", i));
        if (NameIsFree(outPath.c_str())) return;
    }
}

void Sys_WriteBacktrace(const char* text) {
    void* frames[MAX_FRAMES];
    int count = backtrace(frames, MAX_FRAMES);

    qelStr path;
    Sys_FindAssertFileName(path);
    FILE* dump = std::fopen(path.c_str(), "w");
    if (!dump) return;
    std::fprintf(dump, "%s\nBacktrace:\n", text);
    for (int i = 0; i < count; i++) {
        std::fprintf(dump, "%016llx\n", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(frames[i])));
    }
    std::fclose(dump);
}

#include "win32/backtrace.h"

#include <execinfo.h>
#include <sys/stat.h>

#include <cstdio>

#include "framework/kstring.h"

namespace {

// Corrupted stacks can make a walk run on; a dump needs no more than this.
constexpr int MAX_FRAMES = 128;

bool NameIsTaken(const char* path) {
    struct stat info;
    if (stat(path, &info) != 0) return false;
    return !S_ISDIR(info.st_mode);
}

}  // namespace

void Sys_FindAssertFileName(qelStr& outPath) {
    for (int i = 0; i < 10000; i++) {
        outPath = qelStr::MakeBasePath(qelStr::Format("assert_%04d.txt", i));
        if (!NameIsTaken(outPath.c_str())) return;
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

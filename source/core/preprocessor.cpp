#include "core/preprocessor.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

extern "C" {
#include <mcpp_lib.h>
}

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "core/memHeap.h"
#include "core/pakFile.h"
#include "framework/array.h"
#include "system/system.h"

// The link-time wrappers (see preprocessor.h) and the real functions behind them.
extern "C" {
FILE* __real_fopen(const char* path, const char* mode);
char* __real_getcwd(char* buffer, size_t size);
FILE* __wrap_fopen(const char* path, const char* mode);
int __wrap___xstat(int version, const char* path, struct stat* info);
char* __wrap_getcwd(char* buffer, size_t size);
}

namespace {

// A file the preprocessor asked for during the current run. The library
// stats every candidate before it opens it, so the block read for the stat
// serves the open that follows.
struct packageFile_t {
    qelStr name;
    char* pData = nullptr;  // null for a file that was not found
    int32 size = -1;
    int32 openStreams = 0;
};

// One stream the library opened over a file's block.
struct stream_t {
    packageFile_t* pFile;
    int64 position;
    FILE* pHandle;
};

// The library copies a whole source line into fixed buffers when it reports
// on it; a longer line overwrites memory. Lines are refused from this length
// on (bytes before the line feed).
constexpr int32 MAX_LINE_BYTES = 65532;

bool s_bActive = false;
// Set while the engine itself works inside a run (the package file system
// reading, a warning being printed), so that its own file access passes
// through the wrappers untouched.
bool s_bPassThrough = false;
qelArray<packageFile_t*> s_files;
qelArray<stream_t*> s_streams;
// Every package name the library asked for during the current run, found or
// not: the names it may report with the virtual root in front.
qelArray<qelStr> s_askedNames;

bool Intercepting() { return s_bActive && !s_bPassThrough; }

class ScopedPassThrough {
public:
    ScopedPassThrough() : m_bPrevious(s_bPassThrough) { s_bPassThrough = true; }
    ~ScopedPassThrough() { s_bPassThrough = m_bPrevious; }
    ScopedPassThrough(const ScopedPassThrough&) = delete;
    ScopedPassThrough& operator=(const ScopedPassThrough&) = delete;

private:
    bool m_bPrevious;
};

// The package name of a path the library uses, or null for a path outside
// the virtual root. Relative paths are package names as they are.
const char* PackageName(const char* path) {
    const size_t rootLength = std::strlen(qelPreprocessor::VIRTUAL_ROOT);
    if (std::strncmp(path, qelPreprocessor::VIRTUAL_ROOT, rootLength) == 0 && path[rootLength] == '/') {
        return path + rootLength + 1;
    }
    return path[0] == '/' ? nullptr : path;
}

bool IsVirtualRoot(const char* path) {
    const size_t rootLength = std::strlen(qelPreprocessor::VIRTUAL_ROOT);
    return std::strncmp(path, qelPreprocessor::VIRTUAL_ROOT, rootLength) == 0 &&
           (path[rootLength] == '\0' || (path[rootLength] == '/' && path[rootLength + 1] == '\0'));
}

template <typename T>
void RemoveItem(qelArray<T*>& items, T* item) {
    for (uint32 i = 0; i < items.Length(); i++) {
        if (items[i] == item) {
            items.Remove(i);
            return;
        }
    }
}

void FreeFile(packageFile_t* file) {
    if (file->pData) QEL_FREE(file->pData);
    RemoveItem(s_files, file);
    delete file;
}

packageFile_t* FindFile(const char* name) {
    for (packageFile_t* file : s_files) {
        if (file->name == name) return file;
    }
    return nullptr;
}

packageFile_t* FindFileByData(const void* data) {
    for (packageFile_t* file : s_files) {
        if (file->pData == data) return file;
    }
    return nullptr;
}

// The fatal error for a file whose text the library cannot take, named as
// the library names the files it reports on.
void RefuseLongLines(const char* name, const char* text, int32 size) {
    int32 line = 1;
    int32 lineStart = 0;
    for (int32 i = 0; i <= size; i++) {
        if (i < size && text[i] != '\n') continue;
        if (i - lineStart >= MAX_LINE_BYTES) {
            ScopedPassThrough passThrough;
            g_pSystem->Error("%s:%d: error: Line of %d bytes, the preprocessor reads lines of at most %d bytes\n", name,
                             line, i - lineStart, MAX_LINE_BYTES - 1);
        }
        line++;
        lineStart = i + 1;
    }
}

// Reads a file through the package file system once per run; a name that is
// not found is remembered as missing.
packageFile_t* LoadFile(const char* name) {
    if (packageFile_t* known = FindFile(name)) return known;
    s_askedNames.Push(qelStr(name));

    void* data = nullptr;
    int32 size = -1;
    {
        ScopedPassThrough passThrough;
        size = g_pPakFile->OpenFile(name, &data, g_tagStatic);
    }

    // Should the package file system hand out a block a record already holds
    // (the same entry under another spelling), that record keeps it, so the
    // block is freed once.
    if (size >= 0 && data) {
        if (packageFile_t* same = FindFileByData(data)) return same;
    }

    packageFile_t* file = new packageFile_t;
    file->name = name;
    if (size >= 0) {
        file->pData = static_cast<char*>(data);
        file->size = size;
        RefuseLongLines(name, file->pData, size);
    } else if (data) {
        QEL_FREE(data);
    }
    s_files.Push(file);
    return file;
}

void ReleaseFile(packageFile_t* file) {
    if (--file->openStreams <= 0) FreeFile(file);
}

// A file whose last line has no newline is read with one: the preprocessor
// reports the missing newline, and every report of it ends the program.
int64 StreamLength(const packageFile_t* file) {
    const bool unterminated = file->size > 0 && file->pData[file->size - 1] != '\n';
    return file->size + (unterminated ? 1 : 0);
}

ssize_t StreamRead(void* cookie, char* buffer, size_t size) {
    stream_t* stream = static_cast<stream_t*>(cookie);
    const packageFile_t* file = stream->pFile;
    const int64 left = StreamLength(file) - stream->position;
    if (left <= 0) return 0;
    const size_t count = std::min<size_t>(size, static_cast<size_t>(left));
    const int64 stored = std::max<int64>(0, std::min<int64>(static_cast<int64>(count), file->size - stream->position));
    std::memcpy(buffer, file->pData + stream->position, static_cast<size_t>(stored));
    if (static_cast<size_t>(stored) < count) buffer[stored] = '\n';
    stream->position += static_cast<int64>(count);
    return static_cast<ssize_t>(count);
}

int StreamSeek(void* cookie, off64_t* offset, int whence) {
    stream_t* stream = static_cast<stream_t*>(cookie);
    const int64 length = StreamLength(stream->pFile);
    int64 base = 0;
    if (whence == SEEK_CUR) base = stream->position;
    else if (whence == SEEK_END) base = length;
    const int64 target = base + *offset;
    if (target < 0 || target > length) return -1;
    stream->position = target;
    *offset = target;
    return 0;
}

// The free hook: closing the stream releases the file's block.
int StreamClose(void* cookie) {
    stream_t* stream = static_cast<stream_t*>(cookie);
    RemoveItem(s_streams, stream);
    ReleaseFile(stream->pFile);
    delete stream;
    return 0;
}

FILE* OpenStream(packageFile_t* file) {
    stream_t* stream = new stream_t{file, 0, nullptr};
    cookie_io_functions_t functions = {};
    functions.read = StreamRead;
    functions.seek = StreamSeek;
    functions.close = StreamClose;
    FILE* handle = fopencookie(stream, "r", functions);
    if (!handle) {
        delete stream;
        return nullptr;
    }
    stream->pHandle = handle;
    file->openStreams++;
    s_streams.Push(stream);
    return handle;
}

// The library leaves files open when it stops on a fatal error; whatever a
// run leaves behind is released when it ends.
void EndRun() {
    while (s_streams.Length() > 0) std::fclose(s_streams[s_streams.Length() - 1]->pHandle);
    while (s_files.Length() > 0) FreeFile(s_files[s_files.Length() - 1]);
    s_bActive = false;
}

bool IsPathCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-' || c == '/' || c == '\\';
}

// Whether text starts with one of the names asked for in this run, as a
// whole name.
bool StartsWithAskedName(const char* text) {
    for (const qelStr& name : s_askedNames) {
        const size_t length = static_cast<size_t>(name.Length());
        if (std::strncmp(text, name.c_str(), length) == 0 && !IsPathCharacter(text[length])) return true;
    }
    return false;
}

// Removes "<root>/" where the library put it in front of a name it reports
// (in a diagnostic, or __FILE__): at the start of a path, before a file of
// this run. The same characters inside the file's own text stay.
int32 StripVirtualRoot(char* text) {
    char root[64];
    qelStr::SNPrintf(root, sizeof(root), "%s/", qelPreprocessor::VIRTUAL_ROOT);
    const size_t rootLength = std::strlen(root);
    char* out = text;
    for (const char* in = text; *in;) {
        const bool startsPath = in == text || !IsPathCharacter(in[-1]);
        if (startsPath && std::strncmp(in, root, rootLength) == 0 && StartsWithAskedName(in + rootLength)) {
            in += rootLength;
            continue;
        }
        *out++ = *in++;
    }
    *out = '\0';
    return static_cast<int32>(out - text);
}

// The library looks for an include file with stats only, so the open hook
// never sees the name it gave up on; its report names it.
void WarnMissingIncludes(const char* diagnostics) {
    static constexpr const char MARKER[] = "error: Can't open include file \"";
    for (const char* at = std::strstr(diagnostics, MARKER); at; at = std::strstr(at, MARKER)) {
        at += sizeof(MARKER) - 1;
        const char* end = std::strchr(at, '"');
        if (!end) return;
        g_pSystem->Warning("mcpp_setopencallback: %s not found\n", qelStr(at, static_cast<int32>(end - at)).c_str());
    }
}

char* HeapCopy(const char* text) {
    const size_t length = std::strlen(text);
    char* copy = static_cast<char*>(QEL_MALLOC(length + 1, g_tagStatic));
    std::memcpy(copy, text, length + 1);
    return copy;
}

}  // namespace

// ---------------------------------------------------------------------------
// Wrappers

FILE* __wrap_fopen(const char* path, const char* mode) {
    if (!Intercepting()) return __real_fopen(path, mode);
    const char* name = path ? PackageName(path) : nullptr;
    // The preprocessor only ever reads; nothing else is let through while it runs.
    if (!name || !mode || mode[0] != 'r') {
        errno = ENOENT;
        return nullptr;
    }
    packageFile_t* file = LoadFile(name);
    if (!file->pData) {
        ScopedPassThrough passThrough;
        g_pSystem->Warning("mcpp_setopencallback: %s not found\n", name);
        errno = ENOENT;
        return nullptr;
    }
    return OpenStream(file);
}

int __wrap___xstat(int version, const char* path, struct stat* info) {
    (void)version;
    if (!Intercepting()) return stat(path, info);
    if (!path || !info) {
        errno = EFAULT;
        return -1;
    }
    std::memset(info, 0, sizeof(*info));
    if (IsVirtualRoot(path)) {
        info->st_mode = S_IFDIR | 0555;
        info->st_nlink = 1;
        return 0;
    }
    const char* name = PackageName(path);
    packageFile_t* file = name && *name ? LoadFile(name) : nullptr;
    if (!file || !file->pData) {
        errno = ENOENT;
        return -1;
    }
    info->st_mode = S_IFREG | 0444;
    info->st_nlink = 1;
    info->st_size = file->size;
    return 0;
}

char* __wrap_getcwd(char* buffer, size_t size) {
    if (!Intercepting()) return __real_getcwd(buffer, size);
    const size_t rootSize = std::strlen(qelPreprocessor::VIRTUAL_ROOT) + 1;
    if (!buffer || size < rootSize) {
        errno = ERANGE;
        return nullptr;
    }
    std::memcpy(buffer, qelPreprocessor::VIRTUAL_ROOT, rootSize);
    return buffer;
}

// ---------------------------------------------------------------------------
// Running the preprocessor

bool qelPreprocessor::IsActive() { return s_bActive; }

bool qelPreprocessor::Run(const char* path, const qelArray<qelStr>& defines, result_t& result) {
    result = result_t();
    s_askedNames.Clear();
    qelStr mainName(path);
    mainName.ReplaceChars("\\", '/');

    // The library crashes on a missing main file once it has run before, so
    // it is asked only about files that exist.
    s_bActive = true;
    if (!LoadFile(mainName.c_str())->pData) {
        EndRun();
        g_pSystem->Warning("mcpp_setopencallback: %s not found\n", path);
        return false;
    }

    qelArray<char*> args;
    args.Push(HeapCopy("mcpp.exe"));
    args.Push(HeapCopy("-P"));
    args.Push(HeapCopy(mainName.c_str()));
    args.Push(HeapCopy("-e"));
    args.Push(HeapCopy("utf8"));
    // No system include folders; after the including file's folder, the package root.
    args.Push(HeapCopy("-I-"));
    args.Push(HeapCopy(qelStr::Format("-I%s/", VIRTUAL_ROOT)));
    for (const qelStr& define : defines) {
        // An empty -D makes the library misread every option after it.
        if (define.IsEmpty()) continue;
        args.Push(HeapCopy(qelStr::Format("-D %s", define.c_str())));
    }

    mcpp_use_mem_buffers(1);
#if defined(__SANITIZE_ADDRESS__)
    // The library keeps a few bytes of every run (normalised paths) for good;
    // they are its own and not worth a report at every exit.
    __lsan_disable();
#endif
    mcpp_lib_main(static_cast<int>(args.Length()), args.Data());
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
    EndRun();
    for (char* arg : args) QEL_FREE(arg);

    if (char* diagnostics = mcpp_get_mem_buffer(ERR)) {
        StripVirtualRoot(diagnostics);
        WarnMissingIncludes(diagnostics);
        result.diagnostics = diagnostics;
    }
    char* output = mcpp_get_mem_buffer(OUT);
    if (!output || !*output) {
        if (!result.diagnostics.IsEmpty()) g_pSystem->Warning("%s", result.diagnostics.c_str());
        return false;
    }
    const int32 length = StripVirtualRoot(output);
    result.pOutput = static_cast<char*>(QEL_MALLOC(static_cast<uint64>(length) + 1, g_tagStatic));
    std::memcpy(result.pOutput, output, static_cast<size_t>(length) + 1);
    result.outputLength = length;
    return true;
}

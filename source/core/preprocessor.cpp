#include "core/preprocessor.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

extern "C" {
#include <mcpp_lib.h>
}

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>

// The library looks macro names up with memcmp over the length of the name
// sought, so a longer identifier that shares a hash bucket with a shorter
// macro is compared past the shorter name's end; the comparison is decided
// at the first differing byte (the shorter name's terminator), never by the
// bytes beyond. A program that sets its own options (the game's main) names
// this one too.
extern "C" __attribute__((weak)) const char* __asan_default_options() { return "strict_memcmp=0"; }
#endif

#include "core/memHeap.h"
#include "core/pakFile.h"
#include "core/preprocessorCheck.h"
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

// Files open at once, the main file among them. The library stops only at
// 256, and every report it makes names the whole chain of includers: a file
// that includes itself and reports an error on each pass fills megabytes.
constexpr int32 MAX_INCLUDE_DEPTH = 32;
// What is kept of the library's reports in one run; the rest is left out
// with a note.
constexpr int32 MAX_DIAGNOSTIC_BYTES = 64 * 1024;
// Output past this size is left out with a report (lengths stay in int32).
constexpr int32 MAX_OUTPUT_BYTES = 256 * 1024 * 1024;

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
// Set when an include went deeper than MAX_INCLUDE_DEPTH: from then on no
// file is found and every open file reads as ended, so the library winds
// down at once; the run gives no output.
bool s_bAbandoned = false;
qelStr s_abandonReport;

// Text the library writes through its output functions, collected up to a
// limit; whatever does not fit, and everything after it, is left out.
struct textSink_t {
    char* pData = nullptr;  // tagged-heap block (tag "static"), NUL-terminated
    int32 length = 0;
    int32 capacity = 0;
    int32 limit = 0;
    bool bCut = false;
};

textSink_t s_output;
textSink_t s_diagnostics;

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

// ---------------------------------------------------------------------------
// The library's output

void ResetSink(textSink_t& sink, int32 limit) {
    if (sink.pData) QEL_FREE(sink.pData);
    sink = textSink_t();
    sink.limit = limit;
}

// Room for `more` bytes and the terminator; false (and the sink cut) past
// its limit.
bool MakeRoom(textSink_t& sink, int32 more) {
    if (sink.bCut || more < 0 || more > sink.limit - sink.length) {
        sink.bCut = true;
        return false;
    }
    const int32 needed = sink.length + more + 1;
    if (needed <= sink.capacity) return true;
    int32 capacity = sink.capacity < 4096 ? 4096 : sink.capacity;
    while (capacity < needed) capacity = capacity > sink.limit / 2 ? sink.limit + 1 : capacity * 2;
    sink.pData = static_cast<char*>(QEL_REALLOC(sink.pData, static_cast<uint64>(capacity), g_tagStatic));
    sink.capacity = capacity;
    return true;
}

void Append(textSink_t& sink, const char* text, size_t length) {
    if (length > static_cast<size_t>(MAX_OUTPUT_BYTES) || !MakeRoom(sink, static_cast<int32>(length))) return;
    std::memcpy(sink.pData + sink.length, text, length);
    sink.length += static_cast<int32>(length);
    sink.pData[sink.length] = '\0';
}

textSink_t& SinkOf(OUTDEST dest) { return dest == OUT ? s_output : s_diagnostics; }

int PutChar(int c, OUTDEST dest) {
    const char character = static_cast<char>(c);
    Append(SinkOf(dest), &character, 1);
    return c;
}

int PutText(const char* text, OUTDEST dest) {
    if (text) Append(SinkOf(dest), text, std::strlen(text));
    return 0;
}

int PutFormatted(OUTDEST dest, const char* format, ...) {
    textSink_t& sink = SinkOf(dest);
    if (sink.bCut) return 0;
    va_list args;
    va_start(args, format);
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length >= 0 && MakeRoom(sink, length)) {
        std::vsnprintf(sink.pData + sink.length, static_cast<size_t>(length) + 1, format, args);
        sink.length += length;
    }
    va_end(args);
    return length;
}

// ---------------------------------------------------------------------------
// Files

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

// The fatal error for a directive the library must not be given (see
// preprocessorCheck.h), named as the library names the files it reports on.
void RefuseUnsafeDirectives(const char* name, const char* text, int32 size) {
    unsafeDirective_t found;
    if (qelPreprocessorCheck::CheckDirectives(text, size, found)) return;
    ScopedPassThrough passThrough;
    g_pSystem->Error("%s:%d: error: %s\n", name, found.line, found.pReason);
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
        RefuseUnsafeDirectives(name, file->pData, size);
    } else if (data) {
        QEL_FREE(data);
    }
    s_files.Push(file);
    return file;
}

// The name the library asks for when given this one: it makes a name
// absolute under its working folder (the virtual root) and then drops each
// "." component and each ".." with the component before it. False for a
// name that climbs above the root, and for an absolute name: neither is a
// package file.
bool LibraryName(const qelStr& name, qelStr& resolved) {
    if (name.c_str()[0] == '/') return false;
    qelArray<qelStr> parts;
    const char* text = name.c_str();
    while (*text) {
        const char* end = std::strchr(text, '/');
        const int32 length = end ? static_cast<int32>(end - text) : static_cast<int32>(std::strlen(text));
        const qelStr part(text, length);
        if (part == "..") {
            if (parts.Length() == 0) return false;
            parts.Remove(parts.Length() - 1);
        } else if (!part.IsEmpty() && !(part == ".")) {
            parts.Push(part);
        }
        text += length + (end ? 1 : 0);
    }
    resolved.Clear();
    for (const qelStr& part : parts) {
        if (!resolved.IsEmpty()) resolved += "/";
        resolved += part;
    }
    return true;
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
    if (s_bAbandoned) return 0;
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

// True when another file may not be opened: the library is then asked to
// wind down (see s_bAbandoned).
bool TooDeep() {
    if (s_bAbandoned) return true;
    if (static_cast<int32>(s_streams.Length()) < MAX_INCLUDE_DEPTH) return false;
    s_bAbandoned = true;
    const stream_t* includer = s_streams[s_streams.Length() - 1];
    s_abandonReport = qelStr::Format("%s: error: #include nested more than %d files deep; preprocessing stopped\n",
                                     includer->pFile->name.c_str(), MAX_INCLUDE_DEPTH);
    return true;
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

// The library's reports of the run (its names without the virtual root), a
// depth report first; missing include files are named as warnings.
qelStr CollectDiagnostics() {
    qelStr diagnostics(s_abandonReport);
    if (s_diagnostics.length > 0) {
        StripVirtualRoot(s_diagnostics.pData);
        // Past the depth every include is refused: none of them is missing.
        if (!s_bAbandoned) WarnMissingIncludes(s_diagnostics.pData);
        diagnostics += s_diagnostics.pData;
    }
    if (s_diagnostics.bCut) diagnostics += "(the preprocessor's further reports are left out)\n";
    ResetSink(s_diagnostics, 0);
    return diagnostics;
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
    if (!name || !mode || mode[0] != 'r' || TooDeep()) {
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
    packageFile_t* file = name && *name && !TooDeep() ? LoadFile(name) : nullptr;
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

bool qelPreprocessor::Run(const char* path, const qelArray<qelStr>& defines, result_t& result, bool lineMarkers) {
    result = result_t();
    s_askedNames.Clear();
    s_bAbandoned = false;
    s_abandonReport.Clear();
    qelStr writtenName(path);
    writtenName.ReplaceChars("\\", '/');
    qelStr mainName;

    // The library crashes on a missing main file once it has run before, so
    // it is asked only about files that exist, under the name it resolves
    // the given one to.
    s_bActive = true;
    if (!LibraryName(writtenName, mainName) || !LoadFile(mainName.c_str())->pData) {
        EndRun();
        g_pSystem->Warning("mcpp_setopencallback: %s not found\n", path);
        return false;
    }

    qelArray<char*> args;
    args.Push(HeapCopy("mcpp.exe"));
    if (!lineMarkers) args.Push(HeapCopy("-P"));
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

    ResetSink(s_output, MAX_OUTPUT_BYTES);
    ResetSink(s_diagnostics, MAX_DIAGNOSTIC_BYTES);
    mcpp_use_mem_buffers(1);
    mcpp_set_out_func(PutChar, PutText, PutFormatted);
#if defined(__SANITIZE_ADDRESS__)
    // The library keeps a few bytes of every run (normalised paths) for good;
    // they are its own and not worth a report at every exit.
    __lsan_disable();
#endif
    mcpp_lib_main(static_cast<int>(args.Length()), args.Data());
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
    mcpp_reset_def_out_func();
    EndRun();
    for (char* arg : args) QEL_FREE(arg);

    result.diagnostics = CollectDiagnostics();
    const bool cutOutput = s_output.bCut && !s_bAbandoned;
    if (cutOutput) {
        result.diagnostics += qelStr::Format("%s: error: the output passes %d bytes; the rest is left out\n",
                                             mainName.c_str(), MAX_OUTPUT_BYTES);
    }
    // An abandoned run's output is cut off at an arbitrary place.
    if (s_bAbandoned || s_output.length == 0) {
        ResetSink(s_output, 0);
        if (!result.diagnostics.IsEmpty()) g_pSystem->Warning("%s", result.diagnostics.c_str());
        return false;
    }
    result.outputLength = StripVirtualRoot(s_output.pData);
    result.pOutput = s_output.pData;
    s_output = textSink_t();
    return true;
}

#pragma once
// The package file system: files are looked up in the mounted packages,
// newest first, and (in developer mode) as loose files under the base path.

#include "core/types.h"

class qelStr;
class qelHeapTag;
template <typename T>
class qelArray;

class qelPakFile {
public:
    virtual ~qelPakFile() = default;

    virtual void Shutdown() = 0;
    virtual void LoadPackages() = 0;
    virtual void LoadZipFile(const char* name, bool relativeToBasePath) = 0;
    // Size in bytes and the data block in `data` (NUL-terminated, from the
    // given tag; the caller frees it), or -1 with `data` null. Every caller
    // gets a block of its own. A damaged entry is a warning and -1.
    virtual int32 OpenFile(const char* name, void** data, qelHeapTag& tag) = 0;
    // Reads a loose file under the base path whole (NUL-terminated block of
    // tag "file"); size or -1.
    virtual int32 OpenFileFromDisk(const char* name, void** data) = 0;
    virtual bool FileExists(const char* name) = 0;
    // Appends the files whose names contain the pattern (mode 0) or begin
    // with it (mode 1); folder entries are left out.
    virtual void GetFileList(qelArray<qelStr>& list, const char* pattern, int32 mode) = 0;
    // Appends folder + name for every file below the folder ("defs/") on disk.
    virtual void GetDiskFileList(qelArray<qelStr>& list, const char* folder) = 0;
    virtual void Init() = 0;
    virtual void FinishArchiveKey() = 0;
    // 40 lower-case hex digits once FinishArchiveKey has run, "" before; the
    // text belongs to the file system (do not free it).
    virtual const char* GetArchiveKey() = 0;
    // The file names of the mounted packages other than "game.qpf", newest first.
    virtual qelStr GetModList(char separator) = 0;
};

extern qelPakFile* g_pPakFile;

// Loose files are read only from below the base path: no absolute names and
// no ".." components.
bool qelPakFile_StaysUnderBasePath(const char* name);

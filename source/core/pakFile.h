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
    // Size in bytes and the data block in `data`, or -1.
    virtual int32 OpenFile(const char* name, void** data, qelHeapTag& tag) = 0;
    // Reads a loose file under the base path whole (NUL-terminated block of
    // tag "file"); size or -1.
    virtual int32 OpenFileFromDisk(const char* name, void** data) = 0;
    virtual bool FileExists(const char* name) = 0;
    virtual void GetFileList(qelArray<qelStr>& list, const char* pattern, int32 mode) = 0;
    virtual void GetDiskFileList(qelArray<qelStr>& list, const char* folder) = 0;
    virtual void Init() = 0;
    virtual void FinishArchiveKey() = 0;
    virtual const char* GetArchiveKey() = 0;
    virtual qelStr GetModList(char separator) = 0;
};

extern qelPakFile* g_pPakFile;

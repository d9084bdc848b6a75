#pragma once
// Directory streams with the index semantics the engine relies on: entries
// come in byte order of their names ("." and ".." included), Tell is the
// number of entries read so far (-1 once the listing has ended) and Seek
// re-reads up to an index. Every call sets errno to 0 first and reports a
// failure through errno. The names are read with the POSIX directory-stream
// calls when the first entry is asked for (again after a rewind).

#include "core/types.h"
#include "framework/array.h"
#include "framework/kstring.h"

struct qelDirEntry {
    static constexpr int32 NAME_SIZE = 260;
    uint32 inode;         // always 0
    uint16 recordLength;  // always 0
    uint16 nameLength;
    char name[NAME_SIZE];
};

struct qelDirStream {
    qelStr path;
    qelArray<qelStr> names;  // the snapshot taken when the listing started
    qelDirEntry entry;       // the entry handed to callers
    int64 index;             // 0 before the first read, entries read so far, -1 at the end
};

// Null with errno EFAULT (null path), ENOTDIR (empty path or not a folder),
// ENOENT (the path cannot be read) or ENOMEM.
qelDirStream* Sys_OpenDir(const char* path);
// The next entry, or null: at the end (errno 0), or when the folder cannot be read.
qelDirEntry* Sys_ReadDir(qelDirStream* stream);
// 0, or -1 with errno EFAULT for a null stream.
int32 Sys_CloseDir(qelDirStream* stream);
void Sys_RewindDir(qelDirStream* stream);
int64 Sys_TellDir(qelDirStream* stream);
// -1 marks the end; an index below -1 is EINVAL.
void Sys_SeekDir(qelDirStream* stream, int64 index);

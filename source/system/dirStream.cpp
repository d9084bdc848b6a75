/*
 * Lists a folder from a sorted snapshot: opening only checks the path, and a read at index 0 loads
 * every name, so later reads just step through memory. The index is both cursor and state: 0 makes
 * the next read load the folder anew, and -1 makes reads return null until a rewind or seek. A
 * stream has a single entry buffer, so a caller must copy what it needs before reading on.
 */
#include "system/dirStream.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace {

// Takes the folder's names in byte order. False (with the runtime's errno)
// when the folder cannot be read.
bool ReadNames(qelDirStream* stream) {
    stream->names.Empty();
    DIR* dir = opendir(stream->path.c_str());
    if (!dir) return false;
    // readdir returns null both at the end and on an error; only errno, cleared beforehand, tells
    // the two apart.
    errno = 0;
    while (const dirent* entry = readdir(dir)) stream->names.Push(qelStr(entry->d_name));
    // Closing and sorting may change errno, so the listing's own result is kept and put back
    // afterwards.
    const int readError = errno;
    closedir(dir);
    std::sort(stream->names.begin(), stream->names.end());
    errno = readError;
    return readError == 0;
}

void FillEntry(qelDirStream* stream, const qelStr& name) {
    qelDirEntry& entry = stream->entry;
    std::memset(&entry, 0, sizeof(entry));
    qelStr::Copy(entry.name, name.c_str(), sizeof(entry.name));
    entry.nameLength = static_cast<uint16>(std::strlen(entry.name));
}

}  // namespace

qelDirStream* Sys_OpenDir(const char* path) {
    errno = 0;
    if (!path) {
        errno = EFAULT;
        return nullptr;
    }
    if (!*path) {
        errno = ENOTDIR;
        return nullptr;
    }
    struct stat info;
    if (stat(path, &info) != 0) {
        // Every other stat failure, a refused permission included, is reported as ENOENT.
        if (errno != ENAMETOOLONG) errno = ENOENT;
        return nullptr;
    }
    if (!S_ISDIR(info.st_mode)) {
        errno = ENOTDIR;
        return nullptr;
    }
    qelDirStream* stream = new (std::nothrow) qelDirStream();
    if (!stream) {
        errno = ENOMEM;
        return nullptr;
    }
    stream->path = path;
    stream->index = 0;
    return stream;
}

qelDirEntry* Sys_ReadDir(qelDirStream* stream) {
    errno = 0;
    if (!stream) {
        errno = EFAULT;
        return nullptr;
    }
    if (stream->index < 0) return nullptr;
    if (stream->index == 0 && !ReadNames(stream)) {
        stream->index = -1;
        return nullptr;
    }
    if (stream->index >= int64(stream->names.Length())) {
        stream->names.Empty();
        stream->index = -1;
        return nullptr;
    }
    FillEntry(stream, stream->names[uint32(stream->index)]);
    stream->index++;
    return &stream->entry;
}

int32 Sys_CloseDir(qelDirStream* stream) {
    errno = 0;
    if (!stream) {
        errno = EFAULT;
        return -1;
    }
    delete stream;
    return 0;
}

void Sys_RewindDir(qelDirStream* stream) {
    errno = 0;
    if (!stream) {
        errno = EFAULT;
        return;
    }
    stream->names.Empty();
    stream->index = 0;
}

int64 Sys_TellDir(qelDirStream* stream) {
    errno = 0;
    if (!stream) {
        errno = EFAULT;
        return -1;
    }
    return stream->index;
}

void Sys_SeekDir(qelDirStream* stream, int64 index) {
    errno = 0;
    if (!stream) {
        errno = EFAULT;
        return;
    }
    if (index < -1) {
        errno = EINVAL;
        return;
    }
    if (index == -1) {
        stream->names.Empty();
        stream->index = -1;
        return;
    }
    Sys_RewindDir(stream);
    // Seeking to 5 among 3 names reads all three, then the fourth read sets the index to -1 and
    // stops the loop: the stream is at its end, with errno 0.
    while (stream->index >= 0 && stream->index < index) {
        if (!Sys_ReadDir(stream)) break;
    }
}

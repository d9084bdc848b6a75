#include "system/outputFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// The folder a file lies in: "." for a bare name.
std::string FolderOf(const char* path) {
    const std::string text(path);
    const size_t slash = text.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return text.substr(0, slash);
}

bool IsFolder(const char* path) {
    struct stat info;
    return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

int32 Sys_WriteRefusal(const char* path) {
    struct stat info;
    if (stat(path, &info) != 0) return errno;
    if (access(path, W_OK) != 0) return errno;
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return EACCES;
    return 0;
}

int32 Sys_OutputRefusal(const char* path) {
    struct stat info;
    if (stat(path, &info) == 0) {
        if (S_ISDIR(info.st_mode)) return EISDIR;
        if (const int32 refusal = Sys_WriteRefusal(path)) return refusal;
    } else if (errno != ENOENT) {
        return errno;
    }
    // The rename that puts the new file in place needs the folder's right,
    // never the old file's: both are asked for.
    const std::string folder = FolderOf(path);
    return IsFolder(folder.c_str()) ? Sys_WriteRefusal(folder.c_str()) : 0;
}

bool Sys_SameFile(const char* a, const char* b) {
    struct stat first;
    struct stat second;
    return stat(a, &first) == 0 && stat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

int32 Sys_PlaceFile(const char* temporary, const char* path) {
    int32 failure = Sys_OutputRefusal(path);
    struct stat replaced;
    if (!failure && stat(path, &replaced) == 0 && chmod(temporary, replaced.st_mode & 07777) != 0) failure = errno;
    if (!failure && std::rename(temporary, path) != 0) failure = errno;
    // unlink, not remove: a folder in the temporary's place is not ours.
    if (failure) unlink(temporary);
    return failure;
}

int32 Sys_ReplaceFile(const char* path, const char* temporary, const std::function<bool(const char*)>& write) {
    if (const int32 refusal = Sys_OutputRefusal(path)) return refusal;
    errno = 0;
    if (!write(temporary)) {
        // Some writers fail without a word from the system.
        const int32 reason = errno ? errno : EIO;
        unlink(temporary);
        return reason;
    }
    return Sys_PlaceFile(temporary, path);
}

bool Sys_WriteBytes(const char* path, const void* bytes, size_t size) {
    FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    if (size > 0 && std::fwrite(bytes, size, 1, file) != 1) {
        const int reason = errno;
        std::fclose(file);
        errno = reason;
        return false;
    }
    return std::fclose(file) == 0;
}

int32 Sys_ReadWholeFile(const char* path, std::string& text) {
    if (IsFolder(path)) return EISDIR;
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) return errno ? errno : EIO;
    std::ostringstream whole;
    whole << in.rdbuf();
    text = whole.str();
    return 0;
}

bool Sys_ReadToolInput(const char* path, const char* kind, std::string& text, std::string& fault) {
    const int32 failure = Sys_ReadWholeFile(path, text);
    if (failure == EISDIR) {
        fault = std::string(path) + " is a folder, not " + kind;
    } else if (failure != 0) {
        fault = std::string("cannot read ") + path + ": " + std::strerror(failure);
    }
    return failure == 0;
}

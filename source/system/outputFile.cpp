#include "system/outputFile.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "system/randomWord.h"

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

std::atomic<void (*)(const char*)> s_temporaryWatch{nullptr};

// Six letters or digits no earlier call gave and no other program can guess.
std::string FreshSuffix() {
    static const char LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::atomic<uint32> s_calls{0};
    uint64 word = Sys_RandomWord() ^ (s_calls.fetch_add(1) * 2654435761u) ^ static_cast<uint64>(getpid());
    std::string suffix;
    for (int32 i = 0; i < 6; i++, word /= sizeof(LETTERS) - 1) suffix += LETTERS[word % (sizeof(LETTERS) - 1)];
    return suffix;
}

// The file's data, and its folder's entry once it is placed, on the disk.
int32 SyncToDisk(const char* path, int32 flags) {
    const int fd = open(path, flags | O_CLOEXEC);
    if (fd < 0) return errno;
    const int32 failure = fsync(fd) == 0 ? 0 : errno;
    close(fd);
    return failure;
}

}  // namespace

const char* Sys_FailureText(int32 reason) {
    if (reason == SYS_NOT_A_REGULAR_FILE) return "Not a regular file";
    return std::strerror(reason);
}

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
        if (!S_ISREG(info.st_mode)) return SYS_NOT_A_REGULAR_FILE;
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

namespace {

// A stop signal that came between the temporary's making and its noting
// would end the program with the file left behind: the signals wait on the
// thread that makes it (the tools make their temporaries on their one
// thread) until the watcher has the name.
class StopSignalsHeld {
public:
    StopSignalsHeld() {
        sigset_t stops;
        sigemptyset(&stops);
        for (int stop : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&stops, stop);
        pthread_sigmask(SIG_BLOCK, &stops, &m_previous);
    }
    ~StopSignalsHeld() { pthread_sigmask(SIG_SETMASK, &m_previous, nullptr); }
    StopSignalsHeld(const StopSignalsHeld&) = delete;
    StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;

private:
    sigset_t m_previous;
};

}  // namespace

int32 Sys_MakeTemporary(const char* path, std::string& temporary) {
    const StopSignalsHeld held;
    // A name taken (by a file, a folder or a link) is passed over for another.
    for (int32 attempt = 0; attempt < 100; attempt++) {
        temporary = std::string(path) + "." + FreshSuffix() + ".tmp";
        const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            close(fd);
            if (void (*watch)(const char*) = s_temporaryWatch.load()) watch(temporary.c_str());
            return 0;
        }
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

int32 Sys_PlaceFile(const char* temporary, const char* path, outputSync_t sync) {
    int32 failure = Sys_OutputRefusal(path);
    struct stat replaced;
    if (!failure && stat(path, &replaced) == 0 && chmod(temporary, replaced.st_mode & 07777) != 0) failure = errno;
    // A write the system only took into its cache fails here at the latest.
    if (!failure && sync == outputSync_t::TO_DISK) failure = SyncToDisk(temporary, O_RDONLY | O_NOFOLLOW);
    if (!failure && std::rename(temporary, path) != 0) failure = errno;
    // unlink, not remove: a folder in the temporary's place is not ours.
    if (failure) unlink(temporary);
    // The rename itself is on the disk once the folder is; some systems
    // cannot sync a folder, and the file is in place either way.
    if (!failure && sync == outputSync_t::TO_DISK) SyncToDisk(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY);
    return failure;
}

int32 Sys_WriteTemporary(const char* path, const std::function<bool(const char*)>& write, std::string& temporary) {
    if (const int32 failure = Sys_MakeTemporary(path, temporary)) return failure;
    errno = 0;
    if (write(temporary.c_str())) return 0;
    // Some writers fail without a word from the system.
    const int32 reason = errno ? errno : EIO;
    unlink(temporary.c_str());
    return reason;
}

int32 Sys_ReplaceFile(const char* path, const std::function<bool(const char*)>& write, outputSync_t sync) {
    if (const int32 refusal = Sys_OutputRefusal(path)) return refusal;
    std::string temporary;
    if (const int32 failure = Sys_WriteTemporary(path, write, temporary)) return failure;
    return Sys_PlaceFile(temporary.c_str(), path, sync);
}

void Sys_WatchTemporaries(void (*watch)(const char* temporary)) { s_temporaryWatch = watch; }

namespace {

// Why a write to the file failed, read from the system's state now, for a
// failure whose own errno is gone: a disk with no block left to the user,
// or a file at the size limit the process may write.
int32 WriteFailureNow(FILE* file) {
    const int fd = fileno(file);
    struct statvfs disk;
    if (fstatvfs(fd, &disk) == 0 && disk.f_blocks > 0 && disk.f_bavail == 0) return ENOSPC;
    struct stat info;
    rlimit limit;
    if (fstat(fd, &info) == 0 && getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        static_cast<rlim_t>(info.st_size) >= limit.rlim_cur) {
        return EFBIG;
    }
    return EIO;
}

}  // namespace

bool Sys_CloseWrittenFile(FILE* file, int32 earlierReason) {
    const bool failedBefore = std::ferror(file) != 0;
    errno = 0;
    int32 reason = std::fflush(file) == 0 ? 0 : (errno ? errno : EIO);
    if (reason == 0 && failedBefore) reason = earlierReason ? earlierReason : WriteFailureNow(file);
    errno = 0;
    if (std::fclose(file) != 0 && reason == 0) reason = errno ? errno : EIO;
    errno = reason;
    return reason == 0;
}

bool Sys_WriteBytes(const char* path, const void* bytes, size_t size) {
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    const char* next = static_cast<const char*>(bytes);
    for (size_t left = size; left > 0;) {
        const ssize_t written = ::write(fd, next, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            const int reason = written < 0 ? errno : ENOSPC;
            close(fd);
            errno = reason;
            return false;
        }
        next += written;
        left -= static_cast<size_t>(written);
    }
    return close(fd) == 0;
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

#include "system/outputPair.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "system/outputFile.h"

namespace {

// Names tried for the kept file before giving up: another run's kept file
// may hold one.
constexpr int32 KEPT_NAME_TRIES = 100;

// The old first file, kept beside its place until the pair is placed.
struct keptFile_t {
    std::string name;    // "" when there was no old file
    bool moved = false;  // moved aside rather than linked: its place is empty
};

// A name no file has yet: the kept file never replaces anything.
bool IsFree(const std::string& name) {
    struct stat info;
    return lstat(name.c_str(), &info) != 0 && errno == ENOENT;
}

// A second name for the old file, or the old file moved to it where the
// filesystem refuses hard links. 0, or why it could not be kept.
int32 KeepOld(const char* path, keptFile_t& kept) {
    kept = keptFile_t();
    struct stat info;
    if (lstat(path, &info) != 0) return errno == ENOENT ? 0 : errno;
    for (int32 i = 0; i < KEPT_NAME_TRIES; i++) {
        const std::string name = std::string(path) + ".kept" + std::to_string(getpid()) + "-" + std::to_string(i);
        if (link(path, name.c_str()) == 0) {
            kept.name = name;
            return 0;
        }
        if (errno == EEXIST) continue;
        // No hard links here: the old file itself goes aside.
        if (!IsFree(name)) continue;
        if (std::rename(path, name.c_str()) != 0) return errno;
        kept.name = name;
        kept.moved = true;
        return 0;
    }
    return EEXIST;
}

// The first file as it was before: the kept one back in its place, or the
// new one gone when there was none.
void TakeBack(const char* path, const keptFile_t& kept) {
    if (kept.name.empty()) {
        unlink(path);
    } else if (std::rename(kept.name.c_str(), path) != 0) {
        unlink(kept.name.c_str());
    }
}

// The kept file is no longer needed: a link goes, a moved file goes only
// once the new one is in its place.
void Forget(const keptFile_t& kept) {
    if (!kept.name.empty()) unlink(kept.name.c_str());
}

}  // namespace

outputPairResult_t Sys_PlaceTogether(const char* const temporaries[2], const char* const paths[2]) {
    // The first file's refusal and mode are judged while its old file is
    // still in place: once moved aside, the place looks free.
    int32 reason = Sys_OutputRefusal(paths[0]);
    struct stat replaced;
    if (!reason && stat(paths[0], &replaced) == 0 && chmod(temporaries[0], replaced.st_mode & 07777) != 0) {
        reason = errno;
    }
    keptFile_t kept;
    if (!reason) reason = KeepOld(paths[0], kept);
    if (reason) {
        unlink(temporaries[0]);
        unlink(temporaries[1]);
        return {reason, 0};
    }
    if (const int32 failure = Sys_PlaceFile(temporaries[0], paths[0])) {
        unlink(temporaries[1]);
        if (kept.moved) {
            TakeBack(paths[0], kept);
        } else {
            Forget(kept);
        }
        return {failure, 0};
    }
    if (const int32 failure = Sys_PlaceFile(temporaries[1], paths[1])) {
        TakeBack(paths[0], kept);
        return {failure, 1};
    }
    Forget(kept);
    return {};
}

#include "tools/obj/objPlacement.h"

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

// A second name for the old file, beside it: "" when there is none. 0, or
// why it could not be kept.
int32 KeepOld(const char* path, std::string& kept) {
    kept.clear();
    struct stat info;
    if (lstat(path, &info) != 0) return errno == ENOENT ? 0 : errno;
    for (int32 i = 0; i < KEPT_NAME_TRIES; i++) {
        const std::string name = std::string(path) + ".kept" + std::to_string(getpid()) + "-" + std::to_string(i);
        if (link(path, name.c_str()) == 0) {
            kept = name;
            return 0;
        }
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

// The first file as it was before: the kept one back in its place, or the
// new one gone when there was none.
void TakeBack(const char* path, const std::string& kept) {
    if (kept.empty()) {
        unlink(path);
    } else if (std::rename(kept.c_str(), path) != 0) {
        unlink(kept.c_str());
    }
}

}  // namespace

objPlacement_t Obj_PlaceTogether(const char* const temporaries[2], const char* const paths[2]) {
    std::string kept;
    if (const int32 reason = KeepOld(paths[0], kept)) {
        unlink(temporaries[0]);
        unlink(temporaries[1]);
        return {reason, 0};
    }
    if (const int32 reason = Sys_PlaceFile(temporaries[0], paths[0])) {
        unlink(temporaries[1]);
        if (!kept.empty()) unlink(kept.c_str());
        return {reason, 0};
    }
    if (const int32 reason = Sys_PlaceFile(temporaries[1], paths[1])) {
        TakeBack(paths[0], kept);
        return {reason, 1};
    }
    if (!kept.empty()) unlink(kept.c_str());
    return {};
}

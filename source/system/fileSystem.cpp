/*
 * Wraps stat and mkdir, and walks folders with qelDirIterator, either to delete their files or to
 * collect names in the shared g_lobbyMapRotations, passing over the two dot entries.
 */
#include "system/fileSystem.h"

#include <unistd.h>


#include "framework/array.h"
#include "framework/kstring.h"
#include "system/dirIterator.h"

qelArray<qelStr> g_lobbyMapRotations;

namespace {

constexpr const char* MAP_ROTATION_FOLDER = "mprotation/";

bool IsDotEntry(const qelStr& name) { return name == "." || name == ".."; }

}  // namespace

int32 Sys_Stat(const char* path, struct stat* info) { return stat(path, info); }

int32 Sys_MakeDirectory(const char* path) { return mkdir(path, 0777) == 0 ? 0 : -1; }

bool Sys_DirectoryExists(const char* path) {
    if (!path || !*path) return false;
    qelStr folder(path);
    const int32 last = folder.Length() - 1;
    // Just one separator goes, so "maps/" becomes "maps"; the test for last > 0 keeps a lone "/"
    // from becoming an empty path.
    if (last > 0 && (folder[last] == '/' || folder[last] == '\\')) folder.Truncate(last);
    struct stat info;
    return Sys_Stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void Sys_DeleteFolderFiles(const char* folder) {
    qelDirIterator dir;
    if (!dir.Open(folder)) return;
    // The first read takes all the names at once, so deleting files does not disturb the walk.
    while (dir.Next()) {
        const qelStr name = dir.FileName();
        if (IsDotEntry(name)) continue;
        qelStr path = qelStr(folder) + "/" + name;
        path.NormalizePath();
        // unlink, not remove: sub-folders are left alone, as the listing promises.
        unlink(path.c_str());
    }
}

void Lobby_ListMapRotations() {
    // Emptied before the folder is opened, so a missing folder leaves no names from an earlier
    // call.
    g_lobbyMapRotations.Empty();
    qelDirIterator dir;
    if (!dir.Open(qelStr::MakeBasePath(MAP_ROTATION_FOLDER).c_str())) return;
    while (dir.Next()) {
        const qelStr name = dir.FileName();
        if (!IsDotEntry(name)) g_lobbyMapRotations.Push(name);
    }
}

#pragma once
// What the engine needs of the disk besides reading and writing files. None
// of these prints or stops the program: failure shows only in the result.

#include <sys/stat.h>

#include "core/types.h"

class qelStr;
template <typename T>
class qelArray;

int32 Sys_Stat(const char* path, struct stat* info);
// 0 on success, -1 otherwise.
int32 Sys_MakeDirectory(const char* path);
// True when the path, with one trailing separator removed, is a folder.
bool Sys_DirectoryExists(const char* path);
// Writing a file in place, by the rule every tool and builder keeps:
// system/outputFile.h.

// Removes the files of the folder; sub-folders and the folder itself stay.
void Sys_DeleteFolderFiles(const char* folder);

// The map-rotation files the multiplayer lobby offers: the entries of the
// folder "mprotation" under the base path.
extern qelArray<qelStr> g_lobbyMapRotations;
void Lobby_ListMapRotations();

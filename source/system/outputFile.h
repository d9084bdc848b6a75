#pragma once
// How every tool and builder puts a file it makes in place, one rule for
// all of them:
// - a file or folder the user may not write is never replaced, nor one
//   without any write bit, even for a user the system lets write
//   everything: its owner made it read-only on purpose;
// - what is not a regular file (a device, a FIFO, a socket) is never
//   replaced: the rename would put a plain file where the system, or a
//   program reading the FIFO, keeps its own;
// - a tool never writes over a file it reads, however the two are spelt;
// - the file is written under a temporary name beside it and renamed into
//   place only when whole, so a failed run (a full disk among the causes)
//   leaves the old file as it was and no half file or temporary behind;
//   the temporary's name is a fresh one, never a file that was there;
// - a replaced file keeps its mode; the path itself is replaced, so a link
//   there becomes a file of its own (its target stays as it was) and a
//   file with other hard links is parted from them.
// Every result is 0 or the reason as an errno value (or NOT_A_REGULAR_FILE,
// which no system call gives); nothing is printed.
// Plain C++ without the engine: the build's smallest tools take it too.

#include <cstdio>
#include <functional>
#include <string>

#include "core/types.h"

// The reason for an output that exists and is neither a regular file nor a
// folder; outside the errno range.
constexpr int32 SYS_NOT_A_REGULAR_FILE = 0x10000;

// A reason of this rule (an errno value or the one above) in words.
const char* Sys_FailureText(int32 reason);

// Whether the user may write the existing file or folder: 0 when so, else
// the reason (EACCES for one without any write bit).
int32 Sys_WriteRefusal(const char* path);

// Why the output may not be written: EISDIR for a folder,
// SYS_NOT_A_REGULAR_FILE for a device, FIFO or socket (or a link to one),
// the refusal of an existing file, or of the existing folder it would go
// into (a missing one is no refusal: the writer makes it, or fails naming
// why).
int32 Sys_OutputRefusal(const char* path);

// True when both paths name one existing file (its device and inode), not
// only when they are spelt alike.
bool Sys_SameFile(const char* a, const char* b);

// Makes the temporary a writer fills: a new empty file beside the path,
// under a fresh name ("<path>.<random>.tmp") that no file, folder or link
// had, created exclusively and never through a link, so that it is never an
// input nor anything the user keeps there. 0 with its name, or the reason.
int32 Sys_MakeTemporary(const char* path, std::string& temporary);

// Makes the temporary and has `write` write it (false on failure, with errno
// saying why when it can): 0 with its name, or the reason and no temporary
// left. For a writer that places several files only once all are written.
int32 Sys_WriteTemporary(const char* path, const std::function<bool(const char*)>& write, std::string& temporary);

// Whether a temporary goes to the disk before it takes the old file's place:
// TO_DISK for the files a user would lose (maps, saves, packages), so that
// a crash of the system just after the rename finds the new file whole.
enum class outputSync_t { NONE, TO_DISK };

// Gives the written temporary the mode of the file it replaces and renames
// it over the path, once more refusing a path Sys_OutputRefusal refuses.
// The temporary is gone afterwards, whatever the result.
int32 Sys_PlaceFile(const char* temporary, const char* path, outputSync_t sync = outputSync_t::NONE);

// The whole rule: refuses as Sys_OutputRefusal does, makes the temporary,
// has `write` write it (false on failure, with errno saying why when it
// can: every write, the flush and the close checked), and places it.
int32 Sys_ReplaceFile(const char* path, const std::function<bool(const char*)>& write,
                      outputSync_t sync = outputSync_t::NONE);

// A program that must take its temporaries away itself when a signal ends
// it learns each one's name as it is made; set once, before any is made.
void Sys_WatchTemporaries(void (*watch)(const char* temporary));

// Closes a file written through stdio: false, with errno saying why, when
// any write to it, the flush of what it still held or the close failed.
// The reason is the flush's or the close's own where they fail. Where an
// earlier write failed and its bytes went with it (stdio keeps only what
// its buffer held), it is the writer's own record of why (`earlierReason`),
// else what the system's state says now (a full disk, the file at the
// size limit), else EIO: never an errno some later, unrelated call left.
bool Sys_CloseWrittenFile(FILE* file, int32 earlierReason = 0);

// Writes the bytes to the file (made when missing, never through a link);
// false, with errno set, when it fails.
bool Sys_WriteBytes(const char* path, const void* bytes, size_t size);

// The tools' input read whole: 0, or why not (EISDIR for a folder, which
// would otherwise read as an empty file).
int32 Sys_ReadWholeFile(const char* path, std::string& text);

// The same with the fault in words, naming the input as the tool calls it
// (`kind`, "a recipe"): "<path> is a folder, not a recipe" or "cannot read
// <path>: <the system's reason>"; false when it cannot be read.
bool Sys_ReadToolInput(const char* path, const char* kind, std::string& text, std::string& fault);

#pragma once
// How every tool and builder puts a file it makes in place, one rule for
// all of them:
// - a file or folder the user may not write is never replaced, nor one
//   without any write bit, even for a user the system lets write
//   everything: its owner made it read-only on purpose;
// - a tool never writes over a file it reads, however the two are spelt;
// - the file is written under a temporary name beside it and renamed into
//   place only when whole, so a failed run (a full disk among the causes)
//   leaves the old file as it was and no half file or temporary behind;
// - a replaced file keeps its mode.
// Every result is 0 or the reason as an errno value; nothing is printed.
// Plain C++ without the engine: the build's smallest tools take it too.

#include <functional>
#include <string>

#include "core/types.h"

// Whether the user may write the existing file or folder: 0 when so, else
// the reason (EACCES for one without any write bit).
int32 Sys_WriteRefusal(const char* path);

// Why the output may not be written: EISDIR for a folder, the refusal of an
// existing file, or of the existing folder it would go into (a missing one
// is no refusal: the writer makes it, or fails naming why).
int32 Sys_OutputRefusal(const char* path);

// True when both paths name one existing file (its device and inode), not
// only when they are spelt alike.
bool Sys_SameFile(const char* a, const char* b);

// Gives the written temporary the mode of the file it replaces and renames
// it over the path, once more refusing a path Sys_OutputRefusal refuses.
// The temporary is gone afterwards, whatever the result.
int32 Sys_PlaceFile(const char* temporary, const char* path);

// The whole rule: refuses as Sys_OutputRefusal does, has `write` write the
// temporary (false on failure, with errno saying why when it can), and
// places it.
int32 Sys_ReplaceFile(const char* path, const char* temporary, const std::function<bool(const char*)>& write);

// Writes the bytes to a new file; false, with errno set, when it fails.
bool Sys_WriteBytes(const char* path, const void* bytes, size_t size);

// The tools' input read whole: 0, or why not (EISDIR for a folder, which
// would otherwise read as an empty file).
int32 Sys_ReadWholeFile(const char* path, std::string& text);

// The same with the fault in words, naming the input as the tool calls it
// (`kind`, "a recipe"): "<path> is a folder, not a recipe" or "cannot read
// <path>: <the system's reason>"; false when it cannot be read.
bool Sys_ReadToolInput(const char* path, const char* kind, std::string& text, std::string& fault);

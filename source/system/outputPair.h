#pragma once
// Two files that belong together (a picture and the text that describes it,
// a model and its material library) put in place as one, by the rule every
// tool keeps (outputFile.h): both are written under their temporaries
// first, then placed in turn; when the second cannot be placed, the first
// goes back to what it was (its old file, or none), so the two are never
// found one new and one old.
//
// The old first file is kept under a fresh name beside it until the second
// is in place: a second hard link where the filesystem has them, so that it
// is never missing meanwhile; where it refuses them (FAT, exFAT) the old
// file itself is moved aside, and is missing only between two renames.

#include "core/types.h"

struct outputPairResult_t {
    int32 reason = 0;   // 0, or why it failed (as outputFile.h's results)
    int32 failed = -1;  // which of the two failed: 0 or 1
};

// Places each temporary over its path in turn. Both temporaries are gone
// afterwards, whatever the result.
outputPairResult_t Sys_PlaceTogether(const char* const temporaries[2], const char* const paths[2]);

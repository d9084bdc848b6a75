#pragma once
// Two written files put in place as one, for the export's OBJ and the MTL it
// names: when the second cannot be placed, the first goes back to what it
// was (its old file, or none), so the two are never found one new and one
// old. The old first file is kept under a fresh name beside it (a hard link,
// so it is never missing meanwhile) until the second is in place.

#include "core/types.h"

struct objPlacement_t {
    int32 reason = 0;   // 0, or why it failed as an errno value
    int32 failed = -1;  // which of the two failed: 0 or 1
};

// Places each temporary over its path in turn by the rule every tool keeps
// (Sys_PlaceFile). Both temporaries are gone afterwards, whatever the result.
objPlacement_t Obj_PlaceTogether(const char* const temporaries[2], const char* const paths[2]);

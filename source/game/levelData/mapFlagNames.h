#pragma once
// The names the editor shows for each flag of a placement and an actor's map
// flags (those of a region set are in regionFlags.h): a map description names
// flags by these labels.

#include "core/types.h"

struct mapFlagName_t {
    const char* name;
    uint32 bit;
};

// The table ends with a record whose name is null.
extern const mapFlagName_t g_placementFlagNames[];

// A map bit of an actor record and the actor flag it stands for.
struct mapActorFlag_t {
    uint16 mapBit;
    uint32 actorFlag;
    const char* name;
};
extern const mapActorFlag_t g_mapActorFlags[];
constexpr int32 MAP_ACTOR_FLAG_COUNT = 9;

// The bit named name in table, or 0 when the table has no such name.
uint32 MapFlag_Find(const mapFlagName_t* table, const char* name);
// The region-set flag named name: which of the three words (1 to 3) and its
// bit; false when no word has such a flag.
bool MapFlag_FindRegionSetFlag(const char* name, int32& word, uint32& bit);

// Actor flags from an actor record's map flags, and the reverse.
uint32 MapFlags_ToActorFlags(uint16 mapFlags);
uint16 MapFlags_FromActorFlags(uint32 actorFlags);

/*
 * Holds the tables that tie flag labels to bits and map bits to actor bits, with linear searches
 * and conversions over them. Labels are matched without regard to case, and the first match wins.
 */
#include "game/levelData/mapFlagNames.h"

#include "framework/kstring.h"
#include "game/levelData/mapRecords.h"
#include "game/levelData/regionFlags.h"

const mapFlagName_t g_placementFlagNames[] = {
    {"No Draw Cinema", SMF_NODRAWCINEMA},
    {"Collision", SMF_COLLISION},
    {"No Polygon Collision", SMF_NOPOLYGONCOLLISION},
    {"Cast Sunlight Shadow", SMF_CASTSUNSHADOW},
    {"Ignore Lightmap", SMF_IGNORELIGHTMAP},
    {"High-Res Lightmap (x2)", SMF_LIGHTMAPX2},
    {"High-Res Lightmap (x4)", SMF_LIGHTMAPX4},
    {nullptr, 0},
};

// Both conversions walk this one table, so a new row serves both directions. MAP_ACTOR_FLAG_COUNT
// has to grow with it.
const mapActorFlag_t g_mapActorFlags[MAP_ACTOR_FLAG_COUNT] = {
    {0x1, 0x400, "Difficulty 0"},
    {0x2, 0x800, "Difficulty 1"},
    {0x4, 0x1000, "Difficulty 2"},
    {0x8, 0x2000, "Difficulty 3"},
    {0x10, 0x100, "AF_CASTSHADOW"},
    {0x20, 0x2, "AF_HIDDEN"},
    {0x40, 0x10000, "AF_FULLSHADOWRESOLUTION"},
    {0x80, 0x20000, "AF_HIDEINCINEMATICS"},
    {0x100, 0x4000, "AF_IMPORTANT"},
};

uint32 MapFlag_Find(const mapFlagName_t* table, const char* name) {
    for (const mapFlagName_t* entry = table; entry->name; entry++) {
        // ICompare gives 0 for equal strings, hence the negation.
        if (!qelStr::ICompare(entry->name, name)) return entry->bit;
    }
    return 0;
}

bool MapFlag_FindRegionSetFlag(const char* name, int32& word, uint32& bit) {
    struct wordTable_t {
        const regionFlagLabel_t* labels;
        int32 count;
    };
    // Each count must not exceed the length of its label table, or the search reads past the end.
    const wordTable_t words[3] = {{g_regionSetFlags1Labels, 26}, {g_regionSetFlags2Labels, 16},
                                  {g_regionSetFlags3Labels, 9}};
    for (int32 w = 0; w < 3; w++) {
        for (int32 i = 0; i < words[w].count; i++) {
            if (qelStr::ICompare(words[w].labels[i].label, name)) continue;
            // Words are numbered from 1, so index 0 becomes word 1.
            word = w + 1;
            bit = words[w].labels[i].bit;
            return true;
        }
    }
    return false;
}

// Map flags 0x21 give 0x400 | 0x2 = 0x402, and the reverse gives 0x21 again. Bits without a row
// are dropped in either direction.
uint32 MapFlags_ToActorFlags(uint16 mapFlags) {
    uint32 actorFlags = 0;
    for (const mapActorFlag_t& entry : g_mapActorFlags) {
        if (mapFlags & entry.mapBit) actorFlags |= entry.actorFlag;
    }
    return actorFlags;
}

uint16 MapFlags_FromActorFlags(uint32 actorFlags) {
    uint16 mapFlags = 0;
    for (const mapActorFlag_t& entry : g_mapActorFlags) {
        if (actorFlags & entry.actorFlag) mapFlags = static_cast<uint16>(mapFlags | entry.mapBit);
    }
    return mapFlags;
}

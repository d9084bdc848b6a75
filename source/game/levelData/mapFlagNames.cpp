#include "game/levelData/mapFlagNames.h"

#include "framework/kstring.h"
#include "game/levelData/mapRecords.h"

const mapFlagName_t g_regionSetFlagNames[] = {
    {"Water", RSF_WATER},
    {"Block", RSF_BLOCK},
    {"Door (Opened)", RSF_DOOR_OPENED},
    {"Wall", RSF_WALL},
    {"Climb", RSF_CLIMB},
    {"Bridge", RSF_BRIDGE},
    {"Ceiling", RSF_CEILING},
    {"Crawl", RSF_CRAWL},
    {"Enter Crawl", RSF_ENTER_CRAWL},
    {"Hidden", RSF_HIDDEN},
    {"Leap Of Faith", RSF_LEAP_OF_FAITH},
    {"Restricted", RSF_RESTRICTED},
    {"Slope Test", RSF_SLOPE_TEST},
    {"Death Pit", RSF_DEATH_PIT},
    {"Tremor", RSF_TREMOR},
    {"Whispers", RSF_WHISPERS},
    {"Teleport", RSF_TELEPORT},
    {"Damage", RSF_DAMAGE},
    {"Draw Sky", RSF_DRAW_SKY},
    {"Teleport Air", RSF_TELEPORT_AIR},
    {"Lava", RSF_LAVA},
    {"Whispers Collected", RSF_WHISPERS_COLLECTED},
    {"Anti-Gravity", RSF_ANTI_GRAVITY},
    {"Ladder", RSF_LADDER},
    {"Shallow Water", RSF_SHALLOW_WATER},
    {"Draw Sun", RSF_DRAW_SUN},
    {nullptr, 0},
};

const mapFlagName_t g_regionSetFlag2Names[] = {
    {"Poison Water", RSF2_POISON_WATER},
    {"River of Souls", RSF2_RIVER_OF_SOULS},
    {"Cave", RSF2_CAVE},
    {"Cavern", RSF2_CAVERN},
    {"Falling", RSF2_FALLING},
    {"Spikes", RSF2_SPIKES},
    {"Quicksand", RSF2_QUICKSAND},
    {"Swamp", RSF2_SWAMP},
    {"Current", RSF2_CURRENT},
    {"Current Swirl CW", RSF2_CURRENT_SWIRL_CW},
    {"Current Swirl CCW", RSF2_CURRENT_SWIRL_CCW},
    {"Camera Apply Air", RSF2_CAMERA_APPLY_AIR},
    {"Jumppad", RSF2_JUMPPAD},
    {"Orient Camera", RSF2_ORIENT_CAMERA},
    {"Allow Player Control", RSF2_ALLOW_PLAYER_CONTROL},
    {"Stay In Current", RSF2_STAY_IN_CURRENT},
    {nullptr, 0},
};

const mapFlagName_t g_regionSetFlag3Names[] = {
    {"Quick Warp", RSF3_QUICK_WARP},
    {"Block Players", RSF3_BLOCK_PLAYERS},
    {"No Damage AI", RSF3_NO_DAMAGE_AI},
    {"Dismount Area", RSF3_DISMOUNT_AREA},
    {"Jumppad Whispers", RSF3_JUMPPAD_WHISPERS},
    {"Secret", RSF3_SECRET},
    {"Local Teleport", RSF3_LOCAL_TELEPORT},
    {"Mission Teleport", RSF3_MISSION_TELEPORT},
    {"One-Way Bridge", RSF3_ONE_WAY_BRIDGE},
    {nullptr, 0},
};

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
        if (!qelStr::ICompare(entry->name, name)) return entry->bit;
    }
    return 0;
}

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

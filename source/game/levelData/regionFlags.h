#pragma once
// The flags of a region set, its three flag words, and the names the level
// editor and level descriptions give them. A region's own 16-bit flag word
// holds the low 16 bits of the first word.

#include "core/types.h"

// Flag word 1. A region's own 16-bit flag word uses the low 16 bits of the
// same assignment, plus REGION_VISITED and REGION_AUTOMAP_SEEN.
enum regionSetFlags1_t : uint32 {
    RSF_WATER = 0x1,
    RSF_BLOCK = 0x2,
    RSF_DOOROPENED = 0x4,
    RSF_WALL = 0x8,
    RSF_CLIMB = 0x10,
    RSF_BRIDGE = 0x20,
    RSF_CEILING = 0x40,
    RSF_CRAWL = 0x80,
    RSF_ENTERCRAWL = 0x100,
    RSF_HIDDEN = 0x200,
    RSF_LEAPOFFAITH = 0x800,
    RSF_RESTRICTED = 0x1000,
    RSF_SLOPETEST = 0x2000,
    RSF_DEATHPIT = 0x4000,
    RSF_TREMOR = 0x10000,
    RSF_WHISPERS = 0x20000,
    RSF_TELEPORT = 0x40000,
    RSF_DAMAGE = 0x80000,
    RSF_DRAWSKY = 0x100000,
    RSF_TELEPORTAIR = 0x200000,
    RSF_LAVA = 0x400000,
    RSF_WHISPERSCOLLECTED = 0x800000,
    RSF_ANTIGRAVITY = 0x1000000,
    RSF_LADDER = 0x2000000,
    RSF_SHALLOWWATER = 0x20000000,
    RSF_DRAWSUN = 0x40000000,
};

// Bits of a region's own flag word that no region set has.
enum regionFlags_t : uint16 {
    REGION_VISITED = 0x400,       // scratch mark of flood fills and walks
    REGION_AUTOMAP_SEEN = 0x8000,  // shown on the automap
};

enum regionSetFlags2_t : uint16 {
    RSF2_POISONWATER = 0x1,
    RSF2_RIVEROFSOULS = 0x2,
    RSF2_CAVE = 0x4,
    RSF2_CAVERN = 0x8,
    RSF2_FALLING = 0x10,
    RSF2_SPIKES = 0x20,
    RSF2_QUICKSAND = 0x40,
    RSF2_SWAMP = 0x80,
    RSF2_CURRENT = 0x100,
    RSF2_CURRENTSWIRLCW = 0x200,
    RSF2_CURRENTSWIRLCCW = 0x400,
    RSF2_CAMERAAPPLYAIR = 0x800,
    RSF2_JUMPPAD = 0x1000,
    RSF2_ORIENTCAMERA = 0x2000,
    RSF2_ALLOWPLAYERCONTROL = 0x4000,
    RSF2_STAYINCURRENT = 0x8000,
};

enum regionSetFlags3_t : uint16 {
    RSF3_QUICKWARP = 0x1,
    RSF3_BLOCKPLAYERS = 0x2,
    RSF3_NODAMAGEAI = 0x4,
    RSF3_DISMOUNTAREA = 0x8,
    RSF3_JUMPPADWHISPERS = 0x10,
    RSF3_SECRET = 0x20,
    RSF3_LOCALTELEPORT = 0x40,
    RSF3_MISSIONTELEPORT = 0x80,
    RSF3_ONEWAYBRIDGE = 0x100,
};

// A flag bit with the name the level editor shows for it.
struct regionFlagLabel_t {
    uint32 bit;
    const char* label;
};
// The labels of flag words 1, 2 and 3, in bit order.
extern const regionFlagLabel_t g_regionSetFlags1Labels[26];
extern const regionFlagLabel_t g_regionSetFlags2Labels[16];
extern const regionFlagLabel_t g_regionSetFlags3Labels[9];

#pragma once
// The game's cheat bits. The cheat commands and cvars set them; the render
// mesh pose, the enemy AI, the sound shaders, the materials and the render
// world each read the bits that concern them.

#include "core/types.h"

enum gameCheatFlags_t : uint32 {
    CHEAT_BIGHEADS = 0x1,
    CHEAT_TINYENEMIES = 0x2,
    // Shots consume no ammo.
    CHEAT_INFINITEAMMO = 0x4,
    // The puppet takes its god flag every tick.
    CHEAT_INVINCIBILITY = 0x8,
    // The puppet flies while the bit is set.
    CHEAT_FLY = 0x10,
    // The single-player mode takes no lives.
    CHEAT_INFINITELIVES = 0x20,
    // The automap shows every region.
    CHEAT_MAPALL = 0x40,
    // Assigned to no cheat; turned off with the others all the same.
    CHEAT_SPARE = 0x80,
    // Static meshes are drawn with the flat red or black material; with the
    // black one ("penandink") the fog turns white and the scene is drawn in
    // wire-frame over its depth.
    CHEAT_SUPERSOR_RED = 0x100,
    CHEAT_SUPERSOR_BLACK = 0x200,
    CHEAT_BIGLIMBS = 0x400,
    CHEAT_STICKMODE = 0x800,
    // The two mesh styles: static meshes show their definition's variant.
    CHEAT_MESHSTYLE1 = 0x1000,
    CHEAT_MESHSTYLE2 = 0x2000,
    // Static meshes are coloured by a hue that runs along the world's diagonal.
    CHEAT_HUEVERTEXCOLORS = 0x4000,
    // Materials bind the white texture and shade with their pseudo colour.
    CHEAT_PSEUDOCOLOR = 0x8000,
    // The render world lights the player with the "darkcity" light and
    // darkens the static meshes' vertex colours.
    CHEAT_DARKCITY = 0x10000,
    // The puppet takes its ghost flag every tick.
    CHEAT_GHOST = 0x20000,
    CHEAT_ALLINVENTORY = 0x40000,
    // Set by every command that marks cheats used in this game.
    CHEAT_USED = 0x40000000,
};

// The bits that cost the achievements, which turning cheats off clears; the
// looks (penandink, gouraudmode, the mesh styles, frootystripes, darkcity)
// and all-inventory stay.
constexpr uint32 CHEATS_ACHIEVEMENT_BITS = CHEAT_BIGHEADS | CHEAT_TINYENEMIES | CHEAT_INFINITEAMMO |
                                           CHEAT_INVINCIBILITY | CHEAT_FLY | CHEAT_INFINITELIVES | CHEAT_MAPALL |
                                           CHEAT_SPARE | CHEAT_SUPERSOR_RED | CHEAT_BIGLIMBS | CHEAT_STICKMODE |
                                           CHEAT_GHOST | CHEAT_USED;


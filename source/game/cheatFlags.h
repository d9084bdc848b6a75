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
    CHEAT_ALLINVENTORY = 0x40000,
};


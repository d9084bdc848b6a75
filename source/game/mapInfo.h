#pragma once
// The entry of one map as the game reads it from "defs/mapInfo.txt". The
// constructed values are the keys' defaults; an entry whose definition is
// missing keeps them.

#include "core/types.h"
#include "framework/kstring.h"

struct mapInfo_t {
    qelStr levelFile;  // the name that ChangeMap and sv_map use
    qelStr levelName;  // display name, often a localisation key
    qelStr scriptFile;
    qelStr startCinema;
    float maxZDrawDistance = 0.0f;
    float saturation_color[3] = {0.0f, 0.0f, 0.0f};
    float saturation_power = 0.0f;
    bool bNoCinematicDeaths = false;
    bool bBossLevel = false;
    bool bEnableBloom = true;
    int32 returnWarpID = -1;
    float maxSoundDistance = 0.0f;
    uint16 id = 0;  // the number the hub's "level" list gave
};

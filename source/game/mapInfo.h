#pragma once
// The entry of one map as the game flow reads it from "defs/mapInfo.txt":
// the keys that the renderer's post-processing reads of the level being played.

#include "core/types.h"

struct qelMapInfo {
    bool bEnableBloom = true;
    float saturation_color[3] = {0.0f, 0.0f, 0.0f};
    float saturation_power = 1.0f;
};

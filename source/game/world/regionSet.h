#pragma once
// A region set: the properties that a group of regions shares (what kind of
// ground it is, fog, water, jump pads, currents, sounds). The record is the
// map's 94-byte element; save games store it with two bytes of padding, which
// is also its size in memory.

#include <cstddef>

#include "core/types.h"
#include "game/levelData/regionFlags.h"
#include "math/vector.h"

struct qelRegionSet {
    static constexpr int32 MAP_RECORD_SIZE = 94;
    static constexpr int32 SECRET_ARG = 5;  // argument 6 holds a secret set's number
    // A level warp's arguments: where it leads, where a mission exit with
    // objectives left leads instead, and the checkpoint it records.
    static constexpr int32 TARGET_WARP_ARG = 2;
    static constexpr int32 FAILURE_WARP_ARG = 3;
    static constexpr int32 CHECKPOINT_ARG = 4;
    static constexpr int32 TARGET_MAP_ARG = 6;
    static constexpr int32 FAILURE_MAP_ARG = 7;

    uint32 flags1 = 0;  // regionSetFlags1_t
    uint16 flags2 = 0;  // regionSetFlags2_t
    uint16 flags3 = 0;  // regionSetFlags3_t
    uint8 fogColor[4] = {0, 0, 0, 0};  // on land: red, green, blue, a fourth byte
    uint8 waterFogColor[4] = {0, 0, 0, 0};
    float fogFar = 0.0f;
    float waterFogFar = 0.0f;
    float fogStart = 0.0f;
    float waterFogStart = 0.0f;
    float waterHeight = 0.0f;
    float fogBlendLength = 0.0f;
    qelVec3 jumpPadPosition;
    float jumpPadHeight = 0.0f;
    float cameraZOffset = 0.0f;
    float cameraMoveScalar = 0.0f;
    int16 args[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    uint16 skyLayers = 0;
    uint8 floorImpact = 0;
    uint8 wallImpact = 0;
    uint8 ambience = 0;
    uint8 automapColor = 0;
    uint8 music = 0;
    uint8 jumpPadTime = 0;
    uint8 currentStrength = 0;
    int8 currentDirection[3] = {0, 0, 0};
    int16 tagID = 0;

    // Water that is not "Shallow Water".
    bool IsWater() const { return (flags1 & RSF_WATER) && !(flags1 & RSF_SHALLOWWATER); }

    // What the actors read of a set, one place each: the special and extra
    // words are flag words 2 and 3, a damage zone's hits and interval (in
    // quarter ticks) are its first two arguments, as levels write them.
    uint16 SpecialFlags() const { return flags2; }
    uint16 ExtraFlags() const { return flags3; }
    uint16 DamageAmount() const { return static_cast<uint16>(args[0]); }
    int16 DamageInterval() const { return args[1]; }
    uint8 FloorSurface() const { return floorImpact; }
    uint8 CurrentSpeed() const { return currentStrength; }
    const int8* CurrentDirection() const { return currentDirection; }
};
static_assert(offsetof(qelRegionSet, jumpPadPosition) == 40, "region set layout");
static_assert(offsetof(qelRegionSet, args) == 64, "region set layout");
static_assert(offsetof(qelRegionSet, currentDirection) == 89, "region set layout");
static_assert(offsetof(qelRegionSet, tagID) == 92, "region set layout");
static_assert(sizeof(qelRegionSet) == qelRegionSet::MAP_RECORD_SIZE + 2, "the record and its padding");

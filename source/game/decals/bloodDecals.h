#pragma once
// Blood on walls and floors: deferred decals placed where a trace from the
// wound along a randomly turned direction meets the world. Nothing here
// keeps state; the scene renderer keeps the decals.

#include "core/types.h"
#include "math/vector.h"

class qelCModelTrace;

// Eight spray decals around the direction.
void Decals_SpawnBloodSpray(qelCModelTrace& trace, const qelVec3& origin, const qelVec3& direction, float distance,
                            float spread, float range, bool greenBlood);
// Count splat decals around the direction.
void Decals_SpawnBloodSplats(qelCModelTrace& trace, const qelVec3& origin, const qelVec3& direction, float distance,
                             float spread, float range, uint8 count, bool limitOverlap, bool greenBlood);
// One splat at a known point, facing along the direction.
void Decals_AddBloodSplat(const qelVec3& position, const qelVec3& facing, float depth, bool limitOverlap,
                          bool greenBlood);
// The yaw and pitch a decal facing along n projects with.
void Decals_FacingAngles(const qelVec3& n, float& yaw, float& pitch);

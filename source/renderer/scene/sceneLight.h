#pragma once
// One entry of the scene's light stack: what the deferred lighting needs to
// light one volume and to outline it for debugging.

#include "math/bounds.h"
#include "math/color.h"
#include "math/vector.h"

// The light volume's shape, as light components store it.
enum sceneLightShape_t : uint32 {
    SLS_POINT = 0,
    SLS_BOX = 1,
    SLS_SPOT = 2,
};

struct sceneLight_t {
    qelVec3 vOrigin;
    // Size of the light volume along its local axes.
    qelVec3 vExtents;
    // Rotation about x, y and z in radians (pitch, roll and yaw of the owner).
    qelVec3 angles;
    // Light colour times brightness.
    qelVec3 vColor;
    // Outline colour of the light-rectangle overlay.
    qelColor4b debugColor;
    float falloff;
    float ambience;
    int32 inverse;
    qelBBox bounds;
    uint32 extra;  // sceneLightShape_t; the light pass does not read it
};

/*
 * Builds a placement's model matrix from its angles, scale and origin, then uses that matrix to
 * turn a mesh box into world bounds.
 */
#include "game/levelData/mapPlacement.h"

#include <cmath>

#include "math/quaternion.h"

namespace {

// A unit quaternion holds the half angle: a quarter turn about axis 2 gives z and w of about
// 0.707.
qelQuat AxisTurn(int32 axis, float angle) {
    qelQuat q(0.0f, 0.0f, 0.0f, std::cos(angle * 0.5f));
    const float s = std::sin(angle * 0.5f);
    if (axis == 0) q.x = s;
    if (axis == 1) q.y = s;
    if (axis == 2) q.z = s;
    return q;
}

}  // namespace

qelMatrix MapPlacement_Matrix(const mapStaticMesh_t& placement) {
    // The engine's a * b is the Hamilton product b·a: the Hamilton product
    // Q(x, pitch)·Q(y, roll)·Q(z, yaw) is written in reverse.
    qelQuat rotation = AxisTurn(2, placement.yaw) * AxisTurn(1, placement.roll) * AxisTurn(0, placement.pitch);
    rotation.NormalizeExact();
    qelMatrix matrix(rotation);
    // Scaling the rows stretches the mesh along its own axes, before the turn.
    for (int32 row = 0; row < 3; row++) matrix.SetRow(row, matrix.GetRow(row) * placement.scale[row]);
    matrix.SetTranslation(placement.origin);
    return matrix;
}

qelBBox MapPlacement_Bounds(const mapStaticMesh_t& placement, const qelBBox* meshBounds) {
    const float half = MAP_PLACEMENT_MISSING_MESH_HALF_SIZE;
    const qelBBox box = meshBounds ? *meshBounds : qelBBox(qelVec3(-half, -half, -half), qelVec3(half, half, half));
    qelMatrix turn = MapPlacement_Matrix(placement);
    // The origin is added once, after the turn. An unturned, unscaled placement at x = 100 without
    // a mesh spans 100 - 64 - 0.5 = 35.5 to 164.5.
    turn.SetTranslation(qelVec3(0.0f, 0.0f, 0.0f));
    qelBBox bounds = box.TransformExtents(turn) + placement.origin;
    const qelVec3 margin(MAP_PLACEMENT_BOUNDS_MARGIN, MAP_PLACEMENT_BOUNDS_MARGIN, MAP_PLACEMENT_BOUNDS_MARGIN);
    bounds.min -= margin;
    bounds.max += margin;
    return bounds;
}

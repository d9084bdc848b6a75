// The shadow maps' calculations: the sun direction they use, the actors'
// sweep lengths, the sun volumes, the light views and map sizes, the
// resolution under load and the cache's key mix.

#include <algorithm>
#include <cmath>

#include "math/angle.h"
#include "renderer/renderView.h"
#include "renderer/scene/renderSceneCvars.h"
#include "renderer/scene/sceneShadowCaster.h"
#include "rhi/rhiEnums.h"

namespace {

// Every actor sweep includes this length, so the volume still reaches past the feet of an actor
// standing on a level floor.
constexpr float ACTOR_BASE_EXTRUSION = 20.48f;
constexpr float SLOPE_EXTRUSION = 1024.0f;
constexpr float SHADOW_Z_SCALE = 3.0f;
constexpr int32 MIN_MAP_SIDE = 64;
// The share of the remaining edge that a clipped corner moves past the far plane, so that it ends
// inside the plane and not exactly on it.
constexpr float CLIPPED_PULL = 0.1f;
constexpr float INSIDE_RADIUS = 4.0f;
// The two limits lie apart on purpose: a load between 1.5 and 4.0 ms changes nothing, so the map
// size does not flip from frame to frame.
constexpr double HALF_FROM_MS = 4.0;
constexpr double FULL_FROM_MS = 1.5;

// Both flags keep their values between calls. The first is the answer last given, the second tells
// that the load switched it to half.
bool g_bShadowHalf = false;
bool g_bShadowHysteresis = false;

// Corner i's other end along the volume's y axis.
int32 PartnerCorner(int32 i) { return (i + 4) % qelFrustum::NUM_CORNERS; }

// The box's corners in the volume's frame fix its six faces; the down-sun
// (+y) face is then swept out.
qelBBox LocalBounds(const qelBBox& bounds, const qelMatrix& orientation, const qelVec3& centre) {
    qelVec3 corners[8];
    bounds.GetCorners(corners);
    qelBBox local;
    for (const qelVec3& corner : corners) {
        // The centre comes off before the turn and qelRenderScene_BuildSunShadowVolume adds it
        // back after turning the other way, so both must be given the same centre and orientation.
        const qelVec3 d = corner - centre;
        // The transpose of a rotation turns back.
        const qelVec3 x(orientation.m[0], orientation.m[1], orientation.m[2]);
        const qelVec3 y(orientation.m[4], orientation.m[5], orientation.m[6]);
        const qelVec3 z(orientation.m[8], orientation.m[9], orientation.m[10]);
        local.AddPoint(qelVec3(d.Dot(x), d.Dot(y), d.Dot(z)));
    }
    return local;
}

// The model-view of an eye at the view's origin looking along the direction
// with world z up (x up for a vertical look): GL's eye frame, x right, y up,
// looking down -z.
void SetLookingAlong(qelRenderView& view, const qelVec3& direction) {
    qelVec3 right = direction.Cross(qelVec3(0.0f, 0.0f, 1.0f));
    // A vertical look is parallel to world z, so the cross product has no length to normalise.
    // Without a substitute, right and up would both be zero and the matrix would flatten
    // everything.
    if (!right.NormalizeExact()) right = qelVec3(0.0f, 1.0f, 0.0f);
    // Right and direction are perpendicular, so up has unit length without normalising, provided
    // the caller passes a unit direction.
    const qelVec3 up = right.Cross(direction);
    const qelVec3 back = -direction;
    const qelVec3 axes[3] = {right, up, back};
    qelMatrix& mv = view.m_current.modelView;
    mv.Identity();
    // Each axis fills a row of the column-major matrix. The last column holds minus the axis
    // dotted with the eye, which brings the eye itself to zero.
    for (int32 a = 0; a < 3; a++) {
        mv.m[a] = axes[a].x;
        mv.m[4 + a] = axes[a].y;
        mv.m[8 + a] = axes[a].z;
        mv.m[12 + a] = -axes[a].Dot(view.m_origin);
    }
    view.m_current.rotation = mv;
    for (int32 a = 0; a < 3; a++) view.m_current.rotation.m[12 + a] = 0.0f;
}

}  // namespace

qelVec3 qelRenderScene_ShadowSunDirection(const float sun[3]) {
    // Stretching z before normalising makes the sun steeper and the shadows shorter: (0.6, 0,
    // -0.8) becomes (0.6, 0, -2.4), and about (0.24, 0, -0.97) at unit length.
    qelVec3 direction(sun[0], sun[1], sun[2] * SHADOW_Z_SCALE);
    direction.NormalizeExact();
    return direction;
}

float qelRenderScene_ActorShadowExtrusion(bool inRegion, float bottom, float floorHeight, float floorNormalZ,
                                          float sunZ) {
    if (!inRegion) return ACTOR_BASE_EXTRUSION;
    // With the bottom at 100, the floor at 40, a floor normal z of 0.75 and sunZ -0.5, this gives
    // 60 * 0.5 * 3 = 90 for the height, 0.25 * 1024 = 256 for the slope and 20.48, in all 366.48.
    // A bottom below the floor counts as height 0.
    return std::max(0.0f, bottom - floorHeight) * std::fabs(sunZ) * SHADOW_Z_SCALE +
           (1.0f - floorNormalZ) * SLOPE_EXTRUSION + ACTOR_BASE_EXTRUSION;
}

qelMatrix qelRenderScene_SunVolumeOrientation(const qelVec3& direction) {
    // Yaw is measured from +y towards +x, so (1, 0, 0) gives 90 degrees and a y axis of (1, 0, 0).
    // The direction's length cancels out, and a vertical direction gives yaw 0.
    const float yaw = std::atan2(direction.x, direction.y);
    const float elevation = std::atan2(direction.z, std::sqrt(direction.x * direction.x + direction.y * direction.y));
    const float cy = std::cos(yaw), sy = std::sin(yaw), ce = std::cos(elevation), se = std::sin(elevation);
    // Columns of the turn: about x by the elevation, then about z by -yaw,
    // so +y ends on the direction.
    qelMatrix m;
    m.Identity();
    const qelVec3 x(cy, -sy, 0.0f);
    const qelVec3 y(sy * ce, cy * ce, se);
    const qelVec3 z(-sy * se, -cy * se, ce);
    const qelVec3 axes[3] = {x, y, z};
    for (int32 a = 0; a < 3; a++) {
        m.m[a * 4 + 0] = axes[a].x;
        m.m[a * 4 + 1] = axes[a].y;
        m.m[a * 4 + 2] = axes[a].z;
    }
    return m;
}

bool qelRenderScene_BuildSunShadowVolume(const qelRenderView& view, const qelBBox& bounds,
                                         const qelMatrix& orientation, const qelVec3& centre, float extrusion,
                                         qelFrustum& volume) {
    qelBBox local = LocalBounds(bounds, orientation, centre);
    // Local +y points down the sun, so raising only the maximum sweeps the box towards where its
    // shadow falls and leaves the sunward face in place.
    local.max.y += extrusion;
    volume.SetFromBBox(local);
    for (qelVec3& corner : volume.corners) corner = orientation.TransformVector(corner) + centre;

    bool clipped = false;
    // Results are gathered apart because each corner is measured against its partner's unmoved
    // position. Writing in place would make the outcome depend on the corner order.
    qelVec3 moved[qelFrustum::NUM_CORNERS];
    for (int32 i = 0; i < qelFrustum::NUM_CORNERS; i++) {
        moved[i] = volume.corners[i];
        const float d = view.PlaneDistance(VP_FAR, volume.corners[i]);
        if (!(d < 0.0f)) continue;
        // Set even when the partner lies beyond the plane too and the corner stays put, so the
        // result means that some corner was beyond, not that one was moved.
        clipped = true;
        const qelVec3& other = volume.corners[PartnerCorner(i)];
        const float e = view.PlaneDistance(VP_FAR, other);
        if (!(e > 0.0f)) continue;
        // With d = -30 and e = 70 the edge crosses the plane at -30 / -100 = 0.3 of its length.
        // The pull adds a tenth of the remaining 0.7, so the corner ends 0.37 along, 7 units
        // inside.
        qelVec3 onPlane = volume.corners[i] + (other - volume.corners[i]) * (d / (d - e));
        moved[i] = onPlane + (other - onPlane) * CLIPPED_PULL;
    }
    for (int32 i = 0; i < qelFrustum::NUM_CORNERS; i++) volume.corners[i] = moved[i];
    return clipped;
}

int32 qelRenderScene_ShadowMapMaxSide() {
    switch (r_shadowmapmaxresolution.GetInt()) {
        case 1: return 1024;
        case 2: return 512;
        case 3: return 256;
        default: return 2048;
    }
}

int32 qelRenderScene_ShadowMapSide(float extent, bool fullResolution) {
    const int32 maxSide = qelRenderScene_ShadowMapMaxSide();
    if (fullResolution) return maxSide;
    // A non-number or a degenerate extent converts to no size at all.
    if (!std::isfinite(extent) || !(extent > 0.0f)) return MIN_MAP_SIDE;
    // The limit is applied while the value is still a float, because converting a float too large
    // for int32 is undefined.
    const int32 wanted = static_cast<int32>(std::min(std::floor(extent), static_cast<float>(maxSide)));
    // Doubling gives the first power of two that holds the extent: 700.9 wants 700 and gets 1024.
    // The limits are powers of two themselves, so the side cannot pass them.
    int32 side = MIN_MAP_SIDE;
    while (side < wanted) side <<= 1;
    return side;
}

int32 qelRenderScene_ShadowMapFormat() {
    switch (r_shadowmappixelformat.GetInt()) {
        case 1: return RTPF_R16F;
        case 2: return RTPF_R8;
        default: return RTPF_R32F;
    }
}

int32 qelRenderScene_ShadowMapPixelBytes(int32 format) {
    // These sizes must stay in step with the formats qelRenderScene_ShadowMapFormat can return;
    // whatever is not listed counts as four bytes.
    if (format == RTPF_R16F) return 2;
    if (format == RTPF_R8) return 1;
    return 4;
}

float qelRenderScene_SetupShadowMapView(qelRenderView& lightView, const qelVec3& direction, const qelBBox& bounds) {
    const qelVec3 centre = bounds.Center();
    const float dx = bounds.max.x - bounds.min.x, dy = bounds.max.y - bounds.min.y;
    // Twice the horizontal diagonal: a box 300 by 400 puts the eye 1000 units up-sun of its
    // centre. The box's height plays no part.
    const float distance = 2.0f * std::sqrt(dx * dx + dy * dy);
    lightView = qelRenderView();
    lightView.m_origin = centre - direction * distance;
    const qelVec3 look = centre - lightView.m_origin;
    lightView.m_yaw = qelAngle::Wrap(std::atan2(look.x, look.y));
    lightView.m_pitch = qelAngle::Wrap(std::atan2(-look.z, std::sqrt(look.x * look.x + look.y * look.y)));
    lightView.m_roll = 0.0f;
    lightView.m_fov = 90.0f;
    lightView.SetViewSize();
    SetLookingAlong(lightView, direction);

    qelVec3 corners[8];
    bounds.GetCorners(corners);
    qelBBox lightSpace;
    float farthest = 0.0f;
    for (const qelVec3& corner : corners) {
        lightSpace.AddPoint(lightView.m_current.modelView.TransformPoint(corner));
        // The straight distance to a corner is never less than its depth along the view, so using
        // the largest as the far plane keeps every corner in front of it.
        farthest = std::max(farthest, corner.Distance(lightView.m_origin));
    }
    lightView.m_zNear = 0.1f;
    lightView.m_zFar = farthest;
    lightView.m_current.projection.SetOrtho(lightSpace.min.x, lightSpace.max.x, lightSpace.min.y, lightSpace.max.y,
                                            0.1f, farthest);
    lightView.BuildFrustum();
    return std::max(lightSpace.max.x - lightSpace.min.x, lightSpace.max.y - lightSpace.min.y);
}

bool qelRenderScene_ShadowHalfResolution(double lastMilliseconds) {
    switch (r_shadowmapresolutionscale.GetInt()) {
        case 1:
            g_bShadowHysteresis = false;
            g_bShadowHalf = true;
            break;
        case 2:
            // At 4.2 ms this turns to half, a following 3 ms keeps half, 1.5 ms returns to full,
            // and another 3 ms then keeps full.
            if (!g_bShadowHysteresis && lastMilliseconds >= HALF_FROM_MS) {
                g_bShadowHysteresis = true;
                g_bShadowHalf = true;
            } else if (g_bShadowHysteresis && lastMilliseconds <= FULL_FROM_MS) {
                g_bShadowHysteresis = false;
                g_bShadowHalf = false;
            }
            break;
        default:
            g_bShadowHysteresis = false;
            g_bShadowHalf = false;
            break;
    }
    return g_bShadowHalf;
}

void qelRenderScene_ResetShadowResolution() {
    g_bShadowHalf = false;
    g_bShadowHysteresis = false;
}

uint64 qelRenderScene_ShadowCacheHash(uint64 key) {
    // The low four bits are dropped, so keys that differ only there, such as 0x1000 and 0x100f,
    // share a hash. The subtractions below may wrap, which unsigned arithmetic defines.
    uint64 a = key >> 4;
    uint64 b = (0x9e3779b9ull - a) ^ (a << 8);
    uint64 c = (0 - a - b) ^ (b >> 13);
    a = (a - b - c) ^ (c >> 12);
    b = (b - a - c) ^ (a << 16);
    c = (c - b - a) ^ (b >> 5);
    a = (a - b - c) ^ (c >> 3);
    b = (b - a - c) ^ (a << 10);
    return (c - b - a) ^ (b >> 15);
}

shadowStencilMode_t qelRenderScene_ShadowStencilMode(const qelFrustum& volume, const qelVec3& viewOrigin) {
    // Depth-pass counting goes wrong once the eye is within the volume, so the radius already
    // switches to depth-fail when the eye is close to it.
    return volume.TestSphere(viewOrigin, INSIDE_RADIUS) ? SSM_DEPTH_FAIL : SSM_DEPTH_PASS;
}

bool qelRenderScene_ShadowNeedsFootprint(const qelFrustum& volume, bool farClipped, const qelVec3& viewOrigin) {
    // Radius 0 tests the eye point alone, so an eye just outside the volume can use depth-fail and
    // still need the footprint.
    return farClipped && !volume.TestSphere(viewOrigin, 0.0f);
}

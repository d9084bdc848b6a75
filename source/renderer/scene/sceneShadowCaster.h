#pragma once
// Sun shadows drawn per caster: each shadow-casting static mesh and actor
// near the view gets a small orthographic map looking along the sun, fitted
// to its bounds, projected onto the scene only inside its sun volume (a box
// swept down-sun). The calculations here have no drawing in them.

#include "math/bounds.h"
#include "math/frustum.h"
#include "math/matrix.h"
#include "math/vector.h"

class qelRenderView;
class qelRenderMeshComponent;
class qelStaticMesh;

// A static mesh casting a sun shadow this frame.
struct shadowCaster_t {
    // Cleared when the caster is culled for the frame.
    qelStaticMesh* mesh = nullptr;
    qelMatrix transform;
    qelBBox bounds;
    float extrusion = 0.0f;
    qelFrustum volume;
    uint8 bFarClipped = 0;
    // The caster's identity in the shadow cache; null: not cached.
    const void* cacheKey = nullptr;
};

// An actor casting a sun shadow this frame; never cached.
struct actorShadowCaster_t {
    // Cleared when the caster is culled for the frame.
    const qelRenderMeshComponent* component = nullptr;
    bool bFullResolution = false;
    qelVec3 origin;
    float extrusion = 0.0f;
    qelFrustum volume;
    uint8 bFarClipped = 0;
    qelBBox bounds;
};

// Casters farther than this from the view (squared) cast nothing.
constexpr float SHADOW_CASTER_RANGE_SQ = 16777216.0f;
// Cached maps may take at most this much GPU memory.
constexpr uint64 SHADOW_CACHE_BYTES = 256ull * 1024 * 1024;

// The sun direction the shadows use: (x, y, 3 z) of the scene's sun,
// normalised; a zero vector stays zero.
qelVec3 qelRenderScene_ShadowSunDirection(const float sun[3]);

// How far an actor's volume is swept: 20.48, plus, over a region's floor,
// the height above it x |sun z| x 3 and (1 - the floor normal's z) x 1024.
float qelRenderScene_ActorShadowExtrusion(bool inRegion, float bottom, float floorHeight, float floorNormalZ,
                                          float sunZ);

// The turn that points the volume's +y face down-sun: the direction's yaw
// (atan2 of x and y), then its elevation. Rotation only.
qelMatrix qelRenderScene_SunVolumeOrientation(const qelVec3& direction);

// The sun volume of the bounds about centre, swept down-sun by extrusion;
// corners beyond the view's far plane are pulled onto it (and a tenth
// further toward their other end). True when any corner lay beyond.
bool qelRenderScene_BuildSunShadowVolume(const qelRenderView& view, const qelBBox& bounds,
                                         const qelMatrix& orientation, const qelVec3& centre, float extrusion,
                                         qelFrustum& volume);

// The side of a square shadow map for a light-space extent, within 64 and
// the size "r_shadowmapmaxresolution" allows (the maximum when full).
int32 qelRenderScene_ShadowMapSide(float extent, bool fullResolution);
int32 qelRenderScene_ShadowMapMaxSide();
// The map's pixel format by "r_shadowmappixelformat", and its bytes a pixel.
int32 qelRenderScene_ShadowMapFormat();
int32 qelRenderScene_ShadowMapPixelBytes(int32 format);

// The orthographic sun view that captures the bounds: from 2 x the bounds'
// x-y diagonal up-sun of their centre, fitted to their corners; the
// light-space extent (the larger of width and height) comes back.
float qelRenderScene_SetupShadowMapView(qelRenderView& lightView, const qelVec3& direction, const qelBBox& bounds);

// Whether the shadows accumulate at half resolution, by
// "r_shadowmapresolutionscale" and the last frame's shadow time; the choice
// persists between frames.
bool qelRenderScene_ShadowHalfResolution(double lastMilliseconds);
void qelRenderScene_ResetShadowResolution();

// The shadow cache's 64-bit mix of a key.
uint64 qelRenderScene_ShadowCacheHash(uint64 key);

// How the sun volume is drawn into the stencil buffer.
enum shadowStencilMode_t : int32 {
    SSM_DEPTH_PASS,
    SSM_DEPTH_FAIL,
};
// Camera within 4 units of the volume: depth-fail counting; else depth-pass.
// The footprint pass comes first when the volume was far-clipped and the
// camera is outside it.
shadowStencilMode_t qelRenderScene_ShadowStencilMode(const qelFrustum& volume, const qelVec3& viewOrigin);
bool qelRenderScene_ShadowNeedsFootprint(const qelFrustum& volume, bool farClipped, const qelVec3& viewOrigin);

#pragma once
// The level's sky: up to sixteen cloud layers, each a large horizontal plane
// around the camera that fades from its opacity overhead to nothing at its
// edges, and the sun spot that regions open to the sky show.

#include "core/types.h"
#include "framework/refCount.h"
#include "math/vector.h"
#include "renderer/material.h"

class qelBatchedVertices;

constexpr int32 MAX_SKY_LAYERS = 16;

struct sceneSkyLayer_t {
    // None, or the default material, leaves the layer off.
    qelRefCountPtr<qelMaterial> material;
    uint8 color1[4] = {0, 0, 0, 255};
    uint8 color2[4] = {0, 0, 0, 255};
    // The clouds program scrolls by its square root.
    float speedScalar = 0.0f;
    float tile = 0.0f;
    int32 animSpeed = 0;
    // The plane lies at half this height above the camera.
    float heightOffset = 0.0f;
    int32 fadeThroughDistance = 0;
    int32 cameraTrack = 0;
    int32 fadeInTime = 0;
    int32 fadeOutTime = 0;
    uint8 opacity = 0;
    uint8 flags = 0;
};

// The layer's record in the level file: 42 bytes of fields, 2 of padding.
constexpr int32 SKY_LAYER_RECORD_SIZE = 44;
constexpr int32 SKY_LAYER_USED_BYTES = 42;

// Writes the layer's fields into a 44-byte record, padding zero.
void SceneSky_WriteRecord(const sceneSkyLayer_t& layer, uint8* record);
// Reads the 42 bytes of fields (the material is left alone).
void SceneSky_ReadRecord(const uint8* record, sceneSkyLayer_t& layer);

// Whether a layer's numbers give a plane to draw: its tile above 0, its
// speed not below 0, every value finite. Its material is checked apart.
bool SceneSky_LayerNumbersDrawable(const sceneSkyLayer_t& layer);

// Queues the twelve vertices and four triangles of one cloud plane: texture
// scale s, height h, centre alpha, turned against the view's yaw (radians).
void SceneSky_AddCloudPlane(qelBatchedVertices& batch, float scale, float height, uint8 alpha, float viewYaw);

// Where the sun spot is drawn for an eye at the origin, the sun shining
// along the direction.
qelVec3 SceneSky_SunSpotOrigin(const qelVec3& viewOrigin, const qelVec3& sunDirection);

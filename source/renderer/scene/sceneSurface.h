#pragma once
// One drawable piece of a mesh as the scene keeps it for a frame: what to
// draw it with, its buffers and counts, where it stands and how it is lit.
// Records are copied by value into the scene's lists.

#include "core/types.h"
#include "math/matrix.h"
#include "rhi/rhiState.h"

class qelMaterial;
class qelRenderView;

// A surface's own entry for the "GlobalLightParams" block.
struct sceneLighting_t {
    float directionColor[4] = {0, 0, 0, 0};
    float ambience[4] = {0, 0, 0, 0};
    float direction[3] = {0, 0, 0};
    float directionCopy[3] = {0, 0, 0};
};

// The two vertex layouts a surface may have. Static vertices are the mesh
// file's 32 bytes (position, texture coordinates, normal) with the vertex
// colours in a second stream; skinned ones add the skeleton node.
struct sceneVertexLayout_t {
    const qelRHIVertexLayoutElement* elements;
    uint32 elementCount;
};

extern const sceneVertexLayout_t g_staticSurfaceLayout;
extern const sceneVertexLayout_t g_skinnedSurfaceLayout;
// The second stream of static surfaces: one RGBA8 colour per vertex.
extern const sceneVertexLayout_t g_vertexColorLayout;

constexpr int32 SCENE_VERTEX_COLOR_ATTRIBUTE = 2;

// A skinned mesh instance's matrices, one per skeleton node.
struct sceneSkinMatrices_t {
    const qelMatrix* matrices = nullptr;
    int32 count = 0;
};

struct sceneSurface_t {
    qelMaterial* material = nullptr;
    qelRHIBuffer* pVertexBuffer = nullptr;
    qelRHIBuffer* pIndiceBuffer = nullptr;
    qelRHIBuffer* pVertexColorBuffer = nullptr;
    int32 nVerts = 0;
    int32 nTris = 0;  // the index count
    qelMatrix worldTransform;
    qelMatrix prevWorldTransform;
    int32 textureIndex = -1;
    const qelRenderView* view = nullptr;
    float bounds[6] = {1e30f, 1e30f, 1e30f, -1e30f, -1e30f, -1e30f};
    const sceneVertexLayout_t* layout = &g_staticSurfaceLayout;
    sceneSkinMatrices_t forwardSkinMatrices;
    sceneSkinMatrices_t deferredSkinMatrices;
    uint8 bOwnLighting = 0;
    uint8 bColorOverride = 0;
    float overrideColor[4] = {0, 0, 0, 0};
    sceneLighting_t lighting;
    int32 firstIndex = 0;
    int32 indexCount = 0;  // 0: the whole index buffer

    bool IsSkinned() const { return layout == &g_skinnedSurfaceLayout; }
};

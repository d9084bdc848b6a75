#pragma once
// The eight uniform blocks every shader program reads its constants from.
// Each exists once for the whole program, held by its global shared pointer;
// whoever draws writes a block's bytes before the draw that needs them. The
// member lists below and the blocks in "progs/uniformBlocks.inc" must agree
// member for member: the offsets are the interface between the two.

#include "framework/sharedPtr.h"
#include "math/matrix.h"
#include "rhi/rhiResources.h"

// Byte offsets into "RenderView" that writers address directly.
enum renderViewOffset_t : uint32 {
    RVO_PROJECTION = 0,
    RVO_MODELVIEW = 64,
    RVO_NORMAL = 768,
    RVO_VIEW_WIDTH = 844,
    RVO_VIEW_HEIGHT = 848,
};

// CPU images of the blocks, laid out as the shaders see them.
struct renderViewParams_t {
    qelMatrix projection;
    qelMatrix modelView;
    qelMatrix inverseProjection;
    qelMatrix prevProjection;
    qelMatrix inverseModelView;
    qelMatrix prevModelView;
    qelMatrix rotation;
    qelMatrix inverseRotation;
    qelMatrix transposedRotation;
    qelMatrix clip;
    qelMatrix inverseClip;
    qelMatrix prevClip;
    qelMatrix normal;
    float viewOrigin[3];
    float viewWidth;
    float viewHeight;
    float zNear;
    float zFar;
    float pad0;
    float invFocalCoords[2];
    float pad1[2];
    float frustumCorners[4][4];
};

struct worldParams_t {
    int32 time;
    float fogNear;
    float fogFar;
    float pad0;
    float fogColor[3];
    float pad1;
};

struct globalLightParams_t {
    float lightDirection[3];
    float pad0;
    float lightDirectionColor[4];
    float lightAmbience[4];
};

struct materialParams_t {
    float diffuseColor[4];
    float environmentColor[4];
    float reflectivePower;
    float pad[3];
};

struct fxParams_t {
    int32 greenBlood;
    float softness;
    float pad[2];
};

struct colorPickerParams_t {
    float screenX;
    float screenY;
    float hue;
    float pad;
};

constexpr int32 MAX_SKIN_MATRICES = 128;

struct objectParams_t {
    qelMatrix worldTransform;
    qelMatrix prevTransform;
    qelMatrix skinMatrices[MAX_SKIN_MATRICES];
};

struct staticParams_t {
    qelMatrix staticWorldTransform;
};

static_assert(sizeof(renderViewParams_t) == 944 && offsetof(renderViewParams_t, viewWidth) == RVO_VIEW_WIDTH &&
              offsetof(renderViewParams_t, normal) == RVO_NORMAL &&
              offsetof(renderViewParams_t, invFocalCoords) == 864 &&
              offsetof(renderViewParams_t, frustumCorners) == 880);
static_assert(sizeof(worldParams_t) == 32 && offsetof(worldParams_t, fogColor) == 16);
static_assert(sizeof(globalLightParams_t) == 48 && sizeof(materialParams_t) == 48);
static_assert(sizeof(fxParams_t) == 16 && sizeof(colorPickerParams_t) == 16);
static_assert(sizeof(objectParams_t) == 8320 && sizeof(staticParams_t) == 64);

extern qelSharedPtr<qelRHIUniformBuffer>& g_renderViewBlock;
extern qelSharedPtr<qelRHIUniformBuffer>& g_worldParamsBlock;
extern qelSharedPtr<qelRHIUniformBuffer>& g_globalLightParamsBlock;
extern qelSharedPtr<qelRHIUniformBuffer>& g_materialParamsBlock;
extern qelSharedPtr<qelRHIUniformBuffer>& g_fxParamsBlock;
extern qelSharedPtr<qelRHIUniformBuffer>& g_colorPickerParamsBlock;
extern qelSharedPtr<qelRHIUniformBuffer>& g_objectParamsBlock;
extern qelSharedPtr<qelRHIUniformBuffer>& g_staticParamsBlock;

// One block as it is created: its name in the shaders, its size and the
// function that lists its members.
struct qelUniformBlockDesc {
    const char* name;
    uint32 size;
    qelRHIUniformBuffer::getMemberFunc_t getMembers;
    qelSharedPtr<qelRHIUniformBuffer>* global;
};

constexpr int32 NUM_UNIFORM_BLOCKS = 8;
// In creation order.
extern const qelUniformBlockDesc g_uniformBlockDescs[NUM_UNIFORM_BLOCKS];

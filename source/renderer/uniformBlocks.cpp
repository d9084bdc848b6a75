/*
 * Describes the uniform blocks to the rendering interface and creates their buffers. Each block
 * has a function that lists its members in order, and a table row ties that list to the block's
 * name, the size of its CPU struct and the global pointer that will hold it; InitUniformBlocks
 * walks the table. A member's offset follows from the sizes and alignments of those before it, so
 * adding or moving one means changing the struct in step.
 */
#include "renderer/uniformBlocks.h"

#include "renderer/render.h"
#include "rhi/rhi.h"

// Never destroyed: the blocks' GPU buffers must not be freed after the
// context has gone at exit.
#define QEL_UNIFORM_BLOCK(name) qelSharedPtr<qelRHIUniformBuffer>& name = *new qelSharedPtr<qelRHIUniformBuffer>()
// These pointers are empty until InitUniformBlocks fills them.
QEL_UNIFORM_BLOCK(g_renderViewBlock);
QEL_UNIFORM_BLOCK(g_worldParamsBlock);
QEL_UNIFORM_BLOCK(g_globalLightParamsBlock);
QEL_UNIFORM_BLOCK(g_materialParamsBlock);
QEL_UNIFORM_BLOCK(g_fxParamsBlock);
QEL_UNIFORM_BLOCK(g_colorPickerParamsBlock);
QEL_UNIFORM_BLOCK(g_objectParamsBlock);
QEL_UNIFORM_BLOCK(g_staticParamsBlock);
#undef QEL_UNIFORM_BLOCK

namespace {

using Members = qelArray<qelRHIUniformMember>;

constexpr int32 KIND_INT = 1;
constexpr int32 KIND_FLOAT = 3;

// Member records: {name, kind, alignment, rows, columns, count}.
constexpr qelRHIUniformMember Int(const char* name) { return {name, KIND_INT, 4, 1, 1, 1}; }
constexpr qelRHIUniformMember Float(const char* name) { return {name, KIND_FLOAT, 4, 1, 1, 1}; }
// A pair aligns to 8 bytes: uInvFocalCoords goes to 864 though uZFar ends at 860, and pad0 in the
// struct fills the gap.
constexpr qelRHIUniformMember Vec2(const char* name) { return {name, KIND_FLOAT, 8, 2, 1, 1}; }
// Aligned to 16 but only 12 bytes long, so a float can follow directly: uViewOrigin starts at 832
// and uViewWidth at 844.
constexpr qelRHIUniformMember Vec3(const char* name) { return {name, KIND_FLOAT, 16, 3, 1, 1}; }
constexpr qelRHIUniformMember Vec4(const char* name, int32 count = 1) { return {name, KIND_FLOAT, 16, 4, 1, count}; }
constexpr qelRHIUniformMember Mat4(const char* name, int32 count = 1) { return {name, KIND_FLOAT, 16, 4, 4, count}; }

void RenderViewMembers(Members& members) {
    // The order fixes the offsets in renderViewOffset_t: at 64 bytes a matrix, uModelViewMatrix is
    // second, at 64, and uNormalMatrix thirteenth, at 768.
    for (const char* name : {"uProjectionMatrix", "uModelViewMatrix", "uInverseProjectionMatrix", "uPrevProjection",
                             "uInverseModelViewMatrix", "uPrevModelView", "uRotationMatrix", "uInverseRotationMatrix",
                             "uTransposedRotationMatrix", "uClipMatrix", "uInverseClipMatrix", "uPrevClipMatrix",
                             "uNormalMatrix"}) {
        members.Push(Mat4(name));
    }
    members.Push(Vec3("uViewOrigin"));
    members.Push(Float("uViewWidth"));
    members.Push(Float("uViewHeight"));
    members.Push(Float("uZNear"));
    members.Push(Float("uZFar"));
    members.Push(Vec2("uInvFocalCoords"));
    members.Push(Vec4("uFrustumCorners", 4));
}

void WorldParamsMembers(Members& members) {
    members.Push(Int("uTime"));
    members.Push(Float("uFogNear"));
    members.Push(Float("uFogFar"));
    // The three members before it end at 12, and the alignment moves the colour to 16.
    members.Push(Vec3("uFogColor"));
}

void GlobalLightParamsMembers(Members& members) {
    members.Push(Vec3("uLightDirection"));
    members.Push(Vec4("uLightDirectionColor"));
    members.Push(Vec4("uLightAmbience"));
}

void MaterialParamsMembers(Members& members) {
    members.Push(Vec4("uDiffuseColor"));
    members.Push(Vec4("uEnvironmentColor"));
    members.Push(Float("uReflectivePower"));
}

void FxParamsMembers(Members& members) {
    members.Push(Int("uGreenBlood"));
    members.Push(Float("uSoftness"));
}

void ColorPickerParamsMembers(Members& members) {
    members.Push(Float("uScreenX"));
    members.Push(Float("uScreenY"));
    members.Push(Float("uHue"));
}

void ObjectParamsMembers(Members& members) {
    members.Push(Mat4("uWorldTransform"));
    members.Push(Mat4("uPrevTransform"));
    // With 128 skin matrices the block takes 64 + 64 + 8192 = 8320 bytes, the size the header
    // asserts for the struct.
    members.Push(Mat4("uSkinMatrices", MAX_SKIN_MATRICES));
}

void StaticParamsMembers(Members& members) { members.Push(Mat4("uStaticWorldTransform")); }

}  // namespace

// The address of a reference is that of the heap pointer behind it, so the globals must be
// initialised before this table; their place earlier in the file ensures it.
const qelUniformBlockDesc g_uniformBlockDescs[NUM_UNIFORM_BLOCKS] = {
    {"RenderView", sizeof(renderViewParams_t), RenderViewMembers, &g_renderViewBlock},
    {"WorldParams", sizeof(worldParams_t), WorldParamsMembers, &g_worldParamsBlock},
    {"GlobalLightParams", sizeof(globalLightParams_t), GlobalLightParamsMembers, &g_globalLightParamsBlock},
    {"MaterialParams", sizeof(materialParams_t), MaterialParamsMembers, &g_materialParamsBlock},
    {"FxParams", sizeof(fxParams_t), FxParamsMembers, &g_fxParamsBlock},
    {"ColorPickerParams", sizeof(colorPickerParams_t), ColorPickerParamsMembers, &g_colorPickerParamsBlock},
    {"ObjectParams", sizeof(objectParams_t), ObjectParamsMembers, &g_objectParamsBlock},
    {"StaticParams", sizeof(staticParams_t), StaticParamsMembers, &g_staticParamsBlock},
};

namespace qelRender {

// The blocks outlive the renderer's shutdown: they go with the program.
void InitUniformBlocks() {
    // The rendering interface and the shader manager must both exist before this runs.
    for (const qelUniformBlockDesc& desc : g_uniformBlockDescs) {
        *desc.global = qelRHI::cState->CreateUniformBuffer(desc.name, desc.size, RBU_DYNAMIC, desc.getMembers);
    }
    qelRHI::cShaderManager->BindDefaultShader();
}

}  // namespace qelRender

// The scene's surface passes: the G-buffer with its clear and depth
// pre-pass, the deferred and forward surface lists, the transparent pass and
// the reflection surfaces.

#include <algorithm>

#include "core/assert.h"
#include "game/cheats/cheatFlags.h"
#include "renderer/draw2D.h"
#include "renderer/matrixStack.h"
#include "renderer/renderTargetCache.h"
#include "renderer/scene/renderSceneCvars.h"
#include "renderer/scene/renderSceneLocal.h"
#include "renderer/scene/renderWorld.h"
#include "renderer/scene/sceneProfile.h"
#include "rhi/rhi.h"
#include "rhi/rhiShaderManager.h"

namespace {

// Draws the queued surface lists in passes that depend on each other's depth. DrawStaticSurfaces
// takes a G-buffer from the cache, clears it and lays down depth; DrawSurfacesAndDecals then
// shades only the pixels whose depth matches exactly, so both passes must place vertices
// identically. Both the deferred and the forward lists go through DrawSurfaceList, which picks a
// program, binds the material, checks the buffers, uploads the light and draws.
// DrawTransparentSurfaces blends the forward lists over the lit scene later, and relies on the
// depth left here. The passes share the global render state, so each one sets what it needs.
constexpr const char* PROGRAM_CLEAR = "progs/world_clear";
constexpr const char* PROGRAM_PRE_DEPTH = "progs/world_preDepth";
constexpr const char* PROGRAM_SKINNED_PRE_DEPTH = "progs/world_skinnedPreDepth";
constexpr const char* PROGRAM_SKINNED_DEFERRED = "progs/world_skinnedDeferred";
constexpr const char* PROGRAM_SKINNED = "progs/world_skinned";

// The static programs by [deferred][no colour][masked].
constexpr const char* STATIC_PROGRAMS[2][2][2] = {
    {{"progs/world", "progs/world"}, {"progs/world_noColor", "progs/world_noColor"}},
    {{"progs/world_deferred", "progs/world_deferredMasked"},
     {"progs/world_deferredNoColor", "progs/world_deferredNoColorMasked"}},
};

// The G-buffer's attachments: pixel format, data format and filter.
struct gBufferFormat_t {
    int32 pixelFormat;
    int32 dataFormat;
    int32 filter;
};
// The position in this table is the attachment slot used in DrawStaticSurfaces, so the order has
// to agree with the GBUFFER_ indices by which later passes fetch or detach these textures.
constexpr gBufferFormat_t GBUFFER_FORMATS[4] = {
    {RTPF_R32F, RTDF_RED, RTF_LINEAR},
    {RTPF_RGBA16F, RTDF_RGBA, RTF_LINEAR},
    {RTPF_RGBA8, RTDF_RGBA, RTF_LINEAR},
    {RTPF_RGBA8, RTDF_RGBA, RTF_LINEAR},
};

const float FULLBRIGHT_AMBIENCE[4] = {1.0f, 1.0f, 1.0f, 1.0f};
// Without its colour stream a vertex-lit program reads this constant,
// which it takes as light 1 (the stream's bytes are a quarter of the light).
const float UNLIT_VERTEX_COLOR[4] = {0.25f, 0.25f, 0.25f, 0.25f};

// When the name is not found nothing is bound, and the program bound before stays in use.
qelRHIShader* BindProgram(const char* name) {
    qelRHIShader* shader = qelRHI::cShaderManager->FindShader(name);
    if (shader) shader->Bind();
    return shader;
}

bool Fullbright(const qelMaterial* material) { return material && (material->m_flags & MTF_FULLBRIGHT); }

// Compares addresses, not contents: a copy of one of the two known layouts is refused. On false
// the callers skip the surface.
bool CheckSurfaceLayout(const sceneSurface_t& surf) {
    if (surf.layout == &g_staticSurfaceLayout || surf.layout == &g_skinnedSurfaceLayout) return true;
    Assert_Fail("0", __FILE__, __LINE__);
    return false;
}

void DrawWithLayout(const sceneSurface_t& surf, const sceneVertexLayout_t& layout) {
    qelRHI::cState->DrawVertexLayout(RPT_TRIANGLES, surf.pVertexBuffer, surf.pIndiceBuffer, layout.elements,
                                     static_cast<int32>(layout.elementCount), surf.indexCount, surf.firstIndex);
}

}  // namespace

// A record whose counts do not match its buffers would read past them: it
// is reported and left out.
const char* SceneSurface_BufferFault(const sceneSurface_t& surf) {
    // Returns the text of the first condition that fails, or null when all hold. The strides are
    // tested for zero before they divide. With 3200 bytes and a stride of 32 the vertex buffer
    // holds 100 vertices, so nVerts must be 100; a negative count becomes a huge unsigned one and
    // fails.
    const qelRHIBuffer* pVertexBuffer = surf.pVertexBuffer;
    const qelRHIBuffer* pIndiceBuffer = surf.pIndiceBuffer;
    if (!pVertexBuffer) return "pVertexBuffer";
    if (!pIndiceBuffer) return "pIndiceBuffer";
    if (pVertexBuffer->m_dwStride == 0 ||
        pVertexBuffer->m_dwSize / pVertexBuffer->m_dwStride != static_cast<uint32>(surf.nVerts)) {
        return "(pVertexBuffer->Size() / pVertexBuffer->Stride()) == surf->nVerts";
    }
    // Despite its name nTris counts indices, since AddStaticMesh fills it from m_indexCount.
    // Twelve triangles need 36 here, which is 72 bytes at a stride of 2.
    if (pIndiceBuffer->m_dwStride == 0 ||
        pIndiceBuffer->m_dwSize / pIndiceBuffer->m_dwStride != static_cast<uint32>(surf.nTris)) {
        return "(pIndiceBuffer->Size() / pIndiceBuffer->Stride()) == surf->nTris";
    }
    return nullptr;
}

bool SceneSurface_CheckBuffers(const sceneSurface_t& surf) {
    const char* fault = SceneSurface_BufferFault(surf);
    if (!fault) return true;
    Assert_Fail(fault, __FILE__, __LINE__);
    return false;
}

// Has to run before DrawSurfacesAndDecals and RenderFrame: the first needs the depth written here,
// and the second returns at once without a valid m_gBuffer. The target stays held in that member
// until RenderFrame lets it go.
void qelRenderSceneLocal::DrawStaticSurfaces(qelRenderView& view) {
    qelRHIState* state = qelRHI::cState;
    m_gBuffer = qelRenderTargetCache::GetRenderTarget(g_sceneRenderSize.width, g_sceneRenderSize.height,
                                                      RBB_COLOR | RBB_DEPTH | RBB_STENCIL);
    for (int32 i = 0; i < 4; i++) {
        const gBufferFormat_t& f = GBUFFER_FORMATS[i];
        m_gBuffer->AttachColor(i, qelRenderTargetCache::GetTexture(m_gBuffer.Get(), f.pixelFormat, f.dataFormat, f.filter),
                               static_cast<rhiPixelFormat_t>(f.pixelFormat), 0);
    }

    state->BindRenderTarget(m_gBuffer.Get());
    state->SetDrawBuffers(m_gBuffer.Get());
    qelRenderScene_SetSceneViewport();
    state->SetClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    state->Clear(RBB_COLOR | RBB_DEPTH | RBB_STENCIL);
    // Clearing to zero would leave every attachment a value no surface
    // writes: the clear program writes each one's empty value. Its alphas
    // are 0, so blending left on by the last 2D drawing would keep the zeros.
    Draw_BindWhite();
    state->SetBlend(false);
    // The quad must reach every pixel and must not replace the depth that was just cleared.
    state->SetDepthTest(false);
    state->SetDepthMask(0);
    BindProgram(PROGRAM_CLEAR);
    DrawFullScreenQuad(0xFFFFFFFF);

    DrawDepthPrepass();
}

// In wireframe DrawSurfaceList turns the depth test off, so no earlier depth is needed to match
// against. The black cheat keeps the pre-pass even then.
bool qelRenderSceneLocal::HasDepthPrepass() const {
    return !m_bWireframe || (qelRenderWorld_CheatFlags() & CHEAT_SUPERSOR_BLACK) != 0;
}

void qelRenderSceneLocal::DrawDepthPrepass() {
    if (!HasDepthPrepass()) return;
    qelRHIState* state = qelRHI::cState;
    // Only depth is wanted here. The mask goes back on at the end, or the passes that follow would
    // write no colour.
    state->SetColorMask(0);
    state->SetDepthTest(true);
    state->SetDepthMask(1);
    state->SetDepthRange(0.0f, 1.0f);
    state->SetDepthFunc(RCF_LEQUAL);
    DrawSurfaceListDepth(m_surfaces[SL_WORLD_DEFAULT]);
    DrawSurfaceListDepth(m_surfaces[SL_ACTOR_DEFAULT]);
    // Masked surfaces take the full deferred path, with their materials bound, because
    // DrawSurfacesAndDecals draws them again the same way under an equal-depth test.
    DrawSurfaceList(m_surfaces[SL_WORLD_MASKED], true);
    DrawSurfaceList(m_surfaces[SL_ACTOR_MASKED], true);
    state->SetColorMask(1);
}

void qelRenderSceneLocal::UploadObjectParams(const sceneSurface_t& surf, const sceneSkinMatrices_t& skin,
                                             bool withPrevious) {
    if (!g_objectParamsBlock.Get()) return;
    // Static storage keeps this large block off the stack. All calls share it, so they must not
    // overlap; matrices left from an earlier surface lie past the uploaded bytes.
    static objectParams_t params;
    params.worldTransform = surf.worldTransform;
    params.prevTransform = withPrevious ? surf.prevWorldTransform : qelMatrix();
    // The block holds 128 matrices; a skeleton with more loses the rest.
    const int32 count = std::clamp(skin.matrices ? skin.count : 0, 0, MAX_SKIN_MATRICES);
    std::copy(skin.matrices, skin.matrices + count, params.skinMatrices);
    // Sends only the part in use: the fields before skinMatrices plus count matrices. With no
    // matrices, count is 0 and just the leading fields go up.
    const uint32 bytes = static_cast<uint32>(offsetof(objectParams_t, skinMatrices) + count * sizeof(qelMatrix));
    g_objectParamsBlock->Update(&params, 0, bytes);
}

void qelRenderSceneLocal::UploadStaticParams(const sceneSurface_t& surf) {
    if (!g_staticParamsBlock.Get()) return;
    staticParams_t params = {surf.worldTransform};
    g_staticParamsBlock->Update(&params, 0, sizeof(params));
}

// Two programs serve the whole list, one for static and one for skinned surfaces.
void qelRenderSceneLocal::DrawSurfaceListDepth(qelStack<sceneSurface_t>& list) {
    for (sceneSurface_t* surf = list.Begin(); surf != list.End(); surf++) {
        const bool skinned = surf->IsSkinned();
        BindProgram(skinned ? PROGRAM_SKINNED_PRE_DEPTH : PROGRAM_PRE_DEPTH);
        if (surf->material) surf->material->SetRenderState();
        if (skinned) {
            // These are the same matrices that the deferred pass uses. The forward set could move
            // vertices slightly, and the later equal-depth test would then reject the surface's
            // pixels.
            UploadObjectParams(*surf, surf->deferredSkinMatrices, false);
        } else {
            UploadStaticParams(*surf);
        }
        if (!SceneSurface_CheckBuffers(*surf) || !CheckSurfaceLayout(*surf)) continue;
        DrawWithLayout(*surf, *surf->layout);
    }
}

// Depth is already final for these lists, so writing is off and the test is RCF_EQUAL: each pixel
// is shaded only for the surface that won the pre-pass. Decals come after the opaque world and
// before the actors, so actor surfaces write over them.
void qelRenderSceneLocal::DrawSurfacesAndDecals(qelRenderView& view) {
    qelRHIState* state = qelRHI::cState;
    state->SetDepthTest(true);
    state->SetDepthMask(0);
    state->SetDepthRange(0.0f, 1.0f);
    state->SetDepthFunc(RCF_EQUAL);
    g_drawMeshTime.Begin();
    DrawSurfaceList(m_surfaces[SL_WORLD_DEFAULT], true);
    g_drawMeshTime.End();
    g_deferredDecalTime.Begin();
    DrawDeferredDecals(view);
    g_deferredDecalTime.End();
    // Set again because the decal pass in between may leave other depth state behind.
    state->SetDepthTest(true);
    state->SetDepthMask(0);
    state->SetDepthFunc(RCF_EQUAL);
    g_drawActorTime.Begin();
    DrawSurfaceList(m_surfaces[SL_ACTOR_DEFAULT], true);
    g_drawActorTime.End();
    g_drawTransparentTime.Begin();
    DrawSurfaceList(m_surfaces[SL_WORLD_MASKED], true);
    DrawSurfaceList(m_surfaces[SL_ACTOR_MASKED], true);
    g_drawTransparentTime.End();
    state->SetDepthMask(1);
    state->SetDepthFunc(RCF_LEQUAL);
}

void qelRenderSceneLocal::BindListProgram(const sceneSurface_t& surf, bool deferred) {
    if (surf.IsSkinned()) {
        BindProgram(deferred ? PROGRAM_SKINNED_DEFERRED : PROGRAM_SKINNED);
        UploadObjectParams(surf, deferred ? surf.deferredSkinMatrices : surf.forwardSkinMatrices, deferred);
        return;
    }
    const bool noColor = Fullbright(surf.material) || !surf.pVertexColorBuffer;
    const bool masked = surf.material && surf.material->m_sort == MSO_MASKED;
    // The flags index the table directly. An opaque static surface without baked colours in a
    // deferred list gives [1][1][0], progs/world_deferredNoColor. In a forward list masked makes
    // no difference, as both entries are the same.
    BindProgram(STATIC_PROGRAMS[deferred][noColor][masked]);
    UploadStaticParams(surf);
}

// Fullbright replaces only the ambience; direction and direction colour stay. A surface with its
// own record goes through ShadingLight first, because sampled light is stored at a quarter of its
// strength.
void qelRenderSceneLocal::UploadSurfaceLight(const sceneSurface_t& surf) {
    const bool fullbright = Fullbright(surf.material);
    if (surf.bOwnLighting) {
        const sceneLighting_t light = ShadingLight(surf.lighting);
        UploadGlobalLight(light.direction, light.directionColor, fullbright ? FULLBRIGHT_AMBIENCE : light.ambience);
        return;
    }
    UploadGlobalLight(m_lightDirection, m_lightDirectionColor, fullbright ? FULLBRIGHT_AMBIENCE : m_lightAmbience);
}

void qelRenderSceneLocal::DrawSurface(const sceneSurface_t& surf, bool withColorStream) {
    qelRHIState* state = qelRHI::cState;
    // Positions and baked colours live in separate buffers, so this case draws from two streams
    // with one index range. Skinned surfaces never take it, even when the caller asks for colours.
    if (!surf.IsSkinned() && withColorStream) {
        qelRHIBuffer* streams[2] = {surf.pVertexBuffer, surf.pVertexColorBuffer};
        const qelRHIVertexLayoutSet sets[2] = {
            {g_staticSurfaceLayout.elements, &streams[0], g_staticSurfaceLayout.elementCount, 0},
            {g_vertexColorLayout.elements, &streams[1], g_vertexColorLayout.elementCount, 0},
        };
        state->DrawVertexLayoutSet(RPT_TRIANGLES, sets, 2, surf.pIndiceBuffer, surf.indexCount, surf.firstIndex);
        return;
    }
    state->SetConstantAttribute(SCENE_VERTEX_COLOR_ATTRIBUTE, UNLIT_VERTEX_COLOR);
    DrawWithLayout(surf, *surf.layout);
}

void qelRenderSceneLocal::DrawSurfaceList(qelStack<sceneSurface_t>& list, bool deferred) {
    qelRHIState* state = qelRHI::cState;
    const bool wireframe = m_bWireframe;
    // Remembered because wireframe drawing turns the test off, and callers reach this with
    // different depth settings.
    const bool depthTest = state->m_bDepthTest;
    if (wireframe) {
        state->SetPolygonMode(RPM_LINE);
        state->SetDepthTest(false);
    }
    const bool vertexLighting = r_vertexlighting.GetBool();
    for (sceneSurface_t* surf = list.Begin(); surf != list.End(); surf++) {
        qelMaterial* material = surf->material;
        // Only raised here, so that one reflective surface in any list is enough.
        if (material && material->m_reflectivePower > 0.0f) m_bReflective = 1;
        if (material) {
            // The diffuse colour sits in the material, which several surfaces can share. Writing
            // it for each surface before Bind keeps one surface's override from carrying over to
            // the next.
            const float* color = surf->bColorOverride ? surf->overrideColor : material->m_baseDiffuseColor;
            std::copy(color, color + 4, material->m_diffuseColor);
        }
        BindListProgram(*surf, deferred);
        if (material) material->Bind(surf->textureIndex);
        if (!SceneSurface_CheckBuffers(*surf) || !CheckSurfaceLayout(*surf)) continue;
        UploadSurfaceLight(*surf);
        DrawSurface(*surf, vertexLighting && surf->pVertexColorBuffer);
        if (!surf->bOwnLighting && Fullbright(material)) {
            UploadGlobalLight(m_lightDirection, m_lightDirectionColor, m_lightAmbience);
        }
        if (material) material->UpdateAnimation();
    }
    if (wireframe) {
        state->SetPolygonMode(RPM_FILL);
        state->SetDepthTest(depthTest);
    }
}

void qelRenderSceneLocal::DrawTransparentSurfaces(qelRenderView& view) {
    if (r_hideTransparency.GetBool()) return;
    qelRHIState* state = qelRHI::cState;
    state->SetBlend(true);
    // Alpha weighs surface against scene: at 0.25 a quarter of the surface colour is added to
    // three quarters of what is already there.
    state->SetBlendFunc(RBF_SRC_ALPHA, RBF_ONE_MINUS_SRC_ALPHA, RBF_ZERO, RBF_ZERO);
    state->SetDepthTest(true);
    // World surfaces leave depth alone so that translucent layers do not hide one another. Writing
    // is on again for the actor lists.
    state->SetDepthMask(0);
    state->SetDepthFunc(RCF_LEQUAL);
    g_pMatrixStack->Load(0, view.m_current.projection);
    g_pMatrixStack->Load(1, view.m_current.modelView);
    DrawSurfaceList(m_surfaces[SL_WORLD_TRANSLUCENT], false);
    DrawSurfaceList(m_surfaces[SL_WORLD_WATER], false);
    state->SetDepthMask(1);
    DrawSurfaceList(m_surfaces[SL_ACTOR_TRANSLUCENT], false);
    DrawSurfaceList(m_surfaces[SL_ACTOR_WATER], false);
}

// Draws the world's water with whatever program is bound, uploading only the transform, so the
// caller must bind its own program first. Surfaces without a material or flagged MTF_NODRAW are
// passed over.
void qelRenderSceneLocal::DrawSurfacesForPass(qelRenderView& view) {
    qelRHIState* state = qelRHI::cState;
    state->SetDepthTest(true);
    state->SetCull(true);
    state->SetCullFace(RCM_BACK);
    state->SetDepthMask(0);
    g_pMatrixStack->Load(0, view.m_current.projection);
    g_pMatrixStack->Load(1, view.m_current.modelView);
    qelStack<sceneSurface_t>& water = m_surfaces[SL_WORLD_WATER];
    for (sceneSurface_t* surf = water.Begin(); surf != water.End(); surf++) {
        if (!surf->material || (surf->material->m_flags & MTF_NODRAW)) continue;
        if (!surf->pVertexBuffer || !surf->pIndiceBuffer) continue;
        UploadStaticParams(*surf);
        DrawWithLayout(*surf, g_staticSurfaceLayout);
    }
    state->SetDepthMask(1);
}

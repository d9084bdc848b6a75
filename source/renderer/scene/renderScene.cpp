/*
 * Makes and frees the scene's fixed render targets, draws the full-window quad, and decides which
 * post-processing passes run and in what order. The size in g_sceneRenderSize ties the parts
 * together: pooled targets, the viewport and the scissor read it, so it has to be set before a
 * view is drawn. Ambient occlusion first needs a fresh white shadow buffer, while reflections and
 * the closing chain only test their conditions. Each pass goes through the virtual RunPass, so an
 * override sees them all.
 */
#include "renderer/scene/renderScene.h"

#include <utility>

#include "renderer/draw2D.h"
#include "renderer/postprocess/bloom.h"
#include "renderer/postprocess/fxaa.h"
#include "renderer/postprocess/lightScatter.h"
#include "renderer/postprocess/perBoneMotionBlur.h"
#include "renderer/postprocess/sao.h"
#include "renderer/postprocess/saturation.h"
#include "renderer/postprocess/screenMotionBlur.h"
#include "renderer/postprocess/smaa.h"
#include "renderer/postprocess/ssao.h"
#include "renderer/postprocess/ssr.h"
#include "renderer/scene/renderSceneCvars.h"
#include "rhi/rhi.h"

// Zero until the first size arrives; CreateTargets overwrites it as well.
qelSceneSize g_sceneRenderSize = {0, 0};
qelSceneSize g_sceneSizeOverride = {0, 0};

namespace {

qelRHIRenderTarget* CreateTarget(int32 width, int32 height, uint32 bufferBits) {
    return qelRHI::cState->CreateRenderTarget(width, height, bufferBits, 1);
}

void AttachNewTexture(qelRHIRenderTarget* target, int32 attachment, rhiPixelFormat_t pixelFormat,
                      rhiDataFormat_t dataFormat, rhiTextureFilter_t filter) {
    // Created without initial data and sized from the target, so an attachment cannot differ in
    // size from the others on that target.
    qelRHITexture* texture =
        qelRHI::cState->Create2DTexture(nullptr, RTW_CLAMP, filter, dataFormat, pixelFormat,
                                        RTA_RENDERTARGET | RTA_SHADERRESOURCE, target->m_width, target->m_height, 1);
    target->AttachColor(attachment, texture, pixelFormat, 0);
}

// Gives null while the target does not exist, which lets the texture getters be called before
// CreateTargets or after FreeTargets. The pointer is borrowed: the target holds the reference.
qelRHITexture* ColorTexture(const qelRefCountPtr<qelRHIRenderTarget>& target, int32 attachment) {
    return target.IsValid() ? target->m_colorTextures[attachment].Get() : nullptr;
}

// The deferred lighting's shadow buffer: white means unshadowed, and the
// ambient occlusion and the shadow maps darken it.
void MakeShadowBuffer(qelRefCountPtr<qelRHIRenderTarget>& shadowBuffer) {
    shadowBuffer = PostProcess_PooledTarget(g_sceneRenderSize.width, g_sceneRenderSize.height);
    Draw_BeginRenderTarget(shadowBuffer.Get(), 1.0f, 1.0f, 1.0f, 1.0f);
    qelRenderScene_SetSceneViewport();
}

}  // namespace

// Corner index in attribute 3 lets a program tell the corners apart (for
// the frustum corners of the view block).
void qelRenderScene::DrawFullScreenQuad(uint32 rgba) {
    struct quadVertex_t {
        float xyz[3];
        float st[2];
        uint8 rgba[4];
        uint32 corner;
    };
    // 12 bytes of position, 8 of texture coordinates, 4 of colour and 4 of corner index make 28.
    // The last number of each layout entry is the byte offset of its field (0, 12, 20, 24), so a
    // changed field means changing both.
    static_assert(sizeof(quadVertex_t) == 28);
    static constexpr qelRHIVertexLayoutElement QUAD_LAYOUT[] = {{0, 3, 0}, {1, 2, 12}, {2, 6, 20}, {3, 13, 24}};
    // Both triangles share the edge between corners 1 and 2 and wind the same way.
    static constexpr uint16 QUAD_INDICES[] = {0, 2, 1, 1, 2, 3};

    float width = 0.0f;
    float height = 0.0f;
    Draw_WindowSize(width, height);
    // Red sits in the top byte and alpha in the lowest: 0xFF000080 gives r 255, g 0, b 0, a 128.
    const uint8 r = static_cast<uint8>(rgba >> 24), g = static_cast<uint8>(rgba >> 16),
                b = static_cast<uint8>(rgba >> 8), a = static_cast<uint8>(rgba);
    // t runs against y: the corners at y 0 take t 1, those at y = height take t 0.
    const quadVertex_t vertices[4] = {
        {{0.0f, 0.0f, 0.0f}, {0.0f, 1.0f}, {r, g, b, a}, 0},
        {{width, 0.0f, 0.0f}, {1.0f, 1.0f}, {r, g, b, a}, 1},
        {{0.0f, height, 0.0f}, {0.0f, 0.0f}, {r, g, b, a}, 2},
        {{width, height, 0.0f}, {1.0f, 0.0f}, {r, g, b, a}, 3},
    };

    qelRHIState* state = qelRHI::cState;
    Draw_BeginFullScreen2D();
    state->SetDepthTest(false);
    state->SetDepthMask(0);
    state->SetCull(false);
    state->DrawElements(RPT_TRIANGLES, vertices, QUAD_INDICES, 4, 6, QUAD_LAYOUT, 4, sizeof(quadVertex_t), 2);
    Draw_End2D();
    // Switched on regardless of its earlier value, so a caller that had depth writes off must
    // switch them off again.
    state->SetDepthMask(1);
}

void qelRenderScene::BindSceneRenderTarget(qelRefCountPtr<qelRHIRenderTarget>& target) {
    target = PostProcess_PooledTarget(g_sceneRenderSize.width, g_sceneRenderSize.height);
    // Bound before the clear, because Clear acts on the bound target.
    qelRHI::cState->BindRenderTarget(target.Get());
    qelRHI::cState->SetClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    qelRHI::cState->Clear(RBB_COLOR);
    qelRenderScene_SetSceneViewport();
}

void qelRenderScene::CreateTargets(int32 width, int32 height) {
    // Releases the old set first, along with the shadow buffer, the light scatter source and the
    // last frame, none of which are remade here.
    FreeTargets();
    g_sceneRenderSize = {width, height};
    m_sceneColor = CreateTarget(width, height, RBB_COLOR | RBB_DEPTH);
    AttachNewTexture(m_sceneColor.Get(), 0, RTPF_RGBA8, RTDF_RGBA, RTF_LINEAR);
    m_gBuffer = CreateTarget(width, height, RBB_COLOR | RBB_DEPTH);
    // Nearest filtering keeps a sample from averaging depths across the edge between two surfaces.
    AttachNewTexture(m_gBuffer.Get(), GBUFFER_DEPTH, RTPF_R32F, RTDF_RED, RTF_NEAREST);
    AttachNewTexture(m_gBuffer.Get(), GBUFFER_VELOCITY, RTPF_RGBA32F, RTDF_RGBA, RTF_NEAREST);
    AttachNewTexture(m_gBuffer.Get(), GBUFFER_COLOR, RTPF_RGBA8, RTDF_RGBA, RTF_NEAREST);
    AttachNewTexture(m_gBuffer.Get(), GBUFFER_LIGHT, RTPF_RGBA8, RTDF_RGBA, RTF_NEAREST);
    // Integer division rounds odd sizes down: 1365 x 767 gives 682 x 383.
    m_halfDepth = CreateTarget(width / 2, height / 2, RBB_COLOR);
    AttachNewTexture(m_halfDepth.Get(), 0, RTPF_R32F, RTDF_RED, RTF_NEAREST);
}

// Drops only this object's references, so a target held elsewhere lives on. g_sceneRenderSize
// keeps its value, and a repeated call does nothing more.
void qelRenderScene::FreeTargets() {
    m_sceneColor = nullptr;
    m_gBuffer = nullptr;
    m_halfDepth = nullptr;
    m_shadowBuffer = nullptr;
    m_lightScatterSource = nullptr;
    m_lastFrame = nullptr;
}

qelRHITexture* qelRenderScene::SceneColorTexture() const { return ColorTexture(m_sceneColor, 0); }
qelRHITexture* qelRenderScene::GBufferTexture(int32 attachment) const { return ColorTexture(m_gBuffer, attachment); }
qelRHITexture* qelRenderScene::HalfDepthTexture() const { return ColorTexture(m_halfDepth, 0); }

void qelRenderScene::RunPass(qelPostProcessPass& pass, qelRenderView& view) { pass.Apply(view); }

bool qelRenderScene::PrepareShadowBuffer() {
    // Cleared before the test, so that a view needing no buffer does not keep the previous one.
    m_shadowBuffer = nullptr;
    if (!r_shadowmaps.GetBool() && r_ambientOcclusionMode.GetInt() < 1) return false;
    MakeShadowBuffer(m_shadowBuffer);
    return true;
}

// Only picks the technique; PrepareShadowBuffer must have made the buffer beforehand.
void qelRenderScene::ApplyAmbientOcclusionPass(qelRenderView& view) {
    if (r_ambientOcclusionMode.GetInt() == 3) {
        RunPass(g_postProcessSAO, view);
    } else {
        RunPass(g_postProcessSSAO, view);
    }
}

// Runs inside the deferred lighting, before the lights read the shadow buffer.
void qelRenderScene::ApplyAmbientOcclusion(qelRenderView& view) {
    if (PrepareShadowBuffer()) ApplyAmbientOcclusionPass(view);
}

void qelRenderScene::ApplyReflections(qelRenderView& view) {
    if (HasReflectionSurfaces()) RunPass(g_postProcessSSR, view);
}

// The chain after the opaque and translucent scene, in its fixed order.
// Bloom and saturation damp themselves by the exposure that the scene's
// auto exposure gave them.
void qelRenderScene::ApplyPostProcessChain(qelRenderView& view) {
    // Kept apart from the finishing passes, so those can also be run without the per-bone blur.
    RunPass(g_postProcessPerBoneMotionBlur, view);
    ApplyFinishingPasses(view);
}

void qelRenderScene::ApplyFinishingPasses(qelRenderView& view) {
    // Bloom and saturation would alter the shadow values being inspected, so they are left out
    // while the buffer is shown.
    if (!r_visualizeShadowBuffer.GetBool()) {
        RunPass(g_postProcessBloom, view);
        RunPass(g_postProcessSaturation, view);
    }
    RunPass(g_postProcessLightScatter, view);
    if (!PostProcess_SplitScreen()) RunPass(g_postProcessScreenMotionBlur, view);
    // Anti-aliasing comes last and so smooths the picture the earlier passes leave. Values other
    // than 1 and 2 run neither technique.
    if (r_antialiasmode.GetInt() == 1) {
        RunPass(g_postProcessFXAA, view);
    } else if (r_antialiasmode.GetInt() == 2) {
        RunPass(g_postProcessSMAA, view);
    }
}

// Reads the size at the time of the call, so it has to be called again after the size changes or
// after a pass sets a smaller scissor rectangle.
void qelRenderScene_SetSceneViewport() {
    qelRHI::cState->SetViewport(0, 0, g_sceneRenderSize.width, g_sceneRenderSize.height);
    qelRHI::cState->SetScissor(true);
    qelRHI::cState->SetScissorRect(0, 0, g_sceneRenderSize.width, g_sceneRenderSize.height);
}

// The light-scatter pre-pass: eases the sun's visibility, projects the sun
// to the screen and draws the unoccluded sky into a half-size target, with
// every pixel that geometry covers blacked out. The light-scatter pass of
// the post-processing chain smears that target towards the sun.

#include <cmath>

#include "core/session.h"
#include "math/mathlib.h"
#include "renderer/draw2D.h"
#include "renderer/matrixStack.h"
#include "core/cvar.h"
#include "renderer/postprocess/lightScatter.h"
#include "renderer/postprocess/postProcess.h"
#include "renderer/scene/renderSceneLocal.h"
#include "rhi/rhi.h"
#include "rhi/rhiShaderManager.h"

namespace {

constexpr const char* PROGRAM_SUNSPOT = "progs/sunspot";
constexpr const char* PROGRAM_BLACK = "progs/black";
// The sun stands this far from the eye, against its direction.
constexpr float SUN_DISTANCE = 11500.0f;
constexpr float SUN_DROP = 79.872f;
constexpr float SUN_RADIUS = 32.0f;
// Per second, the share of the way to the target visibility eased over.
constexpr float EASE_RATE = 4.0f;
// Below this the shafts are gone.
constexpr float FADED = 0.01f;
constexpr float SKY_NEAR = 0.1f;

// A perspective projection whose far plane lies at infinity.
qelMatrix InfinitePerspective(float fovY, float aspect, float zNear) {
    qelMatrix m;
    const float f = 1.0f / std::tan(fovY * qelMath::PI / 360.0f);
    for (float& element : m.m) element = 0.0f;
    m.m[0] = f / aspect;
    m.m[5] = f;
    m.m[10] = -1.0f;
    m.m[11] = -1.0f;
    m.m[14] = -2.0f * zNear;
    return m;
}

// The eye distances, copied so that the mask can read them while their
// targets are free for others: the G-buffer's own, or, once the frame has
// handed those back, the half-size ones that the frame keeps (the mask is
// half-size too).
qelRHIRenderTarget* CopyDepth(qelRHIRenderTarget* gBuffer, qelRHIRenderTarget* halfDepth) {
    const bool full = gBuffer->m_colorTextures[GBUFFER_DEPTH].IsValid();
    qelRHIRenderTarget* source = full ? gBuffer : halfDepth;
    if (!source) return nullptr;
    qelRHIRenderTarget* copy =
        PostProcess_PooledTarget(source->m_width, source->m_height, RTF_NEAREST, RTPF_R32F, RTDF_RED);
    copy->Blit(source, full ? GBUFFER_DEPTH : 0, 0, RBB_COLOR);
    return copy;
}

}  // namespace

void qelRenderSceneLocal::DrawLightScatterMask(qelRenderView& view) {
    const float dt = static_cast<float>(g_pSession->m_frameTime);
    if (m_sunVisibility <= 0.0f && m_lightScatterSource.IsValid()) m_lightScatterSource = nullptr;
    if (!m_bSunVisible) {
        m_sunVisibility += (0.0f - m_sunVisibility) * EASE_RATE * dt;
        if (m_sunVisibility <= FADED) m_sunVisibility = 0.0f;
        return;
    }
    const qelRHIShader* sunspot = qelRHI::cShaderManager->FindShader(PROGRAM_SUNSPOT);
    if (!PostProcess_ProgramUsable(sunspot) || PostProcess_SplitScreen() || !r_lightscatter.GetBool()) return;

    const qelVec3 direction(m_lightDirection[0], m_lightDirection[1], m_lightDirection[2]);
    qelVec3 sun = view.m_origin - direction * SUN_DISTANCE;
    sun.z += m_skyHeight - SUN_DROP;
    if (view.TestSphere(sun, SUN_RADIUS)) {
        m_sunVisibility += (1.0f - m_sunVisibility) * EASE_RATE * dt;
    } else {
        m_sunVisibility += (0.0f - m_sunVisibility) * EASE_RATE * dt;
        if (m_sunVisibility <= FADED) {
            m_sunVisibility = 0.0f;
            return;
        }
    }
    qelVec3 screen;
    view.ProjectPoint(screen, sun);
    m_sunScreenPosition = qelVec3(screen.x / static_cast<float>(g_sceneRenderSize.width),
                                  screen.y / static_cast<float>(g_sceneRenderSize.height), screen.z);
    if (!m_gBuffer.IsValid() || !m_sceneColor.IsValid()) return;

    qelRHIState* state = qelRHI::cState;
    state->UnbindRenderTarget();
    qelRefCountPtr<qelRHIRenderTarget> depth = CopyDepth(m_gBuffer.Get(), m_halfDepth.Get());
    if (!m_lightScatterSource.IsValid()) {
        m_lightScatterSource = PostProcess_PooledTarget(g_sceneRenderSize.width >> 1, g_sceneRenderSize.height >> 1);
    }
    Draw_BeginRenderTarget(m_lightScatterSource.Get(), m_fogColor[0], m_fogColor[1], m_fogColor[2], 1.0f);

    state->SetScissor(false);
    m_bSubRender = 1;
    float width = 0.0f;
    float height = 0.0f;
    Draw_WindowSize(width, height);
    g_pMatrixStack->Load(MM_PROJECTION, InfinitePerspective(view.m_fov, width / height, SKY_NEAR));
    state->SetDepthTest(false);
    DrawSky(view);

    qelRHIShader* black = qelRHI::cShaderManager->FindShader(PROGRAM_BLACK);
    if (black && depth.IsValid()) {
        black->Bind();
        state->SetActiveTextureUnit(0);
        state->BindTexture(depth->m_colorTextures[0].Get());
        DrawFullScreenQuad(0xFFFFFFFF);
    }

    state->BindRenderTarget(m_sceneColor.Get());
    state->SetDepthMask(1);
    state->SetColorMask(1);
    qelRenderScene_SetSceneViewport();
    qelRHI::cShaderManager->BindDefaultShader();
    m_bSubRender = 0;
}

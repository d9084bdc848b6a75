/*
 * Runs the bloom as one chain over a pooled target: Apply fills it with the bright parts of the
 * scene colour, Blur works on it in place through two smaller targets, and Composite lays it back
 * over the scene. The steps share the global RHI state, so Apply sets blending up first and puts
 * the blend function back last. The eased exposure outlives the frame, and Apply moves it only in
 * frames that draw bloom.
 */
#include "renderer/postprocess/bloom.h"

#include <algorithm>

#include "renderer/draw2D.h"
#include "renderer/renderGame.h"
#include "renderer/scene/renderScene.h"
#include "rhi/rhi.h"
#include "rhi/rhiState.h"

qelCvar r_bloom("r_bloom", "0", "Enables bloom", CVF_BOOL | CVF_SAVED, 0.0f, 1.0f);
qelCvar r_bloomthreshold("r_bloomthreshold", "0.7", "Controls overall illumination of bloom", CVF_FLOAT | CVF_SAVED,
                         0.3f, 0.9f);
qelCvar r_bloomalpha("r_bloomalpha", "1.0", "Sets bloom opacity", CVF_FLOAT | CVF_SAVED, 0.1f, 1.0f);

qelPostProcessBloom g_postProcessBloom;

namespace {

constexpr float BLOOM_BLUR_RADIUS = 1.0f;
// The share of the remaining gap closed per frame, not per second: after 10 frames at a steady
// exposure about 35% of the gap is left (0.9 to the power 10).
constexpr float EXPOSURE_EASING = 0.1f;

// The pooled target and its RGB8 texture: the texture goes back to its own
// pool when the caller detaches it.
qelRHIRenderTarget* TakeLevelTarget(int32 size) {
    return PostProcess_PooledTarget(size, size, RTF_LINEAR, RTPF_RGB8, RTDF_RGB);
}

// Viewport and scissor follow the target's size, because the bright target and the two levels all
// differ in size. Nothing is cleared here, unlike in Draw_BeginRenderTarget.
void BindTarget(qelRHIRenderTarget* target, qelRHITexture* source) {
    qelRHIState* state = qelRHI::cState;
    state->BindRenderTarget(target);
    state->SetViewport(0, 0, target->m_width, target->m_height);
    state->SetScissorRect(0, 0, target->m_width, target->m_height);
    state->SetActiveTextureUnit(0);
    state->BindTexture(source);
}

void RestoreBlendFunc() {
    qelRHI::cState->SetBlendFunc(RBF_SRC_ALPHA, RBF_ONE_MINUS_SRC_ALPHA, RBF_SRC_ALPHA, RBF_ONE_MINUS_SRC_ALPHA);
}

}  // namespace

void qelPostProcessBloom::Init() {
    m_pBlurProgram = qelRHI::cShaderManager->FindShader("progs/blur");
    m_pProgram = qelRHI::cShaderManager->FindShader("progs/bloom");
    // Init also runs on a reload, so the easing then starts again from zero.
    m_fExposure = 0.0f;
    m_fEasedExposure = 0.0f;
}

// The base version would destroy only m_pProgram, so both are named here. The cleared pointers
// make ShouldApply answer false until Init has run again.
void qelPostProcessBloom::Shutdown() {
    DestroyProgram(m_pBlurProgram);
    DestroyProgram(m_pProgram);
}

// An opacity set outside 0..1 from the console gives the nearest end
// instead of a grey wrapped around the byte.
uint8 qelPostProcessBloom::CompositeGrey(float alpha) {
    // The clamp has to come before the cast. The fraction is cut off, so 0.5 gives 127 and 1.0
    // gives 255.
    return static_cast<uint8>(std::clamp(alpha, 0.0f, 1.0f) * 255.0f);
}

// A bright frame raises the threshold, smoothly and over several frames, so
// that the glow does not wash the picture out.
float qelPostProcessBloom::UpdateThreshold() {
    // Exposures up to 0.1 count as 0 and those from 1.0 up as 1, with a smoothstep between. An
    // exposure of 0.55 gives x = 0.5 and smooth = 0.5; from an eased value of 0 this frame moves
    // it to 0.05, and a base threshold of 0.7 becomes 0.75.
    const float x = std::clamp((m_fExposure - 0.1f) / 0.9f, 0.0f, 1.0f);
    const float smooth = x * x * (3.0f - 2.0f * x);
    m_fEasedExposure += (smooth - m_fEasedExposure) * EXPOSURE_EASING;
    // The sum can pass 1, as with 0.9 + 0.3, and is capped there.
    return std::min(1.0f, r_bloomthreshold.GetFloat() + m_fEasedExposure);
}

bool qelPostProcessBloom::ShouldApply() const {
    if (g_pRenderScene->m_bWireframe || !r_bloom.GetBool()) return false;
    if (!PostProcess_ProgramUsable(m_pProgram) || !PostProcess_ProgramUsable(m_pBlurProgram)) return false;
    qelRenderLevelLook look;
    // The look is consulted only when CurrentLevelLook returns true; without one the cvar alone
    // decides.
    return !g_pRenderGame->CurrentLevelLook(look) || look.enableBloom;
}

void qelPostProcessBloom::Apply(qelRenderView& view) {
    if (!ShouldApply()) return;
    // Called once per applied frame, since every call moves the easing one step further.
    const float threshold = UpdateThreshold();

    qelRHIState* state = qelRHI::cState;
    RestoreBlendFunc();
    state->SetBlend(true);
    state->SetDepthTest(false);
    state->SetScissor(false);

    qelRefCountPtr<qelRHIRenderTarget> bright = TakeLevelTarget(BRIGHT_SIZE);
    DrawBrightPass(bright.Get(), threshold);
    Blur(bright.Get(), BLOOM_BLUR_RADIUS);
    Composite(bright.Get());

    // The texture is detached while the target is still held; the target itself is released when
    // the pointer goes out of scope.
    bright->Detach(0);
    RestoreBlendFunc();
    state->SetDepthMask(1);
}

void qelPostProcessBloom::DrawBrightPass(qelRHIRenderTarget* bright, float threshold) {
    qelRHIState* state = qelRHI::cState;
    Draw_BeginRenderTarget(bright, 0.0f, 0.0f, 0.0f, 0.0f);
    state->SetActiveTextureUnit(0);
    state->BindTexture(g_pRenderScene->SceneColorTexture());
    m_pProgram->Bind();
    m_pProgram->SetFloat("uBloomThreshold", threshold);
    g_pRenderScene->DrawFullScreenQuad(0xFFFFFFFF);
    // The bright target is 512 texels square, so the viewport has to return to the scene's size.
    qelRenderScene_SetSceneViewport();
}

// Down into each smaller level and back up, once across and once along; the
// first draw into a level keeps whatever direction the program last had.
void qelPostProcessBloom::Blur(qelRHIRenderTarget* bright, float radius) {
    qelRefCountPtr<qelRHIRenderTarget> levels[2];
    for (int32 i = 0; i < 2; i++) levels[i] = TakeLevelTarget(LEVEL_SIZES[i]);

    m_pBlurProgram->Bind();
    m_pBlurProgram->SetInt("uBlurType", 0);
    m_pBlurProgram->SetFloat("uBlurRadius", radius);
    qelRHITexture* brightTexture = bright->m_colorTextures[0].Get();
    // Each level takes four draws: bright to level, back with direction 1, to the level again, and
    // back with direction 0. Every round therefore ends in the bright target, which is what the
    // next level reads and what Composite expects.
    for (qelRefCountPtr<qelRHIRenderTarget>& level : levels) {
        qelRHITexture* levelTexture = level->m_colorTextures[0].Get();
        BindTarget(level.Get(), brightTexture);
        g_pRenderScene->DrawFullScreenQuad(0xFFFFFFFF);
        BindTarget(bright, levelTexture);
        m_pBlurProgram->SetFloat("uSize", static_cast<float>(level->m_width));
        m_pBlurProgram->SetInt("uDirection", 1);
        g_pRenderScene->DrawFullScreenQuad(0xFFFFFFFF);
        // Size and direction are still those of the draw before, so this copy into the level is
        // filtered with direction 1 as well.
        BindTarget(level.Get(), brightTexture);
        g_pRenderScene->DrawFullScreenQuad(0xFFFFFFFF);
        BindTarget(bright, levelTexture);
        m_pBlurProgram->SetFloat("uSize", static_cast<float>(level->m_height));
        m_pBlurProgram->SetInt("uDirection", 0);
        g_pRenderScene->DrawFullScreenQuad(0xFFFFFFFF);
    }

    qelRHI::cShaderManager->BindDefaultShader();
    qelRenderScene_SetSceneViewport();
    for (qelRefCountPtr<qelRHIRenderTarget>& level : levels) {
        level->Detach(0);
        level = nullptr;
    }
}

// Screen blending: the glow lightens the scene without ever darkening it.
void qelPostProcessBloom::Composite(qelRHIRenderTarget* bright) {
    qelRHIState* state = qelRHI::cState;
    state->BindRenderTarget(g_pRenderScene->m_sceneColor.Get());
    qelRenderScene_SetSceneViewport();
    state->SetActiveTextureUnit(0);
    state->BindTexture(bright->m_colorTextures[0].Get());
    // A glow of 0.4 over a scene value of 0.5 gives 0.4 * (1 - 0.5) + 0.5 = 0.7. Apply puts the
    // usual function back afterwards.
    state->SetBlendFunc(RBF_ONE_MINUS_COLOR, RBF_ONE, RBF_ONE_MINUS_COLOR, RBF_ONE);
    qelRHI::cShaderManager->BindDefaultShader();
    // These blend factors take no account of the source alpha, so the opacity has to scale the
    // colour itself through the vertex grey.
    const uint8 grey = CompositeGrey(r_bloomalpha.GetFloat());
    Draw_FullScreenQuad({grey, grey, grey, 255});
}

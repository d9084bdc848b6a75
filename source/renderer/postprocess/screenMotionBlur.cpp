/*
 * Measures how far the view has turned since the last measured frame and, when the turn is fast
 * enough, lays a blurred half-size copy of the scene over the scene colour. Apply compares the
 * view's rotation with s_previousRotation, which carries over between frames, and BlurStrength
 * turns the difference into a weight. The blur program then reads the scene colour and a copy of
 * the depth, and a second quad blends its output back. Frames that leave Apply before the
 * measurement do not touch the stored rotation.
 */
#include "renderer/postprocess/screenMotionBlur.h"

#include <algorithm>
#include <cmath>

#include "core/cvar.h"
#include "core/session.h"
#include "renderer/draw2D.h"
#include "renderer/postprocess/motionBlurSamples.h"
#include "renderer/renderGame.h"
#include "renderer/renderTargetCache.h"
#include "renderer/renderView.h"
#include "renderer/scene/renderScene.h"
#include "rhi/rhi.h"

qelCvar r_screenspacemotionblur("r_screenspacemotionblur", "0",
                                "Enables screen-space motion blur (0 = off, 1 = very low, 2 = low, 3 = medium, 4 = high, 5 = extreme",
                                CVF_INT | CVF_SAVED, 0.0f, 1.0f);
qelCvar r_screenmotionblursamples("r_screenmotionblursamples", "32",
                                  "Sets sampling of pixels. Higher values will give better quality at the cost of performance (requires r_screenmotionbluroverridesettings to be enabled)",
                                  CVF_INT | CVF_SAVED, 0.0f, 1.0f);
qelCvar r_screenmotionblurrampcurve("r_screenmotionblurrampcurve", "0.3",
                                    "Determines how fast the camera should be turning in order to apply motion blur",
                                    CVF_FLOAT | CVF_SAVED, 0.0f, 1.0f);
qelCvar r_screenmotionbluroverridesettings("r_screenmotionbluroverridesettings", "0",
                                           "Enable to 1 to allow customization of screen-space motion blur settings (Advanced users only)",
                                           CVF_BOOL | CVF_SAVED, 0.0f, 1.0f);

qelPostProcessScreenMotionBlur g_postProcessScreenMotionBlur;
qelMatrix qelPostProcessScreenMotionBlur::s_previousRotation;

namespace {

// A rotation change of 1/400 in one 60th of a second is a full-speed turn.
constexpr float ROTATION_TO_VELOCITY = 6666.667f;
// Apply draws nothing below this strength. With a ramp of 0.3 that means a velocity under about
// 0.34.
constexpr float SMALLEST_BLUR = 0.01f;

}  // namespace

void qelPostProcessScreenMotionBlur::Init() {
    m_pProgram = qelRHI::cShaderManager->FindShader("progs/screenMotionBlur");
}

float qelPostProcessScreenMotionBlur::BlurStrength(float rotationChange, float ms, float ramp) {
    // A ramp of 1 asks for a turn faster than any: it would divide by zero.
    if (ramp >= 1.0f) return 0.0f;
    // Dividing by the frame time makes the result a rate: a change of 0.0025 gives 1.0 over 16.67
    // ms but 0.5 over 33.3 ms.
    float velocity = std::clamp(rotationChange * ROTATION_TO_VELOCITY / ms, 0.0f, 1.0f);
    // Stretches ramp..1 onto 0..1. With a ramp of 0.3, a velocity of 0.65 becomes 0.5, and one of
    // 0.2 goes negative and is clamped to 0 below.
    velocity = (velocity - ramp) / (1.0f - ramp);
    const float f = std::clamp(velocity, 0.0f, 1.0f);
    // Smoothstep: flat at both ends, so the blur fades in and out without a jump. An f of 0.25
    // gives about 0.16, an f of 0.5 gives 0.5.
    return f * f * (3.0f - 2.0f * f);
}

void qelPostProcessScreenMotionBlur::Apply(qelRenderView& view) {
    const float ms = static_cast<float>(g_pSession->m_frameTime * 1000.0);
    // The test on ms also protects the two divisions by it further down, in BlurStrength and for
    // uDeltaTime.
    if (g_pRenderGame->CinemaPathTrackPlaying() || r_screenspacemotionblur.GetInt() <= 0 ||
        !PostProcess_ProgramUsable(m_pProgram) || ms <= 0.0f) {
        return;
    }
    const int32 samples = MotionBlur_SampleCount(r_screenspacemotionblur, r_screenmotionblursamples,
                                                 r_screenmotionbluroverridesettings);
    // An unknown level has just switched the pass off.
    if (r_screenspacemotionblur.GetInt() <= 0) return;

    const qelMatrix& rotation = view.m_current.rotation;
    // Has to be computed before s_previousRotation is overwritten below, or it would always be the
    // identity.
    const qelMatrix previousFromCurrent = rotation.Inverse() * s_previousRotation;
    // The change is 0 for an unchanged view. A dot product of -0.9975 gives 1.9975, which the fold
    // below brings to 0.0025.
    float change = std::fabs(1.0f - s_previousRotation.ToQuat().Dot(rotation.ToQuat()));
    // q and -q are the same rotation.
    if (change > 1.0f) change = 2.0f - change;
    // Stored before the strength is tested, so that a slow turn is measured frame by frame and
    // does not add up until it passes for a fast one.
    s_previousRotation = rotation;

    const float strength = BlurStrength(change, ms, r_screenmotionblurrampcurve.GetFloat());
    if (strength < SMALLEST_BLUR) return;

    m_pProgram->Bind();
    m_pProgram->SetMat4("uMVMPrevious", previousFromCurrent.m, false, 1);
    m_pProgram->SetInt("uSamples", samples);
    m_pProgram->SetFloat("uVelocity", strength);
    // The tick length as a share of the frame: a frame lasting two ticks sends 0.5, and one
    // shorter than a tick is held at 1.
    m_pProgram->SetFloat("uDeltaTime", std::clamp(TICK_MS_F / ms, 0.0f, 1.0f));

    qelRHIState* state = qelRHI::cState;
    qelRenderScene* scene = g_pRenderScene;
    state->UnbindRenderTarget();
    qelRefCountPtr<qelRHITexture> depth =
        qelRenderTargetCache::GetTexture(scene->m_sceneColor.Get(), RTPF_DEPTH, RTDF_DEPTH, RTF_LINEAR);
    depth->Get2DTexture()->CopyFromFramebuffer(scene->m_gBuffer.Get(), 0, 0, 0);

    qelRefCountPtr<qelRHIRenderTarget> half =
        PostProcess_PooledTarget(g_sceneRenderSize.width / 2, g_sceneRenderSize.height / 2);
    Draw_BeginRenderTarget(half.Get(), 0.0f, 0.0f, 0.0f, 0.0f);
    // The half-size image keeps the strength in its alpha: colour weighted by
    // it, alpha as it is, so that the blend back weighs blur and scene once.
    state->SetBlendFunc(RBF_SRC_ALPHA, RBF_ONE_MINUS_SRC_ALPHA, RBF_ONE, RBF_ONE_MINUS_SRC_ALPHA);
    state->SetBlend(true);
    PostProcess_BindUnit(1, depth.Get());
    PostProcess_BindUnit(0, scene->SceneColorTexture());
    g_pRenderScene->DrawFullScreenQuad(0xFFFFFFFF);

    state->BindRenderTarget(scene->m_sceneColor.Get());
    qelRenderScene_SetSceneViewport();
    qelRHI::cShaderManager->BindDefaultShader();
    // The colour already carries the strength, so its source factor is one. At strength 0.5 the
    // result is half blur and half scene; a source alpha factor would weigh the blur a second
    // time, down to a quarter.
    state->SetBlendFunc(RBF_ONE, RBF_ONE_MINUS_SRC_ALPHA, RBF_ONE, RBF_ONE_MINUS_SRC_ALPHA);
    state->BindTexture(half->m_colorTextures[0].Get());
    g_pRenderScene->DrawFullScreenQuad(0xFFFFFFFF);
    // Back to ordinary alpha blending, so that the premultiplied factors do not reach later draws.
    state->SetBlendFunc(RBF_SRC_ALPHA, RBF_ONE_MINUS_SRC_ALPHA, RBF_SRC_ALPHA, RBF_ONE_MINUS_SRC_ALPHA);
}

/*
 * Blurs the scene colour along the G-buffer's velocities into a temporary target and draws that
 * back over the scene. When dilation is on, DilateVelocity first swaps the velocity texture for a
 * widened copy, and the main program is told which of the two it reads. The helpers pass pooled
 * targets along and rely on the texture units keeping their bindings between draws. The sample
 * count comes from the shared motion blur presets and may switch the pass off on the way.
 */
#include "renderer/postprocess/perBoneMotionBlur.h"

#include <algorithm>

#include "core/cvar.h"
#include "core/session.h"
#include "renderer/draw2D.h"
#include "renderer/postprocess/motionBlurSamples.h"
#include "renderer/scene/renderScene.h"
#include "rhi/rhi.h"

qelCvar r_perBoneMotionBlur("r_perBoneMotionBlur", "0",
                            "Enables per-bone motion blur (0 = off, 1 = very low, 2 = low, 3 = medium, 4 = high, 5 = extreme",
                            CVF_INT | CVF_SAVED, 0.0f, 1.0f);
qelCvar r_perBoneMotionBlurSamples("r_perBoneMotionBlurSamples", "32",
                                   "Sets sampling of pixels. Higher values will give better quality at the cost of performance (requires r_perBoneMotionBlurOverrideSettings to be enabled)",
                                   CVF_INT | CVF_SAVED, 0.0f, 1.0f);
qelCvar r_perBoneMotionBlurMaxVelocity("r_perBoneMotionBlurMaxVelocity", "0.05",
                                       "Sets limit for per-bone motion blur velocity", CVF_FLOAT | CVF_SAVED, 0.0f,
                                       1.0f);
qelCvar r_perBoneMotionBlurDilatePixels("r_perBoneMotionBlurDilatePixels", "0",
                                        "Enable dilation of per-bone motion blur pixels", CVF_BOOL | CVF_SAVED, 0.0f,
                                        1.0f);
qelCvar r_perBoneMotionBlurDilationStrides("r_perBoneMotionBlurDilationStrides", "128",
                                           "Sets number of pixel strides between dilation steps. Smaller values will result in larger strides of pixels to dilate but may reveal gaps between steps",
                                           CVF_INT | CVF_SAVED, 0.0f, 1.0f);
qelCvar r_perBoneMotionBlurDilationSteps("r_perBoneMotionBlurDilationSteps", "9",
                                         "Sets number of steps when dilating pixels. Larger values results in more pixel coverage at the cost of performance",
                                         CVF_INT | CVF_SAVED, 0.0f, 1.0f);
qelCvar r_perBoneMotionBlurOverrideSettings("r_perBoneMotionBlurOverrideSettings", "0",
                                            "Enable to 1 to allow customization of per-bone motion blur settings (Advanced users only)",
                                            CVF_BOOL | CVF_SAVED, 0.0f, 1.0f);

qelPostProcessPerBoneMotionBlur g_postProcessPerBoneMotionBlur;

namespace {

constexpr float MASK_BLUR_RADIUS = 4.0f;
// The velocity mask is coarse: it only marks where dilation is worth doing.
constexpr int32 MASK_DOWNSCALE = 8;

// A pooled target with a pooled RGBA8 linear texture attached, bound and
// cleared to opaque black.
void BeginPooledTarget(qelRefCountPtr<qelRHIRenderTarget>& target, int32 width, int32 height) {
    // The pointer takes hold of the target before it is bound. Whoever calls this has to end with
    // DetachAndRelease to give the texture back as well.
    target = PostProcess_PooledTarget(width, height);
    Draw_BeginRenderTarget(target.Get(), 0.0f, 0.0f, 0.0f, 1.0f);
}

// Rebinds a target the pass already holds and clears it again.
void RebeginTarget(qelRHIRenderTarget* target) { Draw_BeginRenderTarget(target, 0.0f, 0.0f, 0.0f, 1.0f); }

// Returns the target's texture to the texture pool and the target to its own.
void DetachAndRelease(qelRefCountPtr<qelRHIRenderTarget>& target) {
    target->Detach(0);
    target = nullptr;
}

qelRHITexture* ColorOf(const qelRefCountPtr<qelRHIRenderTarget>& target) { return target->m_colorTextures[0].Get(); }

// Draws into whatever target is bound: the target parameter only supplies the width, so
// BeginPooledTarget has to come right before this call.
void DrawMask(qelRHIShader* program, qelRHITexture* source, qelRHIRenderTarget* target, int32 flipSwizzle,
              int32 direction) {
    program->SetFloat("uBlurRadius", MASK_BLUR_RADIUS);
    program->SetFloat("uSize", static_cast<float>(target->m_width));
    program->SetInt("uFlipSwizzle", flipSwizzle);
    program->SetInt("uDirection", direction);
    PostProcess_BindUnit(0, source);
    g_pRenderScene->DrawFullScreenQuad(0xFFFFFFFF);
    // The mask is an eighth of the scene's size, so the scene viewport is set again after each
    // draw.
    qelRenderScene_SetSceneViewport();
}

// Unlike DrawMask this binds and clears the target itself, so source and target must be different
// textures. The size is the target's extent along the search direction: its width for dx, its
// height for dy.
void DrawDilation(qelRHIShader* program, qelRHITexture* source, qelRHIRenderTarget* target, float size, float dx,
                  float dy, int32 flipSwizzle) {
    RebeginTarget(target);
    const float direction[2] = {dx, dy};
    program->SetFloat("uSize", size);
    program->SetVec2("uDirection", direction);
    // 0 only for a source that comes straight from the G-buffer, 1 for one that an earlier draw of
    // this pass has written. DrawMask follows the same rule.
    program->SetInt("uFlipSwizzle", flipSwizzle);
    PostProcess_BindUnit(0, source);
    g_pRenderScene->DrawFullScreenQuad(0xFFFFFFFF);
}

}  // namespace

void qelPostProcessPerBoneMotionBlur::Init() {
    m_pProgram = qelRHI::cShaderManager->FindShader("progs/perBoneMotionBlur");
    m_pVelocityMaskBlurProgram = qelRHI::cShaderManager->FindShader("progs/velocityMaskBlur");
    m_pDilationProgram = qelRHI::cShaderManager->FindShader("progs/dilation");
}

// All three programs belong to this pass, and the base version would destroy only the main one.
void qelPostProcessPerBoneMotionBlur::Shutdown() {
    DestroyProgram(m_pProgram);
    DestroyProgram(m_pVelocityMaskBlurProgram);
    DestroyProgram(m_pDilationProgram);
}

// Spreads the velocities outwards so that the blur reaches past the moving
// objects: a coarse mask of where anything moves, then four one-directional
// searches for the strongest velocity in reach. The reference then holds the
// dilated velocities.
void qelPostProcessPerBoneMotionBlur::DilateVelocity(qelRefCountPtr<qelRHITexture>& velocity) {
    qelRHIState* state = qelRHI::cState;
    qelRenderScene* scene = g_pRenderScene;
    const int32 width = g_sceneRenderSize.width;
    const int32 height = g_sceneRenderSize.height;
    // The draws below write velocities rather than colours to be mixed, so blending has to be off;
    // Apply turns it on again for its own draw.
    state->SetBlend(false);

    m_pVelocityMaskBlurProgram->Bind();
    qelRefCountPtr<qelRHIRenderTarget> mask1;
    // A 1920x1080 scene gets a 240x135 mask.
    BeginPooledTarget(mask1, width / MASK_DOWNSCALE, height / MASK_DOWNSCALE);
    DrawMask(m_pVelocityMaskBlurProgram, velocity.Get(), mask1.Get(), 0, 0);
    qelRefCountPtr<qelRHIRenderTarget> mask2;
    BeginPooledTarget(mask2, width / MASK_DOWNSCALE, height / MASK_DOWNSCALE);
    DrawMask(m_pVelocityMaskBlurProgram, ColorOf(mask1), mask2.Get(), 1, 1);
    // The second mask is finished, so the first can go back to the pool before the two full-size
    // targets are taken.
    DetachAndRelease(mask1);

    qelRefCountPtr<qelRHIRenderTarget> first;
    BeginPooledTarget(first, width, height);
    qelRefCountPtr<qelRHIRenderTarget> second;
    BeginPooledTarget(second, width, height);

    m_pDilationProgram->Bind();
    // Mask and depth are bound once on units 2 and 1 and serve all four searches, because
    // DrawDilation touches unit 0 only.
    PostProcess_BindUnit(2, ColorOf(mask2));
    PostProcess_BindUnit(1, scene->GBufferTexture(GBUFFER_DEPTH));
    // Stride and steps hold for all four draws.
    m_pDilationProgram->SetInt("uStride", r_perBoneMotionBlurDilationStrides.GetInt());
    m_pDilationProgram->SetInt("uSteps", r_perBoneMotionBlurDilationSteps.GetInt());
    // The searches go right, left, up and down the axes in the order +x, -x, +y, -y, each reading
    // what the one before wrote. Two targets are enough: the third draw may clear the first target
    // because its result has already gone into the second. An even number of draws leaves the
    // final result in the second target.
    DrawDilation(m_pDilationProgram, velocity.Get(), first.Get(), float(first->m_width), 1.0f, 0.0f, 0);
    DrawDilation(m_pDilationProgram, ColorOf(first), second.Get(), float(second->m_width), -1.0f, 0.0f, 1);
    DrawDilation(m_pDilationProgram, ColorOf(second), first.Get(), float(first->m_height), 0.0f, 1.0f, 1);
    DrawDilation(m_pDilationProgram, ColorOf(first), second.Get(), float(second->m_height), 0.0f, -1.0f, 1);

    // Kept until here because unit 2 samples it in every search.
    DetachAndRelease(mask2);
    DetachAndRelease(first);
    // The reference has to be taken before the release, which sets the target pointer to null and
    // leaves ColorOf nothing to read.
    velocity = ColorOf(second);
    DetachAndRelease(second);
}

void qelPostProcessPerBoneMotionBlur::Apply(qelRenderView& view) {
    // The frame time is in seconds, so 0.02 becomes 20 ms.
    const float ms = static_cast<float>(g_pSession->m_frameTime * 1000.0);
    // All three programs are required even when dilation is off. Ruling out a zero frame time here
    // keeps the division for uDeltaTime defined.
    if (r_perBoneMotionBlur.GetInt() <= 0 || !PostProcess_ProgramUsable(m_pProgram) ||
        !PostProcess_ProgramUsable(m_pVelocityMaskBlurProgram) || !PostProcess_ProgramUsable(m_pDilationProgram) ||
        ms <= 0.0f) {
        return;
    }
    // This call can write to the level cvar: without the override, level 6 has no preset and is
    // reset to 0, so the level must be read again afterwards.
    const int32 samples =
        MotionBlur_SampleCount(r_perBoneMotionBlur, r_perBoneMotionBlurSamples, r_perBoneMotionBlurOverrideSettings);
    // An unknown level has just switched the pass off.
    if (r_perBoneMotionBlur.GetInt() <= 0) return;

    qelRenderScene* scene = g_pRenderScene;
    // A local reference, so that dilation can replace it without changing what the G-buffer holds.
    qelRefCountPtr<qelRHITexture> velocity = scene->GBufferTexture(GBUFFER_VELOCITY);
    const bool dilated = r_perBoneMotionBlurDilatePixels.GetBool();
    // Costs six extra draws: two for the coarse mask and four at scene size.
    if (dilated) DilateVelocity(velocity);

    m_pProgram->Bind();
    m_pProgram->SetInt("uSamples", samples);
    // A frame as long as TICK_MS_F or shorter gives 1, and one twice as long gives 0.5, so the
    // factor shrinks as frames get longer.
    m_pProgram->SetFloat("uDeltaTime", std::clamp(TICK_MS_F / ms, 0.0f, 1.0f));
    m_pProgram->SetInt("uFlipSwizzle", dilated ? 1 : 0);
    m_pProgram->SetFloat("uMaxVelocity", r_perBoneMotionBlurMaxVelocity.GetFloat());

    qelRHIState* state = qelRHI::cState;
    // The program samples the scene colour, so it cannot draw into it at the same time and needs a
    // target of its own.
    qelRefCountPtr<qelRHIRenderTarget> temporary;
    g_pRenderScene->BindSceneRenderTarget(temporary);
    state->SetBlendFunc(RBF_SRC_ALPHA, RBF_ONE_MINUS_SRC_ALPHA, RBF_SRC_ALPHA, RBF_ONE_MINUS_SRC_ALPHA);
    state->SetBlend(true);
    // Unit 0 comes last and so stays active, which is where the BindTexture of the copy below puts
    // the temporary's texture.
    PostProcess_BindUnit(2, scene->SceneColorTexture());
    PostProcess_BindUnit(1, scene->GBufferTexture(GBUFFER_DEPTH));
    PostProcess_BindUnit(0, velocity.Get());
    g_pRenderScene->DrawFullScreenQuad(0xFFFFFFFF);

    state->BindRenderTarget(scene->m_sceneColor.Get());
    qelRenderScene_SetSceneViewport();
    qelRHI::cShaderManager->BindDefaultShader();
    state->BindTexture(ColorOf(temporary));
    g_pRenderScene->DrawFullScreenQuad(0xFFFFFFFF);
}

/*
 * Computes ambient occlusion for modes 1 and 2 by testing a random kernel of sample points against
 * the depth. Apply takes its settings from the cvars or a preset, rebuilds the kernel if its size
 * has changed, draws the occlusion into a pooled target at full or reduced size, and hands that
 * target to AmbientOcclusion_Resolve. The kernel and its size are static and persist between
 * frames. Init must run first, since it finds the program, loads the noise texture and fills the
 * kernel.
 */
#include "renderer/postprocess/ssao.h"

#include <algorithm>
#include <cstdlib>

#include "core/cvar.h"
#include "math/random.h"
#include "renderer/draw2D.h"
#include "renderer/postprocess/ambientOcclusion.h"
#include "renderer/renderResources.h"
#include "renderer/scene/renderScene.h"
#include "renderer/scene/renderSceneCvars.h"
#include "renderer/texture.h"
#include "rhi/rhi.h"
#include "rhi/rhiState.h"

qelCvar r_ssaokernelsize("r_ssaokernelsize", "32",
             "Sets kernel size for SSAO. Higher size results in better quality but decreases performance (requires r_ssaooverridesettings to be enabled)", CVF_INT | CVF_SAVED, 0.0f, 1.0f);
qelCvar r_ssaooccluderadius("r_ssaooccluderadius", "24.0",
             "Occlude radius for SSAO. Larger the radius, larger the coverage of occlusion samples (requires r_ssaooverridesettings to be enabled)", CVF_FLOAT | CVF_SAVED, 1.0f, 256.0f);
qelCvar r_ssaodownsamples("r_ssaodownsamples", "0",
             "Sets how much to downsample the SSAO resolution. Higher the value, the lower the resolution and performance gain, but will decrease quality (requires r_ssaooverridesettings to be enabled)", CVF_INT | CVF_SAVED, 0.0f, 3.0f);
qelCvar r_ssaooverridesettings("r_ssaooverridesettings", "0",
             "Enable to 1 to allow customization of SSAO settings (Advanced users only)", CVF_BOOL | CVF_SAVED, 0.0f, 1.0f);

qelPostProcessSSAO g_postProcessSSAO;

// Sent to the program as one array of floats.
static_assert(sizeof(qelVec3) == 3 * sizeof(float));
qelVec3 qelPostProcessSSAO::s_sampleKernel[MAX_KERNEL_SIZE];
// Starting at the maximum makes the first Init fill the whole array, so entries beyond a later,
// smaller kernel still hold valid samples.
int32 qelPostProcessSSAO::s_kernelSize = MAX_KERNEL_SIZE;

namespace {

constexpr const char* NOISE_TEXTURE = "textures/special/noise.png";
// Each level halves both sides, so level 3 draws an eighth of the width and height.
constexpr int32 MAX_DOWNSAMPLE_LEVEL = 3;

// Presets of "r_ambientOcclusionMode" 1 (a quarter of the pixels) and 2
// (every pixel, fewer samples).
constexpr ssaoSettings_t MODE_PRESETS[] = {{16, 16.0f, 1}, {9, 16.0f, 0}};

// A handler registered during the program runs before the static objects
// of the rendering interface are destroyed, which the pass's own destructor
// would not.
void ReleaseNoiseTextureAtExit() { g_postProcessSSAO.ReleaseNoiseTexture(); }

}  // namespace

void qelPostProcessSSAO::Init() {
    // A static initialiser runs once, so the handler is registered a single time however often
    // Init is called.
    static const bool s_bReleaseAtExit = std::atexit(ReleaseNoiseTextureAtExit) == 0;
    (void)s_bReleaseAtExit;
    // The assignment releases the previous reference, after counting the
    // new one: a texture the registry hands out again is not reloaded.
    m_noiseTexture = g_pRenderResources->LoadTextureFromFile(NOISE_TEXTURE, RTW_REPEAT, RTF_LINEAR);
    m_pProgram = qelRHI::cShaderManager->FindShader("progs/ssao");
    // Uses the size last chosen, not the maximum, so that after another Init the kernel still
    // matches s_kernelSize and Apply has no reason to rebuild it.
    BuildKernel(s_kernelSize);
}

void qelPostProcessSSAO::ReleaseNoiseTexture() { m_noiseTexture.Release(); }

ssaoSettings_t qelPostProcessSSAO::Settings() {
    if (r_ssaooverridesettings.GetBool()) {
        // These values are passed on as the user set them; Apply clamps the kernel size and the
        // level before using them.
        return {r_ssaokernelsize.GetInt(), r_ssaooccluderadius.GetFloat(), r_ssaodownsamples.GetInt()};
    }
    return r_ambientOcclusionMode.GetInt() == 2 ? MODE_PRESETS[1] : MODE_PRESETS[0];
}

// Samples lie in the hemisphere above the surface (z up), more of them near
// the centre: close geometry occludes most.
void qelPostProcessSSAO::BuildKernel(int32 size) {
    // The second bound protects the array if size is above the maximum. A size of 0 skips the
    // loop, and with it the division by size.
    for (int32 i = 0; i < size && i < MAX_KERNEL_SIZE; i++) {
        qelVec3 sample;
        // Only x and y are stretched to -1..1; z keeps its sign and so stays above the surface.
        // Each sample takes three numbers from the twister in the order z, y, x, and another order
        // would give a different kernel from the same seed.
        sample.z = qelMath::RandTwisterFloat();
        sample.y = qelMath::RandTwisterFloat() * 2.0f - 1.0f;
        sample.x = qelMath::RandTwisterFloat() * 2.0f - 1.0f;
        sample.NormalizeExact();
        // With a size of 32, the first 8 samples share the floor of 0.25 and get length 0.156,
        // sample 16 gets 0.325 and sample 31 about 0.94. The floor keeps samples from collapsing
        // onto the centre.
        const float s = std::max(static_cast<float>(i) / static_cast<float>(size), 0.25f);
        s_sampleKernel[i] = sample * (0.1f + 0.9f * s * s);
    }
}

void qelPostProcessSSAO::Apply(qelRenderView& view) {
    const int32 mode = r_ambientOcclusionMode.GetInt();
    if (PostProcess_SplitScreen() || (mode != 1 && mode != 2) || !PostProcess_ProgramUsable(m_pProgram)) return;
    // The depth comes from the G-buffer and the result goes to the shadow buffer, so both have to
    // exist.
    if (!g_pRenderScene->m_shadowBuffer.IsValid() || !g_pRenderScene->m_gBuffer.IsValid()) return;
    qelRHIState* state = qelRHI::cState;
    state->ResetTextureUnits();
    const ssaoSettings_t settings = Settings();

    const int32 kernelSize = std::clamp(settings.kernelSize, 1, MAX_KERNEL_SIZE);
    // Rebuilt only on a change of size: new random samples every frame would make the occlusion
    // flicker.
    if (kernelSize != s_kernelSize) {
        s_kernelSize = kernelSize;
        BuildKernel(kernelSize);
    }

    // Clamped before it is used as a shift count, where a negative value would be undefined. Level
    // 1 turns 1920x1080 into 960x540.
    const int32 level = std::clamp(settings.downsampleLevel, 0, MAX_DOWNSAMPLE_LEVEL);
    qelRefCountPtr<qelRHIRenderTarget> drawn(
        PostProcess_PooledTarget(g_sceneRenderSize.width >> level, g_sceneRenderSize.height >> level, RTF_NEAREST));
    Draw_BeginRenderTarget(drawn.Get(), 1.0f, 1.0f, 1.0f, 1.0f);

    m_pProgram->Bind();
    // The whole array is sent whatever the kernel size; uKernelSize carries the number of entries
    // built for the current settings.
    m_pProgram->SetVec3Array("uSampleKernel", &s_sampleKernel[0].x, MAX_KERNEL_SIZE);
    m_pProgram->SetFloat("uOccludeRadius", settings.occludeRadius);
    m_pProgram->SetInt("uKernelSize", kernelSize);
    state->SetActiveTextureUnit(1);
    // The texture object can exist without its GPU texture, so both are tested. The draw goes
    // ahead either way.
    if (m_noiseTexture.IsValid() && m_noiseTexture->m_pTexture.IsValid()) {
        state->BindTexture(m_noiseTexture->m_pTexture.Get());
    }
    state->SetActiveTextureUnit(0);
    // Every reduced level reads the half-size depth, levels 2 and 3 included; only a full-size
    // draw reads the G-buffer's own.
    state->BindTexture(level != 0 ? g_pRenderScene->HalfDepthTexture() : g_pRenderScene->GBufferTexture(GBUFFER_DEPTH));

    state->SetBlend(false);
    state->SetStencil(false);
    g_pRenderScene->DrawFullScreenQuad(0xFFFFFFFF);
    qelRenderScene_SetSceneViewport();

    // The strides follow "r_ssaodownsamples" itself, preset or not.
    AmbientOcclusion_Resolve(drawn, level != 0 ? 1 : 0, r_ssaodownsamples.GetFloat() + 1.0f);
}

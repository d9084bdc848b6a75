#pragma once

#include "framework/refCount.h"
#include "math/vector.h"
#include "renderer/postprocess/postProcess.h"

class qelCvar;
class qelTexture;

// Kernel size, occlude radius (world units) and downsample level.
struct ssaoSettings_t {
    int32 kernelSize;
    float occludeRadius;
    int32 downsampleLevel;
};

// Screen-space ambient occlusion ("r_ambientOcclusionMode" 1 and 2): a
// hemisphere of samples around each pixel's position, turned per pixel by a
// tiled noise texture, compared with the depth buffer; drawn at full or
// reduced size and written into the deferred lighting's shadow buffer.
class qelPostProcessSSAO : public qelPostProcessPass {
public:
    static constexpr int32 MAX_KERNEL_SIZE = 128;

    void Init() override;
    void Apply(qelRenderView& view) override;

    // The override cvars when "r_ssaooverridesettings" is on, otherwise the
    // preset of the mode.
    static ssaoSettings_t Settings();
    // Draws the first `size` kernel entries from the engine's twister; the
    // others keep what they held.
    static void BuildKernel(int32 size);
    static const qelVec3* SampleKernel() { return s_sampleKernel; }
    // The size the kernel was last built for.
    static int32 KernelSize() { return s_kernelSize; }

    qelTexture* NoiseTexture() const { return m_noiseTexture.Get(); }
    // At program exit.
    void ReleaseNoiseTexture();

private:
    static qelVec3 s_sampleKernel[MAX_KERNEL_SIZE];
    static int32 s_kernelSize;

    // Lives from the first Init to program exit; Shutdown keeps it.
    qelRefCountPtr<qelTexture> m_noiseTexture;
};

extern qelPostProcessSSAO g_postProcessSSAO;

extern qelCvar r_ssaokernelsize;
extern qelCvar r_ssaooccluderadius;
extern qelCvar r_ssaodownsamples;
extern qelCvar r_ssaooverridesettings;

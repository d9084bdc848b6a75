#pragma once

#include "framework/refCount.h"
#include "renderer/postprocess/postProcess.h"
#include "rhi/rhiResources.h"

class qelCvar;

extern qelCvar r_perBoneMotionBlur;
extern qelCvar r_perBoneMotionBlurSamples;
extern qelCvar r_perBoneMotionBlurMaxVelocity;
extern qelCvar r_perBoneMotionBlurDilatePixels;
extern qelCvar r_perBoneMotionBlurDilationStrides;
extern qelCvar r_perBoneMotionBlurDilationSteps;
extern qelCvar r_perBoneMotionBlurOverrideSettings;

// Blurs moving objects along the per-pixel velocities of the G-buffer,
// optionally spreading the velocities past the objects' silhouettes first.
class qelPostProcessPerBoneMotionBlur : public qelPostProcessPass {
public:
    void Init() override;
    void Apply(qelRenderView& view) override;
    void Shutdown() override;

    qelRHIShader* m_pVelocityMaskBlurProgram = nullptr;
    qelRHIShader* m_pDilationProgram = nullptr;

private:
    void DilateVelocity(qelRefCountPtr<qelRHITexture>& velocity);
};

extern qelPostProcessPerBoneMotionBlur g_postProcessPerBoneMotionBlur;

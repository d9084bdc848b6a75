#pragma once

#include "framework/refCount.h"
#include "renderer/postprocess/postProcess.h"

class qelRHIRenderTarget;

// The edge-preserving blur both ambient-occlusion passes end with: a
// horizontal and then a vertical pass whose taps count less the further
// their depth lies from the centre's, so occlusion does not bleed across
// silhouettes. It is never applied on its own.
class qelPostProcessBilateralBlur : public qelPostProcessPass {
public:
    void Init() override;
    using qelPostProcessPass::Apply;
    // Replaces the target with a new pooled target holding the blurred
    // image, downsized by the level (1 half, 2 a quarter, 3 or more an
    // eighth); a level other than 0 reads the half-size depth. The strides
    // space the taps in texels.
    void Apply(qelRefCountPtr<qelRHIRenderTarget>& target, int32 level, float strides);

    // The size a target of the given size is blurred into at the level.
    static void BlurredSize(int32 level, int32& width, int32& height);
};

extern qelPostProcessBilateralBlur g_postProcessBilateralBlur;

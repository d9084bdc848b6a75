#pragma once

#include "renderer/postprocess/postProcess.h"

// Scalable ambient occlusion ("r_ambientOcclusionMode" 3): the depth is first
// reduced into a mip chain, so that samples far from a pixel read a coarse
// level and stay in the cache; the occlusion then goes the same way as
// SSAO's into the shadow buffer.
class qelPostProcessSAO : public qelPostProcessPass {
public:
    static constexpr int32 DEPTH_MIP_LEVELS = 6;

    void Init() override;
    void Apply(qelRenderView& view) override;

    // The size of a depth chain level for a scene of the given size.
    static void MipLevelSize(int32 level, int32 sceneWidth, int32 sceneHeight, int32& width, int32& height);
};

extern qelPostProcessSAO g_postProcessSAO;

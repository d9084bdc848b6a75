#pragma once

#include "core/cvar.h"
#include "framework/refCount.h"
#include "renderer/postprocess/postProcess.h"
#include "rhi/rhiResources.h"

// Screen-space reflections of the G-buffer and reflections on water
// surfaces, rendered at half resolution, softened and blended over the scene.
class qelPostProcessSSR : public qelPostProcessPass {
public:
    void Init() override;
    void Apply(qelRenderView& view) override;
    void Shutdown() override;

    qelRHIShader* m_pBlurProgram = nullptr;  // shared with the bloom pass, which destroys it
    qelRHIShader* m_pWaterReflectionProgram = nullptr;

private:
    void DrawWaterReflections(qelRenderView& view);
    void DrawScreenSpaceReflections();
    void Blur(qelRHIRenderTarget* source, qelRefCountPtr<qelRHIRenderTarget>& blurred);
};

extern qelPostProcessSSR g_postProcessSSR;

extern qelCvar r_ssr;
extern qelCvar r_water_reflection;
extern qelCvar r_showssr;

#pragma once

#include "framework/refCount.h"
#include "renderer/postprocess/postProcess.h"
#include "renderer/texture.h"

class qelRHIRenderTarget;

// Subpixel morphological anti-aliasing: edges, blend weights along them, then
// blending of each pixel with its neighbours by those weights.
class qelPostProcessSMAA : public qelPostProcessPass {
public:
    void Init() override;
    void Apply(qelRenderView& view) override;
    void Shutdown() override;

    // Drops the lookup images; they otherwise live until the next Init or
    // program exit, across Shutdown.
    void ReleaseLookupTextures();

    qelRHIShader* m_pEdgeDetectionProgram = nullptr;
    qelRHIShader* m_pBlendWeightsProgram = nullptr;
    qelRHIShader* m_pNeighborhoodBlendingProgram = nullptr;
    qelRefCountPtr<qelTexture> m_areaTexture;
    qelRefCountPtr<qelTexture> m_searchTexture;

private:
    bool ProgramsUsable() const;
    void DetectEdges(qelRHIRenderTarget* edges, const float* rtSize);
    void ComputeBlendWeights(qelRHIRenderTarget* weights, qelRHIRenderTarget* edges, const float* rtSize);
    void BlendNeighborhood(qelRHIRenderTarget* weights, const float* rtSize);
};

extern qelPostProcessSMAA g_postProcessSMAA;

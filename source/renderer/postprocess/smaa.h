#pragma once

#include "renderer/postprocess/postProcess.h"

class qelPostProcessSMAA : public qelPostProcessPass {
public:
    void Init() override;
    void Shutdown() override;

    qelRHIShader* m_pEdgeDetectionProgram = nullptr;
    qelRHIShader* m_pBlendWeightsProgram = nullptr;
    qelRHIShader* m_pNeighborhoodBlendingProgram = nullptr;
};

extern qelPostProcessSMAA g_postProcessSMAA;

#include "renderer/postprocess/smaa.h"

#include "rhi/rhi.h"

qelPostProcessSMAA g_postProcessSMAA;

void qelPostProcessSMAA::Init() {
    m_pEdgeDetectionProgram = qelRHI::cShaderManager->FindShader("progs/SMAA/SMAA_edgeDetection");
    m_pBlendWeightsProgram = qelRHI::cShaderManager->FindShader("progs/SMAA/SMAA_blendWeights");
    m_pNeighborhoodBlendingProgram = qelRHI::cShaderManager->FindShader("progs/SMAA/SMAA_neighborhoodBlending");
}

void qelPostProcessSMAA::Shutdown() {
    DestroyProgram(m_pBlendWeightsProgram);
    DestroyProgram(m_pEdgeDetectionProgram);
    DestroyProgram(m_pNeighborhoodBlendingProgram);
    DestroyProgram(m_pProgram);
}

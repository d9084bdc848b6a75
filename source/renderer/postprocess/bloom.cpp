#include "renderer/postprocess/bloom.h"

#include "rhi/rhi.h"

qelPostProcessBloom g_postProcessBloom;

void qelPostProcessBloom::Init() {
    m_pBlurProgram = qelRHI::cShaderManager->FindShader("progs/blur");
    m_pProgram = qelRHI::cShaderManager->FindShader("progs/bloom");
    m_fExposure = 0.0f;
    m_fEasedExposure = 0.0f;
}

void qelPostProcessBloom::Shutdown() {
    DestroyProgram(m_pBlurProgram);
    DestroyProgram(m_pProgram);
}

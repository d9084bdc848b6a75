#include "renderer/postprocess/ssr.h"

#include "rhi/rhi.h"

qelPostProcessSSR g_postProcessSSR;

void qelPostProcessSSR::Init() {
    m_pBlurProgram = qelRHI::cShaderManager->FindShader("progs/blur");
    m_pProgram = qelRHI::cShaderManager->FindShader("progs/reflection");
    m_pWaterReflectionProgram = qelRHI::cShaderManager->FindShader("progs/water_reflection");
}

void qelPostProcessSSR::Shutdown() {
    // The blur program is the bloom pass's to destroy: the shader manager
    // keeps one object per name and the bloom pass shuts down first.
    m_pBlurProgram = nullptr;
    DestroyProgram(m_pWaterReflectionProgram);
    DestroyProgram(m_pProgram);
}

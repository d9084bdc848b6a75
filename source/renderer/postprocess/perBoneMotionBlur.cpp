#include "renderer/postprocess/perBoneMotionBlur.h"

#include "rhi/rhi.h"

qelPostProcessPerBoneMotionBlur g_postProcessPerBoneMotionBlur;

void qelPostProcessPerBoneMotionBlur::Init() {
    m_pProgram = qelRHI::cShaderManager->FindShader("progs/perBoneMotionBlur");
    m_pVelocityMaskBlurProgram = qelRHI::cShaderManager->FindShader("progs/velocityMaskBlur");
    m_pDilationProgram = qelRHI::cShaderManager->FindShader("progs/dilation");
}

void qelPostProcessPerBoneMotionBlur::Shutdown() {
    DestroyProgram(m_pProgram);
    DestroyProgram(m_pVelocityMaskBlurProgram);
    DestroyProgram(m_pDilationProgram);
}

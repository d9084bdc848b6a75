#include "renderer/postprocess/saturation.h"

#include "rhi/rhi.h"

qelPostProcessSaturation g_postProcessSaturation;

void qelPostProcessSaturation::Init() {
    m_pProgram = qelRHI::cShaderManager->FindShader("progs/saturation");
    m_fExposure = 0.0f;
    m_fEasedExposure = 0.0f;
}

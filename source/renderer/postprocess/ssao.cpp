#include "renderer/postprocess/ssao.h"

#include "rhi/rhi.h"

qelPostProcessSSAO g_postProcessSSAO;

void qelPostProcessSSAO::Init() {
    m_pProgram = qelRHI::cShaderManager->FindShader("progs/ssao");
}

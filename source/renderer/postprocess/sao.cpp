#include "renderer/postprocess/sao.h"

#include "rhi/rhi.h"

qelPostProcessSAO g_postProcessSAO;

void qelPostProcessSAO::Init() {
    m_pProgram = qelRHI::cShaderManager->FindShader("progs/sao");
}

#include "renderer/postprocess/lightScatter.h"

#include "rhi/rhi.h"

qelPostProcessLightScatter g_postProcessLightScatter;

void qelPostProcessLightScatter::Init() {
    m_pProgram = qelRHI::cShaderManager->FindShader("progs/lightScatter");
}

#include "renderer/postprocess/fxaa.h"

#include "rhi/rhi.h"

qelPostProcessFXAA g_postProcessFXAA;

void qelPostProcessFXAA::Init() {
    m_pProgram = qelRHI::cShaderManager->FindShader("progs/fxaa");
}

#include "renderer/postprocess/bilateralBlur.h"

#include "rhi/rhi.h"

qelPostProcessBilateralBlur g_postProcessBilateralBlur;

void qelPostProcessBilateralBlur::Init() {
    m_pProgram = qelRHI::cShaderManager->FindShader("progs/bilateralBlur");
}

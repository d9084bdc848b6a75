#include "renderer/postprocess/screenMotionBlur.h"

#include "rhi/rhi.h"

qelPostProcessScreenMotionBlur g_postProcessScreenMotionBlur;

void qelPostProcessScreenMotionBlur::Init() {
    m_pProgram = qelRHI::cShaderManager->FindShader("progs/screenMotionBlur");
}

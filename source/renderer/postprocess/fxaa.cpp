#include "renderer/postprocess/fxaa.h"

#include "renderer/scene/renderSceneCvars.h"
#include "rhi/rhi.h"
#include "rhi/rhiState.h"

qelPostProcessFXAA g_postProcessFXAA;

namespace {

constexpr int32 ANTIALIAS_FXAA = 1;
// The longest step along an edge in pixels; the program takes the other two
// as divisors of the direction's reduction (1/8 and 1/128).
constexpr float MAX_SPAN = 8.0f;
constexpr float REDUCE_MAX = 8.0f;
constexpr float REDUCE_MIN = 128.0f;

}  // namespace

void qelPostProcessFXAA::Init() {
    m_pProgram = qelRHI::cShaderManager->FindShader("progs/fxaa");
}

void qelPostProcessFXAA::Apply(qelRenderView& view) {
    if (r_antialiasmode.GetInt() != ANTIALIAS_FXAA || !PostProcess_ProgramUsable(m_pProgram)) return;
    qelRHI::cState->SetBlend(false);
    m_pProgram->Bind();
    m_pProgram->SetFloat("uMaxSpan", MAX_SPAN);
    m_pProgram->SetFloat("uReduceMax", REDUCE_MAX);
    m_pProgram->SetFloat("uReduceMin", REDUCE_MIN);
    PostProcess_ApplyToSceneColor();
}

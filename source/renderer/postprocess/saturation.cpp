#include "renderer/postprocess/saturation.h"

#include <algorithm>

#include "game/gameLoop.h"
#include "game/mapInfo.h"
#include "rhi/rhi.h"
#include "rhi/rhiState.h"

qelCvar r_saturation("r_saturation", "0", "Enables saturation post process", CVF_BOOL | CVF_SAVED, 0.0f, 1.0f);
qelCvar r_saturationpower("r_saturationpower", "1.0", "Saturation brightness", CVF_FLOAT | CVF_SAVED, 1.0f, 4.0f);

qelPostProcessSaturation g_postProcessSaturation;

namespace {

constexpr float EXPOSURE_EASING = 0.1f;

}  // namespace

void qelPostProcessSaturation::Init() {
    m_pProgram = qelRHI::cShaderManager->FindShader("progs/saturation");
    m_fExposure = 0.0f;
    m_fEasedExposure = 0.0f;
}

// A bright frame lowers the power, eased over several frames.
float qelPostProcessSaturation::UpdatePower(float powerFactor) {
    m_fEasedExposure += (m_fExposure - m_fEasedExposure) * EXPOSURE_EASING;
    return std::max(1.0f, r_saturationpower.GetFloat() * powerFactor - m_fEasedExposure);
}

void qelPostProcessSaturation::Apply(qelRenderView& view) {
    if (!PostProcess_ProgramUsable(m_pProgram)) return;

    const mapInfo_t* map = qelGame::cLocal ? qelGame::cLocal->m_pCurrentMap : nullptr;
    float color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float powerFactor = 1.0f;
    if (map && r_saturation.GetBool()) {
        std::copy(map->saturation_color, map->saturation_color + 3, color);
        powerFactor = map->saturation_power;
    }
    const float power = UpdatePower(powerFactor);

    m_pProgram->Bind();
    m_pProgram->SetVec4("uSaturationColor", color);
    m_pProgram->SetFloat("uSaturationPower", power);
    // The first draw replaces the temporary target's texels; blending it
    // over the cleared target would darken a scene whose alpha is below 1.
    qelRHI::cState->SetBlend(false);
    PostProcess_ApplyToSceneColor();
}

#pragma once

#include "renderer/postprocess/postProcess.h"

class qelPostProcessSaturation : public qelPostProcessPass {
public:
    void Init() override;

    float m_fExposure = 0.0f;       // written by the scene renderer each frame
    float m_fEasedExposure = 0.0f;  // eased towards the exposure over frames
};

extern qelPostProcessSaturation g_postProcessSaturation;

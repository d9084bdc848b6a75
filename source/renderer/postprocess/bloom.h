#pragma once

#include "renderer/postprocess/postProcess.h"

class qelPostProcessBloom : public qelPostProcessPass {
public:
    void Init() override;
    void Shutdown() override;

    qelRHIShader* m_pBlurProgram = nullptr;
    float m_fExposure = 0.0f;       // written by the scene renderer each frame
    float m_fEasedExposure = 0.0f;  // eased towards the exposure over frames
};

extern qelPostProcessBloom g_postProcessBloom;

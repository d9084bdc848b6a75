#pragma once

#include "renderer/postprocess/postProcess.h"

class qelPostProcessSSR : public qelPostProcessPass {
public:
    void Init() override;
    void Shutdown() override;

    qelRHIShader* m_pBlurProgram = nullptr;  // shared with the bloom pass, which destroys it
    qelRHIShader* m_pWaterReflectionProgram = nullptr;
};

extern qelPostProcessSSR g_postProcessSSR;

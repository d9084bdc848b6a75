#pragma once

#include "renderer/postprocess/postProcess.h"

class qelPostProcessPerBoneMotionBlur : public qelPostProcessPass {
public:
    void Init() override;
    void Shutdown() override;

    qelRHIShader* m_pVelocityMaskBlurProgram = nullptr;
    qelRHIShader* m_pDilationProgram = nullptr;
};

extern qelPostProcessPerBoneMotionBlur g_postProcessPerBoneMotionBlur;

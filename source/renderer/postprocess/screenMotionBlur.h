#pragma once

#include "renderer/postprocess/postProcess.h"

class qelPostProcessScreenMotionBlur : public qelPostProcessPass {
public:
    void Init() override;
};

extern qelPostProcessScreenMotionBlur g_postProcessScreenMotionBlur;

#pragma once

#include "renderer/postprocess/postProcess.h"

class qelPostProcessBilateralBlur : public qelPostProcessPass {
public:
    void Init() override;
};

extern qelPostProcessBilateralBlur g_postProcessBilateralBlur;

#pragma once

#include "renderer/postprocess/postProcess.h"

class qelPostProcessLightScatter : public qelPostProcessPass {
public:
    void Init() override;
};

extern qelPostProcessLightScatter g_postProcessLightScatter;

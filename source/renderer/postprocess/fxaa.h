#pragma once

#include "renderer/postprocess/postProcess.h"

class qelPostProcessFXAA : public qelPostProcessPass {
public:
    void Init() override;
};

extern qelPostProcessFXAA g_postProcessFXAA;

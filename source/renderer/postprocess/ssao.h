#pragma once

#include "renderer/postprocess/postProcess.h"

class qelPostProcessSSAO : public qelPostProcessPass {
public:
    void Init() override;
};

extern qelPostProcessSSAO g_postProcessSSAO;

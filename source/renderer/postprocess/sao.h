#pragma once

#include "renderer/postprocess/postProcess.h"

class qelPostProcessSAO : public qelPostProcessPass {
public:
    void Init() override;
};

extern qelPostProcessSAO g_postProcessSAO;

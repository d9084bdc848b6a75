#pragma once

#include "renderer/postprocess/postProcess.h"

// Fast approximate anti-aliasing: one full-screen pass over the scene colour.
class qelPostProcessFXAA : public qelPostProcessPass {
public:
    void Init() override;
    void Apply(qelRenderView& view) override;
};

extern qelPostProcessFXAA g_postProcessFXAA;

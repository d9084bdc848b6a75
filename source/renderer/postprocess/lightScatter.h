#pragma once

#include "renderer/postprocess/postProcess.h"

class qelCvar;

extern qelCvar r_lightscatter;
extern qelCvar r_lightscatterexposure;

// Light shafts: smears the scene renderer's drawing of the sun radially
// towards the sun and adds the result to the scene colour.
class qelPostProcessLightScatter : public qelPostProcessPass {
public:
    void Init() override;
    void Apply(qelRenderView& view) override;

    // The vertex alpha of the shafts: the sun's visibility, faded as the sun
    // nears the screen's edges. Position in 0..1 across the screen.
    static uint8 EdgeFade(float sunX, float sunY, float visibility);
};

extern qelPostProcessLightScatter g_postProcessLightScatter;

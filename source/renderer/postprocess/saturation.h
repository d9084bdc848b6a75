#pragma once

#include "core/cvar.h"
#include "renderer/postprocess/postProcess.h"

// Tints the image towards the level's colour and re-saturates it. It runs
// every frame; with no colour and a power of 1 it leaves the image as it is.
class qelPostProcessSaturation : public qelPostProcessPass {
public:
    void Init() override;
    void Apply(qelRenderView& view) override;

    // Moves the eased exposure one frame towards the frame's brightness and
    // answers the saturation power for the given map power factor.
    float UpdatePower(float powerFactor);

    float m_fExposure = 0.0f;       // written by the scene renderer each frame
    float m_fEasedExposure = 0.0f;  // eased towards the exposure over frames
};

extern qelPostProcessSaturation g_postProcessSaturation;

extern qelCvar r_saturation;
extern qelCvar r_saturationpower;

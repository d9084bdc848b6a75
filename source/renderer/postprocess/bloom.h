#pragma once

#include "core/cvar.h"
#include "renderer/postprocess/postProcess.h"

class qelRHIRenderTarget;

// Adds a soft glow of the image's bright parts: what exceeds a threshold is
// drawn into a 512x512 target, blurred through two smaller levels and laid
// over the scene with screen blending.
class qelPostProcessBloom : public qelPostProcessPass {
public:
    static constexpr int32 BRIGHT_SIZE = 512;
    static constexpr int32 LEVEL_SIZES[2] = {256, 128};

    void Init() override;
    void Apply(qelRenderView& view) override;
    void Shutdown() override;

    // The vertex grey of the composite quad for a bloom opacity.
    static uint8 CompositeGrey(float alpha);
    // Moves the eased exposure one frame towards the frame's brightness and
    // answers the threshold the bright pass uses.
    float UpdateThreshold();

    qelRHIShader* m_pBlurProgram = nullptr;
    float m_fExposure = 0.0f;       // written by the scene renderer each frame
    float m_fEasedExposure = 0.0f;  // eased towards the exposure over frames

private:
    bool ShouldApply() const;
    void DrawBrightPass(qelRHIRenderTarget* bright, float threshold);
    void Blur(qelRHIRenderTarget* bright, float radius);
    void Composite(qelRHIRenderTarget* bright);
};

extern qelPostProcessBloom g_postProcessBloom;

extern qelCvar r_bloom;
extern qelCvar r_bloomthreshold;
extern qelCvar r_bloomalpha;

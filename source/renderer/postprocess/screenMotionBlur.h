#pragma once

#include "math/matrix.h"
#include "renderer/postprocess/postProcess.h"

class qelCvar;

extern qelCvar r_screenspacemotionblur;
extern qelCvar r_screenmotionblursamples;
extern qelCvar r_screenmotionblurrampcurve;
extern qelCvar r_screenmotionbluroverridesettings;

// Blurs the whole image while the camera turns fast, from the change of the
// view's rotation since the last frame that got as far as measuring it.
class qelPostProcessScreenMotionBlur : public qelPostProcessPass {
public:
    void Init() override;
    void Apply(qelRenderView& view) override;

    // The blur strength 0..1 for a rotation change (1 - |qP . qR|, folded)
    // over a frame of ms milliseconds: 0 below the ramp, eased up to 1.
    static float BlurStrength(float rotationChange, float ms, float ramp);

    // Identity until the first frame measures a turn.
    static qelMatrix s_previousRotation;
};

extern qelPostProcessScreenMotionBlur g_postProcessScreenMotionBlur;

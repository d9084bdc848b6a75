/*
 * Looks the sample count up by quality level; with the override on, the level is neither checked
 * nor reset.
 */
#include "renderer/postprocess/motionBlurSamples.h"

#include "core/cvar.h"

const int32 g_motionBlurSamplePresets[MOTION_BLUR_LEVELS] = {8, 12, 32, 64, 128};

int32 MotionBlur_SampleCount(qelCvar& level, qelCvar& samples, qelCvar& overrideSettings) {
    if (overrideSettings.GetBool()) return samples.GetInt();
    // Level 1 is index 0, so level 3 gives 32 samples.
    const int32 index = level.GetInt() - 1;
    if (index < 0 || index >= MOTION_BLUR_LEVELS) {
        level.Set("0");
        return 0;
    }
    return g_motionBlurSamplePresets[index];
}

#pragma once
// The sample count both motion-blur passes draw with: the player's own count
// when the pass's override is on, otherwise the preset of its quality level.

#include "core/types.h"

class qelCvar;

constexpr int32 MOTION_BLUR_LEVELS = 5;
extern const int32 g_motionBlurSamplePresets[MOTION_BLUR_LEVELS];

// 0 when the level lies outside 1..5: the level cvar is then reset to "0",
// which switches the pass off from this frame on.
int32 MotionBlur_SampleCount(qelCvar& level, qelCvar& samples, qelCvar& overrideSettings);

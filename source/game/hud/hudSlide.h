#pragma once
// A picture that slides in from a hidden position, holds, and slides back
// out: the weapon wheel and the HUD's sliding counters. The easing is half a
// cosine wave over the slide.

#include "core/types.h"

class qelHudSlide {
public:
    enum state_t : int32 { IDLE = -1, SLIDING_IN = 0, HOLDING = 1, SLIDING_OUT = 2 };

    // Idle at the start position.
    void Setup(float startX, float startY, float endX, float endY, float slideTicks, float holdTicks);
    void Tick();
    // Shows it: from the start when idle, back in from where it is when
    // sliding out, and for a whole hold again while holding.
    void Restart();

    float x = 0.0f;
    float y = 0.0f;
    float t = 0.0f;
    float startX = 0.0f;
    float startY = 0.0f;
    float endX = 0.0f;
    float endY = 0.0f;
    float slideTicks = 0.0f;
    float holdTicks = 0.0f;
    int32 state = IDLE;
    uint8 active = 0;

private:
    void PlaceAt(float phase);
};

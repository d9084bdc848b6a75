/*
 * Moves a point between a hidden start and a shown end. Restart begins or extends the showing, and
 * Tick advances the phase t once per call. While sliding, t is the position along the path, 0 at
 * the start and 1 at the end; while holding, it counts the share of the hold that has passed.
 */
#include "game/hud/hudSlide.h"

#include <cmath>

#include "math/mathlib.h"

void qelHudSlide::Setup(float sx, float sy, float ex, float ey, float slide, float hold) {
    x = startX = sx;
    y = startY = sy;
    endX = ex;
    endY = ey;
    slideTicks = slide;
    holdTicks = hold;
    t = 0.0f;
    state = IDLE;
    active = 0;
}

void qelHudSlide::PlaceAt(float phase) {
    // Phase 0.25 gives about 0.146, 0.5 gives 0.5 and 1 gives 1.
    const float c = 0.5f - std::cos(phase * qelMath::PI) * 0.5f;
    x = startX + (endX - startX) * c;
    y = startY + (endY - startY) * c;
}

void qelHudSlide::Tick() {
    if (!active) return;
    switch (state) {
        case SLIDING_IN:
            t += 1.0f / slideTicks;
            PlaceAt(t);
            if (t >= 1.0f) {
                state = HOLDING;
                t = 0.0f;
            }
            break;
        case HOLDING:
            t += 1.0f / holdTicks;
            if (t >= 1.0f) {
                // The slide out counts down from here.
                t = 1.0f;
                state = SLIDING_OUT;
            }
            break;
        case SLIDING_OUT:
            t -= 1.0f / slideTicks;
            PlaceAt(t);
            if (t <= 0.0f) {
                x = startX;
                y = startY;
                state = IDLE;
                active = 0;
            }
            break;
        default:
            break;
    }
}

void qelHudSlide::Restart() {
    switch (state) {
        case IDLE:
            x = startX;
            y = startY;
            t = 0.0f;
            state = SLIDING_IN;
            active = 1;
            break;
        case HOLDING:
            t = 0.0f;
            break;
        case SLIDING_OUT:
            // t is kept, so the motion reverses without a jump.
            state = SLIDING_IN;
            break;
        default:
            break;
    }
}

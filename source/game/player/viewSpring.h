#pragma once
// A damped spring that view and weapon effects kick by writing its velocity.
// Each tick the velocity fades, the position follows it and the output
// gathers the position while leaking a share of itself, so a kick swings the
// output out and lets it settle back without a second overshoot.

#include "core/types.h"

struct qelViewSpring {
    float position = 0.0f;
    float velocity = 0.0f;
    float output = 0.0f;
    float damping = 0.0f;
    float velocityDivisor = 1.0f;
    float followDivisor = 1.0f;

    constexpr qelViewSpring() = default;
    constexpr qelViewSpring(float damp, float velocityDiv, float followDiv)
        : damping(damp), velocityDivisor(velocityDiv), followDivisor(followDiv) {}

    void Step() {
        velocity -= velocity / velocityDivisor;
        position += (velocity - position) / followDivisor;
        output += position;
        output -= output * damping;
    }
    // At rest; the parameters stay.
    void Rest() { position = velocity = output = 0.0f; }
};

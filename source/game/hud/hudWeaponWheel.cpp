/*
 * Turns a ring of weapon positions toward the selected one, a fraction of the remaining way each
 * tick. Init sizes the ring and has to come before Tick, which does nothing without positions.
 * Tick adds each step to the angle and to an accumulator, from which StepPositions moves the
 * current position by whole places.
 */
#include "game/hud/hudWeaponWheel.h"

#include <cmath>

#include "core/assert.h"
#include "math/mathlib.h"
#include "renderer/texture.h"

namespace {
constexpr float SNAP_ANGLE = 0.01f;
}

void qelHudWeaponWheel::Init(int32 weaponCount) {
    radiusX = 16.0f;
    radiusY = 128.0f;
    easing = 8.0f;
    visible = weaponCount < MAX_VISIBLE ? weaponCount : MAX_VISIBLE;
    // Without weapons there is nothing to turn to: 2 pi / 0 would make every
    // angle NaN.
    anglePerPosition = visible > 0 ? qelMath::TWO_PI / static_cast<float>(visible) : 0.0f;
    angle = targetAngle = remaining = step = accumulated = 0.0f;
    currentPosition = 0;
    direction = 0;
    images.Empty();
    positionMap.Empty();
    for (int32 i = 0; i < weaponCount; i++) {
        images.Push(qelRefCountPtr<qelTexture>());
        positionMap.Push(-1);
    }
    qelAssert(images.Length() == static_cast<uint32>(weaponCount));
}

void qelHudWeaponWheel::Tick() {
    if (anglePerPosition <= 0.0f || count <= 0) return;
    const float full = static_cast<float>(count) * anglePerPosition;
    targetAngle = static_cast<float>(selectedPosition) * anglePerPosition;
    if (targetAngle != angle) {
        remaining = targetAngle - angle;
        if (full != 0.0f) {
            // With 12 visible and a count of 3, full is 1.571: from angle 0 to position 2 the way
            // is 1.047 forward or -0.524 backward.
            if (direction == 1) {
                while (remaining < 0.0f) remaining += full;
            } else {
                while (remaining > 0.0f) remaining -= full;
            }
        }
        step = remaining / easing;
        angle += step;
        accumulated += step;
        if (angle < 0.0f) {
            angle += full;
        } else if (angle > full) {
            angle -= full;
        }
        // Steps that are a fraction of the rest would only creep closer, so the last bit is
        // jumped. Clearing accumulated keeps StepPositions from moving the position once more.
        if (std::fabs(remaining) < SNAP_ANGLE) {
            angle = targetAngle;
            currentPosition = selectedPosition;
            step = 0.0f;
            accumulated = 0.0f;
        }
    }
    StepPositions();
}

void qelHudWeaponWheel::StepPositions() {
    // Both loops need anglePerPosition above 0 to end, which Tick has checked.
    while (accumulated >= anglePerPosition) {
        accumulated -= anglePerPosition;
        if (++currentPosition >= count) currentPosition = 0;
    }
    while (accumulated <= -anglePerPosition) {
        accumulated += anglePerPosition;
        if (--currentPosition < 0) currentPosition = count - 1;
    }
}

#pragma once
// A fixed walk around the demo level for a cylinder of radius 24: legs of
// steady displacements (at most 8 units each, a little of it down so that
// ground tracking keeps the walker on the floor) east along strip A into
// the south wall and a corner box, up the slope, across the plateau, down
// the steps, north over the jump pad into the pool's edge, back west and
// round in circles. The same list drives the walk test and the collider
// benchmark.

#include <cmath>
#include <vector>

#include "math/vector.h"

namespace demowalk {

constexpr int32 TICKS = 3600;
constexpr float RADIUS = 24.0f;
constexpr float HEIGHT = 48.0f;
// Each step presses this much into the floor.
constexpr float PRESS = 3.0f;

inline qelVec3 Start() { return qelVec3(100.0f, 100.0f, 0.0f); }

struct leg_t {
    float x, y;  // per tick, across
    int32 ticks;
};

inline std::vector<qelVec3> Displacements() {
    const leg_t legs[] = {
        {0, -7, 30},     // into the south wall
        {7, 0, 20},      // east along it
        {-3, 6, 40},     // toward the corner box at (200, 400)
        {0, 7, 40},      // north into the box
        {5, 5, 60},      // round it
        {7, 0, 100},     // east: onto the slope
        {5, 5, 120},     // strafing up the slope into the north edge
        {7, -1, 120},    // across the plateau
        {7, 0, 80},      // down the steps
        {6, 3, 70},      // to the east floor
        {0, 7, 120},     // north over the jump pad into the pool's edge
        {7, 0, 40},      // into the east edge
        {-7, 0, 100},    // west along the pool
        {-5, -5, 80},    // south-west back to strip A
        {-7, 0, 200},    // west up the steps and down the slope
        {0, -7, 60},     // into the south wall
        {-7, 0, 60},     // to the start floor
        {-5, 5, 100},    // into the west edge
    };
    std::vector<qelVec3> out;
    out.reserve(TICKS);
    while (static_cast<int32>(out.size()) < TICKS) {
        for (const leg_t& leg : legs) {
            for (int32 i = 0; i < leg.ticks && static_cast<int32>(out.size()) < TICKS; i++) {
                out.emplace_back(leg.x, leg.y, -PRESS);
            }
        }
        // Then circles: 8 units a tick, turning 3 degrees a tick.
        for (int32 i = 0; i < 360 && static_cast<int32>(out.size()) < TICKS; i++) {
            const float angle = static_cast<float>(i) * 0.05235988f;
            out.emplace_back(std::sin(angle) * 7.0f, std::cos(angle) * 7.0f, -PRESS);
        }
    }
    return out;
}

}  // namespace demowalk

/*
 * Places blood decals by tracing from a wound into the world and handing each hit to the scene
 * renderer. The spray and splat functions share one path: Jitter turns the direction, Place traces
 * it and picks the decal's point, and Decals_FacingAngles turns the facing into yaw and pitch. An
 * attempt whose trace misses is skipped and not retried, so the number of decals can fall short of
 * the number of attempts.
 */
#include "game/decals/bloodDecals.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "game/collision/clipFlags.h"
#include "game/collision/clipInfo.h"
#include "game/collision/cmodel_trace.h"
#include "math/mathlib.h"
#include "math/matrix.h"
#include "math/random.h"
#include "renderer/scene/renderScene.h"
#include "renderer/scene/renderSceneCvars.h"

namespace {

constexpr float PI = 3.14159265358979f;
constexpr int32 SPRAY_ATTEMPTS = 8;
constexpr int32 SPRAY_TEXTURES = 5;
constexpr int32 SPLAT_TEXTURES = 12;
constexpr float SPRAY_BACK = 0.125f;
constexpr float SPLAT_BACK = 0.35f;
constexpr float SPLAT_FADE_DELAY = 60.0f;

bool DecalsOn() { return r_showDeferredDecals.GetInt() > 0 && g_pRenderScene; }

bool IsFiniteVec(const qelVec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Builds a frame on the direction and turns it about two axes, each by an angle between -spread
// and spread: with spread 0.5, a draw of 0.75 gives 0.25. Zero spread returns the direction as it
// came and draws no random numbers.
qelVec3 Jitter(const qelVec3& direction, float spread) {
    if (spread == 0.0f) return direction;
    qelMatrix frame(direction);
    const float a = qelMath::RandTwisterFloat();
    const float b = qelMath::RandTwisterFloat();
    frame.RotateX(2.0f * spread * a - spread);
    frame.RotateZ(2.0f * spread * b - spread);
    return frame.GetRow(1);
}

// One attempt: where the trace meets the world, the decal's point pulled
// back toward the origin by that share, and its facing and length.
bool Place(qelCModelTrace& trace, const qelVec3& origin, const qelVec3& direction, float distance, float range,
           float back, qelVec3& point, qelVec3& facing, float& length) {
    const float reach = qelMath::RandTwisterFloat() * range + distance;
    const qelVec3 end = origin + direction * reach;
    qelClipInfo clip;
    if (!trace.Trace(clip, nullptr, origin, end, CF_POLYCOLLISION | CF_NOCLIPACTORS, nullptr, 0.0f)) return false;
    const qelVec3 hit = clip.vInterceptVector;
    // With back 0.125 and a hit 100 units away, the point lies 87.5 units out and length is 12.5.
    // The outputs are written just on a hit, so callers must not read them after false.
    point = hit + (origin - hit) * back;
    const qelVec3 toward = hit - point;
    length = std::sqrt(toward.UnitSq());
    facing = toward * qelMath::InvSqrt(toward.UnitSq());
    return true;
}

// Kind "spray" and number 3 give textures/decals/decal_blood_spray03.png. Callers keep the
// returned string in a local so that its c_str stays valid through the renderer call.
std::string TextureName(const char* kind, int32 number) {
    char name[64];
    std::snprintf(name, sizeof(name), "textures/decals/decal_blood_%s%02d.png", kind, number);
    return name;
}

}  // namespace

void Decals_FacingAngles(const qelVec3& n, float& yaw, float& pitch) {
    // Yaw is measured from +y toward +x, so +x gives a quarter turn. Straight up or down has no
    // heading, and yaw is then fixed at 0.
    yaw = n.x == 0.0f && n.y == 0.0f ? 0.0f : std::atan2(n.x, n.y);
    pitch = -n.ToPitch();
}

void Decals_SpawnBloodSpray(qelCModelTrace& trace, const qelVec3& origin, const qelVec3& direction, float distance,
                            float spread, float range, bool greenBlood) {
    if (!DecalsOn() || !IsFiniteVec(origin) || !IsFiniteVec(direction)) return;
    for (int32 i = 0; i < SPRAY_ATTEMPTS; i++) {
        const qelVec3 turned = Jitter(direction, spread);
        qelVec3 point, facing;
        float length = 0.0f;
        if (!Place(trace, origin, turned, distance, range, SPRAY_BACK, point, facing, length)) continue;
        const float size = (qelMath::RandTwisterInt(0, 32767) & 1) ? 32.0f : 8.0f;
        const std::string texture = TextureName("spray", qelMath::Rand() % SPRAY_TEXTURES + 1);
        const float roll = qelMath::RandTwisterFloat() * 2.0f * PI - PI;
        float yaw = 0.0f, pitch = 0.0f;
        Decals_FacingAngles(facing, yaw, pitch);
        g_pRenderScene->AddDeferredDecal(point, yaw, pitch, roll, size, size, length + 40.96f, texture.c_str(), true,
                                         false, 0.0f, greenBlood);
    }
}

void Decals_SpawnBloodSplats(qelCModelTrace& trace, const qelVec3& origin, const qelVec3& direction, float distance,
                             float spread, float range, uint8 count, bool limitOverlap, bool greenBlood) {
    if (!DecalsOn() || !IsFiniteVec(origin) || !IsFiniteVec(direction)) return;
    for (int32 i = 0; i < count; i++) {
        const qelVec3 turned = Jitter(direction, spread);
        qelVec3 point, facing;
        float length = 0.0f;
        if (!Place(trace, origin, turned, distance, range, SPLAT_BACK, point, facing, length)) continue;
        // Depth is twice the pulled-back length: a hit 100 units away leaves 35 of length and a
        // depth of 70.
        Decals_AddBloodSplat(point, facing, 2.0f * length, limitOverlap, greenBlood);
    }
}

void Decals_AddBloodSplat(const qelVec3& position, const qelVec3& facing, float depth, bool limitOverlap,
                          bool greenBlood) {
    if (!DecalsOn()) return;
    const float size = (qelMath::RandTwisterInt(0, 32767) & 1) ? 64.0f : 80.0f;
    const std::string texture = TextureName("splat", qelMath::Rand() % SPLAT_TEXTURES + 1);
    const float r = static_cast<float>(qelMath::Rand() % 10000) / 10000.0f;
    // Equals PI * (1 - 2r): r of 0 gives PI, 0.25 gives half of PI, and 0.9999 ends just above
    // -PI.
    const float roll = (1.0f - r) * PI - r * PI;
    float yaw = 0.0f, pitch = 0.0f;
    Decals_FacingAngles(facing, yaw, pitch);
    g_pRenderScene->AddDeferredDecal(position, yaw, pitch, roll, size, size, depth, texture.c_str(), true,
                                     limitOverlap, SPLAT_FADE_DELAY, greenBlood);
}

/*
 * Builds two fixed point lights around a local origin, chooses which one applies to a view, and
 * places a copy of it in the world. The selection returns a pointer to a shared constant light or
 * null, so a caller tests it before handing the light to the placing function. Placing works on a
 * copy, and the shared lights stay unchanged from view to view.
 */
#include "renderer/scene/renderWorldLights.h"

#include "game/cheats/cheatFlags.h"
#include "math/random.h"

namespace {

const qelVec3 PLAYER_LIGHT_OFFSET(0.0f, 0.0f, 51.2f);
const qelVec3 PLAYER_LIGHT_EXTENTS(358.4f, 358.4f, 358.4f);
constexpr float PLAYER_LIGHT_FALLOFF = 0.2f;
// Below this much time left a flash-light starts to flicker.
constexpr float FLICKER_TIME = 5.0f;
constexpr int32 FLICKER_PERCENT = 10;

sceneLight_t MakePlayerLight(const qelVec3& intensity, qelColor4b debugColor) {
    // The engine's fast square root: the radius must match the one every
    // other light volume is culled with.
    const float r = PLAYER_LIGHT_EXTENTS.Unit();
    sceneLight_t light{};
    light.vOrigin = PLAYER_LIGHT_OFFSET;
    light.vExtents = PLAYER_LIGHT_EXTENTS;
    light.angles = qelVec3(0.0f, 0.0f, 0.0f);
    light.vColor = intensity;
    light.debugColor = debugColor;
    light.falloff = PLAYER_LIGHT_FALLOFF;
    light.ambience = 0.0f;
    light.inverse = 0;
    light.bounds = qelBBox(qelVec3(-r, -r, -r), qelVec3(r, r, r));
    light.extra = SLS_POINT;
    return light;
}

// These two must stay below the offset and extents: objects in one source file are initialised in
// order of declaration, and MakePlayerLight reads both.
const sceneLight_t s_flashLight = MakePlayerLight(qelVec3(2.0f, 2.0f, 1.0f), {255, 255, 128, 255});
const sceneLight_t s_darkCityLight = MakePlayerLight(qelVec3(1.0f, 1.1f, 1.2f), {15, 250, 255, 255});

}  // namespace

const sceneLight_t& g_flashLight = s_flashLight;
const sceneLight_t& g_darkCityLight = s_darkCityLight;

// Either light would do, as both are built from the same extents; the radius is about 620.8.
float qelRenderWorld_PlayerLightRadius() { return s_flashLight.bounds.max.x; }

const sceneLight_t* qelRenderWorld_SelectPlayerLight(uint32 cheatFlags, float flashLightTime, bool bCinematicPlaying) {
    // Tested first, so this light ignores both the remaining time and a running cinematic.
    if (cheatFlags & CHEAT_DARKCITY) return &s_darkCityLight;
    if (flashLightTime <= 0.0f || bCinematicPlaying) return nullptr;
    // The random number is drawn only when under 5 is left; remainders 0 to 9 of 100 drop the
    // light.
    if (flashLightTime < FLICKER_TIME && qelMath::SysRand() % 100 < FLICKER_PERCENT) return nullptr;
    return &s_flashLight;
}

sceneLight_t qelRenderWorld_PlacePlayerLight(const sceneLight_t& light, const qelVec3& puppetOrigin, float pitch,
                                             float roll, float yaw) {
    sceneLight_t placed = light;
    placed.vOrigin = light.vOrigin + puppetOrigin;
    placed.bounds = light.bounds + puppetOrigin;
    placed.angles = qelVec3(pitch, roll, yaw);
    return placed;
}

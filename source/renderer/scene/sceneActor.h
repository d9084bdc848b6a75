#pragma once
// What the actor passes compute before they draw: an actor's effect as the
// scene reads it, the view weapon's field of view and placement, and the
// scope overlay's turn. Kept apart so that each can be checked alone.

#include "math/matrix.h"

class qelActor;
class qelPlayerWeapon;

// An actor's running effect, every value within 0..255.
struct sceneActorEffect_t {
    bool active = false;
    float color[3] = {0, 0, 0};
    float strength = 0.0f;
    float opacity = 255.0f;
};

// The effect's values clamped into 0..255; a value that is not a number
// counts as 0, so that a broken effect program cannot pick a list or a
// colour nobody asked for.
sceneActorEffect_t qelRenderScene_ActorEffect(const qelActor& actor);
// The colour that overrides a surface's material under the effect:
// (r, g, b) / 255 x strength / 255, alpha opacity / 255.
void qelRenderScene_EffectColor(const sceneActorEffect_t& effect, float out[4]);

// The vertical field of view of the first-person weapon in degrees at a
// scope zoom (degrees; not finite counts as 0).
float qelRenderScene_ViewWeaponFov(float zoom);
// The weapon actor's placement in view space before its 180 degree turn
// about z: rotation from its angles, scaled by its scale / 10.24, and
// moved by the weapon's view offset (none for an actor that is no player
// weapon).
qelMatrix qelRenderScene_ViewWeaponMatrix(const qelActor& actor);
// The fixed model-view the weapon and scope are drawn with.
qelMatrix qelRenderScene_ViewWeaponModelView();
// The scope overlay's matrix: its scale, a turn of (1 - progress) x 90
// degrees about its axis (z turns the other way), its offset.
qelMatrix qelRenderScene_ScopeMatrix(const qelPlayerWeapon& weapon);

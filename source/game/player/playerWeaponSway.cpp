// The view model's sway: two springs the puppet kicks, a walk bob paced by
// the session clock, the look input of the tick and a dip while rising. Every
// angle is wrapped into -pi..pi after each change so a long sway never
// drifts out of range.

#include <algorithm>
#include <cmath>

#include "core/cvar.h"
#include "core/session.h"
#include "game/components/movementComponent.h"
#include "game/components/worldComponent.h"
#include "game/player/player.h"
#include "game/player/playerWeapon.h"
#include "game/player/puppet.h"
#include "math/mathlib.h"

extern qelCvar g_weaponbobbing;

namespace {

constexpr float BOB_FADE = 0.95f;
constexpr float BOB_SPEED_SCALE = 0.06f;
constexpr float BOB_MAX = 0.24f;
constexpr float BOB_MIN = 0.001f;
constexpr float BOB_AMPLITUDE = 24.0f;
constexpr float BOB_ROLL_RATE = 0.0075f;
constexpr float BOB_VERTICAL_RATE = 0.015f;
constexpr float BOB_FOLLOW = 0.1f;
constexpr float ANGLE_RETURN = 0.925f;
constexpr float LOOK_SHARE = 0.075f;
constexpr float MAX_YAW = 0.06f;
constexpr float MAX_PITCH = 0.06f;
constexpr float MAX_ROLL = 0.05f;
constexpr float PUPPET_ROLL_SHARE = 0.8f;
constexpr float BOB_ROLL_SHARE = 0.0015f;
constexpr float DIP_FOLLOW = 0.25f;
constexpr float DIP_PER_RISE = -2.0f;
constexpr float CROUCH_KICK_DROP = -5.0f;
constexpr float CROUCH_KICK_PITCH = 0.034906585f;
constexpr float CROUCH_PITCH_CUT = 0.0001f;

float Wrap(float angle) {
    // Angles already in range are left untouched. Others lose whole turns: 3.5 becomes about
    // -2.78.
    if (angle > qelMath::PI || angle < -qelMath::PI) angle = std::remainder(angle, qelMath::TWO_PI);
    return angle;
}

qelVec3 PuppetVelocity(const qelPuppet& puppet) {
    const auto* movement = static_cast<const qelMovementComponent*>(puppet.m_pMovementComponent);
    // A puppet without a movement component counts as standing still.
    return movement ? movement->velocity : qelVec3();
}

}  // namespace

void qelPlayerWeapon::UpdateSway() {
    qelPuppet* puppet = OwnerPuppet();
    swaySpring1.Step();
    swaySpring2.Step();
    // The bobs fade every tick, even when UpdateBob returns early, so they die away after the
    // player stops or fires instead of freezing.
    rollBob *= BOB_FADE;
    verticalBob *= BOB_FADE;
    if (puppet) UpdateBob(*puppet);

    // Each angle loses 7.5% per tick before new input is added, so the view model settles back to
    // centre: 0.04 becomes 0.037.
    yaw = Wrap(yaw * ANGLE_RETURN);
    pitch = Wrap(pitch * ANGLE_RETURN);
    roll = Wrap(roll * ANGLE_RETURN);
    if (m_pOwner) {
        yaw = Wrap(yaw + LOOK_SHARE * m_pOwner->m_cmd.yawDelta);
        // The spring's share, added to pitch further down, can carry it past the limit. Look input
        // is then left out until the pitch has decayed below it, since the clamp would otherwise
        // cut the kick off at once.
        if (std::fabs(pitch) < MAX_PITCH) {
            pitch = std::clamp(Wrap(pitch + LOOK_SHARE * m_pOwner->m_cmd.pitchDelta), -MAX_PITCH, MAX_PITCH);
        }
    }
    if (puppet) roll = Wrap(roll - LOOK_SHARE * (PUPPET_ROLL_SHARE * puppet->roll + puppet->strafeRoll));
    roll = Wrap(roll - BOB_ROLL_SHARE * rollBob * maxRoll);
    // Added after the pitch clamp so that a crouch kick can exceed MAX_PITCH; yaw and roll are
    // clamped last.
    pitch = Wrap(pitch + swaySpring2.output);
    yaw = std::clamp(yaw, -MAX_YAW, MAX_YAW);
    roll = std::clamp(roll, -MAX_ROLL, MAX_ROLL);

    const float rise = puppet ? PuppetVelocity(*puppet).z : 0.0f;
    // Only upward speed dips the weapon. A rise of 3 gives a target of -6, and the dip moves a
    // quarter of the way per tick, from 0 to -1.5 at first.
    const float dipTarget = rise > 0.0f ? DIP_PER_RISE * rise : 0.0f;
    landingDip += (dipTarget - landingDip) * DIP_FOLLOW;
    vOrigin.z = landingDip + verticalBob + swaySpring1.output;
}

// The walk bob, only while ready on the ground.
void qelPlayerWeapon::UpdateBob(const qelPuppet& puppet) {
    const auto* world = static_cast<const qelWorldComponent*>(puppet.m_pWorldComponent);
    if (!g_weaponbobbing.GetBool() || state != WEAPONSTATE_READY || !world || !world->OnGround()) return;
    const qelVec3 velocity = PuppetVelocity(puppet);
    // Horizontal speed only: 3 gives 0.18, and from 4 upward the cap of 0.24 holds, for a swing of
    // at most 5.76.
    const float g = std::min(BOB_SPEED_SCALE * std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y), BOB_MAX);
    if (g <= BOB_MIN) return;
    const float t = g_pSession ? static_cast<float>(g_pSession->m_time) : 0.0f;
    rollBob += (BOB_AMPLITUDE * g * std::sin(BOB_ROLL_RATE * t) - rollBob) * BOB_FOLLOW;
    // The vertical rate is twice the roll rate, so the weapon goes through two vertical cycles for
    // each roll from side to side and back.
    verticalBob += (BOB_AMPLITUDE * g * std::sin(BOB_VERTICAL_RATE * t) - verticalBob) * BOB_FOLLOW;
}

void qelPlayerWeapon::OnCrouch() {
    // The springs are kicked only when ready, so crouching does not disturb a shot or a switch.
    if (state != WEAPONSTATE_READY) return;
    swaySpring1.velocity = CROUCH_KICK_DROP;
    swaySpring2.velocity = CROUCH_KICK_PITCH;
    // Limits what is left of an earlier kick, so that quick repeated crouches do not pile up
    // pitch.
    if (swaySpring2.output > CROUCH_PITCH_CUT) swaySpring2.output = CROUCH_PITCH_CUT;
}

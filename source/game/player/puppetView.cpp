// The look control, the view effects that relax every tick, and the render
// view filled from the puppet once a drawn frame.

#include <algorithm>
#include <cmath>

#include "core/cvar.h"
#include "game/components/movementComponent.h"
#include "game/components/playerSpringBobComponent.h"
#include "game/components/renderMeshComponent.h"
#include "game/components/worldComponent.h"
#include "game/gameLoop.h"
#include "game/player/player.h"
#include "game/player/playerWeapon.h"
#include "game/player/puppet.h"
#include "math/angle.h"
#include "renderer/renderView.h"
#include "renderer/scene/renderScene.h"
#include "renderer/skinnedMesh.h"

extern qelCvar g_turnbob;
extern qelCvar g_headbob;
extern qelCvar g_underwaterbob;

namespace {

// However far a scope zooms, the view stays at least this wide (degrees).
constexpr float MIN_FOV = 8.0f;
// In radians, like roll itself: about 8.6 degrees on land and, one line down, about 28.6 under
// water. UpdateLook clamps to the land limit in every state but PS_UNDERWATER, so a larger roll
// built up below is cut at the first look after surfacing.
constexpr float ROLL_LIMIT = 0.15f;
constexpr float UNDERWATER_ROLL_LIMIT = 0.5f;
constexpr float TURN_ROLL = 0.3f;
constexpr float ROLL_RELAX = 0.35f;
constexpr float UNDERWATER_ROLL_RELAX = 0.025f;
constexpr float PITCH_KICK_RELAX = 0.1f;
constexpr float LOOK_PITCH_RELAX = 0.08f;
// The share of bob kept at each call while nothing drives it: after 60 calls about 1.3 percent is
// left.
constexpr float BOB_FADE = 0.93f;
constexpr float HEAD_BOB_MIN_SPEED = 0.05f;
constexpr float HEAD_BOB_WEIGHT = 0.44875f;
constexpr float HEAD_BOB_ROLL = 0.0034906585f;
constexpr float HEAD_BOB_PITCH = 0.0052359877f;

float DegreesToRadians(float degrees) { return degrees * (qelMath::PI / 180.0f); }

float Wrap(float radians) { return qelAngle::Wrap(radians); }

bool InWater(uint8 state) { return state == PS_SWIMSURFACE || state == PS_UNDERWATER; }

}  // namespace

// Turns the puppet by the command's look deltas. Yaw and pitch wrap and pitch is then clamped to
// the posture's range. The swim ticks call this before ApplySwimAcceleration, so that
// AddViewMotion pushes along the new view and not the previous one.
void qelPuppet::UpdateLook(const qelPlayerInput& cmd) {
    const float rollLimit = state == PS_UNDERWATER ? UNDERWATER_ROLL_LIMIT : ROLL_LIMIT;
    float turn = activeDef.turnFactor;
    const qelPlayerWeapon* weapon = m_pPlayer ? m_pPlayer->WeaponActor() : nullptr;
    if (weapon && weapon->ScopeReady()) {
        const float fov = r_fov.GetFloat();
        // A scope slows the turn by the ratio of zoomed to normal field of view, which keeps
        // aiming steady on the screen. With r_fov 90 a zoom of 60 gives 30 / 90, a third of the
        // speed; a zoom of 85 would leave 5 degrees and gives 8 / 90 through the floor.
        turn *= std::max(fov - m_pPlayer->m_zoomAmount, MIN_FOV) / fov;
    }
    const float yawTurn = turn * cmd.yawDelta;
    yaw = Wrap(yaw + Wrap(yawTurn));
    pitch = Wrap(pitch + Wrap(turn * cmd.pitchDelta));
    auto* movement = static_cast<qelMovementComponent*>(m_pMovementComponent);
    if (movement) {
        // The horizontal velocity turns with the view, so momentum follows the look. Forward is
        // (sin yaw, cos yaw), hence the negative angle: a quarter turn from yaw 0 takes (0, 1) to
        // (1, 0). The old x is kept in a local because the second line still needs it after the
        // first has overwritten it.
        qelVec3& velocity = movement->velocity;
        const float c = std::cos(-yawTurn);
        const float s = std::sin(-yawTurn);
        const float x = velocity.x;
        velocity.x = x * c - velocity.y * s;
        velocity.y = x * s + velocity.y * c;
    }
    if (g_turnbob.GetBool()) roll = Wrap(roll - Wrap(turn * TURN_ROLL * cmd.yawDelta));
    pitch = std::clamp(pitch, DegreesToRadians(activeDef.minPitch), DegreesToRadians(activeDef.maxPitch));
    roll = std::clamp(roll, -rollLimit, rollLimit);
}

// Each effect loses a share of what is left of it, so it nears zero without crossing it. The bob
// values then take one of three paths: water sway, head bob or plain fading; the returns keep the
// fade from working against the first two.
void qelPuppet::UpdateViewEffects() {
    for (qelViewSpring& spring : viewSprings) spring.Step();
    roll -= roll * (state == PS_UNDERWATER ? UNDERWATER_ROLL_RELAX : ROLL_RELAX);
    pitchKick -= pitchKick * PITCH_KICK_RELAX;
    if (state != PS_CLIMB) lookPitch -= lookPitch * LOOK_PITCH_RELAX;

    // The sway follows sines of the level tick and moves half the remaining way at each call, so
    // entering water does not jolt the view. Under water the three rates are half those at the
    // surface. Without a game object the tick counts as 0 and the sway settles to zero.
    if (InWater(state) && g_underwaterbob.GetBool()) {
        const float t = qelGame::cLocal ? static_cast<float>(qelGame::cLocal->m_tick) : 0.0f;
        const bool under = state == PS_UNDERWATER;
        const float f1 = under ? 0.0175f : 0.035f;
        const float f2 = under ? 0.026f : 0.052f;
        const float f3 = under ? 0.0135f : 0.027f;
        bobRoll += (std::sin(f1 * t) * 0.011f - bobRoll) * 0.5f;
        bobPitch += (std::sin(f2 * t) * 0.014f - bobPitch) * 0.5f;
        bobYaw += (std::sin(f3 * t) * 0.018f - bobYaw) * 0.5f;
        return;
    }
    const auto* movement = static_cast<const qelMovementComponent*>(m_pMovementComponent);
    // The part of the velocity that lies along the view, negative when moving backwards. Pure
    // sidestepping gives 0 and so no head bob.
    const float speed = movement ? movement->velocity.x * std::sin(yaw) + movement->velocity.y * std::cos(yaw) : 0.0f;
    const float limit = speed >= 0.0f ? activeDef.frontspeed : activeDef.backspeed;
    // A posture without a positive speed or bob rate has no head bob to
    // step (its rates divide by them).
    const bool canBob = limit > 0.0f && activeDef.bobspeed > 0.0f;
    if (state == PS_GROUND && OnGround() && g_headbob.GetBool() && std::fabs(speed) > HEAD_BOB_MIN_SPEED && canBob) {
        // Doubled, so the bob reaches full strength at half the posture's speed: with a limit of
        // 10, a speed of 2.5 gives 0.5 and anything from 5 up gives 1.
        const float stride = std::fabs(2.0f * speed / limit);
        bobWeight += (std::clamp(stride, 0.0f, 1.0f) * HEAD_BOB_WEIGHT - bobWeight) * 0.25f;
        const float n = static_cast<float>(gameTicks);
        const float rate = limit / activeDef.bobspeed;
        // Roll runs at half the rate of pitch, so the head nods twice for one sway from side to
        // side. bobWeight serves as the easing share, which lets the bob swell and shrink with the
        // stride.
        bobRoll += (std::sin(rate * n * 0.5f) * HEAD_BOB_ROLL - bobRoll) * bobWeight;
        bobPitch += (std::cos(rate * n) * HEAD_BOB_PITCH - bobPitch) * bobWeight;
        return;
    }
    bobRoll *= BOB_FADE;
    bobPitch *= BOB_FADE;
    bobYaw *= BOB_FADE;
    bobWeight *= BOB_FADE;
}

// Builds the view in a fixed order: eye, viewport and zoom, field of view, matrices, frustum, then
// the water wobble, and last the hand-over to the scene. With PF_DEATHCAMERA set, the origin and
// angles already in the view are kept.
void qelPuppet::SetupView(qelRenderView& view) {
    qelAssert(m_pWorldComponent);
    if (!(PlayerFlags & PF_DEATHCAMERA)) {
        if (state != PS_DEAD || !PlaceDeadEye(view)) PlaceLivingEye(view);
    }
    if (m_pPlayer) {
        const playerViewport_t& viewport = m_pPlayer->m_viewport;
        view.m_width = static_cast<float>(viewport.width);
        // A viewport not yet sized still gives a usable aspect.
        view.m_height = static_cast<float>(std::max(viewport.height, 1));
        // A zoom that is not a number would leave the view without a field
        // of view.
        const float zoom = m_pPlayer->m_zoomAmount;
        view.m_zoom = std::isfinite(zoom) ? zoom : 0.0f;
    }
    // Without a player the view keeps the size it came with, and a height of zero would break the
    // division below.
    if (view.m_height <= 0.0f) view.m_height = 1.0f;
    view.m_aspect = view.m_width / view.m_height;
    view.SetFov(std::max(r_fov.GetFloat() - view.m_zoom, MIN_FOV));
    view.m_orientation = qelQuat(-view.m_pitch, 0.0f, Wrap(view.m_yaw + qelMath::PI));
    view.SetupProjection();
    view.SetupModelView();
    view.BuildFrustum();
    // Each cosine is mapped to 0..1 first, so the picture is stretched by 1 to 1.25 across and 1
    // to 1.125 upwards. The factors do not drop below 1, so the wobble narrows what is seen and
    // does not show anything outside the frustum built just before.
    if (state == PS_UNDERWATER && g_underwaterbob.GetBool()) {
        float* m = view.m_current.projection.m;
        const float sx = ((std::cos(0.015f * waterPhase) - 1.0f) / 2.0f + 1.0f) / 4.0f + 1.0f;
        const float sy = ((std::cos(0.01f * waterPhase) - 1.0f) / 2.0f + 1.0f) / 8.0f + 1.0f;
        for (int32 i = 0; i < 3; i++) {
            m[i] *= sx;
            m[4 + i] *= sy;
        }
    }
    if (g_pRenderScene) g_pRenderScene->SetupView(view, nullptr);
}

// The living eye: the puppet's angles with every effect added, and its
// origin raised to the spring's eye height, moved once by the view offset.
void qelPuppet::PlaceLivingEye(qelRenderView& view) {
    view.m_yaw = Wrap(Wrap(yaw + viewSprings[2].output) + bobYaw);
    float viewPitch = Wrap(pitch + lookPitch);
    // Springs 3, 5 and 0 feed pitch, 2 feeds yaw, 4 and 6 feed roll. Wrapping after each addition
    // keeps the running sum in range.
    for (float add : {viewSprings[3].output, viewSprings[5].output, viewSprings[0].output, bobPitch, pitchKick}) {
        viewPitch = Wrap(viewPitch + add);
    }
    view.m_pitch = viewPitch;
    float viewRoll = Wrap(roll + viewSprings[4].output);
    for (float add : {viewSprings[6].output, strafeRoll, bobRoll}) viewRoll = Wrap(viewRoll + add);
    view.m_roll = viewRoll;
    view.m_origin = vOrigin;
    // A puppet put together by hand (tools, the editor) gets its eye later
    // than its set-up.
    if (!springBob) {
        springBob = static_cast<qelPlayerSpringBobComponent*>(FindComponent(&qelPlayerSpringBobComponent::s_runtimeClass));
    }
    if (springBob) view.m_origin.z = springBob->viewHeight;
    if (m_pPlayer) {
        view.m_origin += m_pPlayer->m_viewOffset;
        // The offset is used up by one frame; left standing, it would shift the eye again at the
        // next.
        m_pPlayer->m_viewOffset.Clear();
    }
}

// The dead eye rides the body's head node. A mesh without that node leaves
// the living view (false).
bool qelPuppet::PlaceDeadEye(qelRenderView& view) {
    const auto* mesh = static_cast<const qelRenderMeshComponent*>(m_pRenderMeshComponent);
    const qelSkinnedMesh* skinned = mesh ? mesh->Mesh() : nullptr;
    // The node's bounds come from the mesh and its matrix from the pose, two arrays with their own
    // lengths, so each is checked before it is indexed.
    if (!skinned || skinned->m_nodes.Length() <= static_cast<uint32>(DEATH_VIEW_BONE)) return false;
    const renderMeshPose_t& pose = mesh->RenderSet();
    if (pose.nodeMatrices.Length() <= static_cast<uint32>(DEATH_VIEW_BONE)) return false;
    const qelMeshFormat::skinnedNode_t& node = skinned->m_nodes[DEATH_VIEW_BONE];
    const qelVec3 centre((node.mins[0] + node.maxs[0]) * 0.5f, (node.mins[1] + node.maxs[1]) * 0.5f,
                         (node.mins[2] + node.maxs[2]) * 0.5f);
    const qelMatrix combined = pose.nodeMatrices[DEATH_VIEW_BONE] * pose.model;
    const float* m = combined.m;
    view.m_origin = combined.TransformPoint(centre);
    view.m_yaw = Wrap(Wrap(-std::atan2(m[1], m[0])) + qelMath::PI);
    view.m_pitch = std::atan2(m[6], m[10]);
    // Rounding can push the matrix element slightly past 1, where asin gives no number.
    view.m_roll = -std::asin(std::clamp(m[2], -1.0f, 1.0f));
    return true;
}

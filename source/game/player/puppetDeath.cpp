// The dead puppet's orbiting camera, the respawn wait and the way back.

#include <cmath>

#include "game/collision/clipFlags.h"
#include "game/collision/clipInfo.h"
#include "game/collision/cmodel_trace.h"
#include "game/components/movementComponent.h"
#include "game/components/worldComponent.h"
#include "game/levelData/regionFlags.h"
#include "game/player/player.h"
#include "game/player/puppet.h"
#include "game/world/region.h"
#include "game/world/world.h"
#include "math/angle.h"
#include "renderer/renderView.h"

namespace {

// The camera circles this far behind the body and as far above it.
constexpr float CAMERA_DISTANCE = 204.8f;
// The share of the remaining gap closed per call: 100 units become 75, then 56.25, so the camera
// slows as it arrives.
constexpr float CAMERA_FOLLOW = 0.25f;
constexpr float CAMERA_YAW_EASE = 0.8f;
constexpr float CAMERA_PITCH_EASE = 0.25f;
// A camera that meets a wall stays this far off its surface.
constexpr float CAMERA_WALL_GAP = 4.0f;
// A fall's death leaves the camera where it was.
constexpr int32 MODE_DEATH_FALL = 20;
constexpr uint32 CAMERA_TRACE_CLIP = CF_NOCLIPACTORS | CF_POLYCOLLISION;
constexpr uint32 CORPSE_CLIP = CF_CLIPEDGES | CF_GREASESLIDEOBJECTS | CF_ALLOWRESTRICTEDAREAS |
                               CF_CHECKLINKEDBRIDGES | CF_TRACKGROUND | CF_COLLIDECEILING;
// Pins the combined bits, so a changed clip flag stops the build instead of quietly altering how
// corpses move.
static_assert(CORPSE_CLIP == 0x12E001);

}  // namespace

void qelPuppet::DeathCameraTick(const qelPlayerInput& cmd) {
    qelRenderView* view = m_pPlayer ? m_pPlayer->m_pView : nullptr;
    // Without a view, or during a death cinematic, the camera is left alone, yet the corpse below
    // still moves.
    if (view && !(PlayerFlags & PF_DEATHCINEMATIC)) {
        yaw = qelAngle::Wrap(yaw + qelAngle::Wrap(cmd.yawDelta));
        qelVec3& camera = view->m_origin;
        if (Mode() != MODE_DEATH_FALL) {
            // At yaw 0 the target lies 204.8 towards negative y and 204.8 up. Turning yaw swings
            // it around the body.
            const qelVec3 target(vOrigin.x - std::sin(yaw) * CAMERA_DISTANCE,
                                 vOrigin.y - std::cos(yaw) * CAMERA_DISTANCE, vOrigin.z + CAMERA_DISTANCE);
            camera += (target - camera) * CAMERA_FOLLOW;
        }
        qelClipInfo clip;
        qelCModelTrace trace;
        const bool hit = trace.Trace(clip, Region(), vOrigin, camera, CAMERA_TRACE_CLIP, this, 0.0f);
        // The angles come from the camera's place before the trace shortens its distance. Both
        // places lie on one line from the body, so the direction holds.
        const qelVec3 toBody = vOrigin - camera;
        view->m_yaw = qelAngle(view->m_yaw).Interpolate(std::atan2(toBody.x, toBody.y), CAMERA_YAW_EASE);
        view->m_pitch = qelAngle(view->m_pitch).Interpolate(-toBody.ToPitch(), CAMERA_PITCH_EASE);
        // Taken even without a hit, so the trace must then report its end point here.
        camera = clip.vInterceptVector;
        if (hit) camera += clip.vContactNormal * CAMERA_WALL_GAP;
    }
    auto* world = static_cast<qelWorldComponent*>(m_pWorldComponent);
    auto* movement = static_cast<qelMovementComponent*>(m_pMovementComponent);
    qelClipInfo clip;
    world->MoveAndCollide(clip, movement->velocity, CORPSE_CLIP);
}

void qelPuppet::Respawn(bool outOfPlay) {
    auto* world = static_cast<qelWorldComponent*>(m_pWorldComponent);
    // False brings the puppet back into play where it stands: the wait ends and its region is
    // looked up again from its origin. True sets it aside, non-solid and reset, until such a call.
    if (!outOfPlay) {
        PlayerFlags &= ~static_cast<uint32>(PF_RESPAWNWAIT);
        qelRegion* region = g_pWorld ? g_pWorld->FindRegionAtPoint(nullptr, vOrigin) : nullptr;
        if (world && region) world->SetRegion(region, true);
        return;
    }
    if (world) world->m_flags |= WCF_NONSOLID;
    if (m_pPlayer) m_pPlayer->ResetForSpawn();
    ResetMovement();
    if (m_pPlayer) {
        // Copied after ResetForSpawn, so the puppet gets the health the player has once reset.
        Health = m_pPlayer->m_health;
        m_pPlayer->SetupSkin(m_pPlayer->m_skinName.c_str(), false);
    }
    m_events.Invoke("OnRespawn");
    PlayerFlags = (PlayerFlags & ~static_cast<uint32>(PF_DEATHCAMERA)) | PF_RESPAWNWAIT;
    if (auto* movement = static_cast<qelMovementComponent*>(m_pMovementComponent)) {
        // Only the horizontal speed is cleared here; z stays as ResetMovement left it.
        movement->velocity.x = 0.0f;
        movement->velocity.y = 0.0f;
    }
    if (m_pPlayer) m_pPlayer->ResetActor();
}

void qelPuppet::BindDamageHandlers() {
    // Events find their handlers by these strings, so they must match the names used when the
    // events are raised.
    m_events.Add(qelMakeDelegate("OnParticleImpact", this, &qelPuppet::OnParticleImpact));
    m_events.Add(qelMakeDelegate("OnBored", this, &qelPuppet::OnBored));
}

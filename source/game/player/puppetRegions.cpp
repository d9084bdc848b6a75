// Floating in antigravity, flying from jump pads, and what the puppet does on
// entering and leaving regions and on respawning.

#include <cmath>

#include "game/cinema/cinemaPlayer.h"
#include "game/collision/clipFlags.h"
#include "game/collision/clipInfo.h"
#include "game/components/movementComponent.h"
#include "game/components/playerSpringBobComponent.h"
#include "game/components/worldComponent.h"
#include "game/gameLoop.h"
#include "game/levelData/regionFlags.h"
#include "game/player/player.h"
#include "game/player/playerWeapon.h"
#include "game/player/puppet.h"
#include "game/world/region.h"
#include "game/world/regionSet.h"
#include "game/world/world.h"
#include "math/angle.h"

namespace {

constexpr float PAD_STANDING_SLACK = 1.024f;
// Progress grows by 0.25 a tick and a flight needs 15 for each unit of jumpPadTime, so one unit
// lasts 60 ticks and a pad time of 2 lasts 120.
constexpr float PAD_PROGRESS_STEP = 0.25f;
constexpr float PAD_PROGRESS_PER_SECOND = 15.0f;
constexpr float PAD_TURN_RATE = 0.2f;
constexpr int32 LEAP_OF_FAITH_ITEM = 4382;
constexpr int32 WHISPERS_ITEM = 4383;
constexpr int32 WARP_AREA_MIN_TICKS = 7;
constexpr float RESPAWN_DIVE_DEPTH = 5.12f;
constexpr uint32 MOUNTED = 0x8000;
constexpr uint32 ANTIGRAVITY_CLIP = CF_CLIPEDGES | CF_DROPOFF | CF_GREASESLIDEOBJECTS | CF_ALLOWRESTRICTEDAREAS |
                                    CF_CHECKLINKEDBRIDGES | CF_COLLIDECEILING | CF_COLLIDEFLOOR;
constexpr uint32 JUMP_PAD_CLIP = CF_CLIPEDGES | CF_DROPOFF | CF_ALLOWCLIMB | CF_GREASESLIDEOBJECTS |
                                 CF_ALLOWRESTRICTEDAREAS | CF_CHECKLINKEDBRIDGES | CF_COLLIDECEILING;
// Both masks are pinned against renumbered flags. Floating gives up CF_ALLOWCLIMB and gains
// CF_COLLIDEFLOOR; the flight keeps climbing but, unlike AIR_CLIP, has no CF_CANLANDONOBJECTS.
static_assert(ANTIGRAVITY_CLIP == 0x30E005 && JUMP_PAD_CLIP == 0x10E085);

// Null in gives null out, so callers can test region and set in one step.
const qelRegionSet* SetOf(const qelRegion* region) { return region ? region->m_pRegionSet : nullptr; }

bool Antigravity(const qelRegion* region) {
    const qelRegionSet* set = SetOf(region);
    return set && (set->flags1 & RSF_ANTIGRAVITY);
}

// A puppet without a player counts as lacking the item, so the gated pads stay shut for it.
bool Lacks(const qelPlayer* player, int32 item) { return !player || player->m_inventory.GetCount(item) <= 0; }

}  // namespace

// Without a local game the answer is false, and the single-player rules for items, turning and
// weapons apply.
bool qelPuppet::InMultiplayerGame() { return qelGame::cLocal && qelGame::cLocal->GameMode() != GM_SINGLEPLAYER; }

// ---------------------------------------------------------------------------
// Antigravity

void qelPuppet::AntigravityTick(const qelPlayerInput& cmd) {
    qelAssert(m_pMovementComponent);
    qelAssert(m_pWorldComponent);
    auto* world = static_cast<qelWorldComponent*>(m_pWorldComponent);
    // Floating ends only in a known region without antigravity. With no region at all the state is
    // kept and the body goes on floating. The tick that ends it does not move the body.
    if (world->m_pRegion && !Antigravity(world->m_pRegion)) {
        state = PS_GROUND;
        SetStandingPosture();
        return;
    }
    SetSwimmingPosture();
    UpdateLook(cmd);
    ApplyAntigravityAcceleration(cmd);
    qelClipInfo clip;
    world->MoveAndCollide(clip, static_cast<qelMovementComponent*>(m_pMovementComponent)->velocity, ANTIGRAVITY_CLIP);
}

void qelPuppet::ApplyAntigravityAcceleration(const qelPlayerInput& cmd) {
    // The roll target and rate of 0 leave strafeRoll as it is. The posture's limits are passed
    // unscaled, without the region factor used for walking.
    UpdateWalkSpeeds(cmd, activeDef.frontspeed, activeDef.backspeed, activeDef.sidespeed, 0.0f, 0.0f);
    qelVec3& velocity = static_cast<qelMovementComponent*>(m_pMovementComponent)->velocity;
    if (cmd.buttons & BC_JUMP) {
        // Setting the latch means a button held while leaving the field does not become a jump on
        // the ground: TryJump waits until it is let go.
        PlayerFlags |= PF_HASJUMPED;
        velocity.z += activeDef.frontspeed;
    }
    AddViewMotion(velocity);
}

// ---------------------------------------------------------------------------
// Jump pads

void qelPuppet::CheckJumpPad(qelRegion* region) {
    // Called on entering a region and again in each ground tick, so a pad refused once, for a
    // missing item or because the body was still in the air, is tried again.
    const qelRegionSet* set = SetOf(region);
    if (state == PS_JUMPPAD || !set || !(set->flags2 & RSF2_JUMPPAD)) return;
    if (!InMultiplayerGame()) {
        // A pad with both flags needs both items. In multiplayer neither is asked for.
        if ((set->flags1 & RSF_LEAPOFFAITH) && Lacks(m_pPlayer, LEAP_OF_FAITH_ITEM)) return;
        if ((set->flags1 & RSF_WHISPERS) && Lacks(m_pPlayer, WHISPERS_ITEM)) return;
    }
    StartJumpPad();
}

void qelPuppet::StartJumpPad() {
    auto* world = static_cast<qelWorldComponent*>(m_pWorldComponent);
    qelAssert(world);
    qelAssert(world->GetOwner());
    qelRegion* region = world->m_pRegion;
    if (state == PS_JUMPPAD || !region || !region->m_pRegionSet) return;
    // The body must stand on the pad, within 1.024 of its floor. Passing over it in a jump does
    // not launch; the ground tick after landing does.
    if (vOrigin.z - region->GetFloorHeight(vOrigin) > PAD_STANDING_SLACK) return;
    // A pad read from a map with a position or height that is not a number
    // would fly the body out of the world.
    const qelRegionSet& set = *region->m_pRegionSet;
    const qelVec3& target = set.jumpPadPosition;
    if (!std::isfinite(target.x) || !std::isfinite(target.y) || !std::isfinite(target.z) ||
        !std::isfinite(set.jumpPadHeight)) {
        return;
    }
    jumpPad.progress = 0.0f;
    jumpPad.region = region;
    // The arc is always measured from this point, not from wherever the body has got to.
    jumpPad.start = vOrigin;
    const float dx = target.x - vOrigin.x;
    const float dy = target.y - vOrigin.y;
    // The arguments are x before y because yaw 0 looks along +y: a target straight along +x gives
    // a quarter turn. A target directly above has no direction, and 0 is used.
    jumpPad.targetYaw = (dx == 0.0f && dy == 0.0f) ? 0.0f : std::atan2(dx, dy);
    state = PS_JUMPPAD;
    // JumpPadTick places the body on the arc itself, and gravity would pull it off. The flag is
    // removed when the flight ends.
    static_cast<qelMovementComponent*>(m_pMovementComponent)->flags |= MCF_NO_GRAVITY;
    if (!InMultiplayerGame()) {
        if (qelPlayerWeapon* weapon = Weapon()) weapon->Holster();
    }
}

void qelPuppet::JumpPadTick(const qelPlayerInput& cmd) {
    auto* world = static_cast<qelWorldComponent*>(m_pWorldComponent);
    qelAssert(world);
    qelAssert(world->GetOwner());
    if (jumpPad.region && jumpPad.region->m_pRegionSet) {
        jumpPad.progress += PAD_PROGRESS_STEP;
        // Turns a fifth of the way toward the target each tick, ahead of UpdateLook so that the
        // player's own input still counts. In multiplayer the player's yaw is left alone.
        if (!InMultiplayerGame()) yaw = qelAngle(yaw).Interpolate(jumpPad.targetYaw, PAD_TURN_RATE);
        UpdateLook(cmd);
        const qelRegionSet& set = *jumpPad.region->m_pRegionSet;
        const float duration = static_cast<float>(set.jumpPadTime) * PAD_PROGRESS_PER_SECOND;
        // A pad time of 0 ends the flight at once, which also keeps the division below from having
        // 0 under it.
        if (jumpPad.progress < duration) {
            const float t = jumpPad.progress / duration;
            qelVec3 wanted = jumpPad.start + (set.jumpPadPosition - jumpPad.start) * t;
            // Adds a parabola to the straight line: 0 at both ends, 0.75 of jumpPadHeight at a
            // quarter of the way and all of it at the middle.
            wanted.z += (t - t * t) * 4.0f * set.jumpPadHeight;
            qelClipInfo clip;
            // The step is the distance from where the body really is to where it should be, so one
            // held back by a collision tries to catch up in the next tick.
            world->MoveAndCollide(clip, wanted - vOrigin, JUMP_PAD_CLIP);
            // Moves the view along with the body directly, instead of leaving it to ease after the
            // climb.
            if (springBob) springBob->viewHeight = vOrigin.z + springBob->destViewHeight;
            return;
        }
    }
    // Reached when the time is up or the pad's region is gone. The point at the very end of the
    // arc is not applied; ordinary movement takes over from the last step. The weapon is raised
    // under the same condition that holstered it.
    state = PS_GROUND;
    static_cast<qelMovementComponent*>(m_pMovementComponent)->flags &= ~static_cast<uint32>(MCF_NO_GRAVITY);
    if (!InMultiplayerGame()) {
        if (qelPlayerWeapon* weapon = Weapon()) weapon->Raise();
    }
}

// ---------------------------------------------------------------------------
// Region events

void qelPuppet::OnEnterRegion(void* component) {
    auto* world = static_cast<qelWorldComponent*>(component);
    qelAssert(world);
    qelAssert(world->GetOwner());
    qelRegion* region = world->m_pRegion;
    // The exit event comes while the component still holds the region left
    // (the level's own exit triggers read it): the region entered decides
    // here whether the body is still in a warp area.
    LeaveWarpAreaFor(region);
    if (!region || !region->m_pRegionSet || (PlayerFlags & PF_NOCLIP)) return;
    const qelRegionSet& set = *region->m_pRegionSet;
    const bool overridden = g_pCinemaPlayer && g_pCinemaPlayer->HasMusicOverride();
    if (qelGame::cLocal && qelGame::cLocal->IsLocalPlayerActor(this) && !overridden) {
        if (g_pWorld) g_pWorld->SetGlobalAmbience(set.ambience);
        qelGame::cLocal->PlayMusic(set.music);
    }
    // Comes before the mounted test below, so a body dismounted here gets the water, warp and pad
    // handling at once.
    if (set.flags3 & RSF3_DISMOUNTAREA) PlayerFlags &= ~MOUNTED;
    if (set.flags3 & RSF3_SECRET) m_events.InvokePointer("UpdateSecret", const_cast<qelRegionSet*>(&set));
    if (PlayerFlags & MOUNTED) return;
    if (!(set.flags1 & RSF_WATER)) {
        if (state == PS_SWIMSURFACE || state == PS_UNDERWATER) world->m_delegates.Invoke("OnWaterExit");
    } else if (!(set.flags1 & RSF_SHALLOWWATER) && world->WaterLevel() == 3 && state != PS_SWIMSURFACE &&
               state != PS_UNDERWATER) {
        world->m_delegates.Invoke("OnWaterDive");
    }
    // A puppet in its first 7 ticks or one restored from a save is not marked, so starting inside
    // a warp area does not count as walking into it.
    if (gameTicks > WARP_AREA_MIN_TICKS && !(Flags & AF_DESERIALIZED) && (set.flags1 & RSF_TELEPORT)) {
        PlayerFlags |= PF_INWARPAREA;
    }
    CheckJumpPad(region);
    if ((set.flags1 & RSF_ANTIGRAVITY) && state != PS_DEAD) state = PS_ANTIGRAVITY;
}

void qelPuppet::OnExitRegion(void* component) {
    auto* world = static_cast<qelWorldComponent*>(component);
    qelAssert(world);
    qelAssert(world->GetOwner());
    // The component still holds the region being left, so this clears the flag only when that one
    // is no teleport area. Stepping out of a teleport area is settled by OnEnterRegion.
    LeaveWarpAreaFor(world->m_pRegion);
}

void qelPuppet::LeaveWarpAreaFor(const qelRegion* region) {
    const qelRegionSet* set = SetOf(region);
    // With no region or no set the flag stays as it was, since nothing shows that the body has
    // left.
    if (set && !(set->flags1 & RSF_TELEPORT)) PlayerFlags &= ~static_cast<uint32>(PF_INWARPAREA);
}

void qelPuppet::OnRespawn() {
    PlayerFlags &= ~static_cast<uint32>(PF_WATERSURFACE);
    state = PS_GROUND;
    SetStandingPosture();
    auto* world = static_cast<qelWorldComponent*>(m_pWorldComponent);
    const qelRegionSet* set = SetOf(world ? world->m_pRegion : nullptr);
    if (!set || !set->IsWater()) return;
    // The water must reach more than 5.12 above the top of the body: with the origin at 0 and a
    // height of 50, above 55.12. Written as a negation, it also returns when a value is not a
    // number.
    if (!(set->waterHeight - RESPAWN_DIVE_DEPTH > vOrigin.z + world->height)) return;
    if (state == PS_SWIMSURFACE || state == PS_UNDERWATER) return;
    world->m_delegates.Invoke("OnWaterDive");
    OnWaterEnter();
}

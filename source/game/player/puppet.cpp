/*
 * Builds, runs, resets and removes the player's body. Spawning loads the postures, finds the
 * spring-bob component and puts the body into a region; OnSpawn then binds the event handlers.
 * Tick takes the attached player's command, lets the cheats set flags, feeds the eye spring and
 * timed effects, then runs one movement step chosen by the flags and the state. Game speed, head
 * aim and reverb come after that step because they read the velocity, angles and region it left.
 * Flight, teleport and reset change the same flags, state and components from outside the state
 * machine.
 */
#include "game/player/puppet.h"

#include <algorithm>
#include <cmath>

#include "core/blockArchive.h"
#include "core/defManager.h"
#include "framework/dict.h"
#include "game/collision/clipInfo.h"
#include "game/cinema/cinemaPlayer.h"
#include "game/components/modeStateComponent.h"
#include "game/components/movementComponent.h"
#include "game/components/playerSpringBobComponent.h"
#include "game/components/renderMeshComponent.h"
#include "game/components/worldComponent.h"
#include "game/gameLoop.h"
#include "game/hud/hud.h"
#include "game/levelData/regionFlags.h"
#include "game/particles/particleManager.h"
#include "game/player/player.h"
#include "game/world/region.h"
#include "game/world/world.h"
#include "math/angle.h"
#include "math/random.h"
#include "math/vector.h"
#include "system/sound.h"
#include "system/system.h"

QEL_DEFINE_CLASS(qelPuppet, qelActor);

// The standard reverb parameters, in the effects extension's order.
const qelReverbParams qelPuppet::CAVE_REVERB = {1.0f,  1.0f,   0.25f,  1.0f,    2.25f, 1.1f, 0.25f,
                                                0.015f, 0.5063f, 0.022f, 0.9943f, 0.0f,  0};

namespace {

// Added to the flags at spawn but assigned outright in ResetMovement, where other actor flags are
// dropped.
constexpr int32 ACTOR_FLAGS_AT_REST = AF_ALLOWTRACKING | AF_CASTSHADOW;
constexpr float FLIGHT_SPEED = 16.0f;
constexpr uint32 FREE_FLIGHT_CLIP = CF_CLIPEDGES | CF_IGNOREBLOCKERS | CF_DROPOFF | CF_ALLOWRESTRICTEDAREAS |
                                    CF_CHECKLINKEDBRIDGES | CF_TRACKGROUND | CF_COLLIDECEILING;
// Any one of these takes the puppet out of the state machine and into FreeMoveTick; of the three,
// only PF_NOCLIP also skips collision.
constexpr uint32 FREE_MOVE_FLAGS = PF_NOCLIP | PF_FLY | PF_RESPAWNWAIT;
constexpr float LOOK_AT_REACH = 20.48f;
constexpr float LOOK_AT_EYE_SHARE = 0.925f;
// Stick values nearer to zero than this count as no input, so a resting stick does not move the
// body.
constexpr float ANALOG_DEAD_ZONE = 1e-5f;
constexpr int32 TELEPORT_SOUND = 31000;
constexpr const char* TELEPORT_PARTICLE = "particles/generic_teleport.particle";

// Spring parameters (damping, velocity divisor, follow divisor) at construction.
constexpr qelViewSpring INITIAL_SPRINGS[qelPuppet::NUM_VIEW_SPRINGS] = {
    {0.05f, 7.0f, 4.0f}, {0.025f, 16.0f, 10.0f}, {0.2f, 4.0f, 4.0f}, {0.2f, 4.0f, 4.0f},
    {0.2f, 4.0f, 4.0f},  {0.3f, 3.0f, 2.0f},     {0.3f, 3.0f, 2.0f},
};

constexpr const char* DEATH_CINEMATIC_KEYS[qelPuppet::NUM_DEATH_CINEMATICS] = {
    "deathCinematic.ground", "deathCinematic.climb", "deathCinematic.fall",
    "deathCinematic.lava",   "deathCinematic.hazard", "deathCinematic.drown",
    "deathCinematic.regen",  "deathCinematic.skinnedMesh", "deathCinematic.anim",
};

// Stands in for the command when no player is attached, so the steps can take a reference without
// a null check.
qelPlayerInput s_noCommand;

bool Analog(float value) { return value <= -ANALOG_DEAD_ZONE || value >= ANALOG_DEAD_ZONE; }

float DegreesToRadians(float degrees) { return degrees * (qelMath::PI / 180.0f); }

}  // namespace

qelPuppet::qelPuppet() {
    for (int32 i = 0; i < NUM_VIEW_SPRINGS; i++) viewSprings[i] = INITIAL_SPRINGS[i];
}

qelPuppet::~qelPuppet() = default;

qelRegion* qelPuppet::Region() const {
    const auto* world = static_cast<const qelWorldComponent*>(m_pWorldComponent);
    return world ? world->m_pRegion : nullptr;
}

bool qelPuppet::OnGround() const {
    const auto* world = static_cast<const qelWorldComponent*>(m_pWorldComponent);
    return world && world->OnGround();
}

// ---------------------------------------------------------------------------
// Set-up

void qelPuppet::InitFromDefinition() {
    // Both components must exist first: the height set-up below and the steps of the tick reach
    // them through the actor's pointers and do not create them.
    AddComponent(&qelWorldComponent::s_runtimeClass);
    AddComponent(&qelMovementComponent::s_runtimeClass);
    qelAssert(m_pWorldComponent);
    qelAssert(m_pMovementComponent);
    Flags |= ACTOR_FLAGS_AT_REST;
    if (definition) {
        LoadPosture("posture.standingDef", standingDef);
        LoadPosture("posture.crouchingDef", crouchingDef);
        LoadPosture("posture.swimmingDef", swimmingDef);
        // A key that the definition lacks leaves its string as it was; the array index must match
        // the order of the key table.
        for (int32 i = 0; i < NUM_DEATH_CINEMATICS; i++) {
            if (const qelDict::node_t* node = definition->Find(DEATH_CINEMATIC_KEYS[i])) deathCinematics[i] = node->value;
        }
    }
    // Has to follow the loading, because SetPosture copies a definition into activeDef and later
    // changes to the definition do not reach that copy.
    SetStandingPosture();
    springBob = static_cast<qelPlayerSpringBobComponent*>(FindComponent(&qelPlayerSpringBobComponent::s_runtimeClass));
    if (springBob) {
        springBob->destViewHeight = activeDef.viewHeight;
        // destViewHeight is measured from the origin while viewHeight is a world height: with the
        // origin at z 100 and a posture height of 30 they become 30 and 130.
        springBob->viewHeight = vOrigin.z + activeDef.viewHeight;
    }
    auto* world = static_cast<qelWorldComponent*>(m_pWorldComponent);
    world->height = world->baseHeight;
    qelActor::Spawn();
}

// A missing key or definition leaves the posture all zero.
void qelPuppet::LoadPosture(const char* key, playerMoveDef_t& posture) {
    posture = playerMoveDef_t();
    const qelDict::node_t* name = definition->Find(key);
    if (!name || !qelGame::cLocal) return;
    if (const qelDict* dict = qelGame::cLocal->m_postureDefs.GetEntry(name->value.c_str())) posture.Parse(*dict);
}

void qelPuppet::SpawnComponents() {
    qelActor::SpawnComponents();
    SetStandingPosture();
    auto* world = static_cast<qelWorldComponent*>(m_pWorldComponent);
    // A body that already has a region keeps it. One without is placed by a search at its origin,
    // and if that finds nothing it stays without a region, which is why Region() can return null.
    if (world && !world->m_pRegion && g_pWorld) {
        if (qelRegion* region = g_pWorld->FindRegionAtPoint(nullptr, vOrigin)) {
            world->SetRegion(region, true);
            world->LinkArea();
        }
    }
    // The player record's health overrides the actor's own, so a new body starts with what the
    // record holds.
    if (m_pPlayer) Health = m_pPlayer->m_health;
    // The component is looked up again after the base call, and the eye is set level with its
    // target height so that no old offset is left.
    springBob = static_cast<qelPlayerSpringBobComponent*>(FindComponent(&qelPlayerSpringBobComponent::s_runtimeClass));
    if (springBob) springBob->viewHeight = vOrigin.z + springBob->destViewHeight;
}

void qelPuppet::OnSpawn() {
    SetupModeStates();
    if (definition) {
        // Keeps the supply from before the read, because GetFloat overwrites it; a non-finite
        // value in the definition then falls back to this one and not to the default.
        const float airGulp = airSupply;
        definition->GetFloat("oxygen.airGulpTimer", airSupply, 40.0f);
        definition->GetFloat("oxygen.outOfAirSfxTime", drownInterval, 2.5f);
        definition->GetInt("oxygen.voiceWarning", voiceWarning, -1);
        if (!std::isfinite(airSupply)) airSupply = airGulp;
        ReadJumpKeys();
    }
    BindHandlers();
    BindDamageHandlers();
}

// Expects a definition; OnSpawn checks for it. Both speeds end up finite, since a missing key and
// a non-finite value each give the default.
void qelPuppet::ReadJumpKeys() {
    jumpMaxSpeed = DEFAULT_JUMP_MAX_SPEED;
    jumpMinSpeed = DEFAULT_JUMP_MIN_SPEED;
    definition->GetFloat("jump.maxSpeed", jumpMaxSpeed, DEFAULT_JUMP_MAX_SPEED);
    definition->GetFloat("jump.minSpeed", jumpMinSpeed, DEFAULT_JUMP_MIN_SPEED);
    if (!std::isfinite(jumpMaxSpeed)) jumpMaxSpeed = DEFAULT_JUMP_MAX_SPEED;
    if (!std::isfinite(jumpMinSpeed)) jumpMinSpeed = DEFAULT_JUMP_MIN_SPEED;
}

// The puppet's water handlers go first: a shared event calls its delegates
// in the order they were added, and the movement component's handlers
// expect the puppet's state to be switched already.
void qelPuppet::BindHandlers() {
    auto* world = static_cast<qelWorldComponent*>(m_pWorldComponent);
    auto* movement = static_cast<qelMovementComponent*>(m_pMovementComponent);
    // A puppet restored from a damaged save may lack them: nothing to bind to.
    if (!world || !movement) return;
    qelDelegateMap& worldEvents = world->m_delegates;
    worldEvents.Add(qelMakeDelegate("OnLandedGround", this, &qelPuppet::OnLandedGround));
    worldEvents.Add(qelMakeDelegate("OnWaterEnter", this, &qelPuppet::OnWaterEnter));
    worldEvents.Add(qelMakeDelegate("OnWaterDive", this, &qelPuppet::OnWaterDive));
    worldEvents.Add(qelMakeDelegate("OnWaterExit", this, &qelPuppet::OnWaterExit));
    worldEvents.Add(qelMakeDelegate("OnEnterRegion", this, &qelPuppet::OnEnterRegion));
    worldEvents.Add(qelMakeDelegate("OnExitRegion", this, &qelPuppet::OnExitRegion));
    // The respawn event is bound in the puppet's own map, while the landing, water and region
    // events are bound in the world component's.
    m_events.Add(qelMakeDelegate("OnRespawn", this, &qelPuppet::OnRespawn));
    worldEvents.Add(qelMakeDelegate("OnWaterEnter", movement, &qelMovementComponent::OnWaterEnter));
    worldEvents.Add(qelMakeDelegate("OnWaterDive", movement, &qelMovementComponent::OnWaterDive));
    worldEvents.Add(qelMakeDelegate("OnWaterExit", movement, &qelMovementComponent::OnWaterExit));
}

// ---------------------------------------------------------------------------
// Postures

void qelPuppet::SetPosture(const playerMoveDef_t& posture) {
    // Copies the unscaled posture first and then scales the copy, so repeated calls do not
    // compound: with speedScale 0.5 a front speed of 10 gives 5 each time. A new speedScale takes
    // effect only at the next call, and the accelerations are not scaled.
    activeDef = posture;
    activeDef.frontspeed *= speedScale;
    activeDef.backspeed *= speedScale;
    activeDef.sidespeed *= speedScale;
    activeDef.bobspeed *= speedScale;
}

// ---------------------------------------------------------------------------
// The tick

void qelPuppet::Tick() {
    // A removed puppet that something still holds has let its components go:
    // it waits for its last reference without moving.
    if (bStale) {
        qelActor::Tick();
        return;
    }
    qelAssert(m_pMovementComponent);
    qelAssert(m_pWorldComponent);
    // While a cinematic plays, or once the game is over, the puppet's own steps are skipped, but
    // the base actor still ticks below.
    if (!(g_pCinemaPlayer && g_pCinemaPlayer->Playing())) {
        if (qelGame::cLocal && qelGame::cLocal->IsGameOver()) {
            // The command is emptied so that input held when the game ended does not linger in the
            // player record.
            if (m_pPlayer) m_pPlayer->m_cmd.Clear();
        } else {
            const qelPlayerInput& cmd = m_pPlayer ? m_pPlayer->m_cmd : s_noCommand;
            ShakeWithTremor();
            // Comes before the state step, so a change of the flight cheat already decides which
            // step runs this tick.
            FollowCheats();
            FeedSpringBob();
            TickTimedEffects();
            UpdateDrowning();
            RunStateStep(cmd);
            SlowGameToSpeed(cmd);
            AimRenderMesh();
            SetSoundEnvironment();
        }
    }
    qelActor::Tick();
}

void qelPuppet::ShakeWithTremor() {
    const qelRegion* region = Region();
    if (!region || !region->m_pRegionSet || !(region->m_pRegionSet->flags1 & RSF_TREMOR)) return;
    // Shakes on odd ticks only, which leaves the springs a tick to move between two kicks.
    if (!(gameTicks & 1)) return;
    // The kick replaces the spring's velocity instead of adding to it, so a long tremor cannot
    // build up. Pitch gets up to half a degree either way and roll half of that.
    viewSprings[5].velocity = DegreesToRadians(qelMath::RandRangeTwister(-0.5f, 0.5f));
    viewSprings[6].velocity = DegreesToRadians(qelMath::RandRangeTwister(-0.25f, 0.25f));
}

void qelPuppet::FollowCheats() {
    const uint32 cheats = qelGame::cLocal ? qelGame::cLocal->m_cheatFlags : 0;
    // God and ghost are only switched on here; when the cheat bit goes, the flag stays until
    // something else clears it, as ResetMovement does. Flight follows its bit both ways.
    if (cheats & PUPPET_CHEAT_GOD) PlayerFlags |= PF_GOD;
    SetFlying((cheats & PUPPET_CHEAT_FLY) != 0);
    if (cheats & PUPPET_CHEAT_GHOST) PlayerFlags |= PF_GHOST;
    // Runs ahead of the drowning and state steps, so with PF_GOD set they start from at least 1
    // health.
    if ((PlayerFlags & PF_GOD) && Health <= 0.0f) Health = 1.0f;
}

void qelPuppet::FeedSpringBob() {
    if (!springBob) return;
    auto* world = static_cast<qelWorldComponent*>(m_pWorldComponent);
    const auto* movement = static_cast<const qelMovementComponent*>(m_pMovementComponent);
    springBob->destViewHeight = activeDef.viewHeight;
    const float vz = movement->velocity.z;
    // Once vertical motion has all but stopped, the landing is over. Clearing the depth before the
    // impulse is worked out keeps a resting body from being pushed down every tick.
    if (world->landingDepth != 0.0f && vz >= -0.01f && vz <= 0.01f) world->landingDepth = 0.0f;
    // The landing counts double against the vertical speed: a speed of -4 with a depth of 3 gives
    // -4 - 6 = -10.
    springBob->impulse = vz - 2.0f * world->landingDepth;
}

void qelPuppet::TickTimedEffects() {
    auto* mesh = static_cast<qelRenderMeshComponent*>(m_pRenderMeshComponent);
    // The clearing branch runs on every tick without time left, so the source reference and the
    // mesh light are dropped however the effect ended.
    if (burning.seconds > 0.0f) {
        BurnTick();
    } else {
        burning.Clear();
        if (mesh) mesh->Flags() &= static_cast<uint8>(~MESH_BURNING);
    }
    if (bore.seconds > 0.0f) {
        BoreTick();
    } else {
        bore.Clear();
        // The bore effect lights two separate flag words, and both have to be cleared or part of
        // the highlight would remain.
        if (mesh) {
            mesh->Flags() &= static_cast<uint8>(~MESH_BORED);
            mesh->FxFlags() &= ~MESH_HIGHLIGHT_BORED;
        }
    }
}

void qelPuppet::RunStateStep(const qelPlayerInput& cmd) {
    if (PlayerFlags & FREE_MOVE_FLAGS) {
        // Keeps the state machine at ground during free movement, so it does not resume an old
        // climb or swim once the flags go. This path also returns before UpdateViewEffects.
        state = PS_GROUND;
        FreeMoveTick(cmd);
        return;
    }
    // PS_NONE and unknown values fall to the default: the body takes no step, but the view effects
    // still run.
    switch (state) {
        case PS_GROUND: GroundTick(cmd); break;
        case PS_AIR: AirTick(cmd); break;
        case PS_CLIMB: ClimbTick(cmd); break;
        case PS_SWIMSURFACE: SwimSurfaceTick(cmd); break;
        case PS_UNDERWATER: UnderwaterTick(cmd); break;
        case PS_ANTIGRAVITY: AntigravityTick(cmd); break;
        case PS_LEDGEPULLUP: LedgePullUpTick(); break;
        case PS_JUMPPAD: JumpPadTick(cmd); break;
        case PS_DEAD: DeathCameraTick(cmd); break;
        default: break;
    }
    UpdateViewEffects();
}

// The slow-motion cheat: the game runs slower the slower the player moves.
void qelPuppet::SlowGameToSpeed(const qelPlayerInput& cmd) {
    if (!qelGame::cLocal || !(qelGame::cLocal->m_cheatFlags & PUPPET_CHEAT_SLOWMOTION)) return;
    const qelVec3& velocity = static_cast<const qelMovementComponent*>(m_pMovementComponent)->velocity;
    const float speed = std::sqrt(velocity.UnitSq());
    // A tenth of the speed, held between 0.01 and 1: standing still gives 0.01, a speed of 5 gives
    // 0.5, and 10 or more gives full speed. The lower bound keeps the target above zero, and
    // holding attack asks for full speed at once.
    const float target = (cmd.buttons & BC_ATTACK) ? 1.0f : std::min(1.0f, std::max(speed * 0.1f, 0.01f));
    qelGame::cLocal->SetGameSpeed(target, 10.0f);
}

void qelPuppet::AimRenderMesh() {
    auto* mesh = static_cast<qelRenderMeshComponent*>(m_pRenderMeshComponent);
    if (!mesh) return;
    const qelVec3 forward = GetForwardVector();
    qelVec3 point = vOrigin + forward * LOOK_AT_REACH;
    // The height is worked out again from near eye level, since the sum above starts at the
    // origin. With the origin at z 0, a view height of 40 and a level look, the point lies at 37
    // and not at 0.
    point.z = vOrigin.z + activeDef.viewHeight * LOOK_AT_EYE_SHARE + forward.z * LOOK_AT_REACH;
    mesh->HeadTrackPos() = point;
}

void qelPuppet::SetSoundEnvironment() {
    // The reverb is one setting for the whole sound system, so only the local player's body may
    // choose it; other puppets would overwrite it with their own surroundings.
    if (!g_pSound || !qelGame::cLocal || !qelGame::cLocal->IsLocalPlayerActor(this)) return;
    const qelRegion* region = Region();
    const bool cave = region && region->m_pRegionSet && (region->m_pRegionSet->flags2 & (RSF2_CAVE | RSF2_CAVERN));
    g_pSound->SetReverb(cave ? &CAVE_REVERB : nullptr);
}

// Flight and no-clip: the look turns freely and the body moves 16 units a
// tick along the view.
void qelPuppet::FreeMoveTick(const qelPlayerInput& cmd) {
    yaw = qelAngle::Wrap(yaw + qelAngle::Wrap(cmd.yawDelta));
    pitch = qelAngle::Wrap(pitch + qelAngle::Wrap(cmd.pitchDelta));
    // Stops the look at straight up and straight down, so the view cannot roll over backwards.
    pitch = std::clamp(pitch, -qelMath::HALF_PI, qelMath::HALF_PI);
    auto* movement = static_cast<qelMovementComponent*>(m_pMovementComponent);
    // Yaw 0 faces along +y and a positive pitch looks down: at a pitch of a quarter turn the
    // vector becomes (0, 0, -1).
    const qelVec3 ahead(std::sin(yaw) * std::cos(pitch), std::cos(yaw) * std::cos(pitch), -std::sin(pitch));
    qelVec3 side;
    qelMath::AnglesToVectors(nullptr, &side, yaw, pitch, 0.0f);
    qelVec3& velocity = movement->velocity;
    // The velocity is rebuilt from zero each tick, so the body stops as soon as the input does.
    velocity.Clear();
    // Buttons win over the stick, and forward wins over backward. The stick scales the speed, so
    // 0.5 gives 8 units. The parts are added without normalizing: forward and strafe together give
    // about 22.6.
    if (cmd.buttons & BC_FORWARD) {
        velocity = ahead * FLIGHT_SPEED;
    } else if (cmd.buttons & BC_BACKWARD) {
        velocity = ahead * -FLIGHT_SPEED;
    } else if (Analog(cmd.forwardMove)) {
        velocity = ahead * (FLIGHT_SPEED * cmd.forwardMove);
    }
    if (cmd.buttons & BC_STRAFERIGHT) {
        velocity += side * FLIGHT_SPEED;
    } else if (cmd.buttons & BC_STRAFELEFT) {
        velocity -= side * FLIGHT_SPEED;
    } else if (Analog(cmd.sideMove)) {
        velocity += side * (FLIGHT_SPEED * cmd.sideMove);
    }
    // Vertical input is added along the world's z whatever the pitch, and jump and crouch held
    // together cancel out.
    if (cmd.buttons & BC_JUMP) velocity.z += FLIGHT_SPEED;
    if (cmd.buttons & BC_CROUCH) velocity.z -= FLIGHT_SPEED;
    auto* world = static_cast<qelWorldComponent*>(m_pWorldComponent);
    // No-clip moves the origin directly. Where no region holds the new point, the last region is
    // kept, so the body can pass through the space outside the world and be linked again on the
    // far side.
    if (PlayerFlags & PF_NOCLIP) {
        vOrigin += velocity;
        if (qelRegion* region = g_pWorld ? g_pWorld->FindRegionAtPoint(nullptr, vOrigin) : nullptr) {
            world->SetRegion(region, true);
        }
        return;
    }
    qelClipInfo clip;
    // Flight and the respawn wait still collide.
    world->MoveAndCollide(clip, velocity, FREE_FLIGHT_CLIP);
}

// ---------------------------------------------------------------------------
// Flight, resets, teleport, removal

void qelPuppet::SetFlying(bool on) {
    // FollowCheats calls this every tick, so both branches return early when nothing changes;
    // otherwise velocity and state would be wiped every tick of a flight.
    if (on) {
        if (PlayerFlags & PF_FLY) return;
        PlayerFlags |= PF_FLY;
        ClearMovementState();
        if (auto* movement = static_cast<qelMovementComponent*>(m_pMovementComponent)) movement->velocity.Clear();
        return;
    }
    if (!(PlayerFlags & PF_FLY)) return;
    PlayerFlags &= ~static_cast<uint32>(PF_FLY);
    auto* world = static_cast<qelWorldComponent*>(m_pWorldComponent);
    if (!world || !g_pWorld) return;
    qelRegion* region = g_pWorld->FindRegionAtPoint(nullptr, vOrigin);
    // With no region at the origin the flag is off but the old region stays, and no entry rules
    // run.
    if (!region) return;
    const qelRegion* before = world->m_pRegion;
    // Has to be worked out before SetRegion, which replaces the region being compared.
    const bool sameSet = before && before->m_map.region_id == region->m_map.region_id;
    world->SetRegion(region, true);
    // The flight left the body standing, wherever it is; it lands as if it
    // had walked in. Without a change of region set no entry event fired,
    // so the body's own entry rules (antigravity, water, jump pads) run here.
    if (sameSet) OnEnterRegion(world);
}

void qelPuppet::ResetMovement() {
    state = PS_GROUND;
    SetMode(0);
    // An assignment and not a mask, here and for PlayerFlags below: flight, death and no-clip end
    // as well. If the flight cheat is still on, the next FollowCheats starts the flight afresh.
    Flags = ACTOR_FLAGS_AT_REST;
    PlayerFlags = 0;
    strafeRoll = bobRoll = bobPitch = bobYaw = bobWeight = 0.0f;
    airTimer = swimKick = waterPhase = waterPhaseRate = airUsed = pitchKick = 0.0f;
    climbHand = false;
    jumpScale = speedScale = 1.0f;
    burning.Clear();
    bore.Clear();
    jumpPad.Clear();
    forwardSpeed = backwardSpeed = rightSpeed = leftSpeed = 0.0f;
    // Starts at 2 because springs 0 and 1 are the ones climbing uses; ClearMovementState rests
    // those.
    for (int32 i = 2; i < NUM_VIEW_SPRINGS; i++) viewSprings[i].Rest();
    if (springBob) springBob->viewHeight = vOrigin.z + springBob->destViewHeight;
}

void qelPuppet::ClearMovementState() {
    // Only the two climbing flags go; the others, such as PF_FLY that SetFlying has just set, must
    // survive.
    PlayerFlags &= ~static_cast<uint32>(PF_CLIMBTHRUST | PF_CLIMBPULLSWAY);
    lookPitch = climbSpeed = climbPullTime = 0.0f;
    state = PS_GROUND;
    viewSprings[0].Rest();
    viewSprings[1].Rest();
    SetMode(0);
}

void qelPuppet::Teleport(const qelVec3& point, float newYaw, int32 regionIndex, bool effect) {
    qelAssert(m_pWorldComponent);
    auto* world = static_cast<qelWorldComponent*>(m_pWorldComponent);
    // Decided up front. A replay runs old commands again and would repeat the flash and sound, and
    // a player waiting to respawn gets neither.
    const bool flash = effect && !PlayerPrediction_IsReplaying(this) && !(PlayerFlags & PF_RESPAWNWAIT);
    qelRegion* region = nullptr;
    // The sign is tested before the cast, since -1 would turn into a huge unsigned index. An index
    // out of range is treated like -1 and falls back to the search below.
    if (g_pWorld && regionIndex >= 0 && static_cast<uint32>(regionIndex) < g_pWorld->m_regions.Length()) {
        region = &g_pWorld->m_regions[static_cast<uint32>(regionIndex)];
    }
    if (!region && g_pWorld) region = g_pWorld->FindRegionAtPoint(nullptr, point);
    if (region) {
        world->SetRegion(region, true);
        // A given region wins over the point: if the point lies outside it, the puppet goes to the
        // region's centroid, so position and region agree.
        vOrigin = region->PointInside(point) ? point : region->Centroid();
    } else {
        // Nowhere to stand: the puppet stays where it is rather than hang in
        // no region.
        g_pSystem->Warning("qelPuppet::Teleport: no region at (%g %g %g)\n", point.x, point.y, point.z);
    }
    // Linking comes after the origin has changed, so the body is filed under its new place.
    world->LinkArea();
    yaw = qelAngle::Wrap(newYaw);
    pitch = roll = 0.0f;
    forwardSpeed = backwardSpeed = rightSpeed = leftSpeed = 0.0f;
    // Uses the new origin, so it has to come after the move; the view is then filled from the
    // settled eye height.
    RestSpringBob();
    if (m_pPlayer && m_pPlayer->m_pView) SetupView(*m_pPlayer->m_pView);
    // Played last because the effect reads the origin and region and should appear at the
    // destination.
    if (flash) PlayTeleportEffect();
}

void qelPuppet::RestSpringBob() {
    if (!springBob) return;
    springBob->destViewHeight = activeDef.viewHeight;
    springBob->viewHeight = vOrigin.z + activeDef.viewHeight;
}

void qelPuppet::PlayTeleportEffect() {
    // Only the local player's screen flashes; the sound and particles below play for whichever
    // puppet teleported.
    if (m_pPlayer && g_pHud && qelGame::cLocal && qelGame::cLocal->IsLocalPlayerActor(this)) {
        g_pHud->Flash(m_pPlayer, qelColor4b{0x60, 0xff, 0xff, 0xff}, 0, 0, 4);
    }
    PlaySound(TELEPORT_SOUND);
    qelGame::cParticleManager->SpawnParticles(qelStr(TELEPORT_PARTICLE), nullptr, qelVec3(0.0f, 0.0f, 0.0f), vOrigin,
                                              qelQuat(0.0f, 0.0f, 0.0f, 1.0f), Region(), nullptr,
                                              qelParticleManager::ATTACH_NONE, 0,
                                              qelParticleManager::NET_BY_DEFINITION);
}

void qelPuppet::Remove() {
    // The player lets go only if it still refers to this body, so removing an old puppet does not
    // detach a newer one.
    if (m_pPlayer && m_pPlayer->m_puppet.Get() == this) m_pPlayer->m_puppet.Release();
    // Clearing the timed effects releases their references to the actors that caused them.
    burning.Clear();
    bore.Clear();
    qelActor::Remove();
}

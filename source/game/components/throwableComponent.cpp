/*
 * Moves an actor between lying, carried and flying by setting modes on its mode state component,
 * whose table names handlers that SetupCallbacks registers on this object. A touch starts the
 * chain: OnCollide either lets the toucher become the thrower or, in flight, deals damage. Tick
 * moves the body by its velocity and can launch it early, while the mode handlers place it in the
 * hands, set the launch velocity and turn it in the air. The thrower reference is shared by these
 * paths and can go stale, so they pass through KeepThrower before relying on it.
 */
#include "game/components/throwableComponent.h"

#include <cmath>

#include "core/assert.h"
#include "core/blockArchive.h"
#include "game/actors/actor.h"
#include "game/ai/enemyAIComponent.h"
#include "game/collision/clipFlags.h"
#include "game/collision/clipInfo.h"
#include "game/components/modeStateComponent.h"
#include "game/components/movementComponent.h"
#include "game/components/renderMeshComponent.h"
#include "game/components/worldComponent.h"
#include "game/gameLoop.h"
#include "game/player/player.h"
#include "game/player/puppet.h"
#include "math/angle.h"
#include "math/mathlib.h"
#include "math/random.h"
#include "system/system.h"

QEL_DEFINE_CLASS(qelThrowableComponent, qelComponent);

namespace {

constexpr uint32 THROWABLE_CLIP_FLAGS = CF_CLIPEDGES | CF_DROPOFF | CF_ALLOWCRAWL | CF_COLLIDECORPSES |
                                        CF_COLLIDEWATER | CF_ALLOWRESTRICTEDAREAS | CF_CHECKLINKEDBRIDGES |
                                        CF_COLLIDECEILING | CF_COLLIDEFLOOR | CF_ALLOWPLAYERRESTRICTED;
// Pins the combined value, so a changed flag definition or an edited list stops the build instead
// of quietly changing how the object collides.
static_assert(THROWABLE_CLIP_FLAGS == 0x230cb05);

// Rows stand in the order of the throwableMode_t values, and the handler names must match the
// delegates added in SetupCallbacks.
const modeInfo_t THROWABLE_MODE_TABLE[THROWABLE_MODE_COUNT] = {
    {THROWABLE_MODE_IDLE, "", "MODE_IdleTick", THROWABLE_CLIP_FLAGS, 12000, "", 0.0f, 0.0f, 0, 0},
    {THROWABLE_MODE_CARRIED, "MODE_SetupPickup", "MODE_PickupTick", THROWABLE_CLIP_FLAGS, 12010, "", 0.0f, 0.0f, 0, 0},
    {THROWABLE_MODE_FLYING, "MODE_SetupFlying", "MODE_FlyingTick", THROWABLE_CLIP_FLAGS, 12020, "", 0.0f, 0.0f, 0, 0},
};

// The object's body.
constexpr float MASS = 30.72f;
constexpr float GRAVITY = 0.65f;
constexpr float FRICTION = 0.25f;
constexpr float WATER_FRICTION = 0.4f;
constexpr float WATER_GRAVITY = 0.35f;
constexpr float AIR_FRICTION = 0.98f;

// The throw. A thrower throwing on its own (its throw mode) uses the fixed
// factors; one aiming at a seen actor scales the speed by the distance.
constexpr float OWN_THROW_SPEED = 0.8533f;
constexpr float OWN_THROW_LIFT = 3.4133f;
constexpr float BLIND_THROW_SPEED = 8.533f;
constexpr float BLIND_THROW_LIFT = 5.9733f;
constexpr float AIM_UNIT = 15.36f;
constexpr float AIM_TICKS = 60.0f;
constexpr float AIM_FAR = 3.5f;
constexpr float AIM_NEAR = 2.0f;
constexpr float AIM_LIFT_DIVISOR = 3.8f;
constexpr float SPEED_SCALE = 15.0f;
constexpr float LIFT_SPREAD = 2.56f;

// The flight's turns: the spin grows by an eighth of a degree for each
// 10.24 units of speed, and a fifteenth of the spin and of the yaw offset
// is applied each tick.
constexpr float SPIN_SPEED_UNIT = 10.24f;
constexpr float SPIN_GROWTH = 0.125f;
constexpr float TURN_SHARE = 15.0f;

// The view kick of a local player hit, in degrees: yaw, pitch, roll, which
// drive the puppet's view springs 2, 3 and 4.
constexpr float KICK_RANGES[3][2] = {{-8.0f, 8.0f}, {-20.0f, -10.0f}, {-8.0f, 8.0f}};
constexpr int32 FIRST_KICK_SPRING = 2;

// One draw of the engine generator in [0, 1), in 1/10000 steps.
float Draw() { return static_cast<float>(qelMath::Rand() % 10000) * 0.0001f; }

float Wrap(float radians) { return qelAngle::Wrap(radians); }

qelWorldComponent* WorldOf(const qelActor* actor) {
    return actor ? static_cast<qelWorldComponent*>(actor->m_pWorldComponent) : nullptr;
}

// Does nothing unless the actor hit belongs to a local player. The spring velocities are assigned,
// not added, so a second hit replaces the first kick instead of piling onto it.
void KickLocalView(qelActor& hit) {
    if (!qelGame::cLocal || !qelGame::cLocal->IsLocalPlayerActor(&hit)) return;
    qelPlayer* first = qelGame::cLocal->GetLocalPlayer(0);
    qelGameObject* body = first ? first->m_puppet.Get() : nullptr;
    if (!body || !body->IsKindOf(qelPuppet::s_runtimeClass)) return;
    auto* puppet = static_cast<qelPuppet*>(body);
    for (int32 i = 0; i < 3; i++) {
        const float degrees = qelMath::RandRangeTwister(KICK_RANGES[i][0], KICK_RANGES[i][1]);
        puppet->viewSprings[FIRST_KICK_SPRING + i].velocity = qelMath::Deg2Rad(degrees);
    }
}

}  // namespace

qelThrowableComponent::qelThrowableComponent() = default;
qelThrowableComponent::~qelThrowableComponent() = default;

qelWorldComponent* qelThrowableComponent::OwnerWorld() const { return WorldOf(GetOwner()); }

qelMovementComponent* qelThrowableComponent::OwnerMovement() const {
    const qelActor* owner = GetOwner();
    return owner ? static_cast<qelMovementComponent*>(owner->m_pMovementComponent) : nullptr;
}

qelModeStateComponent* qelThrowableComponent::ModeState() const {
    const qelActor* owner = GetOwner();
    return owner ? static_cast<qelModeStateComponent*>(owner->m_pModeStateComponent) : nullptr;
}

// Gives -1 for a null actor or one without a mode component. That equals none of the mode
// constants compared here, so callers can test the result without a null check first.
int32 qelThrowableComponent::ModeOf(const qelActor* actor) {
    const auto* modes = actor ? static_cast<const qelModeStateComponent*>(actor->m_pModeStateComponent) : nullptr;
    return modes ? modes->Mode() : -1;
}

qelActor* qelThrowableComponent::Thrower() const {
    // The reference may still hold an object that has gone stale, so a non-null reference alone
    // doesn't prove there is a usable thrower.
    qelGameObject* object = m_thrower.Get();
    if (!object || object->IsStale()) return nullptr;
    return static_cast<qelActor*>(object);
}

qelEnemyAIComponent* qelThrowableComponent::ThrowerAI() const {
    const qelActor* thrower = Thrower();
    return thrower ? static_cast<qelEnemyAIComponent*>(thrower->FindComponent(&qelEnemyAIComponent::s_runtimeClass))
                   : nullptr;
}

// ---------------------------------------------------------------------------
// Set-up

void qelThrowableComponent::Spawn() {
    qelAssert(m_pOwner.Get());
    qelActor* owner = GetOwner();
    if (!owner) return;
    auto* world = static_cast<qelWorldComponent*>(owner->AddComponent(&qelWorldComponent::s_runtimeClass));
    // Collision callbacks lead to OnCollide, which begins both the pick-up and the hit.
    world->m_flags |= WCF_INVOKE_COLLIDE_CALLBACK;
    // An owner that already has a movement component keeps its own mass, gravity and frictions.
    // Only a component added here gets the constants, and it gets them before its Spawn runs.
    if (!owner->m_pMovementComponent) {
        auto* movement =
            static_cast<qelMovementComponent*>(owner->AddComponent(&qelMovementComponent::s_runtimeClass));
        movement->mass = MASS;
        movement->gravity = GRAVITY;
        movement->friction = FRICTION;
        movement->waterFriction = WATER_FRICTION;
        movement->waterGravity = WATER_GRAVITY;
        movement->Spawn();
    }
    // Set outside the branch, so an owner's existing movement component gets this air friction
    // too.
    OwnerMovement()->airFriction = AIR_FRICTION;
}

void qelThrowableComponent::SetupCallbacks() {
    qelActor* owner = GetOwner();
    qelAssert(owner);
    if (!owner) return;
    auto* modes = static_cast<qelModeStateComponent*>(owner->AddComponent(&qelModeStateComponent::s_runtimeClass));
    modes->SetModeTable(THROWABLE_MODE_TABLE, THROWABLE_MODE_COUNT);
    // The touch handler goes into the owner's events, while the mode handlers below go into the
    // mode component's own map, where the table's names are looked up.
    owner->m_events.Add(qelMakeDelegate("OnCollide", this, &qelThrowableComponent::OnCollide));
    qelDelegateMap& table = modes->m_delegates;
    table.Add(qelMakeDelegate("MODE_IdleTick", this, &qelThrowableComponent::MODE_IdleTick));
    table.Add(qelMakeDelegate("MODE_SetupPickup", this, &qelThrowableComponent::MODE_SetupPickup));
    table.Add(qelMakeDelegate("MODE_PickupTick", this, &qelThrowableComponent::MODE_PickupTick));
    table.Add(qelMakeDelegate("MODE_SetupFlying", this, &qelThrowableComponent::MODE_SetupFlying));
    table.Add(qelMakeDelegate("MODE_FlyingTick", this, &qelThrowableComponent::MODE_FlyingTick));
    // A restored object finds its thrower again through its saved target.
    qelGameObject* target = owner->GetTarget();
    // The target must be an actor with an enemy AI, the same demand TryPickup makes, so a target
    // of another kind isn't mistaken for a thrower.
    if (target && target->IsKindOf(qelActor::s_runtimeClass) &&
        static_cast<qelActor*>(target)->FindComponent(&qelEnemyAIComponent::s_runtimeClass)) {
        m_thrower = target;
    }
    // A restored owner isn't forced back to idle, so an object saved in the air or in the hands
    // can carry on from there.
    if (!owner->Deserialized()) {
        modes->Spawn();
        modes->SetMode(THROWABLE_MODE_IDLE, false);
    }
}

void qelThrowableComponent::Release() { m_thrower.Release(); }

// ---------------------------------------------------------------------------
// The thrower

void qelThrowableComponent::ForgetThrower() {
    // Both references go together. If the owner's target stayed, SetupCallbacks would take it for
    // the thrower again after a restore.
    m_thrower.Release();
    if (qelActor* owner = GetOwner()) owner->target.Release();
}

void qelThrowableComponent::RefuseThrower(qelActor* actor, const char* reason) {
    // One id is held: repeated refusals of the same actor stay silent, and refusing a different
    // actor warns and replaces the id.
    if (actor->objID != m_refusedID) {
        const qelActor* owner = GetOwner();
        g_pSystem->Warning("qelThrowableComponent: actor (TID: %i) cannot throw actor (TID: %i): %s\n", actor->TID,
                           owner ? owner->TID : -1, reason);
    }
    m_refusedID = actor->objID;
}

// Stops at the first missing component, so a warning names one even when several are absent. Later
// code leans on this check: HandPoint reads the render mesh without testing it.
bool qelThrowableComponent::ThrowerComplete(qelActor* actor) {
    if (!actor->m_pAnimTrackComponent) {
        RefuseThrower(actor, "it has no animation track component");
        return false;
    }
    if (!actor->m_pModeStateComponent) {
        RefuseThrower(actor, "it has no mode state component");
        return false;
    }
    if (!actor->m_pRenderMeshComponent) {
        RefuseThrower(actor, "it has no render mesh component");
        return false;
    }
    return true;
}

// A thrower that left play, or one whose definition lacks what a throw
// needs, ends the throw: a carried object is left where it is.
bool qelThrowableComponent::KeepThrower() {
    // With no thrower held the mode is left alone, so MODE_PickupTick has to return a carried
    // object to idle itself.
    if (!m_thrower) return false;
    qelActor* thrower = Thrower();
    if (thrower && ThrowerAI() && ThrowerComplete(thrower)) return true;
    ForgetThrower();
    qelModeStateComponent* modes = ModeState();
    // Only a carried object falls back to idle. One already in flight keeps its velocity and
    // finishes its flight without a thrower.
    if (modes && modes->Mode() == THROWABLE_MODE_CARRIED) modes->SetMode(THROWABLE_MODE_IDLE, false);
    return false;
}

// ---------------------------------------------------------------------------
// The tick

void qelThrowableComponent::Tick() {
    qelActor* owner = GetOwner();
    qelWorldComponent* world = OwnerWorld();
    qelMovementComponent* movement = OwnerMovement();
    qelAssert(world);
    qelAssert(movement);
    if (!owner || !world || !movement) return;
    // A copy, so the move works from one value even if a touch during it changes the owner's
    // velocity.
    const qelVec3 velocity = movement->velocity;
    // The limit is a squared speed: 0.0125 stands for about 0.112. That is above REST_SPEED, so a
    // flying object at a speed of 0.08 is no longer moved, yet still counts as flying.
    if (velocity.UnitSq() >= MOVE_SPEED_SQ) {
        qelClipInfo clip;
        // While it is non-solid, carried or still close to its thrower, the object's move also
        // skips clipping against actors.
        const uint32 flags = THROWABLE_CLIP_FLAGS | ((world->m_flags & WCF_NONSOLID) ? CF_NOCLIPACTORS : 0u);
        world->MoveAndCollide(clip, velocity, flags);
    }
    if (!KeepThrower()) return;
    qelModeStateComponent* modes = ModeState();
    // The thrower entering its throw mode launches the object before THROW_TIME. The last test
    // keeps an object already in flight from being launched again on each tick.
    if (modes && ModeOf(Thrower()) == THROWER_MODE_THROW && modes->Mode() != THROWABLE_MODE_FLYING) {
        modes->SetMode(THROWABLE_MODE_FLYING, false);
    }
}

void qelThrowableComponent::MODE_IdleTick() {
    qelWorldComponent* world = OwnerWorld();
    qelAssert(world);
    // Undoes the non-solid state left by the carry or the flight, so that the lying object can be
    // touched and picked up again.
    if (world) world->m_flags &= ~WCF_NONSOLID;
}

void qelThrowableComponent::MODE_SetupPickup() {
    qelMovementComponent* movement = OwnerMovement();
    qelAssert(movement);
    // Without this, Tick would go on moving the object by its old velocity while the carry places
    // it. Spin isn't reset here and carries over from earlier throws.
    if (movement) movement->velocity = qelVec3();
    blend = 0.0f;
    time = 0.0f;
}

void qelThrowableComponent::MODE_PickupTick() {
    qelActor* owner = GetOwner();
    qelWorldComponent* world = OwnerWorld();
    if (!owner || !world) return;
    world->m_flags |= WCF_NONSOLID;
    // Time counts ticks of a sixtieth of a second: the hold ends after about 18 ticks, the spin
    // reverses on the 48th and the throw comes on the 77th.
    time += TICK_SECONDS;
    if (!KeepThrower()) {
        // Restored without its thrower, or the thrower gone: nobody carries it.
        ModeState()->SetMode(THROWABLE_MODE_IDLE, false);
        return;
    }
    qelActor* thrower = Thrower();
    if (time >= HOLD_START) {
        qelVec3 hands;
        // HandPoint has recorded the refusal by now, so TryPickup won't take this actor again
        // while its id is the one remembered.
        if (!HandPoint(thrower, hands)) {
            ForgetThrower();
            ModeState()->SetMode(THROWABLE_MODE_IDLE, false);
            return;
        }
        // Refreshed on each tick after the hold. The last value before the launch sets how fast
        // the object yaws and rolls in flight.
        yawOffset = Wrap(thrower->yaw - owner->yaw);
        blend = qelMath::Min(blend + TICK_SECONDS, 1.0f);
        // Measured from the owner's present origin, not from where it lay: at a blend of 0.25 the
        // goal lies a quarter of the way along the gap that is left.
        const qelVec3 goal = owner->vOrigin + (hands - owner->vOrigin) * blend;
        qelRegion* region = world->GetNearPositionAndRegion(goal, owner->vOrigin, CF_NEARREGIONTEST);
        // Passing false keeps region enter and exit events from firing while the object is
        // carried.
        world->SetRegion(region, false);
        // A full-length carry adds spin for about thirty ticks and takes it away for about thirty,
        // so the two nearly cancel before the launch.
        spin += time < SPIN_TURN ? CARRY_SPIN : -CARRY_SPIN;
    }
    if (time >= THROW_TIME) ModeState()->SetMode(THROWABLE_MODE_FLYING, false);
}

bool qelThrowableComponent::HandPoint(qelActor* thrower, qelVec3& out) {
    const auto* mesh = static_cast<const qelRenderMeshComponent*>(thrower->m_pRenderMeshComponent);
    const renderMeshPose_t& pose = mesh->RenderSet();
    // Checking the higher index covers both hands: 20 joints or more are needed, since joint 19 is
    // read below.
    if (pose.transforms.Length() <= static_cast<uint32>(RIGHT_HAND_JOINT)) {
        RefuseThrower(thrower, qelStr::Format("its skeleton has %u joints, and the hands are joints %i and %i",
                                              pose.transforms.Length(), LEFT_HAND_JOINT, RIGHT_HAND_JOINT));
        return false;
    }
    // Joint positions are relative to the model, so the pose's model matrix brings them into the
    // world before they are averaged.
    const qelVec3 left = pose.model.TransformPoint(pose.transforms[LEFT_HAND_JOINT].position);
    const qelVec3 right = pose.model.TransformPoint(pose.transforms[RIGHT_HAND_JOINT].position);
    out = (left + right) * 0.5f;
    out.z += OwnerWorld()->height;
    return true;
}

// ---------------------------------------------------------------------------
// Flight

void qelThrowableComponent::MODE_SetupFlying() {
    // Without a usable thrower no launch velocity is set, and MODE_FlyingTick returns the object
    // to idle if it is too slow.
    qelEnemyAIComponent* ai = KeepThrower() ? ThrowerAI() : nullptr;
    if (!ai) return;
    LaunchToward(*ai);
}

void qelThrowableComponent::LaunchToward(qelEnemyAIComponent& ai) {
    const qelActor* owner = GetOwner();
    qelMovementComponent* movement = OwnerMovement();
    if (!owner || !movement) return;
    const qelAITargetInfo& sight = ai.m_targetInfo.cSight;
    float speed = BLIND_THROW_SPEED;
    float lift = BLIND_THROW_LIFT;
    // The thrower's own throw mode wins over a seen target. The blind values above remain when
    // neither case applies.
    if (ModeOf(Thrower()) == THROWER_MODE_THROW) {
        speed = OWN_THROW_SPEED;
        lift = OWN_THROW_LIFT;
    } else if (const qelActor* seen = sight.Target()) {
        const float r = Draw();
        // One draw shapes the whole arc: g runs from 3.5 down towards 2, and a larger g throws
        // faster and flatter. At a distance of 921.6 the speed equals g, so g = 3.5 gives speed
        // 3.5 with lift 1.15, and g = 2 gives speed 2 with lift 2.02.
        const float g = (1.0f - r) * AIM_FAR + AIM_NEAR * r;
        const float distance = std::sqrt((seen->vOrigin - owner->vOrigin).UnitSq());
        speed = distance / AIM_UNIT / AIM_TICKS * g;
        lift = AIM_UNIT / (g * AIM_LIFT_DIVISOR);
    }
    // The direction comes from the sight's stored position in all three cases; the seen actor's
    // own origin only sets the distance.
    const qelVec3 toward = sight.m_vTargetPos - owner->vOrigin;
    const qelVec3 unit = toward * qelMath::InvSqrt(toward.UnitSq());
    const float r2 = Draw();
    // Only the horizontal part is scaled by 15. The lift gains a random amount above 0 and up to
    // 2.56, so an own throw rises at between 3.41 and 5.97. The direction's own height is dropped.
    movement->velocity = qelVec3(unit.x * speed * SPEED_SCALE, unit.y * speed * SPEED_SCALE,
                                 lift + LIFT_SPREAD * (1.0f - r2));
}

void qelThrowableComponent::MODE_FlyingTick() {
    qelActor* owner = GetOwner();
    qelWorldComponent* world = OwnerWorld();
    qelMovementComponent* movement = OwnerMovement();
    if (!owner || !world || !movement) return;
    if (KeepThrower()) {
        world->m_flags |= WCF_NONSOLID;
        const qelActor* thrower = Thrower();
        const qelWorldComponent* throwerWorld = WorldOf(thrower);
        // Radii of 20 and 10 give a reach of 120. A thrower without a world component counts as
        // radius 0.
        const float reach = RELEASE_REACH * ((throwerWorld ? throwerWorld->radius : 0.0f) + world->radius);
        const float dx = thrower->vOrigin.x - owner->vOrigin.x;
        const float dy = thrower->vOrigin.y - owner->vOrigin.y;
        // Only the horizontal distance counts. Once the thrower is let go, the next tick takes the
        // other branch and makes the object solid.
        if (dx * dx + dy * dy > reach * reach) ForgetThrower();
    } else {
        world->m_flags &= ~WCF_NONSOLID;
    }
    const float speed = std::sqrt(movement->velocity.UnitSq());
    if (speed <= REST_SPEED) {
        ModeState()->SetMode(THROWABLE_MODE_IDLE, false);
        ForgetThrower();
        return;
    }
    // Spin builds up tick by tick, so the tumbling quickens: at speed 102.4 it grows by 1.25
    // degrees a tick, and a fifteenth of the total goes into the pitch.
    spin += qelMath::Deg2Rad(speed / SPIN_SPEED_UNIT) * SPIN_GROWTH;
    owner->pitch = Wrap(owner->pitch + Wrap(spin / TURN_SHARE));
    // The yaw offset isn't used up here, so the turn stays steady: an offset of 30 degrees gives 2
    // degrees a tick, taken from the yaw and added to the roll.
    owner->yaw = Wrap(owner->yaw - Wrap(yawOffset / TURN_SHARE));
    owner->roll = Wrap(owner->roll + Wrap(yawOffset / TURN_SHARE));
}

// ---------------------------------------------------------------------------
// Touches

void qelThrowableComponent::OnCollide(void* pointer) {
    auto* other = static_cast<qelActor*>(pointer);
    // Dead actors and those without health neither take the object nor get hurt by it.
    if (!other || (other->Flags & AF_DEAD) || other->Health <= 0.0f) return;
    qelModeStateComponent* modes = ModeState();
    qelAssert(modes);
    qelAssert(OwnerWorld());
    if (!modes || !OwnerWorld()) return;
    if (modes->Mode() == THROWABLE_MODE_FLYING) {
        HitWhileFlying(other);
        return;
    }
    TryPickup(other);
}

void qelThrowableComponent::HitWhileFlying(qelActor* other) {
    qelActor* owner = GetOwner();
    // The thrower is spared only while it is held; after ForgetThrower it can be hit like another
    // actor.
    if (other == owner || other == m_thrower.Get()) return;
    KickLocalView(*other);
    qelDamageInfo info{};
    // The object itself is both inflictor and source, so the damage record doesn't name the
    // thrower.
    info.inflictor = owner;
    info.particle = nullptr;
    info.source = owner;
    info.target = other;
    info.hits = HIT_DAMAGE;
    info.radius = HIT_RADIUS;
    info.flags = DF_NORMAL;
    info.boneID = -1;
    info.boneFlags = 0;
    info.extra = -1;
    other->InflictDamage(info);
    // Leaving the flying mode makes this the throw's only blow, since a later touch goes to
    // TryPickup.
    ModeState()->SetMode(THROWABLE_MODE_IDLE, false);
}

void qelThrowableComponent::TryPickup(qelActor* other) {
    if (!other->FindComponent(&qelEnemyAIComponent::s_runtimeClass) || !other->m_pModeStateComponent) return;
    const int32 mode = ModeOf(other);
    // An enemy already picking up or throwing is left alone, so its current action isn't
    // restarted.
    if (mode == THROWER_MODE_PICKUP || mode == THROWER_MODE_THROW) return;
    if (other->objID == m_refusedID || !ThrowerComplete(other)) return;
    // The thrower is stored before either mode changes, because the carry's handlers look it up
    // through KeepThrower. The owner's target keeps a second record, from which a restored object
    // finds its thrower.
    m_thrower = other;
    GetOwner()->SetTarget(other);
    static_cast<qelModeStateComponent*>(other->m_pModeStateComponent)->SetMode(THROWER_MODE_PICKUP, false);
    ModeState()->SetMode(THROWABLE_MODE_CARRIED, false);
}

// ---------------------------------------------------------------------------
// Saves

void qelThrowableComponent::Serialize(qelBlockArchive& archive) {
    // The order of the blocks is the save format and must match Deserialize. The thrower isn't
    // among them; it returns through the owner's target in SetupCallbacks.
    qelComponent::Serialize(archive);
    archive.Write(yawOffset);
    archive.Write(spin);
    archive.Write(blend);
    archive.Write(time);
}

void qelThrowableComponent::Deserialize(qelBlockArchive& archive) {
    qelComponent::Deserialize(archive);
    ReadSavedBlock(archive, yawOffset, "yaw offset");
    ReadSavedBlock(archive, spin, "spin");
    ReadSavedBlock(archive, blend, "blend");
    ReadSavedBlock(archive, time, "time");
}

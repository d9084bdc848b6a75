/*
 * Works out an actor's velocity each tick and hands it to the world component to move and collide.
 * Tick fixes the order: ease the region's current, bring the state flags in line with the world,
 * damp the velocity or apply gravity by those flags, add the current, then move. Knockback from
 * OnDamage goes into the same velocity, and the water handlers switch MCF_UNDERWATER, which Damp
 * obeys.
 */
#include "game/components/movementComponent.h"

#include <algorithm>
#include <cmath>

#include "core/blockArchive.h"
#include "game/actors/actor.h"
#include "game/collision/clipFlags.h"
#include "game/collision/clipInfo.h"
#include "game/components/worldComponent.h"
#include "game/particles/particle.h"
#include "game/world/region.h"
#include "math/angle.h"
#include "math/mathlib.h"
#include "math/matrix.h"
#include "system/system.h"

QEL_DEFINE_CLASS(qelMovementComponent, qelComponent);


namespace {

constexpr float DEG_TO_RAD = 0.017453292f;
// Nearly at rest under water: the squared speed at which sinking starts.
constexpr float REST_SPEED_SQ = 0.01f;
// A knockback's hit values: strength, then the push (side, forward, up).
constexpr int32 HIT_STRENGTH = 2;
constexpr int32 HIT_PUSH = 3;
// DEFAULT_MASS cancels against the division in OnDamage: a strength of 127 multiplies the push by
// 10 whatever the actor's mass. The mass property counts only in the speed limit there.
constexpr float KNOCKBACK_SCALE = 10.0f * qelMovementComponent::DEFAULT_MASS / 127.0f;
constexpr float PARTICLE_FALLOFF = 2.56f;

constexpr uint16 WATER_OR_ANTIGRAVITY = WCF_ON_WATER | WCF_UNDER_WATER | WCF_IN_ANTIGRAVITY;
constexpr uint16 ANY_WATER = WCF_ON_WATER | WCF_UNDER_WATER | WCF_IN_SHALLOW_WATER;

float FiniteOrZero(float value) { return std::isfinite(value) ? value : 0.0f; }

}  // namespace

// Objects come zero-filled: the members' own initialisers set the rest.
qelMovementComponent::qelMovementComponent() : clipFlags(CF_SIMPLE_OBJECT) {}
qelMovementComponent::~qelMovementComponent() = default;

void qelMovementComponent::RegisterProperties(qelPropertyList& list) {
    AddProperty(list, &mass, "mass", DEFAULT_MASS, PF_OWN_BLOCK_ONLY);
    AddProperty(list, &gravity, "gravity", DEFAULT_GRAVITY, PF_OWN_BLOCK_ONLY);
    AddProperty(list, &friction, "friction", DEFAULT_FRICTION, PF_OWN_BLOCK_ONLY);
    AddProperty(list, &airFriction, "airFriction", DEFAULT_AIR_FRICTION, PF_OWN_BLOCK_ONLY);
    AddProperty(list, &waterFriction, "waterFriction", DEFAULT_WATER_FRICTION, PF_OWN_BLOCK_ONLY);
    AddProperty(list, &waterGravity, "waterGravity", DEFAULT_WATER_GRAVITY, PF_OWN_BLOCK_ONLY);
}

void qelMovementComponent::Spawn() { ApplyProperties(m_pDefinition); }

void qelMovementComponent::SetupCallbacks() {
    qelDelegateMap& events = GetOwner()->m_events;
    events.Add(qelMakeDelegate("OnDamage", this, &qelMovementComponent::OnDamage));
    events.Add(qelMakeDelegate("OnRespawn", this, &qelMovementComponent::OnRespawn));
}

qelWorldComponent* qelMovementComponent::World() const {
    return static_cast<qelWorldComponent*>(GetOwner()->m_pWorldComponent);
}

// ---------------------------------------------------------------------------
// The tick

void qelMovementComponent::Tick() {
    qelAssert(m_pOwner.Get());
    if (GetOwner()->Flags & AF_HIDDEN) return;
    flags &= ~MCF_SLIDING;
    qelWorldComponent* world = World();
    UpdateCurrent(world);
    if (world) UpdateFlagsFromWorld(world);
    Damp(world);
    velocity += current;
    Move(world);
}

void qelMovementComponent::UpdateFlagsFromWorld(qelWorldComponent* world) {
    // Water alone sets nothing here: it merely keeps the flag the water handlers set, while
    // antigravity sets it. With neither, the flag is cleared even if OnWaterExit did not run.
    if (!(world->m_flags & WATER_OR_ANTIGRAVITY)) {
        flags &= ~MCF_UNDERWATER;
    } else if (world->m_flags & WCF_IN_ANTIGRAVITY) {
        flags |= MCF_UNDERWATER;
    }
    if (!world->Region() || (flags & MCF_UNDERWATER)) return;
    sinkSpeed = 0.0f;
    if (world->OnGround()) {
        flags &= ~(MCF_FALLING | MCF_DISABLE_AIR_FRICTION_UNTIL_LAND);
        if (!(flags & MCF_NO_GRAVITY)) velocity.z = 0.0f;
        return;
    }
    flags |= MCF_FALLING;
    if (flags & MCF_ALLOW_SLIDING) flags |= MCF_SLIDING;
}

// One regime applies per tick, underwater first. MCF_NO_GRAVITY wins over falling and damps z by
// airFriction; a falling body loses gravity from z with no drag, so from rest a gravity of 2 gives
// -2, -4, -6. Sliding or a knockback not yet landed leaves x and y undamped in the air.
void qelMovementComponent::Damp(qelWorldComponent* world) {
    if (flags & MCF_UNDERWATER) {
        velocity *= waterFriction;
        Sink(world);
        return;
    }
    if (flags & (MCF_NO_GRAVITY | MCF_FALLING)) {
        velocity.z = (flags & MCF_NO_GRAVITY) ? velocity.z * airFriction : velocity.z - gravity;
        if (!(flags & (MCF_SLIDING | MCF_DISABLE_AIR_FRICTION_UNTIL_LAND))) {
            velocity.x *= airFriction;
            velocity.y *= airFriction;
        }
        return;
    }
    velocity.x *= friction;
    velocity.y *= friction;
}

// Fully under water and nearly at rest the body drifts down toward the
// water gravity, more slowly near the floor.
void qelMovementComponent::Sink(qelWorldComponent* world) {
    if (!world || !world->Region() || world->WaterLevel() != 3 || velocity.UnitSq() > REST_SPEED_SQ) return;
    // Closes a sixth of the gap to waterGravity, then takes back 1/d, where d is an eighth of the
    // height above the floor: a tenth at 80 units, and at most half, from 16 units down.
    sinkSpeed += (waterGravity - sinkSpeed) / 6.0f;
    const qelVec3& at = GetOwner()->vOrigin;
    const float d = (at.z - world->Region()->GetFloorHeight(at)) * 0.125f;
    sinkSpeed -= sinkSpeed / std::max(2.0f, d);
    velocity.z -= sinkSpeed;
}

void qelMovementComponent::UpdateCurrent(qelWorldComponent* world) {
    const qelRegion* region = world ? world->Region() : nullptr;
    const qelRegionSet* set = region ? region->m_pRegionSet : nullptr;
    if (!set) {
        current = qelVec3();
        return;
    }
    const uint16 special = set->SpecialFlags();
    const bool inWater = (world->m_flags & ANY_WATER) != 0;
    // Out of the water the current is dropped at once rather than eased out, unless the region set
    // asks to keep it.
    if (!inWater && !(special & RSF2_STAYINCURRENT)) {
        current = qelVec3();
        return;
    }
    const uint8 speed = set->CurrentSpeed();
    qelVec3 target;
    if (special & RSF2_CURRENT) {
        // Scaled by the share of speed friction removes each tick. Where Damp uses the same
        // factor, the current added in Tick builds up to 1.5 * speed * direction / 127: speed 2
        // and direction 127 settle at 3 units.
        const float c = 1.0f - (inWater ? waterFriction : friction);
        const int8* direction = set->CurrentDirection();
        const float scale = 3.0f * speed * 0.5f * c / 127.0f;
        target = qelVec3(direction[0] * scale, direction[1] * scale, direction[2] * scale);
        TurnWithCurrent(special, speed, target);
    }
    // Faster currents take hold sooner: speed 4 closes 0.3 of the gap per tick, and from 14 up the
    // clamp makes it immediate.
    const float blend = std::clamp(speed * 0.3f * 0.25f, 0.0f, 1.0f);
    current.x += (target.x - current.x) * blend;
    current.y += (target.y - current.y) * blend;
    const float z1 = current.z + (target.z - current.z) * blend;
    // Vertical current acts only under water, where z closes a further fifth of the remaining gap:
    // from 0 toward 1 with blend 0.5 it reaches 0.5, then 0.6.
    current.z = (world->m_flags & WCF_UNDER_WATER) ? z1 + (target.z - z1) * 0.2f : 0.0f;
}

void qelMovementComponent::TurnWithCurrent(uint16 special, uint8 speed, const qelVec3& target) {
    qelActor* owner = GetOwner();
    if (special & RSF2_CURRENTSWIRLCCW) {
        owner->yaw = qelAngle::Wrap(owner->yaw - (speed + 1.0f) * 0.5f * DEG_TO_RAD);
    }
    if (!(special & RSF2_ORIENTCAMERA)) return;
    const float toward = (target.x == 0.0f && target.y == 0.0f) ? 0.0f : std::atan2(target.x, target.y);
    if (toward != owner->yaw) owner->yaw = qelAngle(owner->yaw).Interpolate(toward, 0.75f * speed);
}

void qelMovementComponent::Move(qelWorldComponent* world) {
    if (!(flags & MCF_PROCESS_MOVEMENT) || !world || velocity.UnitSq() == 0.0f) return;
    qelClipInfo clip;
    world->MoveAndCollide(clip, velocity, clipFlags);
}

// ---------------------------------------------------------------------------
// Handlers

void qelMovementComponent::OnDamage(void* damageInfo) {
    qelAssert(damageInfo);
    const qelDamageInfo& info = *static_cast<const qelDamageInfo*>(damageInfo);
    if (flags & (MCF_NO_GRAVITY | MCF_FALLING)) return;
    const float strength = info.hitValues[HIT_STRENGTH];
    const qelVec3 push(info.hitValues[HIT_PUSH], info.hitValues[HIT_PUSH + 1], info.hitValues[HIT_PUSH + 2]);
    // Scripts and packets fill these: a value that is not a number pushes
    // nothing rather than poisoning the velocity.
    if (!std::isfinite(strength) || !std::isfinite(push.x) || !std::isfinite(push.y) || !std::isfinite(push.z)) {
        return;
    }
    const float a = strength * KNOCKBACK_SCALE;
    qelVec3 impulse = push * (a / DEFAULT_MASS);
    if (impulse.UnitSq() == 0.0f) return;
    // KnockbackDirection also weakens impulse by reference, so it has to run before impulse is
    // applied.
    const qelMatrix look(KnockbackDirection(info, impulse));
    qelActor* owner = GetOwner();
    const qelWorldComponent* world = World();
    // While OnGround holds, UpdateFlagsFromWorld zeroes velocity.z under gravity, so the body is
    // raised for an upward push to last.
    if (world && world->OnGround()) owner->vOrigin.z += KNOCKBACK_LIFT;
    velocity += look.GetRow(0) * impulse.x + look.GetRow(1) * impulse.y + look.GetRow(2) * impulse.z;
    flags |= MCF_DISABLE_AIR_FRICTION_UNTIL_LAND;
    // Limits the whole velocity, not just this push, to a quarter of mass: with mass 40 the limit
    // is 20, a speed of 20 doubles to 40, g is 0.5 and the speed becomes 10.
    const float doubled = 2.0f * velocity.Unit();
    const float limit = mass * 0.5f;
    if (doubled > limit) {
        const float g = limit / std::max(doubled, 1.0f);
        if (g < 1.0f) velocity *= g;
    }
}

qelVec3 qelMovementComponent::KnockbackDirection(const qelDamageInfo& info, qelVec3& impulse) const {
    const qelActor* owner = GetOwner();
    if (info.particle) {
        const qelVec3 direction = owner->vOrigin - info.particle->vOrigin;
        const float r = std::max(info.radius, 1.0f);
        // Full strength up to r / 2.56, then weaker with distance: a radius of 256 keeps the whole
        // push to 100 units and halves it at 200.
        const float f = r / std::max(direction.Unit(), 1.0f) / PARTICLE_FALLOFF;
        if (f < 1.0f) impulse *= f;
        return direction;
    }
    // The vector runs from the owner to the other actor, the reverse of the particle case. With
    // neither actor given, the owner's own facing is used.
    const qelActor* from = info.inflictor ? info.inflictor : info.source;
    if (from) return from->vOrigin - owner->vOrigin;
    return owner->GetForwardVector();
}

void qelMovementComponent::OnRespawn() {
    ApplyProperties(m_pDefinition);
    flags &= ~(MCF_NO_GRAVITY | MCF_UNDERWATER);
    flags |= MCF_ALLOW_SLIDING;
    velocity = qelVec3();
}

void qelMovementComponent::OnWaterEnter() { flags |= MCF_UNDERWATER; }

// A dive halves the sideways speed but leaves z, so the plunge carries on downward.
void qelMovementComponent::OnWaterDive() {
    flags |= MCF_UNDERWATER;
    velocity.x *= 0.5f;
    velocity.y *= 0.5f;
}

void qelMovementComponent::OnWaterExit() { flags &= ~MCF_UNDERWATER; }

// ---------------------------------------------------------------------------
// Saves

void qelMovementComponent::Serialize(qelBlockArchive& archive) {
    // The current is not saved, as UpdateCurrent works it out again from the region. Deserialize
    // has to read the values in this same order.
    qelComponent::Serialize(archive);
    archive.Write(sinkSpeed);
    archive.Write(velocity);
    archive.Write(flags);
}

void qelMovementComponent::Deserialize(qelBlockArchive& archive) {
    qelComponent::Deserialize(archive);
    if (!ReadSavedBlock(archive, sinkSpeed, "sink speed") || !ReadSavedBlock(archive, velocity, "velocity") ||
        !ReadSavedBlock(archive, flags, "flags")) {
        return;
    }
    // Damping only scales and subtracts, so a NaN or infinity from a save would never die away by
    // itself.
    sinkSpeed = FiniteOrZero(sinkSpeed);
    velocity = qelVec3(FiniteOrZero(velocity.x), FiniteOrZero(velocity.y), FiniteOrZero(velocity.z));
}

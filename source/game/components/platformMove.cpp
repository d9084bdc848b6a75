// The platform's tick: the riders a save left pending, the hover, the
// special motion (sink, rise, shake) and the move that carries the riders.

#include "core/assert.h"
#include "game/actors/actor.h"
#include "game/components/modeStateComponent.h"
#include "game/components/movementComponent.h"
#include "game/components/platformComponent.h"
#include "game/components/playerSpringBobComponent.h"
#include "game/components/renderSpriteComponent.h"
#include "game/components/worldComponent.h"
#include "game/player/puppet.h"
#include "game/world/region.h"
#include "game/world/world.h"
#include "math/angle.h"
#include "math/mathlib.h"
#include "math/random.h"

namespace {

constexpr float RADIANS_PER_DEGREE = 0.017453292f;
// The shake ends after its first tick.
constexpr float SHAKE_TIME = 0.2f;

// Gives null for a link without an actor and for an actor without a world component; the loops
// over the riders skip both.
qelWorldComponent* RiderWorld(const qelAreaLink* link) {
    const auto* rider = static_cast<const qelActor*>(link->m_pOwner);
    return rider ? static_cast<qelWorldComponent*>(rider->m_pWorldComponent) : nullptr;
}

}  // namespace

// The ring closes on m_riders itself, which is the head and not a rider. An empty ring points back
// to the head at once and gives 0.
int32 qelPlatformComponent::RiderCount() const {
    int32 count = 0;
    for (const qelAreaLink* link = m_riders.m_pNext; link != &m_riders; link = link->m_pNext) count++;
    return count;
}

// The order matters. Pending riders are linked first, so that the first move after a load carries
// them, and UpdateSpecial runs before UpdateMove, which adds its offset to the position.
void qelPlatformComponent::Tick() {
    if (qelRenderSpriteComponent::InEditor() || !m_bActive) return;
    qelActor* owner = GetOwner();
    if (!owner) return;
    ResolvePendingRiders();
    owner->Flags &= ~AF_DEAD;
    // The phase grows without being wrapped. Hover type 1 takes sines of 1.1, 1.2 and 1.3 times
    // the phase, and these would jump if it were cut back at a full turn.
    hoverPhase += hoverPeriod * MODE_TIME_STEP;
    UpdateSpecial();
    UpdateMove();
    // The rider waits and the held moves read this flag, so it has to fall once the ring is empty.
    if ((flags & PF_RIDDEN) && !m_riders.IsLinked()) flags &= ~PF_RIDDEN;
}

// A save may list an id twice; the actor joins the ring once, and the ids
// matching no actor are dropped with the list.
void qelPlatformComponent::ResolvePendingRiders() {
    // The list is emptied at the end of this method, so the walk over the game objects is paid for
    // once after a load and not on later ticks.
    if (m_pendingRiders.Length() == 0) return;
    for (qelGameObject* object = qelGameObject::First(); object; object = object->Next()) {
        if (!object->IsKindOf(qelActor::s_runtimeClass)) continue;
        auto* actor = static_cast<qelActor*>(object);
        auto* world = static_cast<qelWorldComponent*>(actor->m_pWorldComponent);
        if (!world) continue;
        bool listed = false;
        for (uint32 i = 0; i < m_pendingRiders.Length();) {
            if (m_pendingRiders[i] == static_cast<uint32>(actor->objID)) {
                listed = true;
                // The index stays put after a removal, because another entry now sits there. With
                // ids 7, 9, 7, actor 7 takes out both sevens and is linked once.
                m_pendingRiders.Remove(i);
            } else {
                i++;
            }
        }
        if (!listed) continue;
        // A link can be in one ring at a time, so it leaves the ring it may be in before it joins
        // this one.
        world->m_platformRiderLink.Unlink();
        world->m_platformRiderLink.LinkAtTail(m_riders, nullptr);
    }
    m_pendingRiders.Empty();
}

// ---------------------------------------------------------------------------
// Special motion

void qelPlatformComponent::SetSinkOffset() {
    // The full depth is set first, so a sink time of 0 drops the platform at once and the division
    // below is not reached.
    specialOffset.z = -specialSinkDist;
    if (specialSinkTime > 0.0f) {
        // Half a cosine wave eases both ends. With a distance of 32, the offset is 0 at timer 0,
        // -16 at half the sink time and -32 at the full time.
        specialOffset.z = (0.5f - 0.5f * qelMath::Cos(qelMath::PI * specialTimer / specialSinkTime)) * -specialSinkDist;
    }
}

// Steps the special motion by one tick. The path is none, shake if asked for, sink, rise and back
// to none; sink and stay is an end state, with no way out of it here. The shake and the sink share
// specialTimer.
void qelPlatformComponent::UpdateSpecial() {
    if (qelRenderSpriteComponent::InEditor()) return;
    switch (specialState) {
    case PSS_NONE:
        if (!(flags & (PF_SINK_AND_RISE | PF_SINK_AND_STAY))) return;
        if (flags & PF_DELAY_WHILE_RIDDEN) {
            if (!Ridden()) {
                // Stepping off clears the count, so the ridden ticks must be consecutive.
                specialDelayCount = 0.0f;
                return;
            }
            // Counts ticks: with specialDelay 30 the motion begins on the thirtieth ridden tick.
            specialDelayCount += 1.0f;
        }
        if (specialDelayCount < specialDelay) return;
        specialTimer = 0.0f;
        if (flags & PF_SHAKE_FIRST) {
            specialState = PSS_SHAKE;
        } else if (flags & PF_SINK_AND_RISE) {
            // With both options set, sink and rise wins, here as after the shake.
            specialState = PSS_SINK;
        } else if (flags & PF_SINK_AND_STAY) {
            specialState = PSS_SINK_AND_STAY;
        }
        return;
    case PSS_SINK:
        if (specialTimer < specialSinkTime) {
            specialTimer += MODE_TIME_STEP;
        } else if (flags & PF_HIDE_WHEN_SUNK) {
            // The state does not change on this path, so a platform hidden at the bottom does not
            // rise.
            SetRenderMeshActive(false);
        } else {
            // The last step may overshoot, and the cosine would turn upward again past the sink
            // time. Cutting the timer back holds the platform at full depth and starts the rise
            // from there.
            specialTimer = specialSinkTime;
            // A platform that waits at its end for a rider to come or go
            // stays down for it.
            const bool held = (flags & (PF_END_WAITS_FOR_RIDER | PF_RIDDEN)) == PF_END_WAITS_FOR_RIDER ||
                              (flags & (PF_END_WAITS_WHILE_RIDDEN | PF_RIDDEN)) ==
                                  (PF_END_WAITS_WHILE_RIDDEN | PF_RIDDEN);
            if (!held) specialState = PSS_RISE;
        }
        SetSinkOffset();
        return;
    case PSS_RISE:
        if (specialTimer > 0.0f) {
            // Running the timer backwards through the same curve makes the rise mirror the sink.
            specialTimer -= MODE_TIME_STEP;
        } else {
            specialState = PSS_NONE;
            // The next sink has to wait for the whole delay again.
            specialDelayCount = 0.0f;
        }
        SetSinkOffset();
        return;
    case PSS_SHAKE:
        // The offset is replaced and not added to, so the shakes do not build up into a drift.
        specialOffset = qelVec3(qelMath::RandCFloat() * SHAKE_REACH, qelMath::RandCFloat() * SHAKE_REACH,
                                qelMath::RandCFloat() * SHAKE_REACH);
        specialTimer += MODE_TIME_STEP;
        if (specialTimer > SHAKE_TIME) {
            if (flags & PF_SINK_AND_RISE) {
                // The timer is not set back, so the sink goes on from the time the shake has used.
                specialState = PSS_SINK;
            } else if (flags & PF_SINK_AND_STAY) {
                specialState = PSS_SINK_AND_STAY;
            }
        }
        return;
    case PSS_SINK_AND_STAY:
        if (specialTimer < specialSinkTime) specialTimer += 1.0f;
        SetSinkOffset();
        if (flags & PF_HIDE_WHEN_SUNK) SetRenderMeshActive(false);
        return;
    default:
        return;
    }
}

// ---------------------------------------------------------------------------
// The move

float qelPlatformComponent::NextYaw(float oldYaw, float s) const {
    float yaw = oldYaw;
    const qelModeStateComponent* modes = ModeState();
    // MF_IDLE is set in the mode table for the two waits, so idle means standing at either end.
    const bool idle = modes && (modes->ModeFlags() & MF_IDLE);
    if (rotationType == 0) {
        // Type 0 ties the facing to the travel: with a rotation of 90 degrees the platform has
        // turned 45 at s 0.5, and it turns back on the way home.
        yaw = startYaw + rotation * s;
    } else if (rotationType == 2 || (rotationType == 1 && !idle)) {
        // These types add to the current yaw and ignore the travel. Type 1 turns while a move is
        // on, type 2 during the waits as well, and other types keep their yaw.
        yaw += qelAngle::Wrap(rotation * TURN_RATE);
    }
    return qelAngle::Wrap(yaw);
}

void qelPlatformComponent::UpdateMove() {
    if (qelRenderSpriteComponent::InEditor() || !ModeState()) return;
    qelActor* owner = GetOwner();
    const float f = moveFraction;
    // A mode's last step can carry the fraction past an end, and the platform then stands where it
    // is. A sinking one must go on, as its special offset changes during the wait; the clamp below
    // takes care of its fraction.
    if ((f < 0.0f || f > 1.0f) && !(flags & (PF_SINK_AND_RISE | PF_SINK_AND_STAY))) return;
    qelWorldComponent* world = OwnerWorld();
    qelAssert(world);
    if (!world) return;
    world->m_flags |= WCF_NO_CLAMP_TO_FLOOR;

    float s = f;
    qelMath::Clamp(s, 0.0f, 1.0f);
    // Style 0 eases in and out: 0.25 becomes about 0.146, 0.5 stays 0.5. Other styles move at an
    // even speed.
    if (motionStyle == 0) s = (1.0f - qelMath::Cos(s * 180.0f * RADIANS_PER_DEGREE)) * 0.5f;
    qelVec3 travel(0.0f, 0.0f, vertDist);
    if (collisionType != PCT_FLOOR_REGION) {
        travel.x = qelMath::Sin(horizDir) * horizDist;
        travel.y = qelMath::Cos(horizDir) * horizDist;
    }
    // Built from startPosition each tick and not from the last position, so rounding and hover do
    // not add up.
    qelVec3 position = startPosition + travel * s;
    if (type == 0) {
        position.z += qelMath::Sin(hoverPhase) * hoverAmplitude;
    } else if (type == 1) {
        // The four sines are quartered, so their sum stays within hoverAmplitude.
        position.z += 0.25f * hoverAmplitude *
                      (qelMath::Sin(1.1f * hoverPhase) + qelMath::Sin(hoverPhase) + qelMath::Sin(1.2f * hoverPhase) +
                       qelMath::Sin(1.3f * hoverPhase));
    }
    position += specialOffset;
    currentPosition = position;
    // Taken before the owner is moved, this is the step of this tick, and the riders get the same
    // one.
    const qelVec3 delta = position - owner->vOrigin;

    const float oldYaw = qelAngle::Wrap(owner->yaw);
    owner->yaw = NextYaw(oldYaw, s);
    // Old minus new: the turn that RotateZ gives the riders' offsets, so
    // that they turn the way the owner's facing does.
    const float turn = qelAngle(oldYaw).Diff(owner->yaw).Radians();

    if (collisionType == PCT_FLOOR_REGION) {
        // Only the z part of the step is used there, and the turn is not passed on.
        MoveFloorRegion(delta);
    } else {
        MoveShape(delta, turn);
    }
}

void qelPlatformComponent::SetRiderHeight(qelWorldComponent& rider, float z, float rise) const {
    qelActor* actor = rider.GetOwner();
    actor->vOrigin.z = z;
    rider.landingDepth = 0.0f;
    // Going down or standing level, the rider's speed and eye are left alone.
    if (rise <= 0.0f) return;
    if (auto* body = static_cast<qelMovementComponent*>(actor->m_pMovementComponent)) body->velocity.z = 0.0f;
    if (!actor->IsKindOf(qelPuppet::s_runtimeClass)) return;
    // viewHeight is a world height and not an offset from the body. Without this the spring would
    // see the lift as a growing gap and the eye would lag behind.
    if (qelPlayerSpringBobComponent* bob = static_cast<qelPuppet*>(actor)->springBob) bob->viewHeight += rise;
}

// The owner's region is the lift's floor: the floor and the owner move up
// or down together and the riders stand on it. The floor never moves
// sideways nor turns.
void qelPlatformComponent::MoveFloorRegion(const qelVec3& delta) {
    qelActor* owner = GetOwner();
    qelWorldComponent* world = OwnerWorld();
    if (world->m_pRegion && g_pWorld) {
        // Must come before the owner's own z changes, or the step would be counted twice.
        g_pWorld->SetFloorHeight(world->m_pRegion, owner->vOrigin.z + delta.z);
    } else {
        WarnShapeless();
    }
    owner->vOrigin.z += delta.z;
    for (qelAreaLink* link = m_riders.m_pNext; link != &m_riders; link = link->m_pNext) {
        qelWorldComponent* rider = RiderWorld(link);
        if (!rider) continue;
        // The height is shifted by the step and not looked up again: 100 with a step of -2 gives
        // 98, and the rider is put exactly there.
        rider->floorHeight += delta.z;
        SetRiderHeight(*rider, rider->floorHeight, delta.z);
    }
}

void qelPlatformComponent::MoveShape(const qelVec3& delta, float turn) {
    qelActor* owner = GetOwner();
    qelWorldComponent* world = OwnerWorld();
    // A platform standing still skips the new region search and relinking, but the loop still
    // runs, since it may turn or have riders to set on its surface.
    const bool moved = delta.UnitSq() > 0.0f;
    if (moved) {
        owner->vOrigin += delta;
        world->FindRegionAtOrigin(owner->vOrigin, true);
        world->LinkArea();
    }
    for (qelAreaLink* link = m_riders.m_pNext; link != &m_riders; link = link->m_pNext) {
        qelWorldComponent* rider = RiderWorld(link);
        if (!rider) continue;
        qelActor* actor = rider->GetOwner();
        if (moved) {
            // The owner has already moved by the same step, so the rider's offset from it is
            // unchanged and can be turned below.
            actor->vOrigin += delta;
            rider->SetPosition(actor->vOrigin, true);
        }
        if (rotation != 0.0f) {
            qelMatrix spin;
            spin.RotateZ(turn);
            const qelVec3 offset = actor->vOrigin - owner->vOrigin;
            // The z part is left out, so the turn moves the rider level; the height comes from the
            // surface afterwards.
            const qelVec3 turned = spin.TransformVector(qelVec3(offset.x, offset.y, 0.0f));
            actor->vOrigin.x = owner->vOrigin.x + turned.x;
            actor->vOrigin.y = owner->vOrigin.y + turned.y;
            rider->SetPosition(actor->vOrigin, true);
            // The turn is old minus new, so subtracting it follows the platform: from 0.2 to 0.5
            // the turn is -0.3 and the rider's yaw grows by 0.3.
            actor->yaw = qelAngle::Wrap(actor->yaw - turn);
        }
        // Asked for after the move and the turn, because the height depends on where the rider
        // ends up.
        rider->floorHeight = GetSurfaceHeight(actor->vOrigin);
        SetRiderHeight(*rider, rider->floorHeight, delta.z);
    }
}

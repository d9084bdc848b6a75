/*
 * Copies the puppet's movement state, with the parts of it held by the movement, spring bob and
 * world components, into a flat snapshot and writes it back. Both directions walk the same
 * member-pointer tables, so a slot of an array stands for the same field on the way out and on the
 * way back. Data of an absent component is skipped rather than treated as an error. On restore the
 * region goes last, once the puppet's own fields and the velocity are back.
 */
#include "game/player/puppetMoveSnapshot.h"

#include <iterator>

#include "game/components/movementComponent.h"
#include "game/components/playerSpringBobComponent.h"
#include "game/components/worldComponent.h"

namespace {

// The copy loops run to the table's length, so a field added there without a fifteenth slot in
// motion would write past the array. This stops the build instead.
static_assert(std::size(PUPPET_MOTION_FIELDS) == std::size(puppetMoveSnapshot_t{}.motion));

// The position in this table is the slot number: velocity is slot 0 and impulse slot 6, which the
// snapshot's own comment calls the vertical speed.
constexpr float qelPlayerSpringBobComponent::*SPRING_BOB_FIELDS[] = {
    &qelPlayerSpringBobComponent::velocity,   &qelPlayerSpringBobComponent::viewHeight,
    &qelPlayerSpringBobComponent::destViewHeight, &qelPlayerSpringBobComponent::decay,
    &qelPlayerSpringBobComponent::strongDamp, &qelPlayerSpringBobComponent::weakDamp,
    &qelPlayerSpringBobComponent::impulse,
};
static_assert(std::size(SPRING_BOB_FIELDS) == std::size(puppetMoveSnapshot_t{}.springBob));

}  // namespace

void qelPuppet::SaveMoveSnapshot(puppetMoveSnapshot_t& snapshot) const {
    snapshot.gameTicks = gameTicks;
    snapshot.origin = vOrigin;
    snapshot.yaw = yaw;
    snapshot.pitch = pitch;
    snapshot.roll = roll;
    snapshot.playerFlags = PlayerFlags;
    for (size_t i = 0; i < std::size(PUPPET_MOTION_FIELDS); i++) snapshot.motion[i] = this->*PUPPET_MOTION_FIELDS[i];
    snapshot.climbHand = climbHand;
    snapshot.pitchKick = pitchKick;
    snapshot.spareA = spareA;
    snapshot.spareB = spareB;
    snapshot.ledgeTarget = ledgeTarget;
    snapshot.ledgeProgress = ledgeProgress;
    // Only the first five view springs are kept. Later ones are not rewound and carry on from
    // where a replay left them.
    for (int32 i = 0; i < puppetMoveSnapshot_t::SNAPSHOT_SPRINGS; i++) snapshot.springs[i] = viewSprings[i];
    snapshot.state = state;
    snapshot.standingDef = standingDef;
    snapshot.crouchingDef = crouchingDef;
    snapshot.swimmingDef = swimmingDef;
    snapshot.activeDef = activeDef;
    // The slot order is forward, backward, right, left. Restoring reads the slots by number, so
    // the two lists must change together.
    const float speeds[4] = {forwardSpeed, backwardSpeed, rightSpeed, leftSpeed};
    std::copy(std::begin(speeds), std::end(speeds), snapshot.walkSpeeds);
    snapshot.jumpPadProgress = jumpPad.progress;
    snapshot.jumpPadRegion = jumpPad.region;
    snapshot.jumpPadStart = jumpPad.start;
    snapshot.jumpPadYaw = jumpPad.targetYaw;
    snapshot.deathViewRotation = deathViewRotation;
    snapshot.deathTick = deathTick;
    snapshot.burningSeconds = burning.seconds;
    snapshot.boreSeconds = bore.seconds;
    // Without a spring bob the array keeps what it held, which is zeros in a fresh snapshot.
    if (springBob) {
        for (size_t i = 0; i < std::size(SPRING_BOB_FIELDS); i++) snapshot.springBob[i] = springBob->*SPRING_BOB_FIELDS[i];
    }
    if (const auto* movement = static_cast<const qelMovementComponent*>(m_pMovementComponent)) {
        snapshot.velocity = movement->velocity;
        snapshot.movementFlags = movement->flags;
    }
    const auto* world = static_cast<const qelWorldComponent*>(m_pWorldComponent);
    // Null is written outright when there is no world component, so a reused snapshot cannot keep
    // an earlier region.
    snapshot.region = world ? world->m_pRegion : nullptr;
}

// The origin and angles stay as the last delta frame left them.
void qelPuppet::RestoreMoveSnapshot(const puppetMoveSnapshot_t& snapshot) {
    gameTicks = snapshot.gameTicks;
    PlayerFlags = snapshot.playerFlags;
    for (size_t i = 0; i < std::size(PUPPET_MOTION_FIELDS); i++) this->*PUPPET_MOTION_FIELDS[i] = snapshot.motion[i];
    climbHand = snapshot.climbHand;
    pitchKick = snapshot.pitchKick;
    spareA = snapshot.spareA;
    spareB = snapshot.spareB;
    ledgeTarget = snapshot.ledgeTarget;
    ledgeProgress = snapshot.ledgeProgress;
    for (int32 i = 0; i < puppetMoveSnapshot_t::SNAPSHOT_SPRINGS; i++) viewSprings[i] = snapshot.springs[i];
    state = snapshot.state;
    standingDef = snapshot.standingDef;
    crouchingDef = snapshot.crouchingDef;
    swimmingDef = snapshot.swimmingDef;
    activeDef = snapshot.activeDef;
    forwardSpeed = snapshot.walkSpeeds[0];
    backwardSpeed = snapshot.walkSpeeds[1];
    rightSpeed = snapshot.walkSpeeds[2];
    leftSpeed = snapshot.walkSpeeds[3];
    jumpPad.progress = snapshot.jumpPadProgress;
    jumpPad.region = snapshot.jumpPadRegion;
    jumpPad.start = snapshot.jumpPadStart;
    jumpPad.targetYaw = snapshot.jumpPadYaw;
    deathViewRotation = snapshot.deathViewRotation;
    deathTick = snapshot.deathTick;
    burning.seconds = snapshot.burningSeconds;
    bore.seconds = snapshot.boreSeconds;
    if (springBob) {
        for (size_t i = 0; i < std::size(SPRING_BOB_FIELDS); i++) springBob->*SPRING_BOB_FIELDS[i] = snapshot.springBob[i];
    }
    if (auto* movement = static_cast<qelMovementComponent*>(m_pMovementComponent)) {
        movement->velocity = snapshot.velocity;
        movement->flags = snapshot.movementFlags;
    }
    auto* world = static_cast<qelWorldComponent*>(m_pWorldComponent);
    // A null saved region means there is nothing to go back to, and the component stays in its
    // current one.
    if (world && snapshot.region) {
        // The region has to be in place before LinkArea, which takes no argument and works from
        // what the component holds.
        world->SetRegion(snapshot.region, false);
        world->LinkArea();
    }
}

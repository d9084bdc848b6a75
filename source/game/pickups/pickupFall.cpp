/*
 * Gives a pickup without a movement component one with fixed mass, gravity and friction values, so
 * that the pickups it is used on fall alike.
 */
#include "game/pickups/pickupFall.h"

#include "game/actors/actor.h"
#include "game/components/movementComponent.h"

namespace {

constexpr float PICKUP_MASS = 10.24f;
constexpr float PICKUP_GRAVITY = 0.675f;
constexpr float PICKUP_FRICTION = 0.5f;
constexpr float PICKUP_AIR_FRICTION = 0.5f;
constexpr float PICKUP_WATER_FRICTION = 0.95f;
constexpr float PICKUP_WATER_GRAVITY = 0.2f;

}  // namespace

qelMovementComponent* Pickup_AddFallingBody(qelActor& pickup) {
    // An existing body keeps its own values, and the null returned tells the caller there is
    // nothing new to start.
    if (pickup.m_pMovementComponent) return nullptr;
    auto* body = static_cast<qelMovementComponent*>(pickup.AddComponent(&qelMovementComponent::s_runtimeClass));
    if (!body) return nullptr;
    body->mass = PICKUP_MASS;
    body->gravity = PICKUP_GRAVITY;
    body->friction = PICKUP_FRICTION;
    body->airFriction = PICKUP_AIR_FRICTION;
    body->waterFriction = PICKUP_WATER_FRICTION;
    body->waterGravity = PICKUP_WATER_GRAVITY;
    // Added to the flags, not assigned, so those the component already has remain.
    body->flags |= MCF_DISABLE_AIR_FRICTION_UNTIL_LAND | MCF_PROCESS_MOVEMENT;
    return body;
}

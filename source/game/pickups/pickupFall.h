#pragma once
// The body a pickup falls with when it appears during play without one of
// its own: made by a generator, sent by the host, dropped by a player.

class qelActor;
class qelMovementComponent;

// Adds the falling body with its values; null when the actor has a body
// already or none could be added. The caller starts it (Spawn, or from its
// properties).
qelMovementComponent* Pickup_AddFallingBody(qelActor& pickup);

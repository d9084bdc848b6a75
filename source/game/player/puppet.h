#pragma once
// The player's pawn class. Only its class record and its place among the
// actors exist so far: the factory makes one for type 20000, and the object
// walk and saves tell puppets apart by it. Movement, input and weapons come
// with the player.

#include "game/actor.h"

class qelPuppet : public qelActor {
    QEL_DECLARE_CLASS(qelPuppet)
};

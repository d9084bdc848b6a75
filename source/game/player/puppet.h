#pragma once
// The player's pawn class. Only its class record, its place among the actors
// and its player flag word exist so far: the factory makes one for type
// 20000, and the object walk and saves tell puppets apart by it. Movement and
// weapons come with the player.

#include "game/actor.h"

// The puppet's player flag word.
enum puppetFlags_t : uint32 {
    PF_DEAD = 0x4,
    PF_GOD = 0x8,
};

class qelPuppet : public qelActor {
    QEL_DECLARE_CLASS(qelPuppet)
public:
    uint32 PlayerFlags = 0;  // puppetFlags_t
};

#pragma once
// The player's pawn class. Only its class record and its place among the
// actors exist so far: the factory makes one for type 20000, and the object
// walk and saves tell puppets apart by it. Movement, input and weapons come
// with the player.

#include "game/actor.h"

enum playerFlags_t : uint32 {
    PF_NOCLIP = 0x1,
    PF_FLY = 0x2,
    PF_DEAD = 0x4,
    PF_GOD = 0x8,
    PF_JUMPING = 0x10,
    PF_HASJUMPED = 0x20,
    PF_INWARPAREA = 0x40,
    PF_CLIMBTHRUST = 0x80,
    PF_NOAIRFRICTION = 0x100,
    PF_CRAWLING = 0x200,
};

class qelPuppet : public qelActor {
    QEL_DECLARE_CLASS(qelPuppet)
public:
    uint32 PlayerFlags = 0;  // playerFlags_t
};

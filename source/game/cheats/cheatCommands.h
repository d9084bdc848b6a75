#pragma once
// The cheat console commands' common precondition.

#include "core/types.h"
#include "game/cheats/cheatFlags.h"

enum cheatRequirement_t : uint32 {
    // A level is running.
    CHEATREQ_LEVEL = 0x1,
    // Local slot 0's player has a puppet.
    CHEATREQ_PUPPET = 0x2,
    // The cheat counts as used: achievements are off from now on.
    CHEATREQ_MARKUSED = 0x4,
};

// True when the current mode allows cheats and the requirements hold.
// Without a mode (a configuration file run before the game starts) or in a
// mode that forbids them it warns "Cheating has been disabled!".
bool Cmd_CheatAllowed(uint32 requirements);

// One of the three announcer lines, picked by weight (80 : 100 : 60).
void Cmd_PlayCheatSound();

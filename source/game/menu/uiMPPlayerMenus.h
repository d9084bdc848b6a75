#pragma once
// The host's kick list of the players on other machines (a confirmed kick
// bans the player's address), and the team menus: which local player
// changes team (skipped when there is one), then red or blue.

#include "game/menu/uiMenu.h"

class qelUIPlayerKickInstance : public qelUIMenuInstance {
    QEL_DECLARE_CLASS(qelUIPlayerKickInstance)

public:
    static constexpr int32 MAX_ROWS = 16;
    void Build() override;
};

class qelUIChangeTeamSelectInstance : public qelUIMenuInstance {
    QEL_DECLARE_CLASS(qelUIChangeTeamSelectInstance)

public:
    static constexpr int32 MAX_ROWS = 4;
    void Build() override;
};

class qelUIChangeTeamInstance : public qelUIMenuInstance {
    QEL_DECLARE_CLASS(qelUIChangeTeamInstance)

public:
    void Build() override;
};

// The player id whose team the red-or-blue page changes.
int32 UI_ChosenTeamPlayer();

#pragma once
// A HUD of its own over a stand-in game whose local slots 0 and 1 hold
// players 0 and 1; slot 0 is active, slot 1 only when a test says so.

#include <gtest/gtest.h>

#include "core/actions.h"
#include "game/hud/sorvanHud.h"
#include "game/sorvanGame.h"
#include "game/player/player.h"
#include "support/standInGame.h"
#include "support/playerActions.h"

class HudTest : public testing::Test {
protected:
    HudTest() {
        // The HUD reads the scoreboard action's state on every input event:
        // the game's actions exist before any event reaches it, as in play.
        RegisterPlayerActionsOnce();
        m_game->SetLocalPlayer(0, 0);
        m_game->SetLocalPlayerActive(0, true);
        m_game->SetLocalPlayer(1, 1);
        m_game->SetLocalPlayerActive(1, false);
        m_hud.Reset();
        for (int32 i = 0; i < MAX_LOCALPLAYERS; i++) m_hud.SetView(i);
    }

    qelPlayer* Player(int32 id) { return m_game->GetPlayer(id); }
    hudViewState_t& View(int32 i) { return m_hud.m_viewStates[i]; }
    void Ticks(int32 n) {
        for (int32 i = 0; i < n; i++) m_hud.Tick();
    }

    ScopedGame<> m_game;
    qelSorvanHud m_hud;
};

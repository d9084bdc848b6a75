// The cheat and debug console commands typed in a running game.

#include "game/cheatCommands.h"

#include "core/cmd.h"
#include "game/cheatManager.h"
#include "game/gameLoop.h"
#include "game/gameMode.h"
#include "game/hud/hud.h"
#include "game/player/player.h"
#include "game/player/puppet.h"
#include "system/system.h"

namespace {

constexpr int32 LABEL_TICKS = 120;
constexpr uint32 PF_DEMIGOD = 0x400000;

// Dereferences cLocal without a test, so a game must exist. Cmd_CheatAllowed makes sure of it: a
// null game leaves its mode null and it returns before asking for the puppet.
qelPuppet* LocalPuppet() {
    qelPlayer* player = qelGame::cLocal->GetLocalPlayer(0);
    return player ? player->Puppet() : nullptr;
}

// Flips the puppet flag and says which way it went.
void TogglePuppetFlag(uint32 flag, const char* onText, const char* offText) {
    // CHEATREQ_PUPPET is what lets the lines below use the puppet without a null test.
    if (!Cmd_CheatAllowed(CHEATREQ_LEVEL | CHEATREQ_PUPPET | CHEATREQ_MARKUSED)) return;
    qelPuppet* puppet = LocalPuppet();
    if (puppet->PlayerFlags & flag) {
        g_pHud->MessageToAll(offText, LABEL_TICKS);
        puppet->PlayerFlags &= ~flag;
        return;
    }
    g_pHud->MessageToAll(onText, LABEL_TICKS);
    puppet->PlayerFlags |= flag;
}

void Cmd_God_f() { TogglePuppetFlag(PF_GOD, "GOD MODE ON", "GOD MODE OFF"); }
void Cmd_Demigod_f() { TogglePuppetFlag(PF_DEMIGOD, "DEMIGOD MODE ON", "DEMIGOD MODE OFF"); }

qelCommand s_godCommand("god", Cmd_God_f);
qelCommand s_demigodCommand("demigod", Cmd_Demigod_f);

}  // namespace

// The checks come before the side effects: a command refused for its mode, level or puppet marks
// nothing as used. Only the refusal by mode prints a warning, the other two just return false.
bool Cmd_CheatAllowed(uint32 requirements) {
    qelGameLocal* game = qelGame::cLocal;
    const qelGameMode* mode = game ? game->m_pGameModeObject.Get() : nullptr;
    if (!mode || !mode->CheatsAllowed()) {
        g_pSystem->Warning("Cheating has been disabled!\n");
        return false;
    }
    if ((requirements & CHEATREQ_LEVEL) && game->GameState() != GS_LEVEL) return false;
    if ((requirements & CHEATREQ_PUPPET) && !LocalPuppet()) return false;
    if (requirements & CHEATREQ_MARKUSED) {
        g_pCheatManager->NotifyCheatsEnabled();
        // Recorded in the game's own bits as well as in the manager.
        game->m_cheatFlags |= CHEAT_USED;
    }
    return true;
}

// Debug console commands of the game: a sound-statistics switch, a local
// split-screen multiplayer game for testing, and a frag on demand for
// driving a match's scoring from the console.

#include "game/gameDebugCommands.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

#include "core/cmd.h"
#include "core/cvar.h"
#include "game/actors/actor.h"
#include "game/gameLoop.h"
#include "game/player/player.h"
#include "game/player/puppet.h"
#include "network/network.h"
#include "system/system.h"

extern qelCvar g_desiredlocalplayers;

namespace {

bool s_bStatSound = false;

void Game_StatSound_f() { s_bStatSound = !s_bStatSound; }

// Without an argument four players; the texts carry no newline.
void Game_TestSplitScreen_f() {
    const int32 count = Cmd_Argc() > 1 ? std::atoi(Cmd_Argv(1)) : MAX_LOCALPLAYERS;
    if (count <= 0) {
        g_pSystem->Printf("I'm not sure what you're hoping to accomplish by starting a splitscreen game with no "
                          "players.");
        return;
    }
    if (count > MAX_LOCALPLAYERS) {
        g_pSystem->Printf("Player count (%d) is greater than MAX_LOCALPLAYERS (%d)", count, MAX_LOCALPLAYERS);
        return;
    }
    g_pNetwork->Shutdown();
    g_desiredlocalplayers.SetInt(count);
    qelGame::cLocal->SetupLocalPlayers();
    qelGame::cLocal->NewMultiplayerGame(true);
}

// A whole argument as a player id; -1 for anything else.
int32 ParsePlayerID(const char* text) {
    int32 value = -1;
    const char* end = text + std::strlen(text);
    const auto [last, error] = std::from_chars(text, end, value);
    if (error != std::errc() || last != end || value < 0 || value >= MAX_PLAYERS) return -1;
    return value;
}

// The player's living puppet, or null after saying why the player cannot
// take part in a frag.
qelPuppet* PlayingPuppet(int32 playerID, bool mustLive) {
    qelPlayer* player = qelGame::cLocal->GetPlayer(playerID);
    if (!player || player->m_state != PLAYER_INLEVEL) {
        g_pSystem->Printf("mp_testfrag: player %d is not playing\n", playerID);
        return nullptr;
    }
    qelPuppet* puppet = player->Puppet();
    if (!puppet) {
        g_pSystem->Printf("mp_testfrag: player %d has no puppet\n", playerID);
        return nullptr;
    }
    if (mustLive && (puppet->state == PS_DEAD || (puppet->PlayerFlags & PF_DEAD) || !(puppet->Health > 0.0f))) {
        g_pSystem->Printf("mp_testfrag: player %d is dead (health %g, flags %#x, movement state %d)\n", playerID,
                          static_cast<double>(puppet->Health), puppet->PlayerFlags, static_cast<int32>(puppet->state));
        return nullptr;
    }
    return puppet;
}

// The victim takes a blow of its whole health from the killer's puppet with
// the killer's weapon, through the ordinary damage path, so the death, the
// dropped weapon, the score and every message follow as in play. Only where
// the rules run, and only in a program started to test matches: a frag on
// demand is no cheat a player may use.
void Game_MPTestFrag_f() {
    if (Cmd_Argc() < 3) {
        g_pSystem->Printf("mp_testfrag <killer id> <victim id>\n");
        return;
    }
    if (g_pSystem->CheckParam("-mptest") <= 0) {
        g_pSystem->Printf("mp_testfrag: only in a program started with -mptest\n");
        return;
    }
    if (!g_pNetwork->IsAuthority() || !qelGame::cLocal) {
        g_pSystem->Printf("mp_testfrag: only the host or a local game scores frags\n");
        return;
    }
    const int32 killerID = ParsePlayerID(Cmd_Argv(1));
    const int32 victimID = ParsePlayerID(Cmd_Argv(2));
    if (killerID < 0 || victimID < 0) {
        g_pSystem->Printf("mp_testfrag: player ids are 0 to %d\n", MAX_PLAYERS - 1);
        return;
    }
    qelPuppet* killer = PlayingPuppet(killerID, false);
    qelPuppet* victim = killer ? PlayingPuppet(victimID, true) : nullptr;
    if (!victim) return;
    qelDamageInfo info{};
    info.inflictor = killer;
    info.source = killer;
    info.target = victim;
    info.hits = victim->Health;
    info.flags = DF_NORMAL;
    info.boneID = -1;
    info.extra = killer->m_pPlayer ? killer->m_pPlayer->CurrentWeaponID() : -1;
    victim->InflictDamage(info);
    // God mode or a refused death may keep the victim alive: say so.
    if (victim->PlayerFlags & PF_DEAD) {
        g_pSystem->Printf("mp_testfrag: player %d fragged player %d\n", killerID, victimID);
    } else {
        g_pSystem->Printf("mp_testfrag: player %d survived\n", victimID);
    }
}

qelCommand s_statSoundCommand("statsound", Game_StatSound_f);
qelCommand s_testSplitScreenCommand("testsplitscreen", Game_TestSplitScreen_f);
qelCommand s_mpTestFragCommand("mp_testfrag", Game_MPTestFrag_f);

}  // namespace

bool Game_SoundStatsEnabled() { return s_bStatSound; }

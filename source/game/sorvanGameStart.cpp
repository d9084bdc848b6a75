// Starting and leaving games: a new game, a map change, loading a save and
// going back to the title. None of them switches loops: each stores what the
// switch needs and requests a loop id. The start-game step (loop 3) loads
// the map and hands over to the play loop. The console commands that start
// single-player games close the file: "map" loads a map directly (a debug
// path: it turns achievements off), "newGame" begins the campaign.

#include <cstdlib>
#include <cstring>

#include "core/assert.h"
#include "core/cmd.h"
#include "core/cvar.h"
#include "core/unsavedWork.h"
#include "framework/kstring.h"
#include "game/cheats/cheatManager.h"
#include "game/cinema/cinemaPlayer.h"
#include "game/gameModes/gameMode.h"
#include "game/menu/uiMenuManager.h"
#include "game/saves/saveManager.h"
#include "game/sorvanGame.h"
#include "game/world/world.h"
#include "network/network.h"

extern qelCvar g_desiredlocalplayers;

namespace {

constexpr size_t MAX_MAP_NAME = 255;

bool IsSlash(char c) { return c == '/' || c == '\\'; }

bool IsAbsolute(const char* name) {
    if (IsSlash(name[0])) return true;
    // A drive letter, the other platform's absolute form.
    return name[0] != '\0' && name[1] == ':';
}

bool HasParentElement(const char* name) {
    const char* element = name;
    for (const char* p = name;; p++) {
        if (*p == '\0' || IsSlash(*p)) {
            if (p - element == 2 && element[0] == '.' && element[1] == '.') return true;
            if (*p == '\0') return false;
            element = p + 1;
        }
    }
}

void SetSinglePlayerLocal() {
    g_desiredlocalplayers.Set("1");
    qelGame::cLocal->SetupLocalPlayers();
}

}  // namespace

// A refused name reaches neither m_mapName nor the file system.
bool qelSorvanGame::CheckMapName(const char* mapFile) {
    const char* name = mapFile ? mapFile : "";
    if (std::strlen(name) <= MAX_MAP_NAME && !IsAbsolute(name) && !HasParentElement(name)) return true;
    Warning("qelSorvanGame: refused the map name \"%.300s\"\n", name);
    return false;
}

void qelSorvanGame::NewGame() {
    m_gameMode = GM_SINGLEPLAYER;
    SetSinglePlayerLocal();
    m_bNewGamePending = 1;
    g_pCinemaPlayer->StartCinema(m_gameInfo.newGameCinematic.c_str());
}

// A pending start or warp screen keeps its request: the warp screen starts
// the stored map itself.
void qelSorvanGame::ChangeMap(const char* mapFile) {
    if (!CheckMapName(mapFile)) return;
    if (m_pendingGameState != GAMESTATE_STARTGAME && m_pendingGameState != GAMESTATE_WARP) {
        m_pendingGameState = GAMESTATE_STARTGAME;
    }
    m_mapName = mapFile ? mapFile : "";
}

void qelSorvanGame::LoadGame(int32 slot) {
    if (g_pNetwork->IsNetworkGame()) {
        Warning("You cannot load a game while in a netgame");
        return;
    }
    // Loading leaves the running level first: a file the load would refuse
    // half-way is refused here, while the level still runs.
    qelStr reason;
    if (!g_pSaveManager->VerifySaveFile(slot, reason)) {
        Warning("Couldn't load %s: %s\n", qelSaveManager::SlotFileName(slot).c_str(), reason.c_str());
        return;
    }
    // What the check cannot see, an object's own reader may still refuse:
    // the level as it is now is kept to return to.
    g_pSaveManager->KeepRunningGame();
    m_loadSlot = slot;
    SetSinglePlayerLocal();
    m_pendingGameState = GAMESTATE_LOAD;
}

void qelSorvanGame::LoadSaveSlot(int32 slot) { g_pSaveManager->LoadSaveFile(slot); }

void qelSorvanGame::ReturnToTitle() {
    m_bNewGamePending = 1;
    m_gameMode = GM_SINGLEPLAYER;
    m_pendingGameState = GAMESTATE_TITLE;
    g_pNetwork->Shutdown();
}

qelGameModeSP* qelSorvanGame::SinglePlayerMode() {
    if (!m_pGameModeObject.IsValid() || m_gameMode != GM_SINGLEPLAYER) return nullptr;
    if (!m_pGameModeObject->IsKindOf(qelGameModeSP::s_runtimeClass)) return nullptr;
    return static_cast<qelGameModeSP*>(m_pGameModeObject.Get());
}

int32 qelSorvanGame::GetDifficulty() {
    const qelGameModeSP* mode = SinglePlayerMode();
    return mode ? mode->GetDifficulty() : -1;
}

bool qelSorvanGame::IsGameOver() { return m_pGameModeObject.IsValid() && m_pGameModeObject->IsGameOver(); }

// A mode of the wanted class (or one derived from it) is kept with its state;
// any other is replaced, and the new one runs its Init once.
void qelSorvanGame::CreateGameModeObject() {
    if (m_gameMode >= GAME_MODE_COUNT) {
        Assert_Fail("gameModeObjects[m_gameMode]", __FILE__, __LINE__);
        return;
    }
    qelAssert(gameModeObjects[m_gameMode]);
    const qelRuntimeClass* record = gameModeObjects[m_gameMode];
    if (!record) return;
    const qelRuntimeClass* known = qelRuntimeClass::Find(record->m_pName);
    if (m_pGameModeObject.IsValid() && known && m_pGameModeObject->IsKindOf(*known)) return;
    auto* mode = static_cast<qelGameMode*>(record->m_pfnCreate());
    m_pGameModeObject = qelSharedPtr<qelGameMode>(mode);
    if (mode) mode->Init();
}

// A kept single-player mode may come from a loaded game or an earlier one;
// of it only the difficulty chosen for the new game carries over. The old
// level has stopped by now, so nothing of it still calls the old mode.
void qelSorvanGame::StartGameMode() {
    const qelGameModeSP* kept = m_bNewGamePending ? SinglePlayerMode() : nullptr;
    const bool renew = kept != nullptr;
    const int8 difficulty = renew ? kept->m_pendingDifficulty : 0;
    if (renew) m_pGameModeObject.Release();
    CreateGameModeObject();
    qelGameModeSP* fresh = renew ? SinglePlayerMode() : nullptr;
    if (fresh) fresh->m_pendingDifficulty = difficulty;
}

// A file listed in several hubs ends up with the last of them of the
// game's kind: a level that is also a multiplayer map keeps its campaign
// hub (objectives, secrets) in single player. Without a hub of that kind,
// the last hub that lists it.
void qelSorvanGame::StartMap() {
    m_currentMapID = -1;
    m_pCurrentHub = nullptr;
    m_pCurrentMap = nullptr;
    const bool network = m_pGameModeObject.IsValid() && m_pGameModeObject->IsNetworkGame();
    bool kindFound = false;
    for (hubInfo_t& hub : m_hubInfoList) {
        const bool ofKind = hub.multiplayer == network;
        if (kindFound && !ofKind) continue;
        for (mapInfo_t& map : hub.maps) {
            if (qelStr::ICompare(map.levelFile.c_str(), m_mapName.c_str()) != 0) continue;
            kindFound = kindFound || ofKind;
            m_pCurrentHub = &hub;
            m_pCurrentMap = &map;
            m_currentMapID = static_cast<int16>(map.id);
            break;
        }
    }
    qelAssert(m_pGameModeObject.IsValid());
    if (m_pGameModeObject.IsValid()) m_pGameModeObject->PreNewMap();
    if (!g_pWorld->LoadMap(m_mapName.c_str())) {
        m_pendingGameState = GAMESTATE_TITLE;
        return;
    }
    m_pendingGameState = GS_LEVEL;
    if (m_currentMapID == m_gameInfo.saveHubMap && !m_gameInfo.saveHubCinematic.IsEmpty()) {
        g_pCinemaPlayer->StartCinema(m_gameInfo.saveHubCinematic.c_str());
    }
}

// ---------------------------------------------------------------------------
// "map" and "newGame"

namespace {

constexpr int32 HARDEST_DIFFICULTY = 3;
constexpr int8 NORMAL_DIFFICULTY = 1;

qelSorvanGame& Game() { return *static_cast<qelSorvanGame*>(qelGame::cLocal); }

int8 DifficultyArgument() {
    if (Cmd_Argc() != 3) return NORMAL_DIFFICULTY;
    int32 difficulty = std::atoi(Cmd_Argv(2));
    difficulty = difficulty < 0 ? 0 : (difficulty > HARDEST_DIFFICULTY ? HARDEST_DIFFICULTY : difficulty);
    g_pSystem->DPrintf("Setting %i difficulty\n", difficulty);
    return static_cast<int8>(difficulty);
}

// The first hub, in list order, whose maps hold the entry.
hubInfo_t* HubOf(qelSorvanGame& game, const mapInfo_t* entry) {
    for (hubInfo_t& hub : game.m_hubInfoList) {
        for (const mapInfo_t& map : hub.maps) {
            if (&map == entry) return &hub;
        }
    }
    return nullptr;
}

// A hub's intro does not play when a map of it is started this way.
void SkipHubIntro(qelSorvanGame& game, qelGameModeSP& mode, const char* mapFile) {
    const mapInfo_t* entry = game.FindMapByName(mapFile);
    hubInfo_t* hub = entry ? HubOf(game, entry) : nullptr;
    if (hub && !hub->introCinema.IsEmpty()) mode.MarkHubIntroPlayed(hub->id);
}

void Game_Map_f() {
    if (Cmd_Argc() != 2 && Cmd_Argc() != 3) {
        g_pSystem->Printf("map <filename> <difficulty (optional)>\n");
        return;
    }
    if (g_pNetwork->IsNetworkGame()) {
        g_pSystem->Warning("Cannot change the map with debug commands while in a netgame!\n");
        return;
    }
    qelSorvanGame& game = Game();
    const char* mapFile = Cmd_Argv(1);
    if (!game.CheckMapName(mapFile)) return;
    if (UnsavedWork_HoldsCommand()) return;
    g_pCheatManager->NotifyCheatsEnabled();
    game.m_gameMode = GM_SINGLEPLAYER;
    g_desiredlocalplayers.Set("1");
    game.SetupLocalPlayers();
    // The pending difficulty and the played intros live in the single-player
    // mode, which the start keeps: it is made (or kept) now.
    game.CreateSinglePlayerMode();
    qelGameModeSP* mode = game.SinglePlayerMode();
    const int8 difficulty = DifficultyArgument();
    if (mode) {
        mode->m_pendingDifficulty = difficulty;
        SkipHubIntro(game, *mode, mapFile);
    }
    game.m_bNewGamePending = 1;
    g_pCinemaPlayer->StopCinema();
    // As New Game does: the level does not start under a menu left open.
    if (g_pMenuManager) g_pMenuManager->CloseAll();
    game.ChangeMap(mapFile);
}

void Game_NewGame_f() {
    if (Game().m_gameMode != GM_SINGLEPLAYER || UnsavedWork_HoldsCommand()) return;
    Game().NewGame();
}

qelCommand s_mapCommand("map", Game_Map_f);
qelCommand s_newGameCommand("newGame", Game_NewGame_f);

}  // namespace

// Multiplayer games: the match settings from the server cvars, the map
// rotation and the list of multiplayer maps the menus show.

#include <string>

#include "core/cvar.h"
#include "core/pakFile.h"
#include "game/cinema/cinemaPlayer.h"
#include "game/sorvanGame.h"
#include "math/random.h"
#include "network/netProtocol.h"
#include "network/network.h"

// Picks the map of a multiplayer match and turns the server cvars into a pending game.
// NewMultiplayerGame reads the cvars, may take a map from GetRandomMPMap, hands the settings to
// the network and leaves a start request in the game object. The random pick works on a shuffled
// bag that lives between calls, filled from sv_maprotation or, failing that, from the multiplayer
// hubs. The bag's last entry is the map handed out most recently.
qelCvar sv_fraglimit("sv_fraglimit", "20", "Frag limit of a multiplayer game", CVF_INT);
qelCvar sv_timelimit("sv_timelimit", "600", "Time limit (in seconds) of a multiplayer game", CVF_FLOAT);
qelCvar sv_pointlimit("sv_pointlimit", "3", "Point limit of a multiplayer game", CVF_INT);
qelCvar sv_gamemode("sv_gamemode", "1",
                    "1 = Sor Match, 2 = Team Sor Match, 3 = Frag Tag, 4 = Last Sorvan Standing, 5 = Sor Mix", CVF_INT,
                    1.0f, 5.0f);
qelCvar sv_map("sv_map", "levels/mp/city-5.map", "Network map", CVF_STRING | CVF_SAVED);
// File names separated by semicolons; when empty, random picks come from the multiplayer hubs
// instead.
qelCvar sv_maprotation("sv_maprotation", "", "Map list rotation", CVF_STRING);

namespace {

// Kept between calls: a rotation plays through before a map repeats.
qelArray<qelStr> s_mapBag(16);

void SwapEntries(qelArray<qelStr>& bag, uint32 a, uint32 b) {
    qelStr held = bag[a];
    bag[a] = bag[b];
    bag[b] = held;
}

// The existing files of the rotation, in order; empty items are skipped.
void FillFromRotation(qelArray<qelStr>& bag) {
    const std::string rotation = sv_maprotation.GetValue();
    size_t start = 0;
    // The bound includes the end of the text, where substr still gives a valid empty item. For
    // "a.map;;b.map" the items are "a.map", an empty one and "b.map"; start then becomes 13, past
    // the size of 12, and the loop ends.
    while (start <= rotation.size()) {
        size_t end = rotation.find(';', start);
        if (end == std::string::npos) end = rotation.size();
        const std::string item = rotation.substr(start, end - start);
        if (!item.empty() && g_pPakFile->FileExists(item.c_str())) bag.Push(qelStr(item.c_str()));
        start = end + 1;
    }
}

// Fisher-Yates from the top with the engine generator; the last entry is
// then moved away from the map being played.
void Shuffle(qelArray<qelStr>& bag) {
    const int32 count = static_cast<int32>(bag.Length());
    // Besides having nothing to shuffle, a single entry would make the modulo below divide by
    // zero.
    if (count <= 1) return;
    for (int32 e = count; e >= 2; e--) {
        SwapEntries(bag, static_cast<uint32>(e - 1), static_cast<uint32>(qelMath::Rand() % e));
    }
    // With three entries and the current map last, it trades places with entry 0 or 1, never with
    // itself. A rotation that lists the map twice can still bring it back to the end.
    if (bag[static_cast<uint32>(count - 1)] == sv_map.GetValue()) {
        SwapEntries(bag, static_cast<uint32>(count - 1), static_cast<uint32>(qelMath::Rand() % (count - 1)));
    }
}

}  // namespace

// This is the live bag, not a copy: a caller that empties it makes the next GetRandomMPMap refill
// and reshuffle.
qelArray<qelStr>& qelSorvanGame::MapRotationBag() { return s_mapBag; }

qelStr qelSorvanGame::GetRandomMPMap() {
    // The previous pick stayed in the bag as its last entry and is dropped only now. A bag of A,
    // B, C gives C, then B, then A, and the call after that refills it.
    if (s_mapBag.Length() > 0) s_mapBag.Remove(s_mapBag.Length() - 1);
    if (s_mapBag.Length() == 0) {
        if (sv_maprotation.GetValue()[0] != '\0') {
            FillFromRotation(s_mapBag);
            if (s_mapBag.Length() == 0) {
                g_pSystem->Warning("qelSorvanGame::GetRandomMPMap: sv_maprotation has no valid maps");
            }
        }
        // Also the fallback for a rotation whose files are all missing.
        if (s_mapBag.Length() == 0) GetMPMapFileNames(s_mapBag);
        Shuffle(s_mapBag);
    }
    if (s_mapBag.Length() == 0) {
        g_pSystem->Warning("qelSorvanGame::GetRandomMPMap: No multiplayer maps defined");
        return qelStr();
    }
    return s_mapBag[s_mapBag.Length() - 1];
}

void qelSorvanGame::NewMultiplayerGame(bool randomMap) {
    qelMPGameSettings settings;
    settings.fragLimit = sv_fraglimit.GetInt();
    settings.pointLimit = sv_pointlimit.GetInt();
    settings.timeLimit = sv_timelimit.GetFloat();
    settings.nextMap = 1;
    // Set only after the pick, because Shuffle compares against the old value. With no maps at all
    // the pick is empty, which ends in the network shutdown below.
    if (randomMap) sv_map.Set(GetRandomMPMap().c_str());
    const qelStr mapName(sv_map.GetValue());
    if (mapName.IsEmpty()) {
        g_pNetwork->Shutdown();
        return;
    }
    // A rejected name leaves the running game and the network settings alone, though a random pick
    // has already replaced sv_map.
    if (!CheckMapName(mapName.c_str())) return;
    g_pCinemaPlayer->StopCinema();
    int32 mode = sv_gamemode.GetInt();
    if (mode < qelMPGameSettings::FIRST_NETWORK_MODE || mode > qelMPGameSettings::LAST_NETWORK_MODE) {
        if (mode == GM_SINGLEPLAYER) {
            Warning("qelSorvanGame::NewMultiplayerGame: GM_SINGLEPLAYER is not configured for multiple players, "
                    "reverting to GM_DEATHMATCH.\n");
        } else {
            Warning("qelSorvanGame::NewMultiplayerGame: Gamemode %d is undefined, reverting to GM_DEATHMATCH.\n", mode);
        }
        // Written back so that the cvar agrees with the mode the match really uses.
        sv_gamemode.Set("1");
        mode = GM_DEATHMATCH;
    }
    m_gameMode = static_cast<uint8>(mode);
    settings.gameMode = static_cast<uint8>(mode);
    settings.mapName = mapName;
    g_pNetwork->SetCurrentSettings(settings);
    m_cheatFlags = 0;
    m_bNewGamePending = 1;
    // A start or warp already requested is kept; any other pending state, such as the title, gives
    // way to the new match.
    if (m_pendingGameState != GAMESTATE_STARTGAME && m_pendingGameState != GAMESTATE_WARP) {
        m_pendingGameState = GAMESTATE_STARTGAME;
    }
    m_mapName = mapName;
    if (g_pNetwork->GetRole() == NETROLE_HOST) {
        g_pNetwork->PushCommand(qelNetProtocol::Send::NewGame(settings));
        g_pNetwork->ResetNodesForNewGame();
    }
}

// The menus show display names: the level's name when it has one.
int32 qelSorvanGame::GetMPMapNames(qelArray<qelStr>& displayNames) {
    for (const hubInfo_t& hub : m_hubInfoList) {
        if (!hub.multiplayer) continue;
        for (const mapInfo_t& map : hub.maps) displayNames.Push(map.levelName.IsEmpty() ? map.levelFile : map.levelName);
    }
    if (displayNames.Length() == 0) g_pSystem->Warning("qelSorvanGame::GetMPMapNames: No multiplayer maps defined");
    return static_cast<int32>(displayNames.Length());
}

// Walks hubs and maps in the same order as GetMPMapNames, so equal indices mean the same map if
// both arrays began empty. Names are appended, and the result counts entries that were there
// before.
int32 qelSorvanGame::GetMPMapFileNames(qelArray<qelStr>& fileNames) {
    for (const hubInfo_t& hub : m_hubInfoList) {
        if (!hub.multiplayer) continue;
        for (const mapInfo_t& map : hub.maps) fileNames.Push(map.levelFile);
    }
    if (fileNames.Length() == 0) g_pSystem->Warning("qelSorvanGame::GetMPMapNames: No multiplayer maps defined");
    return static_cast<int32>(fileNames.Length());
}

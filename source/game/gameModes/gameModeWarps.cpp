// The campaign's level warps: the redirect away from finished boss levels,
// finding the map of a warp among the hubs, the arrival (a teleport inside
// the level, the hub's intro cinematic or the level load), the level-warp
// regions with their checkpoints, the save hub's warp points, and the
// console's "listwarps" and "warp".

#include <climits>
#include <cstdlib>

#include "core/cmd.h"
#include "core/memHeap.h"
#include "core/pakFile.h"
#include "game/cheats/cheatManager.h"
#include "game/cinema/cinemaPlayer.h"
#include "game/components/worldComponent.h"
#include "game/gameDefs.h"
#include "game/gameLoop.h"
#include "game/gameModes/gameMode.h"
#include "game/hud/hud.h"
#include "game/levelData/mapReader.h"
#include "game/menu/uiMenuManager.h"
#include "game/particles/particleManager.h"
#include "game/player/player.h"
#include "game/player/puppet.h"
#include "game/saves/saveManager.h"
#include "game/translation/translation.h"
#include "game/world/regionSet.h"
#include "game/world/world.h"
#include "network/network.h"
#include "system/system.h"

namespace {

// Leaving the first boss map unlocks these cheats.
constexpr int32 FIRST_BOSS_MAP = 1;
constexpr uint32 FIRST_BOSS_CHEATS = 0x120;
constexpr const char* TELEPORT_PARTICLE = "particles/generic_teleport.particle";
constexpr const char* MISSION_FAILED_MENU = "qelUIMissionFailedInstance";
constexpr const char* WARP_POINT_MESSAGE = "$str_246";
constexpr int32 WARP_POINT_MESSAGE_TICKS = 240;
constexpr const char* CINEMA_FOLDER = "cinemas/";
constexpr int32 WARP_DESTINATION = 20001;

constexpr qelColor4b HUB_COLOR{0, 255, 0, 255};
constexpr qelColor4b LEVEL_COLOR{255, 255, 0, 255};
constexpr qelColor4b TAG_COLOR{0, 255, 255, 255};

qelGameLocal& Game() { return *qelGame::cLocal; }

// The level file of a map through the checking reader. A file that does not
// open is passed over quietly; one the reader refuses is passed over the
// same way, with a warning naming it.
template <typename Read>
bool ReadLevelFile(const char* operation, const qelStr& levelFile, Read read) {
    // The callback gets the bytes only for the length of the call: the buffer is released right
    // after it, so nothing may keep a pointer into it. The operation name serves only the warning.
    void* data = nullptr;
    const int32 size = g_pPakFile->OpenFile(levelFile.c_str(), &data, g_tagFile);
    if (size <= 0 || !data) {
        if (data) QEL_FREE(data);
        return false;
    }
    qelStr error;
    const bool readOk = read(static_cast<const void*>(data), size, error);
    QEL_FREE(data);
    if (!readOk) g_pSystem->Warning("qelGameModeSP::%s: skipping %s: %s\n", operation, levelFile.c_str(), error.c_str());
    return readOk;
}

// The placed actors' headers of the map's level file, in file order; false
// when the file cannot be read.
bool ReadPlacedActors(const char* operation, const mapInfo_t& map, qelArray<mapActor_t>& out) {
    return ReadLevelFile(operation, map.levelFile, [&](const void* bytes, int32 size, qelStr& error) {
        // The archive takes a pointer to non-const data, hence the cast.
        qelBlockArchive file(const_cast<void*>(bytes), size);
        qelMapData data;
        mapReadReport_t report;
        if (!MapFile_CheckBlockCount(file, error)) return false;
        if (!MapFile_ReadActors(file, data, report)) {
            // The reader puts its reason in the report; copying it lets ReadLevelFile name it in
            // the warning.
            error = report.error;
            return false;
        }
        // Headers are appended to what the array already holds, and only after the whole actor
        // block was read, so a refused file adds none.
        for (const mapActorEntry_t& actor : data.actors) out.Push(actor.header);
        return true;
    });
}

// Whether any actor of the map carries the tag, whatever its type.
bool MapHoldsTag(const mapInfo_t& map, int32 tag) {
    // Reads the level file on every call. A file that cannot be read counts as not holding the
    // tag, and the search goes on with the next map.
    qelArray<mapActor_t> actors(64);
    if (!ReadPlacedActors("DoPlayerWarp", map, actors)) return false;
    for (const mapActor_t& actor : actors) {
        if (actor.tid == tag) return true;
    }
    return false;
}

// Both pointers lead into the game's hub list and are valid only while that list stays unchanged.
struct warpTarget_t {
    const hubInfo_t* hub = nullptr;
    const mapInfo_t* map = nullptr;
};

// The hubs in order and each hub's maps in order: the first map with the id,
// or for a negative id the first whose actors hold the warp id as a tag.
bool FindWarpTarget(int32 warpID, int32 mapID, warpTarget_t& out) {
    if (mapID < 0 && warpID < 0) return false;
    for (const hubInfo_t& hub : Game().HubInfoList()) {
        for (const mapInfo_t& map : hub.maps) {
            // Only a negative map id makes the search open level files. With an id given, the warp
            // id is not checked here, so a map can be found that lacks the destination.
            const bool match = mapID >= 0 ? static_cast<int32>(map.id) == mapID : MapHoldsTag(map, warpID);
            if (!match) continue;
            out = {&hub, &map};
            return true;
        }
    }
    return false;
}

// Gives a reference to the stored byte, so the caller can assign through it, as the boss level
// bookkeeping does.
uint8& FindOrAdd(qelHashMap<int32, uint8>& table, int32 key, uint8 initial) {
    auto* node = table.Find(key);
    if (!node) node = table.Add(key, initial);
    return node->value;
}

// Finds the position by pointer distance, so the argument must point at an element of the list
// itself; the third hub gives 2. A copy of a hub lies outside the array and gives -1.
int32 HubIndex(const hubInfo_t* hub) {
    qelArray<hubInfo_t>& hubs = Game().HubInfoList();
    if (!hub || hubs.Length() == 0 || hub < hubs.begin() || hub >= hubs.end()) return -1;
    return static_cast<int32>(hub - hubs.begin());
}

}  // namespace

// Returns true when it has rewritten the destination, and the caller then asks again with the new
// values. It also does the bookkeeping for a warp out of a boss level, which is marked as finished
// and not redirected.
bool qelGameModeSP::RedirectFromBossLevel(int32& warpID, int32& mapID, bool& setCheckpoint) {
    // Comes before the early returns, so the checkpoint is stored for a warp that is not
    // redirected too, and with the warp id that was asked for.
    if (setCheckpoint) m_checkpointID = warpID;
    const mapInfo_t* current = Game().m_pCurrentMap;
    const int32 currentID = Game().ActiveMapID();
    if (!current || mapID < 0 || mapID == currentID) return false;
    if (current->bBossLevel) {
        // The assignment matters when the entry already exists with 0, which the lookup further
        // down or the "warp" command can leave there.
        FindOrAdd(m_finishedBossLevels, currentID, 1) = 1;
        if (currentID == FIRST_BOSS_MAP) g_pCheatManager->UnlockCheats(FIRST_BOSS_CHEATS, true);
        return false;
    }
    const int32 hubLevel = Game().m_gameInfo.hubLevel;
    const mapInfo_t* target = Game().FindMapByID(mapID);
    // Excluding the hub level lets the caller's loop end, as a redirect leads exactly there.
    if (!target || !target->bBossLevel || static_cast<int32>(target->id) == hubLevel) return false;
    const uint8 finished = FindOrAdd(m_finishedBossLevels, mapID, 0);
    if (finished != 1 || target->returnWarpID < 0) return false;
    // Without this the next round would overwrite the checkpoint with the return warp. As an
    // example, map 5 is finished with return warp 12 and the hub level is 2: the warp then goes to
    // map 2, warp 12.
    setCheckpoint = false;
    mapID = hubLevel;
    warpID = target->returnWarpID;
    return true;
}

void qelGameModeSP::DoPlayerWarp(int32 playerID, int32 warpID, int32 mapID, bool showWarpScreen, bool setCheckpoint) {
    // The body is empty because the call changes its arguments. The second round starts with the
    // hub level as the target and returns false.
    while (RedirectFromBossLevel(warpID, mapID, setCheckpoint)) {
    }
    warpTarget_t target;
    if (!FindWarpTarget(warpID, mapID, target)) {
        g_pSystem->Warning("qelGameModeSP::DoPlayerWarp: Could not warp to %i in level %i\n", warpID, mapID);
        return;
    }
    WarpToLevel(mapID, warpID, target.hub, target.map->levelFile.c_str(), showWarpScreen);
}

// Tries the arrivals in order: a teleport within the active level, the hub's intro cinematic, then
// loading the level file. Asking for the warp screen rules out the teleport, so even the active
// level is loaded again.
void qelGameModeSP::WarpToLevel(int32 mapID, int32 warpID, const hubInfo_t* hub, const char* levelFile,
                                bool showWarpScreen) {
    m_warpID = warpID;
    // If the teleport fails, for instance without a local player, the level is loaded instead.
    if (!showWarpScreen && mapID == Game().ActiveMapID() && TeleportInLevel(warpID)) return;
    // Set before the cinematic can start, because that path returns without reaching the map
    // change.
    Game().m_pendingGameState = showWarpScreen ? GAMESTATE_WARP : GAMESTATE_STARTGAME;
    // The cinematic takes the player on; the warp screen asked for stays.
    if (showWarpScreen && hub && hub->introWarpID == warpID && PlayHubIntroCinematic(hub, false)) return;
    Game().ChangeMap(levelFile);
}

// The result tells only whether the player was moved. A missing puppet or particle manager costs
// the effect, but still returns true so that the level is not loaded on top of the teleport.
bool qelGameModeSP::TeleportInLevel(int32 warpID) {
    qelPlayer* player = Game().GetLocalPlayer(0);
    if (!player || !player->TeleportToActor(warpID, false)) return false;
    qelPuppet* puppet = player->Puppet();
    if (!puppet || !qelGame::cParticleManager) return true;
    const auto* world = static_cast<const qelWorldComponent*>(puppet->m_pWorldComponent);
    qelVec3 position = puppet->vOrigin;
    // Raises the effect by half the height: an origin at 100 and a height of 60 give 130.
    if (world) position.z += world->height * 0.5f;
    qelGame::cParticleManager->SpawnParticles(qelStr(TELEPORT_PARTICLE), puppet, qelVec3(0.0f, 0.0f, 0.0f), position,
                                              qelQuat(0.0f, 0.0f, 0.0f, 1.0f), world ? world->Region() : nullptr,
                                              nullptr, qelParticleManager::ATTACH_NONE, 0,
                                              qelParticleManager::NET_BY_DEFINITION);
    return true;
}

// False means nothing was done and the caller should go on to load the map. With doNotPlay the
// intro is only marked as played, and the result is still true.
bool qelGameModeSP::PlayHubIntroCinematic(const hubInfo_t* hub, bool doNotPlay) {
    if (!hub || hub->introCinema.IsEmpty() || HubIntroPlayed(hub->id)) return false;
    // Marked before the start, so a second warp to the same place finds it played and loads the
    // level.
    MarkHubIntroPlayed(hub->id);
    if (doNotPlay) return true;
    qelStr file(CINEMA_FOLDER);
    file += hub->introCinema;
    g_pCinemaPlayer->StartCinema(file.c_str());
    return true;
}

void qelGameModeSP::PlayerEnteredLevelWarp(int32 playerID, qelRegion* region) {
    // Only player 0 triggers level warps.
    if (playerID != 0 || !region || !region->m_pRegionSet) return;
    const qelRegionSet& set = *region->m_pRegionSet;
    // m_levelID still holds the level being left. It has to be copied into the checkpoint before
    // the target replaces it below, and leaving the save hub keeps the earlier checkpoint.
    if (m_levelID != Game().m_gameInfo.saveHubMap) {
        m_checkpointLevelID = m_levelID;
        m_checkpointID = set.args[qelRegionSet::CHECKPOINT_ARG];
        g_pSystem->DPrintf("qelGameModeSP::PlayerEnteredLevelWarp: Current checkpointID: %i\n", m_checkpointID);
    }
    m_levelID = set.args[qelRegionSet::TARGET_MAP_ARG];
    int32 warpID = set.args[qelRegionSet::TARGET_WARP_ARG];
    // The objectives are asked about only for mission teleports. On failure both the map and the
    // warp are replaced, so the player still travels, but to the failure destination.
    if ((set.ExtraFlags() & RSF3_MISSIONTELEPORT) && !AllObjectivesComplete()) {
        warpID = set.args[qelRegionSet::FAILURE_WARP_ARG];
        m_levelID = set.args[qelRegionSet::FAILURE_MAP_ARG];
        g_pMenuManager->Open(MISSION_FAILED_MENU);
    }
    // The checkpoint was taken from the region above, so the warp itself must not set it to the
    // target warp id.
    DoPlayerWarp(playerID, warpID, m_levelID, !(set.ExtraFlags() & RSF3_QUICKWARP), false);
}

void qelGameModeSP::AddWarpPoint(const qelRegion* region) {
    const qelRegionSet* set = region ? region->m_pRegionSet : nullptr;
    // Only regions that teleport between levels qualify; the test below narrows them to those
    // leading to the save hub.
    if (!set || !(set->flags1 & (RSF_TELEPORT | RSF_TELEPORTAIR)) || (set->ExtraFlags() & RSF3_LOCALTELEPORT)) return;
    if (g_pSaveManager->RegionMarked(region)) return;
    if (set->args[qelRegionSet::TARGET_MAP_ARG] != Game().m_gameInfo.saveHubMap) return;
    const int32 hubIndex = HubIndex(Game().m_pCurrentHub);
    if (hubIndex < 0) return;
    const int32 checkpointID = set->args[qelRegionSet::CHECKPOINT_ARG];
    for (const qelWarpPoint& point : m_warpPoints) {
        // The checkpoint id alone decides what is a duplicate, whatever the hub or map, and a
        // duplicate brings no message either.
        if (point.checkpointID == checkpointID) return;
    }
    m_warpPoints.Push({hubIndex, Game().ActiveMapID(), checkpointID});
    if (g_pHud) g_pHud->MessageToAll(WARP_POINT_MESSAGE, WARP_POINT_MESSAGE_TICKS);
}

namespace {

// The leading decimal number of the text, 0 when it has none; a number
// too long for 32 bits stops at the nearest limit.
int32 LeadingNumber(const char* text) {
    // "12abc" gives 12 and "abc" gives 0. The comparisons matter where long is wider than 32 bits;
    // elsewhere strtol has already stopped at the limits.
    const long value = std::strtol(text, nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int32>(value);
}

// Null outside a single-player game. The class is checked before the static cast, which would not
// notice an object of another kind.
qelGameModeSP* SinglePlayerMode() {
    qelGameLocal* game = qelGame::cLocal;
    if (!game || game->m_gameMode != GM_SINGLEPLAYER || !game->m_pGameModeObject.IsValid()) return nullptr;
    if (!game->m_pGameModeObject->IsKindOf(qelGameModeSP::s_runtimeClass)) return nullptr;
    return static_cast<qelGameModeSP*>(game->m_pGameModeObject.Get());
}

// Without a translation the pointer is the string's own text, so the result must not outlive the
// argument.
const char* Translated(const qelStr& text) { return g_pTranslation ? g_pTranslation->Translate(text.c_str()) : text.c_str(); }

void Cmd_ListWarps_f() {
    for (const hubInfo_t& hub : Game().HubInfoList()) {
        g_pSystem->CPrintf(HUB_COLOR, "%s:\n", Translated(hub.title));
        for (const mapInfo_t& map : hub.maps) {
            qelArray<mapActor_t> actors(64);
            if (!ReadPlacedActors("ListWarps", map, actors)) continue;
            g_pSystem->CPrintf(LEVEL_COLOR, "Level %s (%i):\n", map.levelFile.c_str(), static_cast<int32>(map.id));
            for (const mapActor_t& actor : actors) {
                // Lists only actors of the destination type, while the search by tag in
                // MapHoldsTag accepts an actor of any type.
                if (actor.type == WARP_DESTINATION) g_pSystem->CPrintf(TAG_COLOR, "%i:\n", actor.tid);
            }
        }
    }
}

void Cmd_Warp_f() {
    if (g_pNetwork->IsNetworkGame()) return;
    // The count includes the command's own name.
    if (Cmd_Argc() != 3) {
        g_pSystem->Printf("warp <level id> <warp id>\n");
        return;
    }
    qelGameModeSP* mode = SinglePlayerMode();
    if (!mode) return;
    // A negative level id searches the maps by tag: "warp -1 5" goes to the first map with an
    // actor tagged 5.
    const int32 levelID = LeadingNumber(Cmd_Argv(1));
    const int32 warpID = LeadingNumber(Cmd_Argv(2));
    g_pCheatManager->NotifyCheatsEnabled();
    // The command goes into the boss level itself, finished or not.
    if (auto* finished = mode->m_finishedBossLevels.Find(levelID)) finished->value = 0;
    if (Game().m_gameState != GAMESTATE_PLAY) Game().m_bNewGamePending = 1;
    g_pMenuManager->CloseAll();
    // Menus and cinematics are closed before the warp, because the warp may itself start a hub's
    // intro, which a later stop would cut off.
    g_pCinemaPlayer->StopCinema();
    mode->DoPlayerWarp(0, warpID, levelID, true, false);
}

qelCommand s_listWarpsCommand("listwarps", Cmd_ListWarps_f);
qelCommand s_warpCommand("warp", Cmd_Warp_f);

}  // namespace

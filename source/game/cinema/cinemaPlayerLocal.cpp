// Starting and stopping cinemas, the map a cinema belongs to, its rewards,
// and the players that a send-back cinema puts back where they stood.

#include "game/cinema/cinemaPlayerLocal.h"

#include <cstring>

#include "game/actors/actor.h"
#include "game/cheats/cheatManager.h"
#include "game/components/worldComponent.h"
#include "game/extras/gallery.h"
#include "game/gameLoop.h"
#include "game/mapInfo.h"
#include "game/player/player.h"
#include "game/world/world.h"
#include "math/angle.h"
#include "social/socialAchievements.h"

namespace {

// Loads one cinema into m_desc, derives the clock and target map from it, and keeps finish
// callbacks on a stack. A cinema that sends players back records where the puppets stand as it
// starts. Later ReturnToSavedMap asks for the old map and raises m_bDoMovePlayersBack, and only
// then does SendPlayersBack restore them. Map changes are asked for once per start, through
// m_bCinemaStarted.
qelGameLocal& Game() { return *qelGame::cLocal; }

bool InPlayLoop() { return Game().GameState() == GAMESTATE_PLAY; }

// Without a current map this gives -1, the value m_desiredMapID uses for no particular map.
int32 CurrentMapID() { return Game().m_pCurrentMap ? Game().m_pCurrentMap->id : -1; }

void UnlockAchievement(int32 n) {
    if (!g_pAchievements->IsUnlocked(n)) g_pAchievements->Unlock(n);
}

bool Hardcore() { return Game().GetDifficulty() == 3; }

// Bit 16 lies outside the masks it is joined with below, so it adds a cheat to them only on
// difficulty 3: 0x2 becomes 0x10002.
constexpr uint32 HARDCORE_CHEAT = 0x10000;

// The cast is unchecked and passes a null component through, so callers test the result.
qelWorldComponent* WorldOf(qelActor* actor) { return static_cast<qelWorldComponent*>(actor->m_pWorldComponent); }

// The puppet of a local player's record, or null.
qelActor* LocalPuppetOf(int32 playerID) {
    qelPlayer* player = Game().GetPlayer(playerID);
    if (!player || !Game().IsLocalPlayer(player)) return nullptr;
    return static_cast<qelActor*>(player->m_puppet.RefType());
}

}  // namespace

bool qelCinemaPlayerLocal::s_bDebugCinemas = false;

void qelCinemaPlayerLocal::ClearCinema() {
    // This frees the lists and strings of m_desc. Copy out whatever is needed later before
    // calling, as CompleteSkip does.
    m_desc = qelCinemaDescription();
    m_descGeneration++;
}

bool qelCinemaPlayerLocal::IsSaveHub() const {
    return m_desc.type >= CINEMA_SAVE_HUB_FIRST && m_desc.type <= CINEMA_SAVE_HUB_LAST;
}

// The file is parsed before the running state is touched, so a failed load can simply return.
// fileName is read again after m_desc has been refilled, so it must not point into m_desc;
// EndCinema passes a copy for that reason.
void qelCinemaPlayerLocal::StartCinema(const char* fileName) {
    // No name is no cinema (a game without an intro names none): nothing
    // to load, so nothing to report, and what plays goes on.
    if (!fileName || !*fileName) return;
    // This holds only while the cinema plays; once it has finished, the same file loads again.
    if (m_bPlaying && fileName && m_fileName == fileName) return;
    if (!ParseCinema(fileName)) {
        Game().Warning("qelCinemaPlayerLocal::StartCinema: Couldn't load %s\n", fileName);
        return;
    }
    m_bPlaying = false;
    m_bEnabled = false;
    if (InPlayLoop()) StopPuppetLoopingSounds();
    // A cinema without this flag leaves an earlier save and its pending return alone here, so a
    // chained cinema can still end with the trip back.
    if (m_desc.bSendPlayerBack) {
        m_bMovePlayerBack = true;
        SavePlayers();
    }
    const mapInfo_t* desired = Game().FindMapByName(m_desc.desiredLevel.c_str());
    // A name that finds no map gives -1, and CurrentMapIsValid then accepts whichever map is
    // running.
    m_desiredMapID = desired ? static_cast<int16>(desired->id) : -1;
    ResetClock();
    GiveTypeRewards();
    // Fades may widen the clock beyond the path, so ResetClock must have set the range first. With
    // a path of 0 to 10 and fades at -2 and 12, the clock runs from -2 to 12 while the path track
    // stays 0 to 10.
    for (const cinemaFade_s& fade : m_desc.fades) {
        if (fade.time < m_beginTime) m_beginTime = fade.time;
        if (fade.time > m_endTime) m_endTime = fade.time;
    }
    m_currentTime = m_lastTime = m_beginTime;
    m_bPlaying = true;
    m_fileName = fileName;
    m_bCinemaStarted = true;
    // In play, Tick asks for the map once the clock reaches the path, so early fades run over the
    // old level. Outside play the clock stands still, so the request is made now.
    if (!InPlayLoop()) StartDesiredLevel();
}

void qelCinemaPlayerLocal::StopPuppetLoopingSounds() {
    for (int32 slot = 0; slot < MAX_LOCALPLAYERS; slot++) {
        if (!Game().IsLocalPlayerActive(slot)) continue;
        if (qelActor* puppet = Game().GetLocalPuppet(slot)) puppet->StopLoopingSounds();
    }
}

// The path track's length and the clock's range, and the flags of a fresh
// start (request new cinema remembers whether the last one had finished).
void qelCinemaPlayerLocal::ResetClock() {
    // Each path counts its times from its own start, so the lengths add up: last points at 4 and 6
    // give 10. A path without points adds nothing.
    float pathEnd = 0.0f;
    for (const cinemaPath_s& path : m_desc.paths) {
        if (path.cameraPoints.Length() > 0) pathEnd += path.cameraPoints[path.cameraPoints.Length() - 1].time;
    }
    m_pathEndTime = pathEnd;
    m_stayInCinemaModeTime = 0.0f;
    m_pathBeginTime = 0.0f;
    m_beginTime = 0.0f;
    m_endTime = pathEnd;
    // Must come before the three flags are cleared below, since it reads their old values.
    m_bRequestNewCinema = !m_bPathStarted || m_bPathEnded || m_bCinemaEnded;
    m_skipTime = 0.0f;
    m_allowSkipDelay = 1.0f;
    m_bSkipping = false;
    m_bPathStarted = m_bPathEnded = m_bCinemaEnded = false;
}

// Runs at the start of a cinema, so skipping it later does not cost the reward.
void qelCinemaPlayerLocal::GiveTypeRewards() {
    const uint32 hardcoreBit = Hardcore() ? HARDCORE_CHEAT : 0;
    switch (m_desc.type) {
        case CINEMA_REWARD_230:
            g_pCheatManager->UnlockCheats(0x4, true);
            UnlockAchievement(7);
            break;
        case CINEMA_REWARD_310:
            g_pCheatManager->UnlockCheats(0x6000, true);
            UnlockAchievement(8);
            break;
        case CINEMA_REWARD_370:
            g_pCheatManager->UnlockCheats(0x3ff80019u | hardcoreBit, true);
            g_pGallery->EnableByName("model0069");
            UnlockAchievement(12);
            if (Hardcore()) UnlockAchievement(13);
            break;
        case CINEMA_REWARD_371:
            g_pCheatManager->UnlockCheats(0x2 | hardcoreBit, true);
            UnlockAchievement(12);
            if (Hardcore()) UnlockAchievement(13);
            break;
        default:
            break;
    }
}

// The test is whether a cinema plays after the call, so asking for the file already running still
// stacks the callback. The map is requested at once, without waiting for the path to begin.
void qelCinemaPlayerLocal::StartCinemaWithCallback(const char* fileName, cinemaCallback_t callback) {
    StartCinema(fileName);
    if (!m_bPlaying) return;
    m_callbacks.Push(callback);
    StartDesiredLevel();
}

void qelCinemaPlayerLocal::StopCinema() {
    ClearCinema();
    m_bPathEnded = m_bCinemaEnded = true;
    m_currentTime = m_lastTime = m_beginTime = m_endTime = 0.0f;
    m_pathBeginTime = m_pathEndTime = 0.0f;
    m_bEnabled = m_bPlaying = false;
    // Comes last because the callback may start another cinema, whose fresh clock and flags the
    // lines above would wipe.
    PopCallback();
}

void qelCinemaPlayerLocal::PopCallback() {
    if (m_callbacks.Length() == 0) return;
    const cinemaCallback_t callback = m_callbacks.Last();
    // The entry leaves the stack before the call, so a callback that pushes a new one finds the
    // stack in order. A null entry is dropped without a call.
    m_callbacks.Remove(m_callbacks.Length() - 1);
    if (callback) callback();
}

void qelCinemaPlayerLocal::StartDesiredLevel() {
    if (!m_bCinemaStarted) return;
    // Cleared before the checks, so one start makes at most one request, even when the map is
    // already current.
    m_bCinemaStarted = false;
    if (m_desc.desiredLevel.IsEmpty()) return;
    const mapInfo_t* current = Game().m_pCurrentMap;
    if (current && std::strcmp(current->levelFile.c_str(), m_desc.desiredLevel.c_str()) == 0) return;
    Game().ChangeMap(m_desc.desiredLevel.c_str());
}

bool qelCinemaPlayerLocal::CurrentMapIsValid() const {
    if (IsSaveHub() || m_desiredMapID == -1) return true;
    return m_desiredMapID == CurrentMapID();
}

bool qelCinemaPlayerLocal::PathTrackPlaying() const { return m_bPlaying && InPathTrack(); }

bool qelCinemaPlayerLocal::InPathTrack() const {
    // Both ends count as inside, which is why CompleteSkip moves the clock a full second past the
    // end.
    return m_pathBeginTime <= m_currentTime && m_currentTime <= m_pathEndTime;
}

// Leaves m_bMovePlayerBack alone, because StartCinema sets it just before SavePlayers calls this.
void qelCinemaPlayerLocal::ClearSavedPlayers() {
    for (cinemaSavedPlayer_s& slot : m_savedPlayers) slot = cinemaSavedPlayer_s();
    m_savedMapID = -1;
    m_savedMapName.Clear();
    m_bDoMovePlayersBack = false;
}

void qelCinemaPlayerLocal::SavePlayers() {
    ClearSavedPlayers();
    if (const mapInfo_t* current = Game().m_pCurrentMap) {
        m_savedMapID = current->id;
        m_savedMapName = current->levelFile;
    }
    for (int32 id = 0; id < MAX_SAVED_PLAYERS; id++) {
        qelActor* puppet = LocalPuppetOf(id);
        if (!puppet) continue;
        // The slot index is the player ID. Slots passed over keep playerID -1, which
        // SendPlayersBack skips.
        cinemaSavedPlayer_s& slot = m_savedPlayers[id];
        slot.playerID = id;
        qelWorldComponent* world = WorldOf(puppet);
        slot.regionIndex = world ? world->RegionIndex() : -1;
        slot.yaw = puppet->yaw;
        slot.origin = puppet->vOrigin;
    }
}

void qelCinemaPlayerLocal::SendPlayersBack() {
    if (!m_bDoMovePlayersBack) return;
    m_bMovePlayerBack = false;
    // The cinema may still have fades to run after its path. Making this map the desired one keeps
    // CurrentMapIsValid true, so the clock goes on instead of waiting for the cinema's map.
    m_desiredMapID = static_cast<int16>(CurrentMapID());
    for (const cinemaSavedPlayer_s& slot : m_savedPlayers) {
        if (slot.playerID < 0 || slot.playerID >= MAX_SAVED_PLAYERS) continue;
        qelActor* puppet = LocalPuppetOf(slot.playerID);
        if (!puppet) continue;
        puppet->yaw = qelAngle::Wrap(slot.yaw);
        puppet->vOrigin = slot.origin;
        // Region and area follow the restored origin, with LinkArea after both.
        if (qelWorldComponent* world = WorldOf(puppet)) {
            world->SetRegionIndex(slot.regionIndex, true);
            world->LinkArea();
        }
    }
    // Also lowers m_bDoMovePlayersBack, so a second call does nothing.
    ClearSavedPlayers();
}

qelCinemaPlayerLocal g_cinemaPlayerLocal;
qelCinemaPlayer* g_pCinemaPlayer = &g_cinemaPlayerLocal;

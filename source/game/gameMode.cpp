/*
 * Registers the game mode classes, lists them by mode number and carries out the rules of single
 * player. An Init gives its mode the flags and title; the network modes share one helper for it
 * and end a level by raising the game's new-game flag. In single player FindPlayerStart chooses a
 * start actor and SpawnPlayerFromActorDestination puts a puppet there and hands it to the player
 * record. The methods that touch the game go through qelGame::cLocal without a null test, so the
 * game object must exist before they run.
 */
#include "game/gameMode.h"

#include "core/assert.h"
#include "game/actor.h"
#include "game/actorFactory.h"
#include "game/components/worldComponent.h"
#include "game/gameLoop.h"
#include "game/player/player.h"
#include "game/player/puppet.h"
#include "game/world/world.h"

namespace {

constexpr int32 ACTOR_PLAYER_START = 100;
constexpr int32 ACTOR_PUPPET = 20000;
constexpr int32 ACTOR_WARP_DESTINATION = 20001;

}  // namespace

QEL_DEFINE_ABSTRACT_CLASS(qelGameMode, qelObject);
QEL_DEFINE_CLASS(qelGameModeNetwork, qelGameMode);
QEL_DEFINE_CLASS(qelGameModeDM, qelGameModeNetwork);
QEL_DEFINE_CLASS(qelGameModeTDM, qelGameModeNetwork);
QEL_DEFINE_CLASS(qelGameModeFragTag, qelGameModeNetwork);
QEL_DEFINE_CLASS(qelGameModeLMS, qelGameModeNetwork);
QEL_DEFINE_CLASS(qelGameModeRNG, qelGameModeNetwork);
QEL_DEFINE_CLASS(qelGameModeSP, qelGameMode);

// The position is the mode number: gameMode_t has single player at 0 and deathmatch at 1, so a new
// mode must keep those places.
const qelRuntimeClass* gameModeObjects[GAME_MODE_COUNT] = {
    &qelGameModeSP::s_runtimeClass,      &qelGameModeDM::s_runtimeClass,  &qelGameModeTDM::s_runtimeClass,
    &qelGameModeFragTag::s_runtimeClass, &qelGameModeLMS::s_runtimeClass, &qelGameModeRNG::s_runtimeClass,
};

void qelGameModeNetwork::ScheduleNewGame() { qelGame::cLocal->m_bNewGamePending = 1; }

void qelGameModeNetwork::EndLevel() { qelGame::cLocal->m_bNewGamePending = 1; }

void qelGameModeNetwork::InitNetworkMode(const char* title) {
    m_flags &= static_cast<uint8>(~(GMF_PAUSABLE | GMF_CHEATS_ALLOWED));
    m_title = title;
}

void qelGameModeDM::Init() { InitNetworkMode("Sor Match"); }
void qelGameModeTDM::Init() { InitNetworkMode("Team Sor Match"); }
void qelGameModeFragTag::Init() { InitNetworkMode("Frag Tag"); }
void qelGameModeLMS::Init() { InitNetworkMode("Last Sorvan Standing"); }
void qelGameModeRNG::Init() { InitNetworkMode("Sor Mix"); }

void qelGameModeSP::Init() {
    m_flags |= GMF_PAUSABLE | GMF_CHEATS_ALLOWED;
    m_title = "Singleplayer";
}

void qelGameModeSP::Tick() { qelGame::cLocal->GetLocalPlayer(0)->Tick(); }

void qelGameModeSP::PreNewMap() {
    // The chosen difficulty takes effect only with a new game; a plain map change keeps the
    // running one.
    if (qelGame::cLocal->m_bNewGamePending) m_difficulty = m_pendingDifficulty;
}

void qelGameModeSP::MarkHubIntroPlayed(int32 hubID) {
    // The test keeps the list free of duplicates, so playing an intro again does not make it grow.
    if (!HubIntroPlayed(hubID)) m_playedHubIntros.Push(hubID);
}

bool qelGameModeSP::HubIntroPlayed(int32 hubID) const {
    for (int32 id : m_playedHubIntros) {
        if (id == hubID) return true;
    }
    return false;
}

// A destination counts only when it can place the puppet in a region.
qelActor* qelGameModeSP::FindPlayerStart(int32 playerID) {
    if (playerID != 0) return nullptr;
    qActorIterator actors;
    while (qelActor* actor = actors.GetNext()) {
        // A negative m_warpID means a plain level start. With m_warpID 7 the first pass passes
        // over player starts and takes a warp destination whose TID is 7.
        const bool levelStart = actor->Type == ACTOR_PLAYER_START && m_warpID < 0;
        const bool warpArrival =
            actor->Type == ACTOR_WARP_DESTINATION && actor->TID == m_warpID && actor->m_pWorldComponent;
        if (levelStart || warpArrival) return SpawnPlayerFromActorDestination(playerID, actor);
    }
    // No match for the warp: the second pass falls back to the first player start, whatever
    // m_warpID holds.
    actors.Reset();
    while (qelActor* actor = actors.GetNext()) {
        if (actor->Type == ACTOR_PLAYER_START) return SpawnPlayerFromActorDestination(playerID, actor);
    }
    qelGame::cLocal->Error("qelGameModeSP::FindPlayerStart: Invalid player spawns\n");
    return nullptr;
}

qelActor* qelGameModeSP::SpawnPlayerFromActorDestination(int32 playerID, qelActor* start) {
    const auto* place = static_cast<const qelWorldComponent*>(start->m_pWorldComponent);
    // A start without a world component gives region -1 instead of an index.
    const int32 region = place ? g_pWorld->RegionIndex(place->m_pRegion) : -1;
    qelActor* puppet = g_pActorFactory->Spawn(ACTOR_PUPPET, start->vOrigin, start->yaw, start->pitch, start->roll,
                                              false, static_cast<int16>(region));
    if (!puppet) {
        qelGame::cLocal->Error("SpawnPlayerFromActorDestination: Unable to spawn player\n");
        return nullptr;
    }
    puppet->TID = start->TID;
    qelAssert(puppet->IsKindOf(qelPuppet::s_runtimeClass));
    qelGame::cLocal->GetPlayer(playerID)->AttachPuppet(puppet, playerID);
    return puppet;
}

void qelGameModeSP::SetupPlayer(int32 playerID, int32 mapID) {
    if (playerID != 0) return;
    qelGame::cLocal->GetPlayer(0)->m_state = PLAYER_PRESENT;
    qelGame::cLocal->SetPlayerActiveInGame(0);
    m_bGameOver = false;
    m_gameOverTime = 0.0f;
    m_levelID = qelGame::cLocal->ActiveMapID();
}

/*
 * Forwards game events to the current game mode object, which is looked up afresh on each call, so
 * a change of mode needs no handling here. Events that concern one kind of mode first check the
 * runtime class and only then cast. A call that finds no suitable mode returns without effect or
 * report. The announcer's join flag is the exception: it is set whether or not a mode exists.
 */
#include "game/gameModes/gameModeNetEvents.h"

#include "game/gameLoop.h"
#include "game/gameModes/gameMode.h"
#include "game/mpAnnouncer/mpAnnouncer.h"

namespace {

constexpr uint8 LAST_STANDING_MODE = 4;

qelGameMode* Mode() { return qelGame::cLocal ? qelGame::cLocal->m_pGameModeObject.Get() : nullptr; }

qelGameModeLMS* LastStanding() {
    qelGameMode* mode = Mode();
    // A non-null mode means cLocal is set, so the right side of the || can dereference it. The
    // mode number and the runtime class must both match before the cast.
    if (!mode || qelGame::cLocal->m_gameMode != LAST_STANDING_MODE) return nullptr;
    return mode->IsKindOf(qelGameModeLMS::s_runtimeClass) ? static_cast<qelGameModeLMS*>(mode) : nullptr;
}

}  // namespace

bool gameModeNet::HasMode() { return Mode() != nullptr; }

void gameModeNet::BeginIntermission(float seconds) {
    if (qelGameMode* mode = Mode()) mode->BeginIntermission(seconds);
}

void gameModeNet::RoundReset() {
    if (qelGameMode* mode = Mode()) mode->RoundReset();
}

void gameModeNet::RoundStart() {
    if (qelGameModeLMS* mode = LastStanding()) mode->m_bRoundActive = true;
}

void gameModeNet::SetInRound(int32 playerID, bool inRound) {
    qelGameModeLMS* mode = LastStanding();
    // The id is used directly as an array index, so it must lie in 0 to 15; any other value is
    // dropped.
    if (mode && playerID >= 0 && playerID < qelGameModeNetwork::SCORE_ROWS) mode->m_bInRound[playerID] = inRound;
}

void gameModeNet::SetTagged(int32 playerID) {
    qelGameMode* mode = Mode();
    if (mode && mode->IsKindOf(qelGameModeFragTag::s_runtimeClass)) {
        static_cast<qelGameModeFragTag*>(mode)->SetMonkey(playerID);
    }
}

void gameModeNet::RespawnPlayer(int32 playerID, int32 startSpot) {
    if (qelGameMode* mode = Mode()) mode->RespawnPlayer(playerID, startSpot);
}

void gameModeNet::SetPlayerOutOfPlay(int32 playerID) {
    if (qelGameMode* mode = Mode()) mode->SetPlayerOutOfPlay(playerID);
}

void gameModeNet::SetPlayerInPlay(int32 playerID) {
    if (qelGameMode* mode = Mode()) mode->SetPlayerInPlay(playerID);
}

void gameModeNet::ChangeTeam(int32 playerID, int32 team) {
    if (qelGameMode* mode = Mode()) mode->ChangeTeam(playerID, team);
}

void gameModeNet::AnnouncePlayerJoined() { g_mpAnnouncer.m_bJoinPending = true; }

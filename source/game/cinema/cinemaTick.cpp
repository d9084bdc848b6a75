// The cinema clock: once per game tick it asks for the cinema's map, fires
// the actor events that are due, runs the clock, completes a skip, and ends
// the path and the cinema.

#include <algorithm>

#include "core/object.h"
#include "game/actors/actor.h"
#include "game/cinema/cinemaPlayerLocal.h"
#include "game/extras/creditsObject.h"
#include "game/gameLoop.h"
#include "game/mapInfo.h"
#include "game/menu/uiMenuManager.h"
#include "game/playLoop/playLoop.h"
#include "social/socialAchievements.h"
#include "system/input.h"

namespace {

// Drives the playing cinema by one fixed step per tick: map request, return trip, due events,
// clock, then skip or end. Triggers and callbacks run outside code that may stop or replace the
// cinema midway, so the state is tested again between steps, and strings are copied before m_desc
// changes. The path can end before the cinema does, leaving time for closing fades.
qelGameLocal& Game() { return *qelGame::cLocal; }

int32 CurrentMapID() { return Game().m_pCurrentMap ? Game().m_pCurrentMap->id : -1; }

constexpr const char* TITLE_CINEMA = "_title";
constexpr const char* SAVE_HUB_MENU = "qelUISaveHubInstance";

void OpenSaveHubMenu() {
    // A save hub reaches EndCinema again on each tick at its end, so an open menu must not be
    // opened twice.
    if (!g_pMenuManager->IsActive()) g_pMenuManager->Open(SAVE_HUB_MENU);
}

}  // namespace

// Only records the wish for the title state; callers return right after it.
void qelCinemaPlayerLocal::RequestTitle() { Game().m_pendingGameState = GAMESTATE_TITLE; }

void qelCinemaPlayerLocal::Tick() {
    if (Game().ObjectsFrozen() || Game().GameMode() != GM_SINGLEPLAYER) return;
    // Stands before the play state check, so a waiting map request also goes out while no level is
    // in play.
    if (m_pathBeginTime <= m_currentTime) StartDesiredLevel();
    // STAY_IN_CINEMA_MODE is two ticks long: 1/30, then 1/60, then 0.
    if (m_stayInCinemaModeTime > 0.0f) m_stayInCinemaModeTime = std::max(0.0f, m_stayInCinemaModeTime - TICK);
    if (Game().GameState() != GAMESTATE_PLAY) return;
    // A map change has just been requested, so the rest of the step is dropped.
    if (ReturnToSavedMap()) return;
    // Drops at the path's end even if closing fades still play; a save hub keeps it up throughout.
    m_bEnabled = (m_bPlaying && !m_bPathEnded) || IsSaveHub();
    if (!m_bPlaying) return;
    SpawnCreditsOnce();
    FireEvents(false);
    AdvanceClock();
    if (m_skipTime >= 1.0f) {
        CompleteSkip();
        // The cinema is gone or replaced by now, and the end checks below would judge the wrong
        // one.
        return;
    }
    if (!m_bPlaying) return;
    // Without fades beyond the path both ends are equal, and path and cinema end in the same tick,
    // in this order.
    if (m_currentTime >= m_pathEndTime) EndPath();
    if (m_currentTime >= m_endTime) EndCinema();
}

bool qelCinemaPlayerLocal::ReturnToSavedMap() {
    if (!m_bMovePlayerBack || (m_bPlaying && InPathTrack())) return false;
    // If the cinema never left the saved map there is no trip to make, and the players stay where
    // they are.
    if (m_savedMapID < 0 || m_savedMapName.IsEmpty() || m_savedMapID == CurrentMapID()) return false;
    m_bDoMovePlayersBack = true;
    // Withdraws an unanswered request for the cinema's map, which would compete with this change.
    m_bCinemaStarted = false;
    Game().ChangeMap(m_savedMapName.c_str());
    return true;
}

void qelCinemaPlayerLocal::SpawnCreditsOnce() {
    if (m_desc.type != CINEMA_CREDITS || m_desc.bCreditsStarted) return;
    m_desc.bCreditsStarted = true;
    qelObject::ConstructObject<qelCreditsObject>()->Spawn();
}

bool qelCinemaPlayerLocal::ClockMayRun() const {
    // Before the path begins any map will do; from then on the clock waits for the cinema's own
    // map.
    return m_currentTime < m_pathBeginTime || CurrentMapIsValid();
}

void qelCinemaPlayerLocal::AdvanceClock() {
    if (!m_bPlaying || !ClockMayRun()) return;
    // Falls by 1/120 per tick, so the starting 1.0 lasts about 120 ticks, or two seconds, before a
    // skip is accepted. It stands still while the clock waits for a map.
    m_allowSkipDelay = std::max(0.0f, m_allowSkipDelay - 0.5f * TICK);
    if (m_bSkipping) m_skipTime += TICK;
    m_lastTime = m_currentTime;
    m_currentTime += TICK;
    if (m_currentTime >= m_pathBeginTime) m_bPathStarted = true;
    // Holding the clock at the end still satisfies the >= tests in Tick.
    m_currentTime = std::min(m_currentTime, m_endTime);
}

// A trigger runs scripts, which may start or stop a cinema and so free the
// event list under the walk: the walk ends there, and the new cinema's
// events fire by its own clock.
void qelCinemaPlayerLocal::FireEvents(bool forced) {
    if (!m_bPlaying || !CurrentMapIsValid()) return;
    const uint32 generation = m_descGeneration;
    qActorIterator actors;
    while (qelActor* actor = actors.GetNext()) {
        for (uint32 i = 0; i < m_desc.events.Length(); i++) {
            cinemaEvent_s& event = m_desc.events[i];
            // An event goes to the first actor found with its tid. If none exists it stays unfired
            // and is tried again next tick. Actors form the outer loop, so events due together
            // need not fire in time order.
            if (event.fired || event.kind != 0 || event.tid != actor->TID) continue;
            if (!forced && event.time > m_currentTime) continue;
            // Marked before the trigger, because the script may free the list that event refers
            // to.
            event.fired = true;
            const bool startedBefore = m_bCinemaStarted;
            actor->Trigger(nullptr);
            if (actor->actorID >= 0) actor->Mark(false);
            // The script has just started a cinema, so its map is requested before the walk is
            // abandoned.
            if (!startedBefore && m_bCinemaStarted) StartDesiredLevel();
            if (generation != m_descGeneration) return;
            if (!CurrentMapIsValid()) return;
        }
    }
}

void qelCinemaPlayerLocal::CompleteSkip() {
    const qelStr skipToCinematic = m_desc.skipToCinematic;
    const qelStr skipToLevel = m_desc.skipToLevel;
    const int32 type = m_desc.type;
    ClearCinema();
    Game().StopVoice();
    // Cleared before the follow-up starts, or StartCinema would ignore a skip target that names
    // this same file.
    m_bPlaying = false;
    m_currentTime = m_pathEndTime + 1.0f;
    m_stayInCinemaModeTime = STAY_IN_CINEMA_MODE;
    if (type == CINEMA_CREDITS) {
        RequestTitle();
        return;
    }
    PopCallback();
    // A level to skip to wins over a cinema to skip to.
    if (!skipToLevel.IsEmpty()) {
        Game().ChangeMap(skipToLevel.c_str());
    } else if (!skipToCinematic.IsEmpty()) {
        if (skipToCinematic == TITLE_CINEMA) {
            RequestTitle();
        } else {
            g_pCinemaPlayer->StartCinema(skipToCinematic.c_str());
            StartDesiredLevel();
        }
    }
}

void qelCinemaPlayerLocal::EndPath() {
    if (m_bPathEnded) return;
    Game().StopAllSounds();
    m_bPathEnded = true;
    m_stayInCinemaModeTime = STAY_IN_CINEMA_MODE;
    if (m_desc.type == CINEMA_CREDITS) {
        RequestTitle();
        return;
    }
    // Done before the callback, so that a cinema started there keeps its description.
    if (m_desc.type == CINEMA_CLEAR_AT_PATH_END) ClearCinema();
    PopCallback();
}

void qelCinemaPlayerLocal::EndCinema() {
    if (m_bCinemaEnded) return;
    // Read first, since forced events can replace the description.
    const int32 type = m_desc.type;
    if (type == CINEMA_ACHIEVEMENT_AT_END && !g_pAchievements->IsUnlocked(3)) g_pAchievements->Unlock(3);
    if (!IsSaveHub()) {
        // Fires what is still waiting, whatever its time, so an early end of the clock leaves no
        // matching actor untriggered.
        FireEvents(true);
        // m_bCinemaEnded is still false here, so a later tick can try again.
        if (!CurrentMapIsValid()) return;
        m_bPlaying = false;
        m_bCinemaEnded = true;
    }
    if (IsSaveHub() && type != CINEMA_SAVE_HUB_NO_MENU) OpenSaveHubMenu();
    if (type == CINEMA_CREDITS) {
        RequestTitle();
        return;
    }
    const qelStr next = m_desc.nextCinematic;
    if (next.IsEmpty()) return;
    if (next == TITLE_CINEMA) {
        // Counts as playing again until the title state takes over.
        m_bPlaying = true;
        RequestTitle();
        return;
    }
    g_pCinemaPlayer->StartCinema(next.c_str());
    StartDesiredLevel();
}

// Only starts the skip. AdvanceClock then counts m_skipTime up to 1, about 60 ticks, and Tick
// completes it; further presses meanwhile are refused.
bool qelCinemaPlayerLocal::TrySkip(const qelInputEvent& event) {
    if (!m_bPlaying || !m_desc.bSkippable || m_allowSkipDelay > 0.0f || m_bSkipping) return false;
    const bool press = event.type == IEV_KEYDOWN || event.type == IEV_MOUSEDOWN || event.type == IEV_GAMEPADDOWN;
    if (!press && !(Game().m_menuCommands & MENU_ACTIVATE)) return false;
    m_bSkipping = true;
    m_skipTime = 0.0f;
    return true;
}

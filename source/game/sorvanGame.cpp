#include "game/sorvanGame.h"

#include <cmath>
#include <iterator>

#include "core/actions.h"
#include "core/jobTask.h"
#include "core/pakFile.h"
#include "core/profiler.h"
#include "core/session.h"
#include "game/actors/actorFactory.h"
#include "game/actors/actorFx.h"
#include "game/animation/animManager.h"
#include "game/cinema/cinemaPlayer.h"
#include "game/gameModes/gameMode.h"
#include "game/menu/uiMenuManager.h"
#include "game/screens/networkScreen.h"
#include "game/playLoop/playLoop.h"
#include "game/renderGameLocal.h"
#include "game/soundShaders/soundShader.h"
#include "game/screens/titleScreen.h"
#include "game/translation/translation.h"
#include "game/screens/warpScreen.h"
#include "math/matrix.h"
#include "math/random.h"
#include "network/network.h"
#include "network/netTraffic.h"
#include "renderer/render.h"
#include "renderer/scene/sceneResolution.h"
#include "script/scriptManager.h"
#include "system/input.h"
#include "system/sound.h"
#include "system/system.h"
#include "system/timer.h"

qelProfileItem g_gameLoopTime("Game Loop Time", g_profileCPUItems);
// Defined here, right after the game loop's, so that it follows it in the list.
qelProfileItem g_particleTime("Particle Time", g_profileCPUItems);

// The definition managers and the lists start empty; Init fills them.
qelGameLocal::qelGameLocal() = default;
qelGameLocal::~qelGameLocal() = default;

const char* qelGameLocal::GameModeTitle() const {
    return m_pGameModeObject.IsValid() && m_pGameModeObject->m_title ? m_pGameModeObject->m_title : "";
}

void qelGameLocal::GameModePlayerJoined(int32 playerID) {
    if (m_pGameModeObject.Get()) m_pGameModeObject->PlayerJoined(playerID);
}

qelSorvanGame::qelSorvanGame() {
    for (int32 i = 0; i < MAX_PLAYERS; i++) m_players[i].m_id = i;
}

qelSorvanGame::~qelSorvanGame() {
    if (m_bLoopAllocated && m_pCurrentLoop != &m_nullLoop) delete m_pCurrentLoop;
}

// A switching tick ends at the switch: it neither builds input, counts the
// tick, ages the messages nor sends, and its time is not added to "Game Loop
// Time" (the next Begin overwrites the start). The tasks queued during a tick
// run while the frame is drawn.
void qelSorvanGame::Tick() {
    qelNetTimer tickTimer(g_netTraffic.tickMicros);
    g_gameLoopTime.Begin();
    WaitForJobs();
    {
        qelNetTimer timer(g_netTraffic.executeMicros);
        g_pNetwork->ExecuteCommands();
    }
    PerformMusicRequest();
    if (m_pendingGameState != GAMESTATE_NONE) {
        SwitchLoop();
        return;
    }
    BuildLocalInputs();
    if (g_pNetwork->IsHostResponsive()) g_pNetwork->SendInput();
    if (!m_bPaused) m_pCurrentLoop->Tick();
    // Map scripts waiting in "delay" count down in game ticks that do not switch.
    g_pScriptManager->RunDelayedCalls();
    CopyPreviousCommands();
    ClearLocalInputs();
    m_menuCommands = 0;
    StepGameSpeed();
    TickAnnouncer();
    UpdateSoundsAndVoice();
    m_tick++;
    AgeMessages();
    g_gameLoopTime.End();
    {
        qelNetTimer timer(g_netTraffic.deltaMicros);
        g_pNetwork->ApplyDeltas();
    }
    {
        qelNetTimer timer(g_netTraffic.sendMicros);
        g_pNetwork->SendTic();
    }
    SubmitJobs();
    g_netTraffic.tics++;
}

void qelSorvanGame::WaitForJobs() { JobTask_WaitAndFree(); }

void qelSorvanGame::SubmitJobs() { JobTask_Submit(); }

// The speed closes in on its target by 1/rate of the distance each tick and
// snaps to exactly 1 on the way back to normal speed.
void qelSorvanGame::StepGameSpeed() {
    m_gameSpeed += (m_gameSpeedTarget - m_gameSpeed) / m_gameSpeedRate;
    if (m_gameSpeedTarget >= 1.0f && m_gameSpeed >= 0.99f) m_gameSpeed = 1.0f;
}

// A NaN would pass both clamps and make every scaled timer NaN for good.
void qelSorvanGame::SetGameSpeed(float target, float rate) {
    if (std::isnan(target) || std::isnan(rate)) {
        Warning("qelSorvanGame::SetGameSpeed: invalid speed (%f) or rate (%f)\n", target, rate);
        return;
    }
    m_gameSpeedTarget = target < 0.0f ? 0.0f : (target > 1.0f ? 1.0f : target);
    m_gameSpeedRate = rate < 1.0f ? 1.0f : rate;
}

// The listener stays at the origin looking along -z: shader positions are
// already relative to the nearest player's view. The voice follows.
void qelSorvanGame::SwitchLoop() {
    m_pCurrentLoop->Stop();
    PlayerPrediction_Clear();
    g_pSound->SetReverb(nullptr);
    if (m_pCurrentLoop != &m_nullLoop && m_bLoopAllocated) {
        delete m_pCurrentLoop;
        m_pCurrentLoop = &m_nullLoop;
        m_bLoopAllocated = 0;
    }
    // The new loop's first tick is not followed by a catch-up of the ticks
    // the switch took.
    g_pSession->m_bSkipLateTics = true;
    const uint8 id = m_pendingGameState;
    m_pCurrentLoop = &m_nullLoop;
    if (id == GAMESTATE_STARTGAME || id == GAMESTATE_LOAD) {
        // Not loops of their own: the old loop id stays until the next switch,
        // except the editor's. While it is current the actor factory builds
        // editor objects and the components do only editor work, so a level
        // started or loaded from the editor would play as one being edited.
        if (m_gameState == GAMESTATE_EDITOR) m_gameState = id;
        m_pendingGameState = GAMESTATE_NONE;
        if (id == GAMESTATE_STARTGAME) {
            StartGameMode();
            StartMap();
        } else {
            LoadSaveSlot(m_loadSlot);
            m_loadSlot = -1;
        }
        return;
    }
    EnterLoop(id);
    m_gameState = id;
    m_pendingGameState = GAMESTATE_NONE;
    m_bErrorRaised = 0;
    qelMath::SetRandomSeed(g_pTimer->GetTicks() / 16);
    m_pCurrentLoop->Start();
    PlayerPrediction_Reset();
}

void qelSorvanGame::CloseAllMenus() {
    if (g_pMenuManager) g_pMenuManager->CloseAll();
}

void qelSorvanGame::EnterLoop(uint8 id) {
    if (id == GAMESTATE_NETWORK) CloseAllMenus();
    if (qelGameLoop* loop = CreateLoop(id)) {
        m_pCurrentLoop = loop;
        m_bLoopAllocated = 1;
    }
    // No level plays in these loops: a start from them must not take the
    // last level played for the one running and skip its change.
    if (id == GAMESTATE_TITLE || id == GAMESTATE_NETWORK || id == GAMESTATE_EDITOR) {
        m_pCurrentMap = nullptr;
        m_pCurrentHub = nullptr;
    }
}

qelGameLoop* qelSorvanGame::CreateLoop(uint8 id) {
    switch (id) {
        case GAMESTATE_TITLE:
            return new qelTitleScreen;
        case GS_LEVEL:
            return new qelPlayLoop;
        case GAMESTATE_WARP:
            return new qelWarpScreen;
        case GAMESTATE_NETWORK:
            return new qelNetworkScreen;
        default:
            // The level editor registers its loop from above the game.
            return qelGameLoopRecord::Create(id);
    }
}

void qelSorvanGame::DrawScriptStats() { g_pScriptManager->PrintObjectStats(); }

void qelSorvanGame::DrawResolutionStats() { qelRenderWorld_PrintResolutionScaleStats(); }

void qelSorvanGame::DrawCinemaOverlay() { g_pCinemaPlayer->Draw(); }

void qelSorvanGame::Draw() {
    m_pCurrentLoop->Draw();
    DrawCinemaOverlay();
    DrawParticleStats();
    DrawTrailStats();
    // The script manager's object statistics.
    DrawScriptStats();
    DrawMessages();
    DrawResolutionStats();
    if (JobTask_StatsEnabled()) JobTask_DrawStats();
    DrawObjectStats();
}

qelSorvanGame gameLocal;
qelGameLocal* qelGame::cLocal = &gameLocal;
// Installed with the game object, so that whatever takes the game in also
// gives the renderer the game's answers.
static qelRenderGameLocal s_renderGame;

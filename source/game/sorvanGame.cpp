#include "game/sorvanGame.h"

#include <iterator>

#include "core/actions.h"
#include "core/jobTask.h"
#include "core/pakFile.h"
#include "game/actorFactory.h"
#include "game/actorFx.h"
#include "game/renderGameLocal.h"
#include "game/animation/animManager.h"
#include "game/soundShader.h"
#include "math/matrix.h"
#include "renderer/render.h"
#include "script/scriptManager.h"
#include "system/timer.h"
#include "system/input.h"
#include "system/sound.h"
#include "system/system.h"

void qelSorvanGame::RegisterActions() {
    static constexpr const char* names[] = {
        "attack", "jump", "forward", "backward", "strafeleft", "straferight", "crouch",
        "+altattack", "scopezoomin", "scopezoomout", "scoreboard", "mapzoomin", "mapzoomout",
    };
    for (int32 i = 0; i < static_cast<int32>(std::size(names)); i++) qelActions::AddAction(i, names[i]);
}

void qelSorvanGame::Init() {
    RegisterActions();
    // The saved configuration replaces the defaults once the game has run;
    // it lives on disk, so it is read before any package is mounted.
    const bool savedConfig = g_pSystem->ExecConfig(CONFIG_FILE);
    g_pPakFile->LoadZipFile(MAIN_PACKAGE, true);
    g_pPakFile->LoadPackages();
    g_pPakFile->FinishArchiveKey();
    if (!savedConfig) g_pSystem->ExecConfig(DEFAULT_CONFIG_FILE);
    g_pSystem->ExecConfig(AUTOEXEC_FILE);
    g_pActorFactory->LoadDefinitions();
    g_pScriptManager->Init();
}

namespace {

// Runs one start-up step and prints how long it took.
void TimedStep(const char* label, void (*step)()) {
    const uint64 start = g_pTimer->GetPerformanceCounter();
    step();
    const uint64 frequency = g_pTimer->GetPerformanceFrequency();
    const double elapsed = frequency ? static_cast<double>(g_pTimer->GetPerformanceCounter() - start) * 1000.0 /
                                           static_cast<double>(frequency)
                                     : 0.0;
    g_pSystem->DPrintf("%s: %fms\n", label, elapsed);
}

}  // namespace

void qelSorvanGame::Start() {
    TimedStep("qelRender::Init()", qelRender::Init);
    TimedStep("qelGame::cAnimManager->Init()", qelAnimManager::Init);
    g_pActorFxManager->LoadAll();
    g_pSoundShaderManager->Init();
    JobTask_Init();
}

void qelSorvanGame::Stop() {
    JobTask_WaitAndFree();
    g_pSystem->WriteConfig(CONFIG_FILE);
    g_pSoundShaderManager->Shutdown();
    g_pScriptManager->Shutdown();
    qelAnimManager::Shutdown();
}

// The tasks queued during a tick run while the frame is drawn.
void qelSorvanGame::Tick() {
    JobTask_WaitAndFree();
    TickGameObjects();
    // Map scripts waiting in "delay" count down in game ticks.
    g_pScriptManager->RunDelayedCalls();
    TickSounds();
    JobTask_Submit();
}

void qelSorvanGame::Draw() {
    if (JobTask_StatsEnabled()) JobTask_DrawStats();
    g_pScriptManager->PrintObjectStats();
}

// Key, mouse-button and controller-button events drive the bindings of the
// local player whose controller sent them; the rest has no binding.
// The listener stays at the origin looking along -z: shader positions are
// already relative to the nearest player's view.
void qelSorvanGame::TickSounds() {
    static const qelMatrix identity;
    for (int32 i = 0; i < 16; i++) g_pSound->m_listenerMatrix[i] = identity.m[i];
    g_pSoundShaderManager->Update();
}

bool qelSorvanGame::ProcessInput(const qelInputEvent& event) {
    const int32 device = event.controller >= 0 && event.controller < MAX_SETS ? event.controller : 0;
    switch (event.type) {
        case IEV_KEYDOWN:
        case IEV_MOUSEDOWN:
        case IEV_GAMEPADDOWN:
            qelActions::KeyEvent(event.code, false, event.type, device);
            break;
        case IEV_KEYUP:
        case IEV_MOUSEUP:
        case IEV_GAMEPADUP:
            qelActions::KeyEvent(event.code, true, event.type, device);
            break;
        default:
            break;
    }
    return false;
}

static qelSorvanGame s_game;
qelGameLocal* qelGame::cLocal = &s_game;
// Installed with the game object, so that whatever takes the game in also
// gives the renderer the game's answers.
static qelRenderGameLocal s_renderGame;

// The game object's start-up and shutdown: Init brings up what needs no
// video (achievements, actions, configuration, packages, definitions,
// managers), Start what draws and plays (renderer, resources, managers with
// timed steps, the game mode, the HUD, the network) and begins play; Stop
// takes them down and writes the configuration. The loading screen is drawn
// while Start loads.

#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>

#include "core/actions.h"
#include "core/assert.h"
#include "core/cvar.h"
#include "core/jobTask.h"
#include "core/pakFile.h"
#include "framework/refCount.h"
#include "game/actors/actorFactory.h"
#include "game/actors/actorFx.h"
#include "game/animation/animManager.h"
#include "game/cheats/cheatManager.h"
#include "game/cinema/cinemaPlayer.h"
#include "game/extras/gallery.h"
#include "game/hud/sorvanHud.h"
#include "game/menu/uiMenuManager.h"
#include "game/particles/particleManager.h"
#include "game/saves/saveManager.h"
#include "game/trail/trailManager.h"
#include "game/player/playerWeapon.h"
#include "game/soundShaders/soundShader.h"
#include "game/sorvanGame.h"
#include "game/translation/translation.h"
#include "game/world/world.h"
#include "network/network.h"
#include "renderer/canvas.h"
#include "renderer/render.h"
#include "renderer/renderFont.h"
#include "renderer/renderResources.h"
#include "renderer/texture.h"
#include "rhi/rhi.h"
#include "rhi/rhiShaderManager.h"
#include "rhi/rhiState.h"
#include "script/scriptManager.h"
#include "social/socialAchievements.h"
#include "social/socialManager.h"
#include "system/fileSystem.h"
#include "system/system.h"
#include "system/timer.h"

qelCvar g_showgameintros("g_showgameintros", "1", "Play game intro cinematic on startup", CVF_BOOL | CVF_SAVED, 0.0f,
                         1.0f);

namespace {

struct achievementName_t {
    const char* identifier;
    const char* title;
};

constexpr achievementName_t ACHIEVEMENTS[] = {
    {"ACH_BORE", "Brain Surgeon"},
    {"ACH_FEATHER", "Sacred Collector"},
    {"ACH_NUKE", "Master of Destruction"},
    {"ACH_NULLMARK", "Beware... Nullmark is at hand"},
    {"ACH_KORRATHKEY", "Keymaster"},
    {"ACH_TALISMAN", "By Your Powers Combined...."},
    {"ACH_INFIGHTING", "I thought only demons did that"},
    {"ACH_MOTHER", "Mother of All Battles"},
    {"ACH_QUEEN", "Off With Her Head"},
    {"ACH_BLINDLAIR", "We don't need no stinkin' strategy guide!"},
    {"ACH_PYRO", "Pyromaniac"},
    {"ACH_TREASURE", "Sorvan: Treasure Hunter"},
    {"ACH_KORRATH", "Crushing Conclusion"},
    {"ACH_HARDCORE", "I AM SORVAN!"},
};

constexpr const char* LOADING_PICTURES[] = {"gfx/loadback.png", "gfx/loadback2.png", "gfx/loadback3.png"};
constexpr float LOADING_CANVAS_WIDTH = 1920.0f;
constexpr float LOADING_CANVAS_HEIGHT = 1440.0f;
constexpr uint32 CLEAR_ALL = 7;

// The picture of the loading screen: chosen by the first DrawLoadingScreen,
// released once Start has loaded everything (or at exit, when the program
// ends before that).
qelRefCountPtr<qelTexture> s_loadingBackground;

void RegisterAchievements() {
    for (int32 i = 0; i < static_cast<int32>(std::size(ACHIEVEMENTS)); i++) {
        qelAchievementInfo info;
        info.index = i;
        info.identifier = ACHIEVEMENTS[i].identifier;
        std::snprintf(info.title, sizeof(info.title), "%s", ACHIEVEMENTS[i].title);
        g_pAchievements->Add(info);
    }
}

// Runs one start-up step and prints how long it took (0 without the
// platform's counter); the online service is pumped after each.
template <typename Step>
void TimedStep(const char* label, Step step) {
    const uint64 start = g_pTimer->GetPerformanceCounter();
    step();
    const uint64 frequency = g_pTimer->GetPerformanceFrequency();
    const double elapsed = frequency ? static_cast<double>(g_pTimer->GetPerformanceCounter() - start) * 1000.0 /
                                           static_cast<double>(frequency)
                                     : 0.0;
    g_pSystem->DPrintf("%s: %fms\n", label, elapsed);
    g_pSocialManager->Update();
}

}  // namespace

void qelSorvanGame::RegisterActions() {
    static constexpr const char* names[] = {
        "attack", "jump", "forward", "backward", "strafeleft", "straferight", "crouch",
        "+altattack", "scopezoomin", "scopezoomout", "scoreboard", "mapzoomin", "mapzoomout",
    };
    for (int32 i = 0; i < static_cast<int32>(std::size(names)); i++) qelActions::AddAction(i, names[i]);
}

void qelSorvanGame::Init() {
    // The configurations may start a network session; it is started by the
    // network's own start-up (in Start), which would otherwise reset it.
    g_pNetwork->BeginStartUp();
    RegisterAchievements();
    g_pSaveManager->Init();
    RegisterActions();
    // The saved configuration replaces the defaults once the game has run;
    // it lives on disk, so it is read before any package is mounted. The
    // command line's "-setvar" pairs win over every file, the player's own
    // autoexec.cfg included: they are the choice made for this one start.
    // They are applied after each file, so that what reads a cvar between
    // two files (developer mode, for the packages' loose files) sees them.
    const bool savedConfig = g_pSystem->ExecConfig(CONFIG_FILE);
    Cvar_ApplyCommandLine(false);
    g_pPakFile->LoadZipFile(MAIN_PACKAGE, true);
    g_pPakFile->LoadPackages();
    g_pPakFile->FinishArchiveKey();
    if (!savedConfig) g_pSystem->ExecConfig(DEFAULT_CONFIG_FILE);
    g_pSystem->ExecConfig(AUTOEXEC_FILE);
    Cvar_ApplyCommandLine(false);
    // A "map" line of the configuration has asked for a new game on its
    // map: that start keeps its flag.
    if (m_pendingGameState != GAMESTATE_STARTGAME) m_bNewGamePending = 0;
    m_bNetObjectsDirty = 0;
    g_pTranslation->Load();
    InitGameInfo();
    ParseDefinitionFiles();
    InitHubInfo();
    g_pActorFactory->LoadDefinitions();
    g_pScriptManager->Init();
    BindFirstLocalPlayer();
}

void qelSorvanGame::BindFirstLocalPlayer() {
    m_clientPlayerID[0] = 0;
    m_pClientPlayers[0] = &m_players[0];
    m_clientAltPlayerID[0] = 0;
    m_players[0].m_state = PLAYER_PRESENT;
    m_bPaused = 0;
    m_gameSpeed = m_gameSpeedTarget = 1.0f;
}

void qelSorvanGame::Start() {
    TimedStep("qelRender::Init()", [this] { InitRenderer(); });
    DrawLoadingScreen();
    TimedStep("qelGame::cAnimManager->Init()", [] { qelAnimManager::Init(); });
    TimedStep("qelGame::cSoundShaderManager->Init()", [] { g_pSoundShaderManager->Init(); });
    TimedStep("qelGame::cParticleManager->Init()", [] { qelGame::cParticleManager->Init(); });
    TimedStep("qelGame::cActorFxManager->Init()", [] { g_pActorFxManager->LoadAll(); });
    TimedStep("qelGame::cJobTasks->Init()", [] { JobTask_Init(); });
    TimedStep("qelGame::cCheatManager->Init()", [] { g_pCheatManager->Init(); });
    TimedStep("qelGame::cGallery->Init()", [] { g_pGallery->Init(); });
    InitAmmoTables();
    TimedStep("qelPlayerWeapon::InitWeapons()", [] { qelPlayerWeapon::InitWeapons(); });
    CreateGameModeObject();
    for (qelPlayer& player : m_players) player.Reset();
    ReleaseLoadingBackground();
    g_pHud->Init();
    if (!g_pNetwork->Init()) StartPlay();
}

// A start already requested (a "map" line of the configuration) goes ahead:
// no intro, no title. The intro asks for the title itself when it ends; an
// intro that does not play (none named, or its file missing) goes straight
// to the title.
void qelSorvanGame::StartPlay() {
    if (m_pendingGameState != GAMESTATE_NONE) return;
    if (g_showgameintros.GetBool()) {
        m_bNewGamePending = 1;
        g_pCinemaPlayer->StartCinema(m_gameInfo.introCinematic.c_str());
        if (g_pCinemaPlayer->Playing()) return;
    }
    m_pendingGameState = GAMESTATE_TITLE;
}

void qelSorvanGame::Stop() {
    StopAllSounds();
    g_pMenuManager->CloseAll();
    m_bPaused = 0;
    g_pNetwork->Shutdown();
    g_pNetwork->ReleaseLANSocket();
    JobTask_Shutdown();
    qelAnimManager::Shutdown();
    qelGame::cTrailManager->FreeDefinitions();
    g_pSoundShaderManager->Shutdown();
    g_pCheatManager->Shutdown();
    g_pGallery->SaveProgress();
    // What the current loop's Stop changes in cvars or bindings is not saved.
    g_pSystem->WriteConfig(CONFIG_FILE);
    m_pCurrentLoop->Stop();
    // A level loaded for a loop not yet entered (a new match or a save,
    // loaded between two frames) still holds its GPU buffers: they go while
    // the renderer is there, not with the world's static destruction after it.
    g_pWorld->Unload();
    g_sorvanHud.ReleasePictures();
    g_pScriptManager->Shutdown();
    m_pGameModeObject.Release();
    qelAssert(!m_pGameModeObject.IsValid());
}

void qelSorvanGame::InitRenderer() { qelRender::Init(); }

int32 qelSorvanGame::CurrentSecond() {
    const std::time_t now = std::time(nullptr);
    std::tm local = {};
    localtime_r(&now, &local);
    return local.tm_sec;
}

void qelSorvanGame::DrawLoadingScreen() {
    const int32 second = CurrentSecond();
    if (!s_loadingBackground.IsValid()) {
        const int32 pick = ((second % 3) + 3) % 3;
        s_loadingBackground = g_pRenderResources->LoadTextureFromFile(LOADING_PICTURES[pick], RTW_CLAMP, RTF_NEAREST);
        if (!s_loadingBackground.IsValid()) return;
    }
    qelFont* font = qelFont::Get("bigfont");
    qelRHI::cState->Clear(CLEAR_ALL);
    Draw_SetVirtualCanvas(false, LOADING_CANVAS_WIDTH, LOADING_CANVAS_HEIGHT);
    qelRHI::cShaderManager->BindDefaultShader();
    Draw_Texture(s_loadingBackground.Get(), 0.0f, 0.0f, qelColor4b{255, 255, 255, 255}, 0.0f, 0.0f);
    if (font) {
        Draw_SetVirtualCanvas(false, 640.0f, 480.0f);
        if (font->m_bLoaded) {
            const qelColor4b white{255, 255, 255, 255};
            const qelColor4b black{0, 0, 0, 255};
            qelFont::DrawStringShadowed(font, "Loading", 320.0f, 240.0f, 1.0f, true, 1.0f, 1.0f, white, white, black,
                                        black);
        }
    }
    qelRHI::cState->SwapBuffers();
}

const qelTexture* qelSorvanGame::LoadingBackground() { return s_loadingBackground.Get(); }

void qelSorvanGame::ReleaseLoadingBackground() { s_loadingBackground.Release(); }

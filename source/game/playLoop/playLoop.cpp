/*
 * Runs a level from entry to exit. Start places the players, spawns the actors' components and
 * creates the render world; after that Tick advances the level and Draw shows it, until Stop takes
 * everything down again. The shared game state is reached through qelGame::cLocal, whose mode
 * object decides on placing, setup and pausing. The loop owns the render world, the automap and
 * the views, while player records only borrow their view. Start sets g_pPlayLoop and Stop clears
 * it.
 */
#include "game/playLoop/playLoop.h"

#include <cmath>

#include "core/assert.h"
#include "core/cmd.h"
#include "core/cvar.h"
#include "core/profiler.h"
#include "core/session.h"
#include "core/statsOverlay.h"
#include "game/actors/actor.h"
#include "game/extras/automap.h"
#include "game/cinema/cinemaPlayer.h"
#include "game/components/movementComponent.h"
#include "game/components/worldComponent.h"
#include "game/gameModes/gameMode.h"
#include "game/hud/hud.h"
#include "game/mapInfo.h"
#include "game/menu/uiMenuManager.h"
#include "game/menu/uiPromptMenus.h"
#include "game/menu/uiSaveMenus.h"
#include "game/particles/particleManager.h"
#include "game/player/player.h"
#include "game/player/puppet.h"
#include "game/saves/saveManager.h"
#include "game/world/region.h"
#include "game/world/world.h"
#include "network/network.h"
#include "renderer/debugText.h"
#include "renderer/draw2D.h"
#include "renderer/renderView.h"
#include "renderer/scene/renderScene.h"
#include "renderer/scene/renderWorld.h"
#include "rhi/rhi.h"
#include "script/scriptManager.h"
#include "system/input.h"
#include "system/music.h"
#include "system/sound.h"
#include "system/system.h"

extern qelCvar g_voicevolume;

qelPlayLoop* g_pPlayLoop = nullptr;
bool qelPlayLoop::s_bShowStats = false;

namespace {

// Game and Mode dereference without a test: a local game must exist for as long as the loop does,
// destructor included, and a mode object wherever Mode is called.
qelGameLocal& Game() { return *qelGame::cLocal; }
qelGameMode& Mode() { return *Game().m_pGameModeObject.Get(); }

// Also null when the player's m_puppet refers to an object of another class, so callers may use
// puppet members on any result that is not null.
qelPuppet* PuppetOf(const qelPlayer* player) {
    if (!player || !player->m_puppet) return nullptr;
    qelGameObject* object = player->m_puppet.Get();
    return object->IsKindOf(qelPuppet::s_runtimeClass) ? static_cast<qelPuppet*>(object) : nullptr;
}

// A non-finite volume would silence (or break) the mixer: it counts as full.
float VoiceVolume() {
    const float volume = g_voicevolume.GetFloat();
    if (!std::isfinite(volume)) return 1.0f;
    // Clamped to 0 to 1: a setting of 1.5 plays at 1, and -0.2 at 0.
    return volume < 0.0f ? 0.0f : (volume > 1.0f ? 1.0f : volume);
}

// Takes a plain function pointer, so a lambda passed here cannot capture anything and must reach
// shared state through globals.
void ForEachActor(void (*action)(qelActor& actor)) {
    qActorIterator actors;
    while (qelActor* actor = actors.GetNext()) action(*actor);
}

void StatPlayLoop_f() { qelPlayLoop::s_bShowStats = !qelPlayLoop::s_bShowStats; }

qelCommand s_statPlayLoop("statplayloop", StatPlayLoop_f);

}  // namespace

qelPlayLoop::qelPlayLoop() : m_pAutomap(new qelAutomap) {}

// The player records outlive the loop: none may keep a view that goes with it.
qelPlayLoop::~qelPlayLoop() {
    for (int32 id = 0; id < MAX_PLAYERS; id++) {
        qelPlayer* player = Game().GetPlayer(id);
        // Cleared only when the player still points at this loop's view; a view set by someone
        // else is left alone.
        if (m_pRenderView[id].Get() && player->m_pView == m_pRenderView[id].Get()) player->m_pView = nullptr;
    }
    // Null after Stop, which makes this a no-op; it still frees the render world when the loop
    // ends without Stop.
    delete m_pRenderWorld;
    delete m_pAutomap;
}

qelRenderWorld* qelPlayLoop::CreateRenderWorld() { return new qelRenderWorld; }

void qelPlayLoop::Start() {
    g_pPlayLoop = this;
    CompileLevelScript();
    // Back to zero, so that Tick holds the level still until SETTLE_TICKS have been counted again.
    m_levelTicks = 0;
    m_tickAccumulator = 0.0f;
    // Must come before the actors' SpawnComponents below, where a level pickup marked as gone
    // removes itself.
    if (Game().m_bNewGamePending) g_pSaveManager->ClearMarks();
    // Remembers whom the game mode placed. Those players are set up by BeginPlayers only after the
    // components have spawned; puppets restored from a save are left out.
    bool placed[MAX_PLAYERS] = {};
    PlacePlayers(placed);
    ForEachActor([](qelActor& actor) { actor.SpawnComponents(); });
    BeginPlayers(placed);
    InitRenderScene();
    g_pInput->m_bGrabMouse = true;
    g_pSession->m_bUIActive = false;
    if (Game().m_bNewGamePending) {
        Mode().NewGame();
        // Cleared only now, because the start of this method reads it as well to drop the old
        // marks.
        Game().m_bNewGamePending = 0;
    }
    // Runs after components, players and a new game are set up, so handlers find the level
    // complete except for its render world.
    ForEachActor([](qelActor& actor) { actor.m_events.Invoke("OnPostBeginLevel"); });
    m_pRenderWorld = CreateRenderWorld();
    Mode().BeginLevel();
    // The first frame runs one tick instead of catching up the loading time.
    g_pSession->m_bSkipLateTics = true;
    // Full fade; UpdateLevel lowers it by FADE_STEP per update until EndFade sets it to 0.
    m_fade = 1.0f;
    // A load refused after this level was left has brought it back: the
    // player is told why over it, and the level waits under the box as it
    // does under the menu.
    if (UILoad_ShowRefusedLoad() && PauseUnderMenu()) {
        // Reached only when a refused load was shown and the mode could be paused. In a mode that
        // cannot pause, the level simply fades in behind the box.
        UINotify_ResumeGameOnClose();
        // Paused, it would never fade in: it is seen under the box as it was.
        EndFade();
    }
}

void qelPlayLoop::EndFade() {
    m_fade = 0.0f;
    // What a picture of the settled view waits for.
    g_pSystem->DPrintf("Level faded in\n");
}

// The level's map scripts (its entry's "scriptFile") are built before its
// actors spawn, so that whatever the level starts may call them; Stop
// discards them with the pending calls.
void qelPlayLoop::CompileLevelScript() {
    const mapInfo_t* map = Game().m_pCurrentMap;
    if (!map || map->scriptFile.IsEmpty()) return;
    // A script that fails to build only brings a warning; the level starts without it.
    if (!g_pScriptManager->CompileLevelScript(map->scriptFile.c_str())) {
        g_pSystem->Warning("qelPlayLoop: the level script %s was not built\n", map->scriptFile.c_str());
    }
}

// Local players get a view and a viewport at the video's size. A puppet restored from a
// save keeps its place; every other player is placed by the game mode.
void qelPlayLoop::PlacePlayers(bool placed[]) {
    for (int32 id = 0; id < MAX_PLAYERS; id++) {
        qelPlayer* player = Game().GetPlayer(id);
        if (Game().IsLocalPlayer(player)) {
            auto* view = new qelRenderView;
            // Both sizes become floats before the division, so 1920 by 1080 gives an aspect of
            // about 1.78 instead of 1.
            view->m_width = static_cast<float>(g_pSystem->VideoWidth());
            view->m_height = static_cast<float>(g_pSystem->VideoHeight());
            view->m_aspect = view->m_width / view->m_height;
            // The shared pointer owns the view; the player gets the bare pointer, which the
            // destructor takes back.
            m_pRenderView[id] = qelSharedPtr<qelRenderView>(view);
            player->m_pView = view;
            player->m_viewport = {0, 0, g_pSystem->VideoWidth(), g_pSystem->VideoHeight()};
        }
        qelPuppet* puppet = PuppetOf(player);
        // The flag marks a puppet that came from a save. It is tied to its player record again and
        // skips the placing, so placed stays false and SetupPlayer is not run for it.
        if (puppet && (puppet->Flags & AF_DESERIALIZED)) {
            puppet->m_pPlayer = player;
            player->m_id = id;
            continue;
        }
        Mode().FindPlayerStart(id);
        placed[id] = true;
    }
}

void qelPlayLoop::BeginPlayers(const bool placed[]) {
    for (int32 id = 0; id < MAX_PLAYERS; id++) {
        if (placed[id]) Mode().SetupPlayer(id, Game().m_currentMapID);
    }
}

void qelPlayLoop::InitRenderScene() {
    // Only the first active local player's view initialises the scene: the loop returns after it.
    for (int32 slot = 0; slot < MAX_LOCALPLAYERS; slot++) {
        if (!Game().IsLocalPlayerActive(slot)) continue;
        const int32 pnum = Game().GetLocalPlayerID(slot);
        qelAssert(m_pRenderView[pnum].Get());
        if (m_pRenderView[pnum].Get()) g_pRenderScene->Init(*m_pRenderView[pnum].Get());
        return;
    }
}

// The music plays on into another level, a start, a load or the warp screen.
void qelPlayLoop::Stop() {
    g_pHud->Reset();
    // The mode finishes each player while the actors still exist; they are removed further down.
    for (int32 id = 0; id < MAX_PLAYERS; id++) Mode().EndLevelPlayer(id, Game().m_currentMapID);
    const uint8 next = Game().m_pendingGameState;
    if (next < GS_LEVEL || next > GAMESTATE_WARP) g_pMusic->Stop();
    g_pNetwork->NetObjClearPool();
    qelGame::cParticleManager->RemoveAll();
    // Each actor gets its OnRemove before the world is unloaded, so it can still reach the level
    // it stands in.
    ForEachActor([](qelActor& actor) { actor.OnRemove(); });
    Mode().EndLevel();
    g_pScriptManager->ClearDelayedCalls();
    // The render world points into the world's grid and holds GPU queries:
    // it goes before the level does.
    delete m_pRenderWorld;
    // Set to null so that the destructor does not delete it again and Draw has no stale world to
    // use.
    m_pRenderWorld = nullptr;
    g_pWorld->Unload();
    g_pRenderScene->Shutdown();
    g_pSession->m_bSkipLateTics = true;
    g_pPlayLoop = nullptr;
}

void qelPlayLoop::Tick() {
    if (Game().ErrorRaised()) return;
    m_pAutomap->Tick();
    // Until more than SETTLE_TICKS have passed, or while the host does not respond, the level
    // stands still; the automap, the menu command and the tick count go on.
    if (m_levelTicks > SETTLE_TICKS && g_pNetwork->IsHostResponsive()) UpdateLevel();
    if ((Game().m_menuCommands & MENU_ACTIVATE) && !g_pCinemaPlayer->Playing()) OpenInGameMenu();
    // Ticks are gathered as a fraction and cut to a whole number, so m_levelTicks follows the game
    // speed: at a scale of 0.5, ten calls count as five. The settling time stretches with it.
    m_tickAccumulator += Game().GetGameSpeedScale();
    m_levelTicks = static_cast<int32>(m_tickAccumulator);
}

void qelPlayLoop::UpdateLevel() {
    // Handled before the objects tick, so a save holds the state the last update left. When both
    // commands are set, the save wins and the load is not looked at.
    if (Game().m_menuCommands & MENU_QUICKSAVE) {
        QuickSave();
    } else if (Game().m_menuCommands & MENU_QUICKLOAD) {
        QuickLoad();
    }
    Game().TickGameObjects();
    Mode().Tick();
    g_pHud->Tick();
    g_pWorld->TickAmbience();
    g_pCinemaPlayer->Tick();
    if (m_fade > 0.0f) {
        m_fade -= FADE_STEP;
        // The step may go below zero; EndFade sets the value to exactly 0, and the test above then
        // keeps this from running again.
        if (m_fade <= 0.0f) EndFade();
    }
}

void qelPlayLoop::OpenInGameMenu() {
    // The menu opens in any mode; whether the game also stops behind it is left to PauseUnderMenu.
    g_pMenuManager->Open(IN_GAME_MENU);
    PauseUnderMenu();
}

// A network match and its clock go on behind a menu.
bool qelPlayLoop::PauseUnderMenu() {
    // Returns before anything is touched, so sounds and music go on too, and Start learns that the
    // level still runs.
    if (!Mode().Pausable()) return false;
    Game().m_bPaused = 1;
    Game().StopAllSounds();
    g_pMusic->Pause();
    return true;
}

void qelPlayLoop::QuickSave() {
    // During a cinematic the command is dropped without a message.
    if (g_pCinemaPlayer->Playing()) return;
    if (g_pSaveManager->QuickSave()) {
        g_pSound->StartSound(SAVE_VOICE, nullptr, VoiceVolume(), 1.0f, 0.0f, 0.0f, SOUNDFLAG_VOICE);
        return;
    }
    g_pHud->MessageToAll("Quicksave failed", MESSAGE_TICKS);
}

void qelPlayLoop::QuickLoad() {
    // Tested before the cinematic, so in a network game the player is always told why nothing
    // happens.
    if (g_pNetwork->IsNetworkGame()) {
        Game().Warning("You cannot quick load while in a netgame");
        return;
    }
    if (g_pCinemaPlayer->Playing()) return;
    // Slot -1 is the quicksave, both here and in LoadGame. Any answer other than 1 counts as no
    // save.
    if (g_pSaveManager->SaveExists(-1) == 1) {
        Game().LoadGame(-1);
    } else {
        g_pHud->MessageToAll("No Quicksave", MESSAGE_TICKS);
    }
}

void qelPlayLoop::Draw() {
    if (Game().ErrorRaised()) return;
    qelAssert(qelGame::cLocal->GameState() == GS_LEVEL);
    qelAssert(m_pRenderWorld);
    if (!m_pRenderWorld) return;
    DrawViews();
    // Drawn after the views and before the HUD, so the fade darkens the level but not the HUD,
    // automap or mode display. A cinematic is shown without it.
    if (!g_pCinemaPlayer->Playing() && m_fade > 0.0f) DrawFade();
    // The views may leave depth test and scissor on; both go off so that the flat drawing below is
    // neither hidden by the scene nor cut to a rectangle.
    qelRHI::cState->SetDepthTest(false);
    qelRHI::cState->SetScissor(false);
    qelRHI::cState->SetBlend(true);
    qelRHI::cState->SetBlendFunc(RBF_SRC_ALPHA, RBF_ONE_MINUS_SRC_ALPHA, RBF_ZERO, RBF_ZERO);
    g_pHud->Draw();
    for (int32 slot = 0; slot < MAX_LOCALPLAYERS; slot++) {
        if (!Game().IsLocalPlayerActive(slot)) continue;
        if (qelRenderView* view = m_pRenderView[Game().GetLocalPlayerID(slot)].Get()) m_pAutomap->Draw(*view);
    }
    Mode().Draw();
    DrawDebugInfo();
}

void qelPlayLoop::DrawViews() {
    for (int32 slot = 0; slot < MAX_LOCALPLAYERS; slot++) {
        if (!Game().IsLocalPlayerActive(slot)) continue;
        const int32 pnum = Game().GetLocalPlayerID(slot);
        qelAssert(m_pRenderView[pnum].Get());
        qelRenderView* view = m_pRenderView[pnum].Get();
        if (!view) continue;
        qelPlayer* player = Game().GetPlayer(pnum);
        // The puppet sets the camera first and the cinematic comes second, so a playing cinematic
        // can override it before the world is drawn.
        if (qelPuppet* puppet = PuppetOf(player)) puppet->SetupView(*view);
        g_pCinemaPlayer->UpdateCamera(*view);
        m_pRenderWorld->Draw(*player);
    }
}

void qelPlayLoop::DrawFade() {
    // The fade covers the whole video size, so the projection is set to pixel coordinates first.
    Draw_SetOrtho2D(0.0f, 0.0f, static_cast<float>(g_pSystem->VideoWidth()),
                    static_cast<float>(g_pSystem->VideoHeight()));
    qelRHI::cState->SetBlend(true);
    qelRHI::cState->SetBlendFunc(RBF_SRC_ALPHA, RBF_ONE_MINUS_SRC_ALPHA, RBF_ZERO, RBF_ZERO);
    Draw_ScreenFade(m_fade);
}

bool qelPlayLoop::ProcessInput(const qelInputEvent& event) {
    if (Game().ErrorRaised() || Game().m_pendingGameState == GAMESTATE_STARTGAME) return false;
    // An event that skips a cinematic is used up here and never reaches the HUD.
    if (g_pCinemaPlayer->TrySkip(event)) return true;
    return g_pHud->ProcessInput(event);
}

void qelPlayLoop::DrawDebugInfo() {
    if (!s_bShowStats) return;
    for (qelProfileItem* item = g_profileCPUItems.m_pFirst; item; item = item->Next()) {
        Draw_DebugText(item->Name(), "%fms", item->GetMilliseconds());
    }
    g_pStatsOverlay->Skip();
    Draw_DebugText("Game Speed", "%f", Game().GetGameSpeedScale());
    Draw_DebugText("Active Map ID", "%i", Game().m_currentMapID);
    Draw_DebugText("Active Map", "%s", Game().m_pCurrentMap ? Game().m_pCurrentMap->levelFile.c_str() : "unlisted");
    // Everything from here on describes the first local player, so without a puppet the list ends
    // early.
    const qelPuppet* puppet = PuppetOf(Game().GetLocalPlayer(0));
    if (!puppet) {
        Draw_DebugText("Player does not exist in playsim!", "%s", "");
        return;
    }
    const qelVec3& origin = puppet->vOrigin;
    Draw_DebugText("Origin", "x=%f y=%f z=%f", origin.x, origin.y, origin.z);
    const auto* movement = static_cast<const qelMovementComponent*>(puppet->m_pMovementComponent);
    // UnitSq gives the squared length, so the root shows the speed: a velocity of 3, 4, 0 gives 25
    // and shows as 5. Without a movement component it shows 0.
    Draw_DebugText("Velocity", "%f", movement ? std::sqrt(movement->velocity.UnitSq()) : 0.0f);
    if (const qelRenderView* view = m_pRenderView[0].Get()) {
        Draw_DebugText("Angles", "y=%f p=%f r=%f", view->m_yaw, view->m_pitch, view->m_roll);
    } else {
        Draw_DebugText("RenderView does not exist in playsim!", "%s", "");
    }
    const auto* place = static_cast<const qelWorldComponent*>(puppet->m_pWorldComponent);
    const qelRegion* region = place ? place->m_pRegion : nullptr;
    Draw_DebugText("Region", "%i", g_pWorld->RegionIndex(region));
    // The lines below read both the region and place. A region was found only through place, so
    // past this test neither is null; the region set may still be.
    if (!region) return;
    const qelRegionSet* set = region->m_pRegionSet;
    Draw_DebugText("Region Set", "%i", region->m_map.region_id);
    Draw_DebugText("Fog ZStart", "%f", set ? set->fogStart : 0.0f);
    Draw_DebugText("Fog ZFar", "%f", set ? set->fogFar : 0.0f);
    Draw_DebugText("Player State", "%i", puppet->state);
    // Distances from the origin, not map heights: with z at 100, a floor at 64 and a ceiling at
    // 192, these show 36 and 92.
    Draw_DebugText("Floor Height", "%f", origin.z - place->floorHeight);
    Draw_DebugText("Ceiling Height", "%f", place->ceilingHeight - origin.z);
    Draw_DebugText("Inside Region", "%i", region->PointInside(origin) ? 1 : 0);
    g_pStatsOverlay->Skip();
    Draw_DebugText("On Ground", "%i", place->OnGround() ? 1 : 0);
    Draw_DebugText("On Platform", "%i", (place->m_flags & WCF_ON_PLATFORM) ? 1 : 0);
    Draw_DebugText("Music", "%i", set ? set->music : 0);
}

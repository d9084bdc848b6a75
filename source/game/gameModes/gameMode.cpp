/*
 * Runs the rules of the game modes, above all the single player campaign: lives, life force,
 * deaths, warps, pickups and game over. A death goes from PlayerKilled through a cinematic or a
 * timer to FinishDeath, which takes a life and leads either to GameOver or to RespawnAtWarp.
 * Cinematic callbacks find the mode again through the game object, while Tick drives the death and
 * game over clocks. NewGame resets the campaign, and BeginLevel must follow the spawning of the
 * puppet, since it hooks an event on it. The campaign tables are static and so do not belong to
 * one mode object.
 */
#include "game/gameModes/gameMode.h"

#include <cstdio>

#include "core/assert.h"
#include "core/defManager.h"
#include "game/actors/actor.h"
#include "game/actors/actorFactory.h"
#include "game/actors/actorSounds.h"
#include "game/ai/enemyAIComponent.h"
#include "game/cinema/cinemaPlayer.h"
#include "game/components/animTrackComponent.h"
#include "game/components/renderMeshComponent.h"
#include "game/components/worldComponent.h"
#include "game/gameLoop.h"
#include "game/hud/hudObjectiveWidget.h"
#include "game/hud/hudWidgets.h"
#include "game/hud/sorvanHud.h"
#include "game/mapInfo.h"
#include "game/ai/noiseWalk.h"
#include "game/player/player.h"
#include "game/player/playerWeapon.h"
#include "game/player/puppet.h"
#include "game/sorvanGame.h"
#include "game/world/world.h"
#include "network/network.h"
#include "renderer/canvas.h"
#include "renderer/draw2D.h"
#include "renderer/renderResources.h"
#include "rhi/rhi.h"
#include "system/system.h"

namespace {

constexpr int32 ACTOR_PLAYER_START = 100;
constexpr int32 ACTOR_PUPPET = 20000;
constexpr int32 ACTOR_WARP_DESTINATION = 20001;

// The game's cheat bit that keeps the lives from running out ("infinitelives").
constexpr uint32 CHEAT_INFINITE_LIVES = 0x20;
// The puppet's status bit that makes its deaths go without a cinematic.
constexpr uint32 PF_NODEATHCINEMATIC = 0x8000;

// The puppet's death cinematic names, in the order of its definition keys.
enum deathCinematic_t : int32 {
    // The values are indices into the puppet's deathCinematics array, so they cannot be renumbered
    // freely; the damage choice table uses 2 to 5, with 0 as its fallback.
    DEATHCINEMATIC_GROUND = 0,
    DEATHCINEMATIC_FALL = 2,
    DEATHCINEMATIC_LAVA = 3,
    DEATHCINEMATIC_HAZARD = 4,
    DEATHCINEMATIC_DROWN = 5,
    DEATHCINEMATIC_REGEN = 6,
    // This entry and the next name a mesh and an animation set, not cinematics: PlayerKilled
    // dresses the puppet with them.
    DEATHCINEMATIC_SKINNEDMESH = 7,
    DEATHCINEMATIC_ANIM = 8,
};

// The mesh by name and the animation set by file on the render mesh (the
// set's first animation starts looping); an empty name leaves its part as it is.
void DressRenderMesh(qelRenderMeshComponent& mesh, const qelStr& meshName, const qelStr& animName) {
    if (!meshName.IsEmpty()) mesh.InitBoneOffsets(meshName.c_str());
    if (!animName.IsEmpty() && mesh.AnimTrack()) mesh.AnimTrack()->LoadAnimSet(animName.c_str());
}

// The death cinematic by the damage's kind, tested in this order; none of
// them plays the ground one.
struct deathCinematicChoice_t {
    uint32 damageFlag;
    int32 cinematic;
};
// The order decides when damage carries several flags: 0xA0 holds both 0x80 and 0x20 and plays the
// fall cinematic, because 0x80 is tested first.
constexpr deathCinematicChoice_t DEATH_CINEMATIC_CHOICES[] = {
    {0x80, DEATHCINEMATIC_FALL},
    {0x20, DEATHCINEMATIC_DROWN},
    {0x10, DEATHCINEMATIC_LAVA},
    {0x100, DEATHCINEMATIC_HAZARD},
};

constexpr float CANVAS_WIDTH = 640.0f;
constexpr float CANVAS_HEIGHT = 480.0f;

qelGameLocal& Game() { return *qelGame::cLocal; }

// The cinema player's completion callbacks carry no object: they reach the
// mode through the game.
qelGameModeSP* CurrentSinglePlayerMode() {
    qelGameMode* mode = Game().m_pGameModeObject.Get();
    // The class is checked before the cast, so a callback that arrives when another mode, or none,
    // is current does nothing.
    return mode && mode->IsKindOf(qelGameModeSP::s_runtimeClass) ? static_cast<qelGameModeSP*>(mode) : nullptr;
}

void FinishDeathCallback() {
    if (qelGameModeSP* mode = CurrentSinglePlayerMode()) mode->FinishDeath();
}

void RespawnAtWarpCallback() {
    if (qelGameModeSP* mode = CurrentSinglePlayerMode()) mode->RespawnAtWarp();
}

// Carries one noise through a walk: an enemy AI that the walk hands to Hear is alerted to the
// point where the noise arose.
class qelNoiseAlert : public qelNoiseWalk {
public:
    qelNoiseAlert(int32 kind, const qelVec3& point) : m_kind(kind), m_point(point) {}
    void Hear(qelActor&, qelEnemyAIComponent& ai) override { ai.AlertToPoint(m_point, m_kind); }

private:
    int32 m_kind;
    qelVec3 m_point;
};

// Starts the cinematic; whether it then plays.
bool PlayCinematic(const qelStr& name, cinemaCallback_t callback) {
    // A name that is not set and an absent cinema player both count as not playing, which sends
    // the callers to their path without a cinematic.
    if (name.IsEmpty() || !g_pCinemaPlayer) return false;
    g_pCinemaPlayer->StartCinemaWithCallback(name.c_str(), callback);
    return g_pCinemaPlayer->Playing();
}

}  // namespace

QEL_DEFINE_ABSTRACT_CLASS(qelGameMode, qelObject);
QEL_DEFINE_CLASS(qelGameModeNetwork, qelGameMode);
QEL_DEFINE_CLASS(qelGameModeDM, qelGameModeNetwork);
// This mode and the three after it derive from deathmatch, so a kind test against the deathmatch
// class holds for them too.
QEL_DEFINE_CLASS(qelGameModeTDM, qelGameModeDM);
QEL_DEFINE_CLASS(qelGameModeFragTag, qelGameModeDM);
QEL_DEFINE_CLASS(qelGameModeLMS, qelGameModeDM);
QEL_DEFINE_CLASS(qelGameModeRNG, qelGameModeDM);
QEL_DEFINE_CLASS(qelGameModeSP, qelGameMode);

// The position is the mode number and has to agree with gameMode_t, where single player is 0 and
// deathmatch is 1.
const qelRuntimeClass* gameModeObjects[GAME_MODE_COUNT] = {
    &qelGameModeSP::s_runtimeClass,      &qelGameModeDM::s_runtimeClass,  &qelGameModeTDM::s_runtimeClass,
    &qelGameModeFragTag::s_runtimeClass, &qelGameModeLMS::s_runtimeClass, &qelGameModeRNG::s_runtimeClass,
};

qelCvar g_showplayerdeath("g_showplayerdeath", "1", "Show player death cinematics", CVF_BOOL | CVF_SAVED, 0.0f, 1.0f);
qelCvar sv_forcebalanceteams("sv_forcebalanceteams", "1",
                             "In team deathmatch, controls if teams are forcibly balanced", CVF_BOOL, 0.0f, 1.0f);

qelAchievementCounter qelGameModeSP::s_secretsCounter{0, 30, 11};
qelAchievementCounter qelGameModeSP::s_killsCounter{0, 50, 10};
qelAchievementCounter qelGameModeSP::s_quickKillsCounter{0, 20, 0};

// Static, so the campaign's progress outlives a mode object that is replaced between levels;
// ClearCampaignTables has to empty each table added here, or a new game would inherit it.
qelHashMap<int32, qelArray<qelMissionObjective>> qelGameModeSP::m_objectiveTables;
qelHashMap<int32, uint16> qelGameModeSP::m_secretMasks;
qelHashMap<int32, uint8> qelGameModeSP::m_hubIntrosPlayed;
qelHashMap<int32, uint8> qelGameModeSP::m_finishedBossLevels;
qelHashMap<int32, uint8> qelGameModeSP::m_healthOptions;
qelHashMap<int32, uint8> qelGameModeSP::m_ammoOptions;

qelGameModeSP::qelGameModeSP() = default;
qelGameModeSP::~qelGameModeSP() = default;

void qelGameModeSP::Init() {
    SetSinglePlayerRules();
    m_bGameOver = false;
    m_gameOverTime = 0.0f;
    m_difficulty = 1;
    // -1 stands for no warp: FindPlayerStart takes a negative id as a plain level start.
    m_warpID = -1;
    m_checkpointID = -1;
    m_checkpointLevelID = -1;
    m_secretsFound = 0;
    m_deathTimer = 0.0f;
    // The mode is made while the game starts, which may be before the
    // renderer can hold a texture: Draw takes the picture when it is first
    // shown.
    m_gameOverImage.Release();
}

void qelGameModeSP::Tick() {
    // The timer runs only after a death without a cinematic. It is set to exactly zero before
    // FinishDeath, so one death is finished once.
    if (m_deathTimer > 0.0f) {
        m_deathTimer -= TICK_SECONDS;
        if (m_deathTimer <= 0.0f) {
            m_deathTimer = 0.0f;
            FinishDeath();
        }
    }
    // When FinishDeath above has just ended the game, this clock already counts in the same tick,
    // and Draw can show the picture.
    if (m_bGameOver) {
        m_gameOverTime += TICK_SECONDS;
        if (m_gameOverTime >= GAME_OVER_SECONDS) {
            ScheduleNewGame();
            m_bGameOver = false;
            // The player is not ticked in the tick that asks for the title screen.
            return;
        }
    }
    Game().GetLocalPlayer(0)->Tick();
}

// The flags and title are no part of a save: a restored mode takes them here
// as Init gives them.
void qelGameModeSP::SetSinglePlayerRules() {
    m_flags |= GMF_PAUSABLE | GMF_CHEATS_ALLOWED;
    m_title = "Singleplayer";
}

void qelGameModeSP::NewGame() {
    // A developer's trace: the opening cinema follows at once, and a line on
    // the player's screen would sit over it.
    g_pSystem->DPrintf("-----qelGameModeSP::NewGame: Initializing a new game-----\n");
    qelPlayer* player = Game().GetLocalPlayer(0);
    player->ResetLifeState();
    player->BuildWeaponList();
    if (qelPuppet* puppet = player->Puppet()) {
        puppet->ResetMovement();
        // Must come after ResetLifeState, so that the puppet takes over the reset health and not
        // that of the last game.
        puppet->Health = player->m_health;
    }
    player->m_name = "Sorvan";
    Game().SetGameSpeed(1.0f, 1.0f);
    m_lifeForce = 0;
    m_warpID = -1;
    m_checkpointID = -1;
    m_checkpointLevelID = -1;
    // Hardcore, difficulty 3, gives a single life, so the first death ends the game; the other
    // difficulties give three.
    m_lives = m_difficulty == 3 ? 1 : 3;
    m_bNoSave = 0;
    m_levelID = Game().ActiveMapID();
    m_bGameOver = false;
    m_gameOverTime = 0.0f;
    m_secretsFound = 0;
    m_deathTimer = 0.0f;
    m_warpPoints.Empty();
    ClearCampaignTables();
    m_itemCounts.Empty();
    // Only the counts go back to zero; the other values of the counters stay as they were defined.
    s_secretsCounter.count = 0;
    s_killsCounter.count = 0;
    s_quickKillsCounter.count = 0;
}

void qelGameModeSP::ClearCampaignTables() {
    m_objectiveTables.Clear();
    m_hubIntrosPlayed.Clear();
    m_finishedBossLevels.Clear();
    m_healthOptions.Clear();
    m_ammoOptions.Clear();
    m_secretMasks.Clear();
}

void qelGameModeSP::BeginLevel() {
    g_pHud->SetView(0);
    CreateWidgets();
    // EndLevelPlayer lets go of the puppet at the end of a level, so the event is hooked anew on
    // the puppet of this one.
    if (qelPuppet* puppet = PlayerPuppet()) {
        puppet->m_events.Add(qelMakeDelegate("UpdateSecret", this, &qelGameModeSP::OnUpdateSecret));
    }
    m_levelID = Game().ActiveMapID();
    if (g_pCinemaPlayer) g_pCinemaPlayer->SendPlayersBack();
}

void qelGameModeSP::CreateWidgets() {
    qelPlayer* player = Game().GetLocalPlayer(0);
    // The widgets take the addresses of the counters, not their values, so the display can follow
    // a change. The two handles are kept as members because AddLifeForce restarts the widgets.
    m_pLifeForceWidget = qelSharedPtr<qelHudSlideIconWidget<uint8>>(new qelHudSlideIconWidget<uint8>(
        LIFE_FORCE_ICON, &m_lifeForce, 800.0f, 32.0f, 560.0f, 32.0f, 20.0f, 120.0f, 0.0f, 16.0f, 0.5f));
    m_pLivesWidget = qelSharedPtr<qelHudSlideIconWidget<uint8>>(new qelHudSlideIconWidget<uint8>(
        LIVES_ICON, &m_lives, -200.0f, 32.0f, 32.0f, 32.0f, 20.0f, 120.0f, 64.0f, 48.0f, 0.5f));
    g_sorvanHud.AddWidget(0, m_pLifeForceWidget);
    g_sorvanHud.AddWidget(0, m_pLivesWidget);
    m_pObjectiveWidget = qelSharedPtr<qelHudObjectiveWidget>(new qelHudObjectiveWidget());
    g_sorvanHud.AddWidget(0, m_pObjectiveWidget);
    g_sorvanHud.AddWidget(0, qelSharedPtr<qelHudWidget>(new qelHudIconWidget(&player->m_health, 48.0f, 452.0f, 32.0f, 32.0f)));
    g_sorvanHud.AddWidget(0, qelSharedPtr<qelHudWidget>(new qelHudAmmoWidget(player, 136.0f, 452.0f)));
    m_pLifeForceWidget->Restart();
    m_pLivesWidget->Restart();
}

qelPuppet* qelGameModeSP::PlayerPuppet() const {
    qelPlayer* player = Game().GetLocalPlayer(0);
    return player ? player->Puppet() : nullptr;
}

void qelGameModeSP::PlayerKilled(int32 playerID, const qelDamageInfo* damage) {
    if (playerID != 0) return;
    qelPuppet* puppet = PlayerPuppet();
    // Only damage whose target is the local puppet counts; without damage or a puppet the death is
    // not processed and no life is lost.
    const bool ours = damage && puppet && damage->target == puppet;
    qelAssert(ours && "0");
    if (!ours) return;
    g_pSystem->DPrintf("qelGameModeSP::PlayerKilled: %d lives\n", m_lives);
    // Remembered now because the respawn, which comes later from a callback or a tick, warps to
    // this level.
    m_levelID = Game().ActiveMapID();
    if (qelComponent* mesh = puppet->m_pRenderMeshComponent) {
        // The puppet is made visible and given its cinematic look whether or not a cinematic
        // follows; RestoreRespawnedPuppet undoes the scale and the dress.
        mesh->Toggle(true);
        puppet->Flags &= ~AF_HIDDEN;
        puppet->vScale = qelVec3(0.5f, 0.5f, 0.5f);
        DressRenderMesh(static_cast<qelRenderMeshComponent&>(*mesh), puppet->deathCinematics[DEATHCINEMATIC_SKINNEDMESH],
                        puppet->deathCinematics[DEATHCINEMATIC_ANIM]);
    }
    const mapInfo_t* map = Game().m_pCurrentMap;
    // A level without a map entry allows cinematics; a boss level forbids them even when its
    // bNoCinematicDeaths is false.
    const bool mapAllows = !map || (!map->bNoCinematicDeaths && !map->bBossLevel);
    const bool cinematic = g_showplayerdeath.GetInt() > 0 && mapAllows && !(puppet->PlayerFlags & PF_NODEATHCINEMATIC);
    // One of two ways leads on to FinishDeath: the callback of a cinematic that plays, or this
    // timer. Without the timer a death with no cinematic would never end.
    if (!cinematic || !StartDeathCinematic(*puppet, *damage)) m_deathTimer = DEATH_WAIT_SECONDS;
}

// The death cinematic flag stays only on a cinematic that plays: the end
// of the death then waits for the regeneration cinematic, whose callback
// would never come for one that did not start.
bool qelGameModeSP::StartDeathCinematic(qelPuppet& puppet, const qelDamageInfo& damage) {
    // The ground cinematic is the default, and the first matching flag replaces it.
    m_deathCinematic = puppet.deathCinematics[DEATHCINEMATIC_GROUND];
    for (const deathCinematicChoice_t& choice : DEATH_CINEMATIC_CHOICES) {
        if (damage.flags & choice.damageFlag) {
            m_deathCinematic = puppet.deathCinematics[choice.cinematic];
            break;
        }
    }
    puppet.PlayerFlags |= PF_DEATHCINEMATIC;
    if (PlayCinematic(m_deathCinematic, FinishDeathCallback)) return true;
    puppet.PlayerFlags &= ~static_cast<uint32>(PF_DEATHCINEMATIC);
    return false;
}

void qelGameModeSP::FinishDeath() {
    // With the cheat neither the count nor the game over test is reached, so the player respawns
    // even with no lives left.
    if (!(Game().m_cheatFlags & CHEAT_INFINITE_LIVES)) {
        // The test keeps the unsigned count from wrapping below zero. From 3 lives a death leaves
        // 2 and respawns; from 1 it leaves 0 and ends the game.
        if (m_lives > 0) m_lives--;
        if (m_lives == 0) {
            GameOver();
            return;
        }
    }
    qelPlayer* player = Game().GetLocalPlayer(0);
    qelPuppet* puppet = player->Puppet();
    // Copied before ResetForSpawn, so that the choice below rests on the flags as the death left
    // them.
    const uint32 flags = puppet ? puppet->PlayerFlags : 0;
    player->ResetForSpawn();
    // Only a death that showed its cinematic goes on to the regeneration one. Its callback then
    // does the respawn, and the return keeps that from happening twice.
    if ((flags & PF_DEATHCINEMATIC) && puppet &&
        PlayCinematic(puppet->deathCinematics[DEATHCINEMATIC_REGEN], RespawnAtWarpCallback)) {
        return;
    }
    RespawnAtWarp();
}

void qelGameModeSP::RespawnAtWarp() {
    g_pSystem->DPrintf("qelGameModeSP::RespawnAtWarp: warp %d, %d lives\n", m_warpID, m_lives);
    // The voice follows the lives left after the death: with 2 left it is RESPAWN_VOICE_BASE + 2.
    Game().PlayVoice(RESPAWN_VOICE_BASE + m_lives);
    DoPlayerWarp(0, m_warpID, m_levelID, false, false);
    // If the game is no longer in play after the warp, the weapon and puppet are left alone.
    if (Game().m_gameState != GAMESTATE_PLAY) return;
    qelPlayer* player = Game().GetLocalPlayer(0);
    if (qelPlayerWeapon* weapon = player->WeaponActor()) {
        if (weapon->state == WEAPONSTATE_HOLSTERING) weapon->Raise();
    }
    if (qelPuppet* puppet = player->Puppet()) RestoreRespawnedPuppet(*puppet);
}

// The death scaled and re-dressed the puppet for its cinematic.
void qelGameModeSP::RestoreRespawnedPuppet(qelPuppet& puppet) {
    if (puppet.definition) {
        puppet.vScale = qelVec3(0.0f, 0.0f, 0.0f);
        puppet.definition->GetVector("initialScale", puppet.vScale);
    }
    auto* mesh = static_cast<qelRenderMeshComponent*>(puppet.m_pRenderMeshComponent);
    const qelDict* properties = mesh ? mesh->m_pDefinition : nullptr;
    qelStr meshName;
    qelStr animName;
    // Both names must be there; with one missing the mesh is not dressed at all, so a mesh and an
    // animation set that do not belong together are never mixed.
    if (!properties || !properties->GetString("mesh", meshName) || !properties->GetString("anim", animName)) return;
    DressRenderMesh(*mesh, meshName, animName);
}

void qelGameModeSP::GameOver() {
    // A second call would set the clock back to zero and put off the return to the title.
    if (m_bGameOver) return;
    g_pSystem->DPrintf("qelGameModeSP::GameOver\n");
    if (qelPuppet* puppet = PlayerPuppet()) {
        // The death cinematic flag gives way to the waiting flag in one assignment; the puppet's
        // other flags are kept.
        puppet->PlayerFlags = (puppet->PlayerFlags & ~static_cast<uint32>(PF_DEATHCINEMATIC)) | PF_RESPAWNWAIT;
        puppet->Flags |= AF_HIDDEN;
    }
    m_bGameOver = true;
    m_gameOverTime = 0.0f;
    g_sorvanHud.SetHidden(true);
}

void qelGameModeSP::Draw() {
    // Nothing is drawn until Tick has counted at least one step of the game over time.
    if (!m_bGameOver || m_gameOverTime <= 0.0f) return;
    Draw_ScreenFade(1.0f);
    // Taken when first shown, and again once a level load has cleared the
    // renderer's textures.
    if (!m_gameOverImage.Get() || !m_gameOverImage->m_pTexture.IsValid()) {
        m_gameOverImage = g_pRenderResources->LoadTextureFromFile(GAME_OVER_PICTURE, RTW_CLAMP, RTF_LINEAR);
    }
    qelTexture* picture = m_gameOverImage.Get();
    if (!picture || !picture->m_pTexture.IsValid()) return;
    Draw_BeginFullScreen2D();
    Draw_SetVirtualCanvas(false, CANVAS_WIDTH, CANVAS_HEIGHT);
    qelRHI::cShaderManager->BindDefaultShader();
    qelRHI::cState->SetDepthTest(false);
    qelRHI::cState->SetBlend(true);
    qelRHI::cState->SetBlendFunc(RBF_SRC_ALPHA, RBF_ONE_MINUS_SRC_ALPHA, RBF_ZERO, RBF_ZERO);
    // The picture's own size goes first, and the texture's size serves where none is set.
    const float width = static_cast<float>(picture->m_pictureWidth > 0 ? picture->m_pictureWidth : picture->m_width);
    const float height = static_cast<float>(picture->m_pictureHeight > 0 ? picture->m_pictureHeight : picture->m_height);
    // The picture fades in over the first second: at 0.5 the alpha is 127, and from 1.0 on it
    // stays 255.
    const float opacity = m_gameOverTime < 1.0f ? m_gameOverTime : 1.0f;
    // Centred on the 640 by 480 canvas: a picture of 512 by 256 starts at x 320 - 256 = 64 and y
    // 240 - 128 = 112.
    Draw_Texture(picture, CANVAS_WIDTH / 2.0f - width / 2.0f, CANVAS_HEIGHT / 2.0f - height / 2.0f,
                 qelColor4b{255, 255, 255, static_cast<uint8>(opacity * 255.0f)}, width, height);
    Draw_End2D();
}

// The standard game object goes back to the title itself; another is asked to.
void qelGameModeSP::ScheduleNewGame() {
    auto* game = dynamic_cast<qelSorvanGame*>(qelGame::cLocal);
    if (!game) {
        Game().ReturnToTitle();
        return;
    }
    game->m_bNewGamePending = 1;
    game->m_bNetworkGame = false;
    // Only a request: the loop changes at the start of the game's next tick, so the mode is not
    // pulled away while its own Tick is still running.
    game->m_pendingGameState = GAMESTATE_TITLE;
    g_pNetwork->Shutdown();
}

// A timer left running would finish the old death in the next level and take a life there.
void qelGameModeSP::EndLevel() { m_deathTimer = 0.0f; }

void qelGameModeSP::EndLevelPlayer(int32 playerID, int32 mapID) {
    if (playerID != 0) return;
    qelPlayer* player = Game().GetLocalPlayer(0);
    // The weapon actors go before the reference to the puppet; the player record itself stays and
    // is marked present for the next level.
    player->ReleaseWeaponActors();
    player->m_puppet.Release();
    player->m_state = PLAYER_PRESENT;
}

void qelGameModeSP::EmitNoise(int32 kind, const qelVec3& origin, float radius) {
    if (g_pNetwork->IsNetworkGame()) return;
    m_lastNoise = {kind, origin, radius};
    m_noiseCount++;
    qelNoiseAlert alert(kind, origin);
    // The reach is a cube, not a sphere: a radius of 100 gives sides of 200, with corners about
    // 173 away from the origin.
    const qelVec3 reach(radius, radius, radius);
    alert.Walk(qelBBox(origin - reach, origin + reach));
}

// Summed in 32 bits: a byte would wrap past 255 and lose the life.
bool qelGameModeSP::AddLifeForce(int32 amount) {
    int32 sum = m_lifeForce + amount;
    // At full lives an amount that would fill the meter is refused before anything changes, so the
    // caller can tell that it was not used.
    if (m_lives >= MAX_LIVES && sum >= LIFE_FORCE_PER_LIFE) return false;
    // One large amount can give several lives. One life below MAX_LIVES, a sum of twice
    // LIFE_FORCE_PER_LIFE gives a single life and stops there.
    while (sum >= LIFE_FORCE_PER_LIFE && m_lives < MAX_LIVES) {
        if (m_pLivesWidget.Get()) m_pLivesWidget->Restart();
        if (qelPuppet* puppet = PlayerPuppet(); puppet && g_pActorSounds) {
            g_pActorSounds->PlaySound(EXTRA_LIFE_SOUND, puppet, puppet->vOrigin, false);
        }
        sum -= LIFE_FORCE_PER_LIFE;
        m_lives++;
    }
    // What is left after the last possible life is cut to one below the price of a life, so the
    // meter never stands full.
    m_lifeForce = static_cast<uint8>(sum < LIFE_FORCE_PER_LIFE ? sum : LIFE_FORCE_PER_LIFE - 1);
    if (m_pLifeForceWidget.Get()) m_pLifeForceWidget->Restart();
    return true;
}

void qelGameModeSP::PreNewMap() {
    // The pending difficulty counts only for a new game; changing maps within a campaign keeps the
    // current one.
    if (qelGame::cLocal->m_bNewGamePending) m_difficulty = m_pendingDifficulty;
}

void qelGameModeSP::MarkHubIntroPlayed(int32 hubID) {
    // An existing entry is updated in place, so a hub keeps a single entry however often its intro
    // is marked.
    if (auto* node = m_hubIntrosPlayed.Find(hubID)) {
        node->value = 1;
        return;
    }
    m_hubIntrosPlayed.Add(hubID, 1);
}

bool qelGameModeSP::HubIntroPlayed(int32 hubID) const {
    const auto* node = m_hubIntrosPlayed.Find(hubID);
    // Both a missing entry and one holding 0 mean that the intro has not been played.
    return node && node->value != 0;
}

int32 qelGameModeSP::CurrentHubIndex() {
    const hubInfo_t* hub = Game().m_pCurrentHub;
    qelArray<hubInfo_t>& hubs = Game().HubInfoList();
    // The current hub must lie inside the hub list, as the index is a pointer difference: the
    // third hub gives 2, and null or a pointer from elsewhere gives -1.
    if (!hub || hubs.Length() == 0 || hub < hubs.begin() || hub >= hubs.end()) return -1;
    return static_cast<int32>(hub - hubs.begin());
}

void qelGameModeSP::CountPickup(int32 itemID) {
    const int32 hub = CurrentHubIndex();
    // Outside a hub a pickup is not counted.
    if (hub < 0) return;
    for (qelItemCount& entry : m_itemCounts) {
        // Entries are kept by hub and item together: the same item picked up in two hubs makes two
        // entries, each with its own count.
        if (entry.hubIndex == hub && entry.itemID == itemID) {
            entry.count++;
            return;
        }
    }
    m_itemCounts.Push({hub, itemID, 1});
}

int32 qelGameModeSP::PickupTally(int32 itemID) const {
    for (const qelItemCount& entry : m_itemCounts) {
        if (entry.itemID == itemID) return entry.count;
    }
    return 0;
}

// A destination counts only when it can place the puppet in a region.
qelActor* qelGameModeSP::FindPlayerStart(int32 playerID) {
    if (playerID != 0) return nullptr;
    qActorIterator actors;
    while (qelActor* actor = actors.GetNext()) {
        // With m_warpID -1 the first player start wins. With 12 only a destination with TID 12
        // that has a world component does, and player starts must wait for the second pass.
        const bool levelStart = actor->Type == ACTOR_PLAYER_START && m_warpID < 0;
        const bool warpArrival =
            actor->Type == ACTOR_WARP_DESTINATION && actor->TID == m_warpID && actor->m_pWorldComponent;
        if (levelStart || warpArrival) return SpawnPlayerFromActorDestination(playerID, actor);
    }
    // The iterator is at its end after the first pass and has to be reset before the search for
    // any player start.
    actors.Reset();
    while (qelActor* actor = actors.GetNext()) {
        if (actor->Type == ACTOR_PLAYER_START) return SpawnPlayerFromActorDestination(playerID, actor);
    }
    qelGame::cLocal->Error("qelGameModeSP::FindPlayerStart: Invalid player spawns\n");
    return nullptr;
}

qelActor* qelGameModeSP::SpawnPlayerFromActorDestination(int32 playerID, qelActor* start) {
    const auto* place = static_cast<const qelWorldComponent*>(start->m_pWorldComponent);
    // Without a world component the region index is -1; a level start may lack one, while a warp
    // arrival was required to have it.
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
    // Single player knows only player 0; other ids are ignored here as in FindPlayerStart.
    if (playerID != 0) return;
    qelGame::cLocal->GetPlayer(0)->m_state = PLAYER_PRESENT;
    qelGame::cLocal->SetPlayerActiveInGame(0);
    m_bGameOver = false;
    m_gameOverTime = 0.0f;
    m_levelID = qelGame::cLocal->ActiveMapID();
}

#pragma once
// The game-mode object: the rules of single player and of the network modes.
// The game object owns one through a shared pointer, picked by m_gameMode
// from gameModeObjects, and talks to it only through the operations below,
// in their slot order. The bodies here are the base's answers; the modes
// fill their own rules in.

#include "core/cvar.h"
#include "core/object.h"
#include "framework/array.h"
#include "framework/delegate.h"
#include "framework/hashMap.h"
#include "framework/kstring.h"
#include "framework/refCount.h"
#include "framework/sharedPtr.h"
#include "math/vector.h"
#include "renderer/texture.h"

class qelActor;
class qelPuppet;
class qelRegion;
struct hubInfo_t;
struct qelDamageInfo;

enum gameModeFlags_t : uint8 {
    // Opening the in-game menu pauses the game and its music.
    GMF_PAUSABLE = 0x1,
    // The cheat and debug console commands are accepted.
    GMF_CHEATS_ALLOWED = 0x2,
};

constexpr int32 GAME_MODE_COUNT = 6;

class qelGameMode : public qelObject {
    QEL_DECLARE_CLASS(qelGameMode)
public:
    // Serialize and Deserialize (the save manager's) come from qelObject.
    virtual void Init() {}
    virtual void Tick() {}
    virtual void NewGame() {}
    virtual void PreNewMap() {}
    virtual void BeginLevel() {}
    // The puppet for the player; none in the base.
    virtual qelActor* FindPlayerStart(int32 playerID) { return nullptr; }
    virtual void ScheduleNewGame() {}
    virtual void ResetPlayerOnError(int32 playerID) {}
    virtual void PlayerKilled(int32 playerID, const qelDamageInfo* damage) {}
    virtual void EndLevel() {}
    virtual void Draw() {}
    virtual void PlayerJoined(int32 playerID) {}
    virtual void SetupPlayer(int32 playerID, int32 mapID) {}
    virtual void EndLevelPlayer(int32 playerID, int32 mapID) {}
    virtual void PlayerEnteredLevelWarp(int32 playerID, qelRegion* region) {}
    virtual void PlayerNotify(uint32 flags, int32 value) {}
    virtual void SetPlayerOutOfPlay(int32 playerID) {}
    virtual void SetPlayerInPlay(int32 playerID) {}
    virtual void CheckDeadPlayer(int32 playerID) {}
    virtual bool InIntermission() { return false; }
    virtual bool IsGameOver() { return false; }
    virtual void BeginIntermission(float seconds) {}
    virtual void RoundReset() {}
    virtual bool IsNetworkGame() { return false; }
    virtual bool IsNetworkGame2() { return false; }
    // The start index used; -1 when none.
    virtual int32 RespawnPlayer(int32 playerID, int32 startIndex) { return -1; }
    virtual bool IsTeamGame() { return false; }
    virtual void ChangeTeam(int32 playerID, int32 team) {}
    // What the running rules hold beyond their save block: a save is made
    // only by a living player, so it never carries a death under way, but
    // the copy of the level kept while a load is tried must. The base holds
    // nothing.
    virtual void WritePlayState(qelBlockArchive& archive) const {}
    virtual void ReadPlayState(qelBlockArchive& archive) {}

    bool CheatsAllowed() const { return (m_flags & GMF_CHEATS_ALLOWED) != 0; }
    bool Pausable() const { return (m_flags & GMF_PAUSABLE) != 0; }

    uint8 m_flags = 0;
    const char* m_title = "";
};

// One of a hub's mission objectives, in the hub's order: the event links
// whose group is its id count toward it; complete once progress reaches
// required.
struct qelMissionObjective {
    qelStr verb;
    qelStr title;
    int32 progress = 0;
    int32 required = 0;
    int32 objectiveID = 0;
    int32 index = 0;
};

struct qelWarpPoint {
    int32 hubIndex = 0;
    int32 mapID = 0;
    int32 checkpointID = 0;
};

// How many of an item were picked up in the maps of one hub.
struct qelItemCount {
    int32 hubIndex = 0;
    int32 itemID = 0;
    int32 count = 0;
};

// Progress toward an achievement: the count and the count that earns it.
struct qelAchievementCounter {
    int32 count = 0;
    int32 target = 0;
    int32 achievement = 0;
};

template <typename T>
class qelHudSlideIconWidget;
class qelHudObjectiveWidget;

// The campaign: lives and life force, the difficulty, the level and warp the
// player stands at, death and respawn, the game-over sequence. Only local
// player 0 takes part.
class qelGameModeSP : public qelGameMode, public qelBindable {
    QEL_DECLARE_CLASS(qelGameModeSP)
public:
    static constexpr uint8 MAX_LIVES = 9;
    static constexpr int32 LIFE_FORCE_PER_LIFE = 100;
    static constexpr float DEATH_WAIT_SECONDS = 3.0f;
    static constexpr float GAME_OVER_SECONDS = 8.0f;
    static constexpr float TICK_SECONDS = 1.0f / 60.0f;
    static constexpr int32 EXTRA_LIFE_SOUND = 15005;
    static constexpr int32 RESPAWN_VOICE_BASE = 1000;
    static constexpr const char* GAME_OVER_PICTURE = "gfx/hud/h_gameover.png";
    static constexpr const char* LIFE_FORCE_ICON = "gfx/hud/h_lifeforce.png";
    static constexpr const char* LIVES_ICON = "gfx/hud/h_sorvan.png";

    qelGameModeSP();
    ~qelGameModeSP() override;

    void Init() override;
    // Pausing under the menu and the cheat commands, and the title.
    void SetSinglePlayerRules();
    void Tick() override;
    void NewGame() override;
    // A new game's difficulty is the one chosen for it ("map" sets it).
    void PreNewMap() override;
    void BeginLevel() override;
    // Player 0's puppet at the warp destination it arrived by, else at the
    // level's player start; null (with an Error) when the level has neither.
    qelActor* FindPlayerStart(int32 playerID) override;
    void ScheduleNewGame() override;
    void PlayerKilled(int32 playerID, const qelDamageInfo* damage) override;
    void EndLevel() override;
    void Draw() override;
    // Player 0 goes into the game.
    void SetupPlayer(int32 playerID, int32 mapID) override;
    void EndLevelPlayer(int32 playerID, int32 mapID) override;
    bool IsGameOver() override { return m_bGameOver; }
    // A puppet (type 20000) on the start actor's place, angles, region and tag.
    qelActor* SpawnPlayerFromActorDestination(int32 playerID, qelActor* start);

    // The end of a death: a life less, then the respawn or the game over.
    void FinishDeath();
    // Player 0 back at the warp it last arrived by, alive.
    void RespawnAtWarp();
    void GameOver();
    // Level warps. A warp into a finished boss level that names a return
    // warp goes to the hub level at that warp instead; the map is then the
    // first of the hubs with that id or, for a negative id, the first whose
    // level file holds an actor tagged with the warp id. The player number
    // is not used: player 0 warps.
    void DoPlayerWarp(int32 playerID, int32 warpID, int32 mapID, bool showWarpScreen, bool setCheckpoint);
    // Arrival at the warp: a teleport inside the current level without the
    // warp screen, else the hub's intro cinematic or the level load.
    void WarpToLevel(int32 mapID, int32 warpID, const hubInfo_t* hub, const char* levelFile, bool showWarpScreen);
    // Whether the hub's intro cinematic is due (and now marked played); it
    // starts unless doNotPlay.
    bool PlayHubIntroCinematic(const hubInfo_t* hub, bool doNotPlay);
    // The puppet stands in a level-warp region: the checkpoint and the map
    // left are recorded outside the save hub, a mission exit with objectives
    // left sends the player to its failure map.
    void PlayerEnteredLevelWarp(int32 playerID, qelRegion* region) override;

    // 0 easy, 1 normal, 2 hard, 3 hardcore.
    int8 GetDifficulty() const { return m_difficulty; }
    // The current hub's index in the hub list; -1 without one.
    static int32 CurrentHubIndex();
    void MarkHubIntroPlayed(int32 hubID);
    bool HubIntroPlayed(int32 hubID) const;
    // A region of the current map was reached; called before its mark
    // changes. A level warp to the save hub reached for the first time adds
    // its checkpoint to the warp points.
    virtual void AddWarpPoint(const qelRegion* region);
    // A sound the enemies inside the box point +- radius hear: each
    // visible, living enemy is alerted to the point with the kind (1, 2, 3).
    // Nothing in a network game. The mode keeps the last one and counts them.
    struct noise_t {
        int32 kind = 0;
        qelVec3 origin;
        float radius = 0.0f;
    };
    virtual void EmitNoise(int32 kind, const qelVec3& origin, float radius);
    noise_t m_lastNoise;
    int32 m_noiseCount = 0;

    // Mission objectives and secret areas.
    // The current hub's objectives in the hub's order, built from the mission
    // definitions on first use; null without a hub or when it lists none.
    virtual qelArray<qelMissionObjective>* GetMissionObjectives();
    // Counts one more step toward the objective and shows the objective
    // widget with it outlined; whether it is now complete.
    virtual bool AdvanceObjective(qelMissionObjective& objective);
    // True without objectives; completing the last hub's unlocks its achievement.
    bool AllObjectivesComplete();
    // The secrets found in the current hub's maps and the secret sets their
    // level files hold.
    void CountSecrets(uint16& found, int16& total);
    // The puppet entered a region of a secret set.
    void OnUpdateSecret(void* regionSet);
    // Secret indexes at or above this have no bit in a map's mask.
    static constexpr int32 SECRET_BITS = 16;
    static constexpr int32 SECRET_MESSAGE_TICKS = 120;
    static constexpr int32 FINAL_HUB = 10;
    static constexpr int32 FINAL_HUB_ACHIEVEMENT = 9;
    // The campaign tables: one of each for the whole program, so they
    // outlive a mode object; a new game empties them and save games carry them.
    // Hub index -> its objectives (built on first use).
    static qelHashMap<int32, qelArray<qelMissionObjective>> m_objectiveTables;
    // Map id -> the secrets found there, bit n for secret index n.
    static qelHashMap<int32, uint16> m_secretMasks;
    // Hub index -> 1 once its intro cinematic played (or was skipped).
    static qelHashMap<int32, uint8> m_hubIntrosPlayed;
    // The boss levels finished, by map id.
    static qelHashMap<int32, uint8> m_finishedBossLevels;

    // The companion's aid at the save hub, once per checkpoint each.
    bool CanVeylaGiveHealth();
    bool CanVeylaGiveAmmo();
    // 0 health, any other kind ammunition.
    void GiveVeylaHelp(int32 kind);
    // Checkpoint id -> 1 once that aid was given there.
    static qelHashMap<int32, uint8> m_healthOptions;
    static qelHashMap<int32, uint8> m_ammoOptions;
    // Empties the six tables in a new game's order.
    static void ClearCampaignTables();

    // Life force collected by pickups; false when nine lives are held and
    // the amount would not fit under 100.
    virtual bool AddLifeForce(int32 amount);
    // One more of the item picked up in the current hub; nothing without one.
    virtual void CountPickup(int32 itemID);
    // The first count of the item in any hub; 0 without one.
    int32 PickupTally(int32 itemID) const;
    static constexpr uint32 ITEM_COUNT_GRANULARITY = 64;
    qelArray<qelItemCount> m_itemCounts{ITEM_COUNT_GRANULARITY};

    uint8 m_lives = 0;
    uint8 m_lifeForce = 0;
    // The map id of the level the player is in.
    int32 m_levelID = 0;
    // The warp id of the destination last arrived at; -1 the level's start.
    int32 m_warpID = -1;
    int32 m_checkpointID = -1;
    int32 m_checkpointLevelID = -1;
    // Set, the game cannot be saved; 0 at a new game and set by nothing yet.
    int16 m_bNoSave = 0;
    bool m_bGameOver = false;
    float m_gameOverTime = 0.0f;
    int8 m_difficulty = 1;
    int8 m_pendingDifficulty = 1;
    qelRefCountPtr<qelTexture> m_gameOverImage;
    int16 m_secretsFound = 0;
    // Seconds until a death without a cinematic is finished; 0 when idle.
    float m_deathTimer = 0.0f;
    qelArray<qelWarpPoint> m_warpPoints{64};
    // The death cinematic chosen by the last death; the puppet's own names stay.
    qelStr m_deathCinematic;

    qelSharedPtr<qelHudSlideIconWidget<uint8>> m_pLifeForceWidget;
    qelSharedPtr<qelHudSlideIconWidget<uint8>> m_pLivesWidget;
    qelSharedPtr<qelHudObjectiveWidget> m_pObjectiveWidget;

    // The campaign's save block: 14 values, then the 8 tables, each an
    // archive of entries. A stored hub index outside the hubs fails the read.
    void Serialize(qelBlockArchive& archive) override;
    void Deserialize(qelBlockArchive& archive) override;
    // The death timer; a death whose cinematic was cut off comes back as a
    // timed one, since the cinematic cannot go on where it stopped.
    void WritePlayState(qelBlockArchive& archive) const override;
    void ReadPlayState(qelBlockArchive& archive) override;

    // Secrets found, and the two kill counts the enemy AI adds to.
    static qelAchievementCounter s_secretsCounter;
    static qelAchievementCounter s_killsCounter;
    static qelAchievementCounter s_quickKillsCounter;

private:
    qelPuppet* PlayerPuppet() const;
    // One pass of the boss-level redirect; true when it changed the target.
    bool RedirectFromBossLevel(int32& warpID, int32& mapID, bool& setCheckpoint);
    // Player 0 to the warp destination inside the level, with the teleport
    // particles; false when the level has none with that tag.
    bool TeleportInLevel(int32 warpID);
    // Whether the cinematic plays.
    bool StartDeathCinematic(qelPuppet& puppet, const qelDamageInfo& damage);
    void CreateWidgets();
    void RestoreRespawnedPuppet(qelPuppet& puppet);
};

// Death cinematics follow it ("Show player death cinematics").
extern qelCvar g_showplayerdeath;
extern qelCvar sv_forcebalanceteams;

// The class records by m_gameMode: 0 single player, 1 deathmatch, 2 team
// deathmatch, 3 frag tag, 4 last player standing, 5 the mixed mode.
extern const qelRuntimeClass* gameModeObjects[GAME_MODE_COUNT];

// The network modes, for every user of the game modes.
#include "game/gameModes/gameModeNetwork.h"

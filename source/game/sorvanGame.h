#pragma once
// The game object: one global instance, gameLocal, reached as qelGame::cLocal.
// It runs exactly one loop state at a time; a change is only requested (a
// loop id is stored) and happens at the start of the next Tick, which then
// ends. It owns the definitions, the hubs and maps, the 16 player records,
// the on-screen messages and the game speed.

#include <cstdarg>

#include "core/defManager.h"
#include "core/profiler.h"
#include "framework/stack.h"
#include "game/gameLoop.h"
#include "game/gameModes/gameMode.h"
#include "game/player/player.h"

// One on-screen message.
struct savedGameState_t;

struct gameMessage_t {
    static constexpr int32 TEXT_SIZE = 1024;

    char text[TEXT_SIZE] = {};
    qelColor4b color = {0, 0, 0, 255};
    int16 ticks = 0;
};

class qelTexture;

class qelSorvanGame : public qelGameLocal {
public:
    static constexpr const char* CONFIG_FILE = "qelengine.cfg";
    static constexpr const char* DEFAULT_CONFIG_FILE = "default.cfg";
    static constexpr const char* AUTOEXEC_FILE = "autoexec.cfg";
    static constexpr const char* MAIN_PACKAGE = "game.qpf";
    static constexpr uint32 MESSAGE_GROWTH = 128;
    // Older messages only age once every newer one has gone, so a message
    // repeated every tick would pile up without end: the oldest go first.
    static constexpr uint32 MAX_MESSAGES = 1024;
    static constexpr int16 MESSAGE_TICKS = 150;
    static constexpr float MESSAGE_X = 32.0f;
    static constexpr float MESSAGE_TOP = 16.0f;
    static constexpr float MESSAGE_STEP = 16.0f;

    qelSorvanGame();
    ~qelSorvanGame() override;

    void Init() override;
    void Start() override;
    void Stop() override;
    void Draw() override;
    void Tick() override;
    void PrintInfo(FILE* file) override;
    bool ProcessInput(const qelInputEvent& event) override;
    // One frame: the loading picture (chosen by the current second on the
    // first call and kept until Start has loaded everything) with "Loading"
    // over it.
    void DrawLoadingScreen() override;
    // The picture the loading screen holds; null when none.
    static const qelTexture* LoadingBackground();
    // Empties it: once Start has loaded everything, the picture goes.
    static void ReleaseLoadingBackground();

    // Appends the game block: this object's state, the mode object, the
    // serial counter and the live game objects.
    void Serialize(qelBlockArchive& archive) override;
    // Restores from a game block; a damaged block fails the archive with a
    // message naming it and, before the object list, leaves the game as it was.
    void Deserialize(qelBlockArchive& archive) override;
    void Printf(const qelColor4b& color, const char* format, ...) override QEL_PRINTF(3, 4);
    void Warning(const char* format, ...) override QEL_PRINTF(2, 3);
    void Error(const char* format, ...) override QEL_PRINTF(2, 3);
    void SetGameSpeed(float target, float rate) override;
    // Every sound-shader instance and every source; the voice's handle stays
    // until the next continuation finds it silent and moves on.
    void StopAllSounds() override;
    void TickGameObjects() override;
    void RemoveGameObject(qelGameObject* object) override;
    void RemoveAllGameObjects() override;
    // Resetting the players is emptying the object list, whose first step
    // resets the player records.
    void ResetPlayers() override { RemoveAllGameObjects(); }
    void ChangeMap(const char* mapFile) override;
    void LoadGame(int32 slot) override;
    float GetExtendedDrawDistance() override;
    float GetExtendedDrawDistanceSq() override;
    // Ids of 256 and up are voices; -2 restarts the current track. A track
    // playing fades out first and a later Tick performs the request.
    void PlayMusic(int32 musicID) override;
    // Whether a music definition names an "alt" file: the alternative
    // soundtrack exists.
    bool HasAltSoundtrack() const;
    void PlayVoice(int32 voiceID) override;
    void StopVoice() override;
    void NewGame() override;
    void Reserved0() override {}
    void Reserved1() override {}
    void ReturnToTitle() override;
    bool ObjectsFrozen() const override;
    // The "statobject" switch.
    bool ObjectStatsShown() const;
    // The game-mode object's difficulty in single player; -1 without one
    // and in the network modes.
    int32 GetDifficulty() override;
    // The single-player mode object; null without one or in another mode.
    qelGameModeSP* SinglePlayerMode();
    // Makes (or keeps) the mode object of m_gameMode 0.
    void CreateSinglePlayerMode() { CreateGameModeObject(); }
    // Whether the mode's game is over (a player out of lives, a match won).
    bool IsGameOver() override;
    // Map names come from the console, scripts, cvars and the network: an
    // absolute name, one with a ".." element or one longer than 255 bytes is
    // refused with a warning naming it.
    bool CheckMapName(const char* mapFile) override;
    qelPlayer* SetLocalPlayer(int32 localnum, int32 playerID) override;
    void SetLocalPlayerAltID(int32 localnum, int32 playerID) override;
    void SetLocalPlayerActive(int32 localnum, bool active) override;
    bool IsLocalPlayerActive(int32 localnum) override;
    int32 CountActiveLocalPlayers() const override;
    qelPlayer* FindPlayerByView(const qelRenderView* view) override;
    int32 GetLocalIndex(const qelPlayer* player) override;
    void SetupLocalPlayers() override;
    qelPlayer* GetLocalPlayer(int32 localnum) override;
    int32 GetLocalPlayerID(int32 localnum) override;
    bool IsLocalPlayer(const qelPlayer* player) override;
    bool IsLocalPlayerActor(const qelActor* actor) override;
    bool IsLocalPlayerID(int32 playerID) override;
    qelPlayer* GetPlayer(int32 playerID) override;
    void SetPlayerActiveInGame(int32 playerID) override;
    qelActor* FindNearestLocalPlayer(const qelVec3& point, qelVec3& viewOrigin) override;
    qelActor* GetLocalPuppet(int32 slot) const override;
    void ApplyMeshStyle(int32 cheatBit, bool resetName) override;
    int32 GetMeshStyle() override;
    qelStr GetRandomMPMap() override;
    int32 GetMPMapNames(qelArray<qelStr>& displayNames) override;
    int32 GetMPMapFileNames(qelArray<qelStr>& fileNames) override;
    // The rotation bag: the last entry is the latest choice.
    qelArray<qelStr>& MapRotationBag();
    mapInfo_t* FindMapByName(const char* mapFile) override;
    mapInfo_t* FindMapByID(int32 mapID) override;
    void NewMultiplayerGame(bool randomMap) override;
    float GetGameSpeedScale() override { return m_gameSpeed; }
    bool ErrorRaised() override { return m_bErrorRaised != 0; }

    // The bindable actions, in index order; registered before any
    // configuration file binds them.
    static void RegisterActions();

    // Definitions (Init and Start).
    void InitGameInfo();
    // The hubs of "defs/hubInfo.txt" with their maps from "defs/mapInfo.txt".
    void InitHubInfo();
    // The seven definition files into their managers.
    void ParseDefinitionFiles();
    // The global ammo types and every player's ammo table.
    void InitAmmoInfo();

    // The on-screen messages, oldest first.
    qelStack<gameMessage_t>& Messages() { return m_messages; }

    qelGameLoop m_nullLoop;
    qelGameLoop* m_pCurrentLoop = &m_nullLoop;
    int32 m_numTickedObjects = 0;
    qelPlayer* m_pClientPlayers[MAX_LOCALPLAYERS] = {};
    qelPlayer m_players[MAX_PLAYERS];
    uint8 m_clientPlayerID[MAX_LOCALPLAYERS] = {};
    uint8 m_clientAltPlayerID[MAX_LOCALPLAYERS] = {};
    uint8 m_bClientActive[MAX_LOCALPLAYERS] = {1, 0, 0, 0};
    qelStack<gameMessage_t> m_messages{MESSAGE_GROWTH};
    qelIndexDefManager m_musicDefs;
    qelIndexDefManager m_voiceDefs;
    int32 m_voiceHandle = -1;
    int32 m_voicePart = 0;
    qelStr m_voiceName;
    int32 m_musicID = -1;
    qelStr m_mapName;
    int32 m_loadSlot = -1;
    float m_gameSpeed = 1.0f;
    float m_gameSpeedTarget = 1.0f;
    float m_gameSpeedRate = 1.0f;
    uint8 m_bLoopAllocated = 0;
    uint8 m_bErrorRaised = 0;

protected:
    // The steps of the loop switch and of Tick and Draw that other parts of
    // the game fill; each runs at its place in the order.

    // The loop object of a loop id that has one (1, 2, 5, 6, 7); null otherwise.
    virtual qelGameLoop* CreateLoop(uint8 id);
    // Loop 3: creates the game-mode object and starts the map in m_mapName,
    // which requests the play loop or the title screen.
    virtual void CreateGameModeObject();
    // Loop 3's mode: CreateGameModeObject, except that a new single-player
    // game starts from a mode fresh from its Init.
    void StartGameMode();
    virtual void StartMap();
    // Loop 4: loads the save slot.
    virtual void LoadSaveSlot(int32 slot);
    // Loop 6 closes every open menu: a join started from a menu page must
    // not leave the page (and the pages under it) over the game.
    virtual void CloseAllMenus();
    // The end of Start: the intro cinematic or the title screen, unless a
    // start is already requested.
    void StartPlay();
    // The local time's second, which picks the loading picture.
    virtual int32 CurrentSecond();
    // Start's first step: the renderer with its resources.
    virtual void InitRenderer();
    // Start's ammo step (InitAmmoInfo, which only the global game may run).
    virtual void InitAmmoTables() { InitAmmoInfo(); }

    virtual void WaitForJobs();
    // The pending music request, at the start of every Tick.
    virtual void PerformMusicRequest();
    // Builds each active local slot's input record and, in a local game or
    // on the host, makes it the slot player's current command.
    virtual void BuildLocalInputs();
    // Whether a user-interface window has the input focus.
    virtual bool InterfaceHasFocus();
    virtual void ClearLocalInputs();
    // The multiplayer announcer's line for this tick.
    virtual void TickAnnouncer();
    // The listener and the sound shaders, then the playing voice.
    virtual void UpdateSoundsAndVoice();
    virtual void SubmitJobs();

    // Draw's overlays around the messages.
    // The cinema's picture and its debug overlay.
    virtual void DrawCinemaOverlay();
    // The pool's figures while "statparticles" is on.
    virtual void DrawParticleStats();
    virtual void DrawTrailStats();
    virtual void DrawScriptStats();
    // The scene's resolution scale, while "r_resolutionscale_showstats" is on.
    virtual void DrawResolutionStats();
    // "statobject": the live objects per class.
    virtual void DrawObjectStats();
    // One message row; the rows are newest first from the top.
    virtual void DrawMessageLine(const gameMessage_t& message, float x, float y);

private:
    void SwitchLoop();
    void EnterLoop(uint8 id);
    void CopyPreviousCommands();
    void StepGameSpeed();
    void BindFirstLocalPlayer();
    void WarnUnknownMusic();
    bool ReadSavedState(qelBlockArchive& archive, savedGameState_t& saved);
    bool ReadSavedValues(qelBlockArchive& archive, savedGameState_t& saved);
    bool CheckSavedLoopIds(qelBlockArchive& archive, const savedGameState_t& saved);
    void ApplySavedState(savedGameState_t& saved);
    // Starts the file of m_voicePart; false when none is found or started.
    bool StartVoicePart();
    // While a level runs: the next part once the playing one has ended.
    void ContinueVoice();

    // The last requested music id (-2 restarts it) and the soundtrack choice
    // that PlayMusic and the request step last saw (-1: not yet read).
    int32 m_lastMusicID = -1;
    int32 m_musicAltSeen = -1;
    int32 m_requestAltSeen = -1;
    float m_appliedVoiceVolume = -1.0f;

    gameMessage_t& PushMessage(const char* format, va_list args);
    // Pushes the message, prints it on the console and shows it for 150 ticks.
    void ShowMessage(const qelColor4b& color, const char* format, va_list args);
    void AgeMessages();
    void DrawMessages();
};

extern qelSorvanGame gameLocal;
// Times steps 1 to 14 of every Tick that does not switch loops.
extern qelProfileItem g_gameLoopTime;

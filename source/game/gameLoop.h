#pragma once
// The game object as the engine sees it. qelGameLoop is a loop state: the
// operations that the system object and the session call at their fixed
// points, and that the game object forwards to its current screen.
// qelGameLocal is the game interface that the rest of the engine reaches
// through qelGame::cLocal; qelSorvanGame is its one implementation.

#include <cstdio>

#include "core/defManager.h"
#include "framework/array.h"
#include "framework/kstring.h"
#include "framework/sharedPtr.h"
#include "game/cheats/cheatFlags.h"
#include "game/gameDefs.h"
#include "game/gameObject.h"
#include "system/system.h"

class qelActor;
struct qelInputEvent;
class qelActor;
class qelBlockArchive;
class qelGameMode;
class qelPlayer;
class qelRenderView;

// A loop state. The bodies do nothing, so a state overrides only what it uses.
class qelGameLoop {
public:
    virtual ~qelGameLoop() = default;

    virtual void Init() {}
    virtual void Start() {}
    virtual void Stop() {}
    virtual void Draw() {}
    virtual void Tick() {}
    // Writes the level's and the local player's status into the open file.
    virtual void PrintInfo(FILE* file) {}
    // True when the event was consumed.
    virtual bool ProcessInput(const qelInputEvent& event) { return false; }
};

// A loop state that a higher layer brings (the level editor): a static
// record made before main, found by its loop id when the game switches to
// it. The game builds its own loops itself; a record is asked only for an id
// the game does not know.
class qelGameLoopRecord {
public:
    using create_t = qelGameLoop* (*)();

    qelGameLoopRecord(uint8 id, create_t create);
    qelGameLoopRecord(const qelGameLoopRecord&) = delete;
    qelGameLoopRecord& operator=(const qelGameLoopRecord&) = delete;

    // A new loop object of the record with that id; null when none has it.
    static qelGameLoop* Create(uint8 id);

private:
    uint8 m_id;
    create_t m_create;
    qelGameLoopRecord* m_pNext;
};

// The loop ids: what m_gameState holds and a request stores.
enum gameState_t : uint8 {
    GAMESTATE_NONE = 0,
    GAMESTATE_TITLE = 1,
    GS_LEVEL = 2,
    GAMESTATE_PLAY = GS_LEVEL,
    GAMESTATE_STARTGAME = 3,
    GAMESTATE_LOAD = 4,
    GAMESTATE_WARP = 5,
    GAMESTATE_NETWORK = 6,
    GAMESTATE_EDITOR = 7,
    // Not a loop: a request for it leaves the game in the null loop.
    GAMESTATE_NULL = 200,
};

enum gameMode_t : uint8 {
    GM_SINGLEPLAYER = 0,
    GM_DEATHMATCH = 1,
};

constexpr int32 MAX_PLAYERS = 16;
constexpr int32 MAX_LOCALPLAYERS = 4;

class qelGameLocal : public qelGameLoop {
public:
    qelGameLocal();
    ~qelGameLocal() override;

    // Save games (the game block).
    virtual void Serialize(qelBlockArchive& archive) = 0;
    virtual void Deserialize(qelBlockArchive& archive) = 0;
    // Messages on the console and on screen; Error also drops a running game
    // to the title screen and is fatal before the first loop switch.
    virtual void Printf(const qelColor4b& color, const char* format, ...) QEL_PRINTF(3, 4) = 0;
    virtual void Warning(const char* format, ...) QEL_PRINTF(2, 3) = 0;
    virtual void Error(const char* format, ...) QEL_PRINTF(2, 3) = 0;
    virtual void SetGameSpeed(float target, float rate) = 0;
    virtual void StopAllSounds() = 0;
    // Releases and ticks every listed object; unlinks and deletes the stale
    // ones that nothing references any more.
    virtual void TickGameObjects() = 0;
    // Unlink; then delete when unreferenced and the class allows it.
    virtual void RemoveGameObject(qelGameObject* object) = 0;
    virtual void RemoveAllGameObjects() = 0;
    virtual void ChangeMap(const char* mapFile) = 0;
    // Map names come from the console, scripts, cvars and the network: false
    // (with a warning naming it) for one the game refuses to load.
    virtual bool CheckMapName(const char* mapFile) = 0;
    virtual void LoadGame(int32 slot) = 0;
    virtual float GetExtendedDrawDistance() = 0;
    virtual float GetExtendedDrawDistanceSq() = 0;
    virtual void PlayMusic(int32 musicID) = 0;
    virtual void PlayVoice(int32 voiceID) = 0;
    virtual void StopVoice() = 0;
    virtual void NewGame() = 0;
    virtual void Reserved0() = 0;
    virtual void Reserved1() = 0;
    virtual void ReturnToTitle() = 0;
    virtual bool ObjectsFrozen() const = 0;
    virtual int32 GetDifficulty() = 0;
    virtual qelPlayer* SetLocalPlayer(int32 localnum, int32 playerID) = 0;
    virtual void SetLocalPlayerAltID(int32 localnum, int32 playerID) = 0;
    virtual void SetLocalPlayerActive(int32 localnum, bool active) = 0;
    virtual bool IsLocalPlayerActive(int32 localnum) = 0;
    // Active local player slots whose player has an actor. Several
    // post-processing passes stand down when more than one view is split
    // over the screen.
    virtual int32 CountActiveLocalPlayers() const = 0;
    virtual qelPlayer* FindPlayerByView(const qelRenderView* view) = 0;
    virtual int32 GetLocalIndex(const qelPlayer* player) = 0;
    virtual void SetupLocalPlayers() = 0;
    virtual qelPlayer* GetLocalPlayer(int32 localnum) = 0;
    virtual int32 GetLocalPlayerID(int32 localnum) = 0;
    virtual bool IsLocalPlayer(const qelPlayer* player) = 0;
    virtual bool IsLocalPlayerActor(const qelActor* actor) = 0;
    virtual bool IsLocalPlayerID(int32 playerID) = 0;
    virtual qelPlayer* GetPlayer(int32 playerID) = 0;
    virtual void SetPlayerActiveInGame(int32 playerID) = 0;
    virtual qelActor* FindNearestLocalPlayer(const qelVec3& point, qelVec3& viewOrigin) = 0;
    // Puts the loading picture on screen while the renderer loads its resources.
    virtual void DrawLoadingScreen() {}
    virtual void ApplyMeshStyle(int32 cheatBit, bool resetName) = 0;
    virtual int32 GetMeshStyle() = 0;
    virtual qelStr GetRandomMPMap() = 0;
    // The multiplayer maps' display names appended to the list; its length.
    virtual int32 GetMPMapNames(qelArray<qelStr>& displayNames) = 0;
    // The same for their file names.
    virtual int32 GetMPMapFileNames(qelArray<qelStr>& fileNames) = 0;
    // The first map entry of that file name (any letter case), or null.
    virtual mapInfo_t* FindMapByName(const char* mapFile) = 0;
    virtual mapInfo_t* FindMapByID(int32 mapID) = 0;
    virtual void NewMultiplayerGame(bool randomMap) = 0;
    virtual float GetGameSpeedScale() = 0;
    // The current game mode's game-over flag; false without a mode.
    virtual bool IsGameOver() { return false; }
    virtual bool ErrorRaised() = 0;
    // The puppet of the player in a local slot (0..3), null when the slot
    // has none. (None until local players exist.)
    virtual qelActor* GetLocalPuppet(int32 slot) const { return nullptr; }
    // Resets each of the 16 player records and empties the object list; the
    // world calls it when it unloads a level. (Stand-in games: nothing.)
    virtual void ResetPlayers() {}

    uint8 GameState() const { return m_gameState; }
    uint8 GameMode() const { return m_gameMode; }
    // The current game mode's title ("Sor Match", ...); "" without a mode.
    const char* GameModeTitle() const;
    // The current game mode's welcome of a player who joined a running
    // game; nothing without a mode.
    void GameModePlayerJoined(int32 playerID);
    // The id of the current map, -1 when the last start found none.
    int16 ActiveMapID() const { return m_currentMapID; }
    qelArray<hubInfo_t>& HubInfoList() { return m_hubInfoList; }

    int32 m_tick = 0;
    uint8 m_gameState = GAMESTATE_NONE;
    // The requested loop id, switched to at the start of the next Tick.
    uint8 m_pendingGameState = GAMESTATE_NONE;
    uint32 m_menuCommands = 0;
    qelDefManager m_ammoDefs;
    qelIndexDefManager m_weaponDefs;
    qelDefManager m_postureDefs;
    qelDefManager m_skinDefs;
    qelDefManager m_skinVoiceDefs;
    qelArray<hubInfo_t> m_hubInfoList{64};
    hubInfo_t* m_pCurrentHub = nullptr;
    // The entry of the level being played; null outside a level.
    mapInfo_t* m_pCurrentMap = nullptr;
    // -1 when the last map start found no entry for its file.
    int16 m_currentMapID = 0;
    // The sentinel of the global game-object list; objects link themselves at
    // its tail when they are constructed.
    qelGameObjectNode m_gameObjects;
    uint8 m_bPaused = 0;
    uint8 m_gameMode = GM_SINGLEPLAYER;
    uint32 m_cheatFlags = 0;  // gameCheatFlags_t bits
    uint8 m_bNewGamePending = 0;
    uint8 m_bNetObjectsDirty = 0;
    qelSharedPtr<qelGameMode> m_pGameModeObject;
    gameInfo_t m_gameInfo;
    // Set while a network game runs: save marks are ignored.
    bool m_bNetworkGame = false;
    uint32 m_gameFlags = 0;
    // Makes every actor answer "not marked".
    bool m_bIgnoreMarks = false;
};

namespace qelGame {
extern qelGameLocal* cLocal;
}

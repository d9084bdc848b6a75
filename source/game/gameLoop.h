#pragma once
// The game object as the engine sees it: the loop operations that the system
// object and the session call at their fixed points, and the game-object list
// that every world object joins.

#include <cstdio>

#include "game/cheatFlags.h"
#include "game/gameObject.h"

class qelActor;
struct qelInputEvent;
struct qelMapInfo;

class qelGameLoop {
public:
    virtual ~qelGameLoop() = default;

    virtual void Init() = 0;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual void Draw() = 0;
    virtual void Tick() = 0;
    // Writes the level's and the local player's status into the open file.
    virtual void PrintInfo(FILE* file) = 0;
    virtual bool ProcessInput(const qelInputEvent& event) = 0;
};

// The loop states of the game object.
enum gameState_t : uint8 {
    GAMESTATE_NONE = 0,
    GAMESTATE_TITLE = 1,
    GAMESTATE_PLAY = 2,
    GAMESTATE_STARTGAME = 3,
    GAMESTATE_LOAD = 4,
    GAMESTATE_WARP = 5,
    GAMESTATE_NETWORK = 6,
    GAMESTATE_EDITOR = 7,
};

class qelGameLocal : public qelGameLoop {
public:
    // Releases and ticks every listed object; unlinks and deletes the stale
    // ones that nothing references any more. (The base, for stand-in games
    // that have no world, does nothing.)
    virtual void TickGameObjects() {}
    // Unlink; then delete when unreferenced and the class allows it.
    virtual void RemoveGameObject(qelGameObject* object) {}
    virtual bool ObjectsFrozen() const { return false; }
    // Puts the loading picture on screen while the renderer loads its resources.
    virtual void DrawLoadingScreen() {}
    // Active local player slots whose player has an actor. Several
    // post-processing passes stand down when more than one view is split
    // over the screen. (No players exist yet in the base.)
    virtual int32 CountActiveLocalPlayers() const { return 0; }
    // The puppet of the player in a local slot (0..3), null when the slot
    // has none. (No players exist yet in the base.)
    virtual qelActor* GetLocalPuppet(int32 slot) const { return nullptr; }

    // The sentinel of the global game-object list; objects link themselves at
    // its tail when they are constructed.
    qelGameObjectNode m_gameObjects;
    int32 m_numTickedObjects = 0;
    uint8 m_gameState = GAMESTATE_NONE;
    // The map being played (-1 outside a level).
    int16 m_activeMapID = -1;
    // Set while a network game runs: save marks are ignored.
    bool m_bNetworkGame = false;
    // Makes every actor answer "not marked".
    bool m_bIgnoreMarks = false;
    uint32 m_cheatFlags = 0;  // gameCheatFlags_t bits
    uint32 m_gameFlags = 0;   // gameFlags_t bits
    // The entry of the level being played; null outside a level.
    const qelMapInfo* m_pCurrentMap = nullptr;
};

namespace qelGame {
extern qelGameLocal* cLocal;
}

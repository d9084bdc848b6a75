#pragma once
// What the sound shaders ask of the game and of its actors: where the local
// players listen from, the cinema camera, the map's audible radius, the cheat
// flags, the game's warning print and the component tests behind the cheat
// pitch. The players, the enemy AI, the render meshes and the game flow fill
// these in; until then there is no listener, no cinema and no map radius.

#include <cstdarg>

#include "core/types.h"
#include "game/cheats/cheatFlags.h"
#include "math/vector.h"

class qelActor;

class qelSoundGameServices {
public:
    virtual ~qelSoundGameServices() = default;

    // The actor of the active local player whose camera is nearest to the
    // point, with that camera's origin and the actor's three view angles
    // (radians: about z, about x, about y); null when no player listens.
    virtual qelActor* FindNearestLocalPlayer(const qelVec3& point, qelVec3& cameraOrigin, qelVec3& viewAngles) {
        cameraOrigin = point;
        return nullptr;
    }
    virtual bool IsLocalPlayerActor(const qelActor* actor) { return false; }
    // The view camera's origin of a local player's actor; false otherwise.
    virtual bool PlayerCameraOrigin(const qelActor* actor, qelVec3& origin) { return false; }
    // The camera origin of a local player; false when it has no camera.
    virtual bool LocalPlayerCamera(int32 slot, qelVec3& origin) { return false; }
    virtual bool IsCinemaPlaying() { return false; }
    // The current map's "maxSoundDistance"; 0 or below when it gives none.
    virtual float MaxSoundDistance() { return 0.0f; }
    virtual uint32 CheatFlags() { return 0; }
    virtual void VWarning(const char* format, va_list args);
    // The actor has an enemy-AI component.
    virtual bool HasEnemyAI(const qelActor* actor) { return false; }
    // The actor's render mesh has a node of type 1 (its head).
    virtual bool HasHeadNode(const qelActor* actor) { return false; }

    void Warning(const char* format, ...) __attribute__((format(printf, 2, 3)));
};

extern qelSoundGameServices* g_pSoundGameServices;

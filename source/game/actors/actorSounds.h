#pragma once
// The sound-shader calls an actor makes: play a shader by reference index or
// by name at the actor, and stop the actor's sounds. The sound-shader
// manager answers them.

#include "core/types.h"
#include "math/vector.h"

class qelActor;

class qelActorSounds {
public:
    virtual ~qelActorSounds() = default;
    virtual void PlaySound(int32 index, qelActor* source, const qelVec3& origin, bool looping) = 0;
    virtual void PlaySoundByName(const char* name, qelActor* source, const qelVec3& origin, bool looping) = 0;
    // Every active sound whose source is the actor.
    virtual void StopSound(qelActor* source) = 0;
    virtual void StopLoopingSounds(qelActor* source) = 0;
};

extern qelActorSounds* g_pActorSounds;

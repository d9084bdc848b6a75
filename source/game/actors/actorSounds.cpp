#include "game/actors/actorSounds.h"

#include "game/soundShaders/soundShader.h"

namespace {

// Actors play their shaders at full volume, as their own emitter, from the
// origin they are given.
class qelActorSoundShaders final : public qelActorSounds {
public:
    void PlaySound(int32 index, qelActor* source, const qelVec3& origin, bool looping) override {
        g_pSoundShaderManager->PlaySound(index, 1.0f, source, origin, looping, false, false);
    }
    void PlaySoundByName(const char* name, qelActor* source, const qelVec3& origin, bool looping) override {
        g_pSoundShaderManager->PlaySoundByName(qelStr(name), 1.0f, source, origin, looping, false, false);
    }
    void StopSound(qelActor* source) override { g_pSoundShaderManager->StopActorSounds(source); }
    void StopLoopingSounds(qelActor* source) override { g_pSoundShaderManager->StopLoopingSounds(source); }
};

qelActorSoundShaders s_actorSounds;

}  // namespace

qelActorSounds* g_pActorSounds = &s_actorSounds;

/*
 * Provides g_pActorSounds with an object whose calls all do nothing, so actor code can ask for
 * sounds without testing for a sound system.
 */
#include "game/actorSounds.h"

namespace {

// No sound shaders yet: actors play nothing.
class qelActorSoundsSilent final : public qelActorSounds {
public:
    void PlaySound(int32, qelActor*, const qelVec3&, bool) override {}
    void PlaySoundByName(const char*, qelActor*, const qelVec3&, bool) override {}
    void StopSound(qelActor*) override {}
    void StopLoopingSounds(qelActor*) override {}
};

qelActorSoundsSilent s_actorSounds;

}  // namespace

qelActorSounds* g_pActorSounds = &s_actorSounds;

#pragma once
// Stands in for the actors' sounds for its scope and logs the numbers of the
// sounds they play.

#include <utility>
#include <vector>

#include "game/actors/actorSounds.h"

namespace recorders {

class ActorSoundLog : public qelActorSounds {
public:
    ActorSoundLog() : m_pSaved(std::exchange(g_pActorSounds, this)) {}
    ~ActorSoundLog() override { g_pActorSounds = m_pSaved; }
    void PlaySound(int32 index, qelActor*, const qelVec3&, bool) override { played.push_back(index); }
    void PlaySoundByName(const char*, qelActor*, const qelVec3&, bool) override {}
    void StopSound(qelActor*) override {}
    void StopLoopingSounds(qelActor*) override {}

    std::vector<int32> played;

private:
    qelActorSounds* m_pSaved;
};

}  // namespace recorders

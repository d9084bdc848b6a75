/*
 * Construction swaps this object into g_pSoundShaderManager and destruction puts the former
 * pointer back, so nested logs must end in the reverse of the order they were made in. Calls that
 * arrive through the pointer in between are appended to two public vectors, in call order, for the
 * test to read. The other overrides have no effect.
 */
#pragma once
// Stands in for the sound-shader manager for its scope and logs the sounds
// played by reference and the actors whose loops were stopped.

#include <utility>
#include <vector>

#include "game/soundShaders/soundShader.h"

namespace recorders {

class SoundShaderLog : public qelSoundShaderManager {
public:
    // PlaySound fills this by position, so the fields must keep the order of its arguments; the
    // actor is a bare pointer that the log does not own.
    struct Sound {
        int32 refIndex;
        float volume;
        qelActor* actor;
        qelVec3 position;
        bool loop, positional, wideRolloff;
    };

    SoundShaderLog() : m_pPrevious(std::exchange(g_pSoundShaderManager, this)) {}
    ~SoundShaderLog() override { g_pSoundShaderManager = m_pPrevious; }

    void Init() override {}
    void Shutdown() override {}
    void Update() override {}
    qelVec3 ToListenerSpace(const qelVec3& point) override { return point; }
    void PlaySound(int32 refIndex, float volume, qelActor* actor, const qelVec3& position, bool loop, bool positional,
                   bool wideRolloff) override {
        sounds.push_back({refIndex, volume, actor, position, loop, positional, wideRolloff});
    }
    void PlaySoundByName(const qelStr&, float, qelActor*, const qelVec3&, bool, bool, bool) override {}
    void StopActorSounds(qelActor*) override {}
    void StopLoopingSounds(qelActor* actor) override { loopsStopped.push_back(actor); }
    void StopAllSounds() override {}
    qelSoundShader* FindShader(const char*) override { return nullptr; }

    std::vector<Sound> sounds;
    std::vector<qelActor*> loopsStopped;

private:
    qelSoundShaderManager* m_pPrevious;
};

}  // namespace recorders

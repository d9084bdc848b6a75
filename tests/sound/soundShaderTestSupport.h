/*
 * Builds the surroundings in which the sound tests run the manager. The manager reaches sound,
 * game and clock through globals, so SetUp points them at the fixture's own objects before Init,
 * and TearDown shuts the manager down before putting the old values back. A test writes shader
 * files, plays them by name, moves the clock and the manager together with Tick, then reads the
 * result from the manager's pool or from the OpenAL source behind an instance.
 */
#pragma once
// Shared by the sound-shader tests: a game that places the listener and tells
// players, enemies and heads apart by the test's sets; a fixture with a
// manager of its own over the real OpenAL, shader and WAV files as loose
// files, a millisecond clock the test moves and seeded generators.

#include <AL/al.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "core/session.h"
#include "game/actors/actor.h"
#include "game/player/puppet.h"
#include "game/soundShaders/soundShaderManager.h"
#include "game/soundShaders/soundShaderServices.h"
#include "math/random.h"
#include "soundFixture.h"

class FakeSoundGame : public qelSoundGameServices {
public:
    qelActor* FindNearestLocalPlayer(const qelVec3& point, qelVec3& cameraOrigin, qelVec3& viewAngles) override {
        // With no listener the point itself is reported as the camera, so its offset from the
        // camera is zero.
        cameraOrigin = listener ? camera : point;
        viewAngles = angles;
        return listener;
    }
    bool IsLocalPlayerActor(const qelActor* actor) override { return locals.count(actor) != 0; }
    bool PlayerCameraOrigin(const qelActor* actor, qelVec3& origin) override {
        if (!IsLocalPlayerActor(actor)) return false;
        origin = camera;
        return true;
    }
    bool LocalPlayerCamera(int32 slot, qelVec3& origin) override {
        if (slot != 0 || !hasCinemaCamera) return false;
        origin = cinemaCamera;
        return true;
    }
    bool IsCinemaPlaying() override { return cinema; }
    float MaxSoundDistance() override { return maxDistance; }
    uint32 CheatFlags() override { return cheats; }
    void VWarning(const char* format, va_list args) override {
        char text[512];
        std::vsnprintf(text, sizeof(text), format, args);
        warnings.push_back(text);
    }
    bool HasEnemyAI(const qelActor* actor) override { return enemies.count(actor) != 0; }
    bool HasHeadNode(const qelActor* actor) override { return heads.count(actor) != 0; }

    qelActor* listener = nullptr;
    qelVec3 camera{0.0f, 0.0f, 0.0f};
    qelVec3 angles{0.0f, 0.0f, 0.0f};
    bool cinema = false;
    bool hasCinemaCamera = false;
    qelVec3 cinemaCamera{0.0f, 0.0f, 0.0f};
    float maxDistance = 0.0f;
    uint32 cheats = 0;
    std::vector<std::string> warnings;
    std::set<const qelActor*> locals, enemies, heads;
};

class SoundShaderTest : public SoundTest {
protected:
    static constexpr int32 START_TIME = 1000;

    void SetUp() override {
        Start();
        m_savedSound = g_pSound;
        g_pSound = &m_sound;
        m_savedGame = g_pSoundGameServices;
        g_pSoundGameServices = &m_game;
        m_savedTime = g_pSession->m_time;
        g_pSession->m_time = START_TIME;
        m_savedSeed = qelMath::GetRandomSeed();
        qelMath::RestoreRandomSeed(12345);
        qelMath::SeedTwister(777);
        m_manager.Init();
        // OpenAL plays in real time while the tests step their own clock, so the tones are made
        // long enough to still be sounding when a source's state is read.
        WriteTone("a.wav", 3.0);
        WriteTone("b.wav", 3.0);
    }
    void TearDown() override {
        // Comes first, while the globals still point at the sound object and the game that the
        // manager was started with.
        m_manager.Shutdown();
        g_pSession->m_time = m_savedTime;
        qelMath::RestoreRandomSeed(m_savedSeed);
        g_pSoundGameServices = m_savedGame;
        g_pSound = m_savedSound;
    }

    // One shader file; `entries` are the insides of its entry braces.
    void WriteShader(const std::string& name, int32 type, const std::vector<std::string>& entries,
                     const std::string& keys = "volume_min = 100 volume_max = 100 weight = 1") {
        // The bracketed count is taken from the list, so the two agree. Passing keys replaces all
        // three defaults, weight included; type is added after them in either case.
        std::string text = "sounds [" + std::to_string(entries.size()) + "] = {\n" + keys +
                           " type = " + std::to_string(type) + "\n";
        for (const std::string& entry : entries) text += "{ " + entry + " }\n";
        m_dir.Write("sounds/shaders/" + name, text + "}\n");
    }
    // An entry of a.wav with the four expected keys and the extra text.
    static std::string Entry(const std::string& extra = "", const char* wav = "a.wav") {
        // These values give the factor 1 for volume and pitch, so what a test reads from the
        // source comes from its own extra keys, cheats or cvars.
        return std::string("wavefile = \"") + wav +
               "\" latentVolume = 0.25 latentPitch = 1 pitch_min = 1 pitch_max = 1 " + extra;
    }
    qelStr Path(const std::string& name) { return qelStr(("sounds/shaders/" + name).c_str()); }
    // The position is not read from the actor: a test that places its emitter passes vOrigin as
    // well.
    void Play(const std::string& name, qelActor* actor = nullptr, bool loop = false,
              qelVec3 position = {0.0f, 0.0f, 0.0f}) {
        m_manager.PlaySoundByName(Path(name), 1.0f, actor, position, loop, false, false);
    }
    int32 ActiveCount() {
        int32 count = 0;
        for (uint32 i = 0; i < m_manager.PoolCount(); i++) count += m_manager.Instance(i).active ? 1 : 0;
        return count;
    }
    // The end slot of the pool, which need not be the newest or an active one. The pool must not
    // be empty, or the unsigned count less one wraps to a huge index.
    qelSoundShaderInstance& Last() { return m_manager.Instance(m_manager.PoolCount() - 1); }
    // Needs an instance that has a source. The -1 is left standing if OpenAL refuses the
    // parameter, so a failed read does not look like a 0.
    float SourceFloat(const qelSoundShaderInstance& instance, ALenum parameter) {
        ALfloat value = -1.0f;
        alGetSourcef(m_sound.Source(instance.sourceIndex).source, parameter, &value);
        return value;
    }
    ALint SourceInt(const qelSoundShaderInstance& instance, ALenum parameter) {
        ALint value = -1;
        alGetSourcei(m_sound.Source(instance.sourceIndex).source, parameter, &value);
        return value;
    }
    void Tick(int32 milliseconds = 16) {
        // Time moves first, so the update already sees the new value.
        g_pSession->m_time += milliseconds;
        m_manager.Update();
    }

    // Actors outlive the instances that the tear-down stops.
    qelActor m_actors[3];
    qelPuppet m_puppet;
    FakeSoundGame m_game;
    // Declared after the actors and the game, so it is destroyed before them.
    qelSoundShaderManagerLocal m_manager;
    qelSound* m_savedSound = nullptr;
    qelSoundGameServices* m_savedGame = nullptr;
    int32 m_savedTime = 0;
    uint64 m_savedSeed = 0;
};

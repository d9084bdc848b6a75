#pragma once
// Shared by the sound tests: a sound object over the real OpenAL (its null
// output unless a test picks another) that records how it routes sources
// through the filter and the effect slot, WAV fixtures written below a
// temporary base path read as loose files, and gains read back from OpenAL.

#include <AL/al.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/cvar.h"
#include "support/scopedCvar.h"
#include "support/tempDir.h"
#include "system/al/soundOAL.h"
#include "wavWriter.h"

class RecordingSound : public qelSoundOAL {
public:
    using Route = std::pair<uint32, uint32>;  // source, filter or effect slot

    bool efxAllowed = true;
    std::vector<Route> directFilters;
    std::vector<Route> sends;

protected:
    bool DeviceHasEfx() override { return efxAllowed && qelSoundOAL::DeviceHasEfx(); }
    void SetDirectFilter(uint32 source, uint32 filter) override {
        directFilters.push_back({source, filter});
        qelSoundOAL::SetDirectFilter(source, filter);
    }
    void RouteSend(uint32 source, uint32 slot) override {
        sends.push_back({source, slot});
        qelSoundOAL::RouteSend(source, slot);
    }
};

class SoundTest : public testing::Test {
protected:
    static constexpr float ROLLOFF = 2.0f;
    static constexpr float MAX_DISTANCE = 4000.0f;
    static constexpr float REFERENCE_DISTANCE = 400.0f;

    SoundTest()
        : m_developer(developer, "1"),
          m_basePath(qf_basepath, (m_dir.Path().string() + "/").c_str()),
          m_volume(snd_volume, "0.85"),
          m_filter(snd_lowpassfilter, "1"),
          m_language(snd_voicelanguage, "0") {}
    ~SoundTest() override { m_sound.Shutdown(); }

    void Start(bool efx = true) {
        m_sound.efxAllowed = efx;
        m_sound.Init();
        ASSERT_TRUE(m_sound.IsInitialized());
    }

    // Writes a WAV file below the base path.
    void WriteWav(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = m_dir.Write(name, "");
        ASSERT_TRUE(WavSave(path, bytes)) << path;
    }
    void WriteTone(const std::string& name, double seconds, WavFormat format = {}) {
        WriteWav(name, WavFileBytes(format, WavTonePCM(format, 440.0, seconds, 0.5)));
    }

    int32 Play(const char* name, int32 flags = 0, float volume = 1.0f) {
        return m_sound.StartSound(name, nullptr, volume, ROLLOFF, MAX_DISTANCE, REFERENCE_DISTANCE, flags);
    }

    ALint State(int32 index) {
        ALint state = 0;
        alGetSourcei(m_sound.Source(index).source, AL_SOURCE_STATE, &state);
        return state;
    }
    float Gain(int32 index) {
        ALfloat gain = -1.0f;
        alGetSourcef(m_sound.Source(index).source, AL_GAIN, &gain);
        return gain;
    }
    // True once OpenAL has finished playing the source (at most two seconds).
    bool WaitUntilStopped(int32 index) {
        for (int i = 0; i < 200 && State(index) == AL_PLAYING; i++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return State(index) != AL_PLAYING;
    }

    TempDir m_dir;
    ScopedCvar m_developer;
    ScopedCvar m_basePath;
    ScopedCvar m_volume;
    ScopedCvar m_filter;
    ScopedCvar m_language;
    RecordingSound m_sound;
};

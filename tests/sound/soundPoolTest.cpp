// The source pool: allocation, serials, reclaiming, gains and ducking, the
// volume rule and the shared low-pass filter, all read back from OpenAL.

#include <AL/efx.h>

#include <set>

#include "soundFixture.h"
#include "support/recordingSystem.h"

namespace soundPoolTest {

// Factor expected on the gain of other sounds while a voice holds a source: a gain of 0.4 becomes
// 0.4 * 0.333 = 0.1332.
constexpr float DUCKED = 0.333f;

TEST_F(SoundTest, InitReportsTheDeviceAndEfxAndShutdownSaysGoodbye) {
    // Must exist before Start(), or the lines printed during Init would be missed.
    RecordingSystem messages;
    Start();
    EXPECT_EQ(m_sound.NumSources(), 64);
    EXPECT_NE(messages.All().find("Sound System Initialized ("), std::string::npos) << messages.All();
    EXPECT_NE(messages.All().find("EFX is supported (2 max auxilary effects)\nEFX version: 1.0\n"), std::string::npos)
        << messages.All();

    messages.Forget();
    m_sound.PrintInfo();
    ASSERT_EQ(messages.messages.size(), 3u);
    EXPECT_EQ(messages.messages[0].text, "------------- Sound Info -------------\n");
    EXPECT_TRUE(SameColor(messages.messages[0].color, {0, 255, 255, 255}));
    // rfind with position 0 can only match at the start, so this is a prefix test; the device name
    // after it depends on the machine.
    EXPECT_EQ(messages.messages[1].text.rfind("Device: ", 0), 0u);
    EXPECT_EQ(messages.messages[2].text, "Available Sources: 64\n");
    EXPECT_TRUE(SameColor(messages.messages[2].color, {0, 255, 0, 255}));

    messages.Forget();
    m_sound.Shutdown();
    EXPECT_EQ(messages.All(), "Shutting down audio\n");
    EXPECT_FALSE(m_sound.IsInitialized());
    // A start after shutdown is refused with -1. The fixture's destructor then calls Shutdown a
    // second time, so shutting down twice has to work.
    EXPECT_EQ(Play("missing.wav"), -1);
}

// A sound shader naming a file that is not there plays nothing, and says
// so once for that name, not at every start.
TEST_F(SoundTest, AMissingFileIsNamedOnce) {
    RecordingSystem messages;
    Start();
    // Clears what Init printed, so Warnings() holds only what the three starts below add: two for
    // three starts, because the repeated name stays silent.
    messages.Forget();
    EXPECT_EQ(Play("sounds/missing.wav"), -1);
    EXPECT_EQ(Play("sounds/missing.wav"), -1);
    EXPECT_EQ(Play("sounds/other.wav"), -1);
    EXPECT_EQ(messages.Warnings(), (std::vector<std::string>{"qelSoundOAL::StartSound: no sound file sounds/missing.wav\n",
                                                             "qelSoundOAL::StartSound: no sound file sounds/other.wav\n"}));
}

TEST_F(SoundTest, SixtyFifthStartGetsNoSourceAndCutsNothing) {
    Start();
    WriteTone("hum.wav", 0.25);
    std::set<uint32> serials;
    for (int32 i = 0; i < 64; i++) {
        // Looping keeps the 0.25 second tone from ending and freeing its source during the test.
        // The index must equal i, so sources are handed out from the lowest free one up.
        ASSERT_EQ(Play("hum.wav", SOUNDFLAG_LOOPING), i);
        serials.insert(m_sound.GetSerial(i));
    }
    // A set drops duplicates, so 64 entries prove the serials distinct. Zero must not be among
    // them, since GetSerial answers 0 for a free or out-of-range index.
    EXPECT_EQ(serials.size(), 64u);
    EXPECT_EQ(serials.count(0), 0u);

    // With the pool full, the new sound is turned away rather than taking over a source, and the
    // loop below checks that all 64 still play.
    EXPECT_EQ(Play("hum.wav", SOUNDFLAG_LOOPING), -1);
    for (int32 i = 0; i < 64; i++) {
        EXPECT_EQ(State(i), AL_PLAYING) << i;
        EXPECT_TRUE(m_sound.IsLooping(i));
    }
}

TEST_F(SoundTest, FinishedOneShotIsFreeAfterTheNextListenerUpdate) {
    Start();
    WriteTone("blip.wav", 0.02);
    const int32 index = Play("blip.wav");
    ASSERT_EQ(index, 0);
    ASSERT_TRUE(WaitUntilStopped(index));
    EXPECT_NE(m_sound.GetSerial(index), 0u) << "held until the frame's update";
    EXPECT_TRUE(m_sound.IsPlaying(index)) << "the playing flag stands until then";

    // Reclaiming happens here, not when OpenAL finishes the sound: the serial, the in-use mark and
    // the playing flag are all cleared by this call, and the next start gets the same index.
    m_sound.UpdateListener();
    EXPECT_EQ(m_sound.GetSerial(index), 0u);
    EXPECT_FALSE(m_sound.Source(index).inUse);
    EXPECT_FALSE(m_sound.IsPlaying(index));
    EXPECT_EQ(Play("blip.wav"), index);
}

TEST_F(SoundTest, SerialsWrapPastZero) {
    Start();
    WriteTone("blip.wav", 0.5);
    const uint32 saved = qelSoundOAL::SerialCounter();
    // The counter moves on before it is used: the first start gets 0xFFFFFFFF, and the second
    // would wrap to 0 but gets 1, as 0 means no sound.
    qelSoundOAL::SetSerialCounter(0xFFFFFFFEu);
    const int32 last = Play("blip.wav");
    const int32 wrapped = Play("blip.wav");
    // The counter is static and outlives this sound object, so it is put back before the checks.
    qelSoundOAL::SetSerialCounter(saved);
    EXPECT_EQ(m_sound.GetSerial(last), 0xFFFFFFFFu);
    EXPECT_EQ(m_sound.GetSerial(wrapped), 1u);
}

TEST_F(SoundTest, OutOfRangeIndicesAnswerNothing) {
    Start();
    // One below the range, the first index past the 64 sources, and one far outside.
    for (int32 index : {-1, 64, 1000}) {
        EXPECT_EQ(m_sound.GetSerial(index), 0u);
        EXPECT_FALSE(m_sound.IsPlaying(index));
        EXPECT_EQ(m_sound.GetVolume(index), 0.0f);
        // Nothing is checked after these two calls; they only have to return without touching a
        // record outside the pool.
        m_sound.StopSound(index);
        m_sound.SetVolume(index, 1.0f);
    }
}

TEST_F(SoundTest, VoicesDuckOtherSoundsUntilReclaimed) {
    // Replaces the fixture's 0.85 for this test, so the hum's gain is 0.8 * 0.5 = 0.4.
    ScopedCvar volume(snd_volume, "0.5");
    Start();
    WriteTone("hum.wav", 0.25);
    WriteTone("line.wav", 0.05);
    const int32 hum = Play("hum.wav", SOUNDFLAG_LOOPING, 0.8f);
    EXPECT_FLOAT_EQ(Gain(hum), 0.4f);

    const int32 voice = Play("line.wav", SOUNDFLAG_VOICE | SOUNDFLAG_RELATIVE, 0.9f);
    EXPECT_FLOAT_EQ(Gain(voice), 0.9f) << "a voice starts without snd_volume";
    EXPECT_FLOAT_EQ(Gain(hum), 0.4f * DUCKED);
    const int32 late = Play("hum.wav", SOUNDFLAG_LOOPING, 1.0f);
    EXPECT_FLOAT_EQ(Gain(late), 0.5f * DUCKED) << "a sound started under a voice starts ducked";
    // GetVolume reports the volume without ducking, 0.5, while OpenAL's own gain is 0.5 * 0.333 =
    // 0.1665. Keeping the two apart lets the full gain return afterwards.
    EXPECT_FLOAT_EQ(m_sound.GetVolume(late), 0.5f);

    ASSERT_TRUE(WaitUntilStopped(voice));
    // This update reclaims the finished voice, and with no voice left both hums go back to their
    // unducked gains.
    m_sound.UpdateListener();
    EXPECT_EQ(m_sound.GetSerial(voice), 0u);
    EXPECT_FLOAT_EQ(Gain(hum), 0.4f);
    EXPECT_FLOAT_EQ(Gain(late), 0.5f);
}

TEST_F(SoundTest, StoppingTheVoiceLiftsTheDucking) {
    Start();
    WriteTone("hum.wav", 0.25);
    const int32 hum = Play("hum.wav", SOUNDFLAG_LOOPING, 1.0f);
    const int32 voice = Play("hum.wav", SOUNDFLAG_VOICE | SOUNDFLAG_LOOPING, 1.0f);
    EXPECT_FLOAT_EQ(Gain(hum), 0.85f * DUCKED);
    // An explicit stop lifts the ducking at once, without waiting for UpdateListener as a voice
    // that runs out does.
    m_sound.StopSound(voice);
    EXPECT_FLOAT_EQ(Gain(hum), 0.85f);
    EXPECT_EQ(State(voice), AL_STOPPED);
    EXPECT_FLOAT_EQ(Gain(voice), 1.0f) << "a stopped source is left at gain 1";
}

TEST_F(SoundTest, SetVolumeAppliesTheSoundVolumeToVoicesToo) {
    ScopedCvar volume(snd_volume, "0.5");
    Start();
    WriteTone("hum.wav", 0.25);
    const int32 voice = Play("hum.wav", SOUNDFLAG_VOICE | SOUNDFLAG_LOOPING, 1.0f);
    EXPECT_FLOAT_EQ(Gain(voice), 1.0f);
    // The same value of 1.0 gave gain 1.0 at the start but gives 0.5 here, because SetVolume
    // multiplies by snd_volume for voices as well.
    m_sound.SetVolume(voice, 1.0f);
    EXPECT_FLOAT_EQ(Gain(voice), 0.5f);
}

// Once a sound is at 0.001 or below it is not lowered further; raising it works.
TEST_F(SoundTest, SetVolumeKeepsAFadedSoundFromGoingLower) {
    ScopedCvar volume(snd_volume, "0.5");
    Start();
    WriteTone("hum.wav", 0.25);
    const int32 index = Play("hum.wav", SOUNDFLAG_LOOPING, 1.0f);
    struct Step {
        float value;
        float expected;  // the record's volume afterwards
    };
    // Each value is halved by snd_volume. 0.001 stores 0.0005, which is under the limit; 0.0004
    // would give 0.0002 and 0.0 would give 0, so both are ignored; 0.004 gives 0.002, which is a
    // raise and is taken.
    const Step steps[] = {{0.5f, 0.25f}, {0.001f, 0.0005f}, {0.0004f, 0.0005f}, {0.0f, 0.0005f}, {0.004f, 0.002f}};
    for (const Step& step : steps) {
        m_sound.SetVolume(index, step.value);
        EXPECT_FLOAT_EQ(m_sound.GetVolume(index), step.expected) << step.value;
        EXPECT_FLOAT_EQ(Gain(index), step.expected) << step.value;
    }
    m_sound.StopSound(index);
    // If this reached the record, the volume would be 1.0 * 0.5 = 0.5; the 1.0 read below is what
    // the stop left there.
    m_sound.SetVolume(index, 1.0f);
    EXPECT_FLOAT_EQ(m_sound.GetVolume(index), 1.0f) << "a free record takes no volume";
}

// Pitch, position and UpdateSource reach a source only while it carries a
// sound: once stopped it keeps the values the stop gave it.
TEST_F(SoundTest, PitchAndPositionReachOnlyALiveSource) {
    Start();
    WriteTone("hum.wav", 0.25);
    const int32 index = Play("hum.wav", SOUNDFLAG_LOOPING);
    // The OpenAL name is kept so that the lambdas can go on reading the same source after the
    // stop.
    const uint32 source = m_sound.Source(index).source;
    auto pitch = [&] {
        ALfloat value = -1.0f;
        alGetSourcef(source, AL_PITCH, &value);
        return value;
    };
    auto position = [&] {
        ALfloat value[3] = {-1.0f, -1.0f, -1.0f};
        alGetSourcefv(source, AL_POSITION, value);
        return std::vector<float>(value, value + 3);
    };
    m_sound.SetPitch(index, 1.5f);
    EXPECT_FLOAT_EQ(pitch(), 1.5f);
    const float there[3] = {10.0f, -20.0f, 30.0f};
    // One call sets both volume and position: the gain becomes 0.85 * 0.5 = 0.425, and the
    // position lands in the record as well as in OpenAL.
    m_sound.UpdateSource(index, 0.5f, there);
    EXPECT_EQ(position(), (std::vector<float>{10.0f, -20.0f, 30.0f}));
    EXPECT_FLOAT_EQ(m_sound.Source(index).position[1], -20.0f);
    EXPECT_FLOAT_EQ(Gain(index), 0.85f * 0.5f);

    // The stop resets the source to pitch 1, the origin and gain 1. The values sent afterwards all
    // differ from these, so any that got through would show.
    m_sound.StopSound(index);
    const float elsewhere[3] = {1.0f, 2.0f, 3.0f};
    m_sound.SetPitch(index, 2.0f);
    m_sound.SetPosition(index, elsewhere);
    m_sound.UpdateSource(index, 0.25f, elsewhere);
    EXPECT_FLOAT_EQ(pitch(), 1.0f);
    EXPECT_EQ(position(), (std::vector<float>{0.0f, 0.0f, 0.0f}));
    EXPECT_FLOAT_EQ(Gain(index), 1.0f);
}

TEST_F(SoundTest, LowPassFilterIsAttachedOnlyWhenEnabled) {
    Start();
    WriteTone("hum.wav", 0.25);
    ASSERT_NE(m_sound.LowPassFilter(), 0u);
    const int32 filtered = Play("hum.wav", SOUNDFLAG_LOOPING);
    ASSERT_EQ(m_sound.directFilters.size(), 1u);
    const RecordingSound::Route expected(m_sound.Source(filtered).source, m_sound.LowPassFilter());
    EXPECT_EQ(m_sound.directFilters[0], expected);

    // Switched off after Start(), so the cvar must be read at each sound start; the second sound
    // adds no filter call and the count stays at 1.
    ScopedCvar off(snd_lowpassfilter, "0");
    Play("hum.wav", SOUNDFLAG_LOOPING);
    EXPECT_EQ(m_sound.directFilters.size(), 1u);
}

TEST_F(SoundTest, LowPassGainFollowsItsCvar) {
    // Set before Start(), so the filter is built with 0.8 from the beginning.
    ScopedCvar gain(snd_lowpassgain, "0.8");
    Start();
    auto getFilterf = reinterpret_cast<LPALGETFILTERF>(alGetProcAddress("alGetFilterf"));
    ASSERT_NE(getFilterf, nullptr);
    ALfloat value = 0.0f;
    getFilterf(m_sound.LowPassFilter(), AL_LOWPASS_GAINHF, &value);
    EXPECT_FLOAT_EQ(value, 0.8f);

    qelSound* previous = g_pSound;
    // The cvar's change reaches the sound object through this global, so it points at the test's
    // object only while the value is set and is then put back.
    g_pSound = &m_sound;
    snd_lowpassgain.Set("0.3");
    g_pSound = previous;
    getFilterf(m_sound.LowPassFilter(), AL_LOWPASS_GAINHF, &value);
    EXPECT_FLOAT_EQ(value, 0.3f);
}

TEST_F(SoundTest, UpdateListenerTakesTheViewMatrix) {
    Start();
    // A listener at (1, 2, 3) looking down +x with +z up.
    const float matrix[16] = {0, 0, -1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 1, 2, 3, 1};
    // Elements 12 to 14 hold the position. The negated elements 2, 6 and 10 give the forward
    // direction (1, 0, 0), and elements 1, 5 and 9 give up, (0, 0, 1).
    std::copy(std::begin(matrix), std::end(matrix), m_sound.m_listenerMatrix);
    m_sound.UpdateListener();
    ALfloat position[3] = {};
    ALfloat orientation[6] = {};
    alGetListenerfv(AL_POSITION, position);
    alGetListenerfv(AL_ORIENTATION, orientation);
    EXPECT_EQ(std::vector<float>(position, position + 3), (std::vector<float>{1, 2, 3}));
    // OpenAL returns the orientation as six floats, forward first and then up. A zero that was
    // negated on the way still compares equal to 0.
    EXPECT_EQ(std::vector<float>(orientation, orientation + 6), (std::vector<float>{1, 0, 0, 0, 0, 1}));
}

}  // namespace soundPoolTest

// Environment reverb: one effect per parameter record, sends routed to the
// effect slot or to none, voices kept dry, and plain playback without EFX.

#include <AL/efx.h>

#include "soundFixture.h"
#include "support/recordingSystem.h"

namespace reverbTest {

// A large hall (every parameter a different value, so a shifted one shows),
// and a copy of it at another address.
const qelReverbParams HALL = {1.0f, 0.9f, 0.32f, 0.89f, 1.49f, 0.83f, 0.05f, 0.007f, 1.26f, 0.011f, 0.994f, 0.1f, 1};
// Equal values at a second address let OneEffectPerRecordAddress tell a cache keyed by pointer
// from one keyed by contents.
const qelReverbParams HALL_COPY = HALL;
// A density OpenAL refuses (its range is 0-1).
const qelReverbParams BROKEN = {5.0f, 1.0f, 0.32f, 0.89f, 1.49f, 0.83f, 0.05f, 0.007f, 1.26f, 0.011f, 0.994f, 0.0f, 1};

class ReverbTest : public SoundTest {
protected:
    // The cvar is on before a test body can call Start(); HardwareReverbOffMeansNoEffect lays a
    // second ScopedCvar over this one.
    ReverbTest() : m_reverb(snd_hardwarereverb, "1") {}

    // Turns a pool index into the OpenAL source name, which is what RecordingSound stores first in
    // each Route.
    uint32 SourceOf(int32 index) { return m_sound.Source(index).source; }

    ScopedCvar m_reverb;
};

TEST_F(ReverbTest, EffectIsBuiltFromTheRecordInParameterOrder) {
    Start();
    m_sound.SetReverb(&HALL);
    const uint32 effect = m_sound.CurrentEffect();
    ASSERT_NE(effect, 0u);
    // EFX functions are extension entry points, so they are looked up at run time, once Start()
    // has brought OpenAL up.
    auto isEffect = reinterpret_cast<LPALISEFFECT>(alGetProcAddress("alIsEffect"));
    auto getEffectf = reinterpret_cast<LPALGETEFFECTF>(alGetProcAddress("alGetEffectf"));
    auto getEffecti = reinterpret_cast<LPALGETEFFECTI>(alGetProcAddress("alGetEffecti"));
    EXPECT_TRUE(isEffect(effect));
    struct Param {
        ALenum name;
        float expected;
    };
    // These restate HALL's floats in record order, so a value passed under a neighbouring
    // parameter name fails on both names.
    const Param params[] = {
        {AL_REVERB_DENSITY, 1.0f},           {AL_REVERB_DIFFUSION, 0.9f},
        {AL_REVERB_GAIN, 0.32f},             {AL_REVERB_GAINHF, 0.89f},
        {AL_REVERB_DECAY_TIME, 1.49f},       {AL_REVERB_DECAY_HFRATIO, 0.83f},
        {AL_REVERB_REFLECTIONS_GAIN, 0.05f}, {AL_REVERB_REFLECTIONS_DELAY, 0.007f},
        {AL_REVERB_LATE_REVERB_GAIN, 1.26f}, {AL_REVERB_LATE_REVERB_DELAY, 0.011f},
        {AL_REVERB_AIR_ABSORPTION_GAINHF, 0.994f}, {AL_REVERB_ROOM_ROLLOFF_FACTOR, 0.1f},
    };
    for (const Param& param : params) {
        // No expected value is negative, so a query that fails and leaves the variable untouched
        // cannot pass.
        ALfloat value = -1.0f;
        getEffectf(effect, param.name, &value);
        EXPECT_FLOAT_EQ(value, param.expected) << param.name;
    }
    // The high-frequency limit is an integer parameter and needs the integer getter, so it stays
    // out of the float table.
    ALint limit = -1;
    getEffecti(effect, AL_REVERB_DECAY_HFLIMIT, &limit);
    EXPECT_EQ(limit, 1);
}

TEST_F(ReverbTest, PlayingSoundsFollowTheReverbAndVoicesStayDry) {
    Start();
    WriteTone("hum.wav", 0.25);
    const int32 hum = Play("hum.wav", SOUNDFLAG_LOOPING);
    const int32 voice = Play("hum.wav", SOUNDFLAG_LOOPING | SOUNDFLAG_VOICE);
    // Drops whatever starting the two sounds recorded, so the count below covers SetReverb alone.
    m_sound.sends.clear();

    m_sound.SetReverb(&HALL);
    const uint32 hall = m_sound.CurrentEffect();
    // Two sounds are playing but only one send is made: the voice is skipped, not routed to slot
    // 0.
    ASSERT_EQ(m_sound.sends.size(), 1u);
    EXPECT_EQ(m_sound.sends[0].first, SourceOf(hum));
    EXPECT_NE(m_sound.sends[0].second, 0u) << "routed to the effect slot";
    EXPECT_EQ(m_sound.Source(hum).effect, hall);
    EXPECT_EQ(m_sound.Source(voice).effect, 0u);

    m_sound.sends.clear();
    m_sound.SetReverb(&HALL);
    EXPECT_TRUE(m_sound.sends.empty()) << "the same record again does nothing";

    const int32 late = Play("hum.wav", SOUNDFLAG_LOOPING);
    EXPECT_EQ(m_sound.Source(late).effect, hall) << "a new sound joins the current reverb";

    m_sound.sends.clear();
    // A null record takes the reverb away. Both ordinary sounds are routed to slot 0 in pool
    // order, and the voice again gets no call.
    m_sound.SetReverb(nullptr);
    EXPECT_EQ(m_sound.CurrentEffect(), 0u);
    EXPECT_EQ(m_sound.sends, (std::vector<RecordingSound::Route>{{SourceOf(hum), 0u}, {SourceOf(late), 0u}}));
    EXPECT_EQ(m_sound.Source(hum).effect, 0u);
    EXPECT_EQ(m_sound.Source(late).effect, 0u);
}

TEST_F(ReverbTest, OneEffectPerRecordAddress) {
    Start();
    m_sound.SetReverb(&HALL);
    const uint32 hall = m_sound.CurrentEffect();
    // Going through null matters: setting the same record twice in a row does nothing, so it would
    // not show that the effect comes back from the cache.
    m_sound.SetReverb(nullptr);
    m_sound.SetReverb(&HALL);
    EXPECT_EQ(m_sound.CurrentEffect(), hall);
    EXPECT_EQ(m_sound.CachedEffectCount(), 1u);

    m_sound.SetReverb(&HALL_COPY);
    EXPECT_NE(m_sound.CurrentEffect(), hall);
    EXPECT_NE(m_sound.CurrentEffect(), 0u);
    EXPECT_EQ(m_sound.CachedEffectCount(), 2u);
}

// The density of 5.0 makes OpenAL refuse the effect. The record still takes a cache entry, with
// effect 0, and choosing it again adds no second one.
TEST_F(ReverbTest, RejectedEffectCountsAsNoReverbAndIsRemembered) {
    Start();
    m_sound.SetReverb(&BROKEN);
    EXPECT_EQ(m_sound.CurrentEffect(), 0u);
    EXPECT_EQ(m_sound.CachedEffectCount(), 1u);
    m_sound.SetReverb(nullptr);
    m_sound.SetReverb(&BROKEN);
    EXPECT_EQ(m_sound.CachedEffectCount(), 1u);
    // OpenAL holds an error until alGetError reads it, so one left over here would be blamed on
    // some later, unrelated call.
    EXPECT_EQ(alGetError(), AL_NO_ERROR) << "no error is left pending";
}

TEST_F(ReverbTest, HardwareReverbOffMeansNoEffect) {
    ScopedCvar off(snd_hardwarereverb, "0");
    Start();
    m_sound.SetReverb(&HALL);
    EXPECT_EQ(m_sound.CurrentEffect(), 0u);
    // Unlike a rejected record, which is remembered, a record set while the cvar is off leaves no
    // cache entry.
    EXPECT_EQ(m_sound.CachedEffectCount(), 0u);
}

TEST_F(ReverbTest, WithoutEfxSoundsPlayDry) {
    RecordingSystem messages;
    // Passing false makes RecordingSound::DeviceHasEfx answer false whatever the device offers, so
    // the dry path is tested on every machine.
    Start(false);
    EXPECT_FALSE(m_sound.HasEfx());
    EXPECT_EQ(messages.All().find("EFX"), std::string::npos);
    EXPECT_EQ(m_sound.LowPassFilter(), 0u);
    WriteTone("hum.wav", 0.25);
    // Set before Play, so the new sound would join the reverb if one had been made.
    m_sound.SetReverb(&HALL);
    const int32 hum = Play("hum.wav", SOUNDFLAG_LOOPING);
    EXPECT_EQ(State(hum), AL_PLAYING);
    EXPECT_EQ(m_sound.CurrentEffect(), 0u);
    EXPECT_EQ(m_sound.CachedEffectCount(), 0u);
    EXPECT_TRUE(m_sound.sends.empty());
    EXPECT_TRUE(m_sound.directFilters.empty());
}

}  // namespace reverbTest

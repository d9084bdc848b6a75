// Playing sound shaders over the real OpenAL: the weighted pick, the chance,
// the duplicate and stealing rules of the pool, delays, envelopes, listener
// space, distance and the cheat pitch.

#include <cstring>
#include <iterator>

#include "game/player/puppet.h"
#include "soundShaderTestSupport.h"

namespace soundShaderPlayTest {

constexpr float PI = 3.14159265f;

// Steps of the engine generator.
uint64 SeedAfterDraws(uint64 seed, int32 draws) {
    // The global generator is borrowed for the count and put back, so asking for the expected seed
    // does not move the state under test.
    const uint64 saved = qelMath::GetRandomSeed();
    qelMath::RestoreRandomSeed(seed);
    for (int32 i = 0; i < draws; i++) qelMath::Rand();
    const uint64 after = qelMath::GetRandomSeed();
    qelMath::RestoreRandomSeed(saved);
    return after;
}

TEST_F(SoundShaderTest, WeightsFollowTheThresholdRule) {
    WriteShader("light.qsnd", 5, {Entry("", "a.wav")}, "volume_min = 100 volume_max = 100 weight = 1");
    WriteShader("heavy.qsnd", 5, {Entry("", "b.wav")}, "volume_min = 100 volume_max = 100 weight = 3");
    // Both have type 5, so a play of 5 picks between them. Loading the light one first puts its
    // weight 1 at the front of the sum, which the expected names below rely on.
    m_manager.FindShader("sounds/shaders/light.qsnd");
    m_manager.FindShader("sounds/shaders/heavy.qsnd");

    // The draws the picks will see: the twister is reseeded to replay them.
    constexpr int32 PICKS = 400;
    std::vector<float> draws;
    qelMath::SeedTwister(777);
    for (int32 i = 0; i < PICKS; i++) draws.push_back(qelMath::RandTwisterFloat());
    // The manager now sees the draws just recorded. This holds as long as one play takes exactly
    // one twister draw; a second draw anywhere in it would shift the picks that follow.
    qelMath::SeedTwister(777);

    int32 light = 0;
    for (int32 i = 0; i < PICKS; i++) {
        // Thresholds 0 and 1 of the total 4 are reached by the first item's
        // weight 1 (the sum reaches the threshold), 2 and 3 only by the second.
        const int32 threshold = static_cast<int32>(draws[i] * 4.0f);
        // A draw of 0.3 gives 1.2, cut to threshold 1, and a.wav; a draw of 0.6 gives 2.4, cut to
        // 2, and b.wav.
        const char* expected = threshold <= 1 ? "a.wav" : "b.wav";
        m_manager.PlaySound(5, 1.0f, nullptr, {0.0f, 0.0f, 0.0f}, false, false, false);
        ASSERT_EQ(ActiveCount(), 1);
        EXPECT_STREQ(m_manager.Instance(0).entry->wavefile.c_str(), expected) << i;
        light += std::strcmp(m_manager.Instance(0).entry->wavefile.c_str(), "a.wav") == 0 ? 1 : 0;
        m_manager.StopAllSounds();
    }
    // The rule gives weight 1 of 4 half of the picks, not a quarter.
    EXPECT_GT(light, PICKS * 4 / 10);
    EXPECT_LT(light, PICKS * 6 / 10);
}

TEST_F(SoundShaderTest, ChancePlaysTheShareTheGeneratorGives) {
    WriteShader("quarter.qsnd", 0, {Entry("random = 0.25")});
    // Each call draws the chance; a played entry draws its volume and pitch.
    qelMath::RestoreRandomSeed(99);
    int32 expected = 0;
    for (int32 i = 0; i < 200; i++) {
        // The chance is compared in whole percent: 0.25 becomes 25, so remainders 0 to 24 play.
        // Since a played entry takes three draws and a refused one takes one, a wrong number of
        // draws would shift the later results too.
        if (qelMath::Rand() % 100 < 25) {
            expected++;
            qelMath::Rand();
            qelMath::Rand();
        }
    }
    qelMath::RestoreRandomSeed(99);
    int32 played = 0;
    for (int32 i = 0; i < 200; i++) {
        Play("quarter.qsnd");
        played += ActiveCount();
        m_manager.StopAllSounds();
    }
    EXPECT_EQ(played, expected);
    EXPECT_GT(played, 30);
    EXPECT_LT(played, 70);

    WriteShader("always.qsnd", 0, {Entry()});
    const uint64 before = qelMath::GetRandomSeed();
    Play("always.qsnd");
    EXPECT_EQ(ActiveCount(), 1);
    // With random left at 1 no chance is drawn: the seed moves by two steps, for volume and pitch,
    // not three.
    EXPECT_EQ(qelMath::GetRandomSeed(), SeedAfterDraws(before, 2));
}

TEST_F(SoundShaderTest, OneInstancePerSourcePlaysOnce) {
    WriteShader("once.qsnd", 1, {Entry("bOneInstancePerSource = 1")});
    qelActor& emitter = m_actors[0];
    qelActor& other = m_actors[1];
    Play("once.qsnd", &emitter);
    Play("once.qsnd", &emitter);
    EXPECT_EQ(ActiveCount(), 1);
    // An active instance holds one reference on its emitter, and the refused second play takes
    // none.
    EXPECT_EQ(emitter.refCount, 1);
    Play("once.qsnd", &other);
    EXPECT_EQ(ActiveCount(), 2);
    m_manager.StopAllSounds();
    EXPECT_EQ(emitter.refCount, 0);
}

TEST_F(SoundShaderTest, ALoopingInstanceBlocksItsTypeForItsEmitter) {
    WriteShader("loop.qsnd", 7, {Entry("bLooping = 1")});
    WriteShader("shot.qsnd", 7, {Entry()});
    qelActor& emitter = m_actors[0];
    qelActor& other = m_actors[1];
    Play("loop.qsnd", &emitter);
    Play("shot.qsnd", &emitter);
    // The shot comes from another file, but it shares type 7 and the emitter with the loop, so it
    // is dropped.
    EXPECT_EQ(ActiveCount(), 1);
    Play("shot.qsnd", &other);
    EXPECT_EQ(ActiveCount(), 2);
    m_manager.StopLoopingSounds(&emitter);
    Play("shot.qsnd", &emitter);
    EXPECT_EQ(ActiveCount(), 2);
}

// Adds four shaders whose type number equals their priority, and helpers that fill the pool and
// count by priority. A full pool forces the manager to choose between refusing a sound and taking
// an instance from another.
class SoundShaderPoolTest : public SoundShaderTest {
protected:
    void SetUp() override {
        SoundShaderTest::SetUp();
        for (int32 priority : {40, 50, 60, 100}) {
            WriteShader("p" + std::to_string(priority) + ".qsnd", priority,
                        {Entry("priority = " + std::to_string(priority))});
        }
    }
    void Fill(const char* shader, qelActor* emitter) {
        for (int32 i = 0; i < qelSoundShaderManagerLocal::MAX_INSTANCES; i++) Play(shader, emitter);
        ASSERT_EQ(ActiveCount(), 64);
    }
    int32 CountOf(int32 priority) {
        int32 count = 0;
        for (uint32 i = 0; i < m_manager.PoolCount(); i++) {
            const qelSoundShaderInstance& instance = m_manager.Instance(i);
            count += instance.active && instance.entry->priority == priority ? 1 : 0;
        }
        return count;
    }
};

TEST_F(SoundShaderPoolTest, HigherPriorityStealsTheLastOfTheLowest) {
    qelActor& filler = m_actors[0];
    qelActor& enemy = m_actors[1];
    Fill("p50.qsnd", &filler);
    Play("p40.qsnd", &enemy);
    EXPECT_EQ(CountOf(40), 0);
    Play("p60.qsnd", &enemy);
    EXPECT_EQ(CountOf(60), 1);
    // All 64 candidates are equal at 50, and the one at the end of the pool is the one that gives
    // way.
    EXPECT_EQ(Last().entry->priority, 60);
    EXPECT_NE(Last().sourceIndex, -1);
    // The instance taken over lets go of its old emitter, 64 references down to 63, and its slot
    // is reused, so the pool stays at 64.
    EXPECT_EQ(filler.refCount, 63);
    EXPECT_EQ(m_manager.PoolCount(), 64u);
}

TEST_F(SoundShaderPoolTest, PriorityHundredIsNeverStolen) {
    qelActor& filler = m_actors[0];
    qelActor& enemy = m_actors[1];
    Fill("p100.qsnd", &filler);
    Play("p60.qsnd", &enemy);
    EXPECT_EQ(CountOf(60), 0);
    EXPECT_EQ(CountOf(100), 64);
}

TEST_F(SoundShaderPoolTest, PlayersSoundsAreProtectedFromOtherEmitters) {
    // The puppet is not in the game's locals set, so IsLocalPlayerActor answers false for it: the
    // protection here does not come from that call.
    qelPuppet& player = m_puppet;
    qelActor& enemy = m_actors[0];
    Fill("p50.qsnd", &player);
    Play("p60.qsnd", &enemy);
    EXPECT_EQ(CountOf(60), 0);
    // Without an emitter the protection does not apply.
    Play("p60.qsnd", nullptr);
    EXPECT_EQ(CountOf(60), 1);
}

TEST_F(SoundShaderPoolTest, APlayerTakesEqualPriorityFromOthersOnly) {
    qelPuppet& player = m_puppet;
    qelActor& filler = m_actors[0];
    Fill("p50.qsnd", &filler);
    // Priority equal to the filler's, but type 9, which tells the new sound from the old ones.
    WriteShader("q50.qsnd", 9, {Entry("priority = 50", "b.wav")});
    Play("q50.qsnd", &player);
    EXPECT_EQ(Last().actor, &player);
    EXPECT_EQ(filler.refCount, 63);

    // A pool full of the player's own sounds of that priority gives it nothing.
    m_manager.StopAllSounds();
    Fill("p50.qsnd", &player);
    Play("q50.qsnd", &player);
    int32 newSounds = 0;
    for (uint32 i = 0; i < m_manager.PoolCount(); i++) newSounds += m_manager.Instance(i).entry->type == 9 ? 1 : 0;
    EXPECT_EQ(newSounds, 0);
    EXPECT_EQ(player.refCount, 64);
}

TEST_F(SoundShaderPoolTest, ThePoolShrinksOneIdleTailInstanceATick) {
    qelActor& first = m_actors[0];
    qelActor& second = m_actors[1];
    Play("p50.qsnd", &first);
    Play("p60.qsnd", &second);
    // The first idle, the tail busy: nothing shrinks.
    m_manager.StopActorSounds(&first);
    m_manager.Update();
    EXPECT_EQ(m_manager.PoolCount(), 2u);
    // Stopping leaves both instances idle in the pool; each Update then drops one from the end, 2
    // to 1 to 0.
    m_manager.StopAllSounds();
    m_manager.Update();
    EXPECT_EQ(m_manager.PoolCount(), 1u);
    m_manager.Update();
    EXPECT_EQ(m_manager.PoolCount(), 0u);
}

TEST_F(SoundShaderTest, ADelayStartsAtTheFirstUpdateAfterItsTime) {
    WriteShader("late.qsnd", 0, {Entry("delay = 30")});
    Play("late.qsnd");
    ASSERT_EQ(ActiveCount(), 1);
    EXPECT_EQ(Last().sourceIndex, -1);
    // The clock jumps in a single update here, so a delay is measured by time, not by the number
    // of updates.
    Tick(500);  // 30 ticks are slightly more than 500 ms
    EXPECT_EQ(Last().sourceIndex, -1);
    Tick(1);
    EXPECT_NE(Last().sourceIndex, -1);
    EXPECT_EQ(State(Last().sourceIndex), AL_PLAYING);
}

TEST_F(SoundShaderTest, AVolumeEnvelopeStepsToItsEndAndStays) {
    WriteShader("fade.qsnd", 0,
                {Entry("bEnableVolumeEnvelope = 1 volume_envelope = { start = 1 end = 0.5 duration = 10 }")});
    Play("fade.qsnd");
    qelSoundShaderInstance& instance = Last();
    for (int32 i = 0; i < 9; i++) Tick();
    // A step is (1 - 0.5) / 10 = 0.05, so nine updates give 1 - 0.45 = 0.55 and the tenth reaches
    // the end value.
    EXPECT_NEAR(instance.envelopeVolume, 0.55f, 1e-4f);
    Tick();
    EXPECT_FLOAT_EQ(instance.envelopeVolume, 0.5f);
    for (int32 i = 0; i < 5; i++) Tick();
    EXPECT_FLOAT_EQ(instance.envelopeVolume, 0.5f);
    // snd_volume scales what the source is given.
    EXPECT_NEAR(SourceFloat(instance, AL_GAIN), 0.5f * 0.85f, 1e-3f);
}

// Each envelope waits its envStartTime in ticks, then steps by
// (start - end) / duration a tick; the pitch starts at its envelope's start.
TEST_F(SoundShaderTest, EnvelopesWaitTheirStartTimeThenStep) {
    WriteShader("swoop.qsnd", 0,
                {Entry("bEnablePitchEnvelope = 1 pitch_envelope = { start = 2 end = 1 duration = 4 envStartTime = 2 }"
                       " bEnableVolumeEnvelope = 1 volume_envelope = { start = 1 end = 0.5 duration = 2 "
                       "envStartTime = 1 }")});
    Play("swoop.qsnd");
    const qelSoundShaderInstance& instance = Last();
    // Pitch waits two ticks and then falls by (2 - 1) / 4 = 0.25 a tick: 1.75 at tick 3, 1.0 at
    // tick 6. Volume waits one and falls by (1 - 0.5) / 2 = 0.25: 0.75 at tick 2, 0.5 at tick 3.
    // The different waits show that each envelope counts for itself.
    struct Step {
        float pitch, envelopeVolume;
    } steps[] = {
        {2.0f, 1.0f},                                                // at the start
        {2.0f, 1.0f},  {2.0f, 0.75f}, {1.75f, 0.5f}, {1.5f, 0.5f},  // ticks 1-4
        {1.25f, 0.5f}, {1.0f, 0.5f},  {1.0f, 0.5f},                 // ticks 5-7
    };
    for (int32 tick = 0; tick < static_cast<int32>(std::size(steps)); tick++) {
        if (tick > 0) Tick();
        ASSERT_EQ(ActiveCount(), 1);
        EXPECT_NEAR(SourceFloat(instance, AL_PITCH), steps[tick].pitch, 1e-5f) << "tick " << tick;
        EXPECT_NEAR(SourceFloat(instance, AL_GAIN), 0.85f * steps[tick].envelopeVolume, 1e-5f) << "tick " << tick;
    }
}

TEST_F(SoundShaderTest, AnEnvelopeAtSilenceStopsTheInstance) {
    WriteShader("out.qsnd", 0,
                {Entry("bEnableVolumeEnvelope = 1 volume_envelope = { start = 1 end = 0.002 duration = 2 }")});
    Play("out.qsnd");
    const int32 source = Last().sourceIndex;
    Tick();
    EXPECT_EQ(ActiveCount(), 1);
    // A step is 0.499: the first tick leaves 0.501, this one 0.002, which already counts as
    // silence although it is not zero.
    Tick();
    EXPECT_EQ(ActiveCount(), 0);
    EXPECT_NE(State(source), AL_PLAYING);
}

TEST_F(SoundShaderTest, ListenerSpaceTurnsAboutEachAxis) {
    qelActor& player = m_actors[0];
    m_game.listener = &player;
    m_game.camera = qelVec3(10.0f, 20.0f, 30.0f);
    struct Turn {
        qelVec3 angles, point, expected;
    };
    // The point is taken relative to the camera, then turned by angles.x about z, angles.y about x
    // and angles.z about y. In the fifth row the offset (1, 0, 0) goes to (0, 1, 0) by the first
    // turn and to (0, 0, 1) by the second; with the two turns exchanged it would end at (0, 1, 0).
    const Turn turns[] = {
        {{0.0f, 0.0f, 0.0f}, {11.0f, 22.0f, 33.0f}, {1.0f, 2.0f, 3.0f}},
        {{PI / 2, 0.0f, 0.0f}, {11.0f, 20.0f, 30.0f}, {0.0f, 1.0f, 0.0f}},
        {{0.0f, PI / 2, 0.0f}, {10.0f, 21.0f, 30.0f}, {0.0f, 0.0f, 1.0f}},
        {{0.0f, 0.0f, PI / 2}, {11.0f, 20.0f, 30.0f}, {0.0f, 0.0f, -1.0f}},
        // The turns come in the order z, x, y: the other orders end elsewhere.
        {{PI / 2, PI / 2, 0.0f}, {11.0f, 20.0f, 30.0f}, {0.0f, 0.0f, 1.0f}},
        {{0.0f, PI / 2, PI / 2}, {10.0f, 21.0f, 30.0f}, {1.0f, 0.0f, 0.0f}},
    };
    for (const Turn& turn : turns) {
        m_game.angles = turn.angles;
        const qelVec3 result = m_manager.ToListenerSpace(turn.point);
        EXPECT_NEAR(result.x, turn.expected.x, 1e-5f);
        EXPECT_NEAR(result.y, turn.expected.y, 1e-5f);
        EXPECT_NEAR(result.z, turn.expected.z, 1e-5f);
    }
    m_game.angles = qelVec3(0.0f, 0.0f, 0.0f);
    m_game.cinema = true;
    m_game.hasCinemaCamera = true;
    m_game.cinemaCamera = qelVec3(0.0f, 0.0f, 100.0f);
    EXPECT_FLOAT_EQ(m_manager.ToListenerSpace({0.0f, 0.0f, 105.0f}).z, 5.0f);
    m_game.hasCinemaCamera = false;
    // Without a cinema camera the origin falls to zero, not back to the player's camera, which
    // would give 105 - 30 = 75.
    EXPECT_FLOAT_EQ(m_manager.ToListenerSpace({0.0f, 0.0f, 105.0f}).z, 105.0f);
    m_game.listener = nullptr;
    // With no listener the result is zero although the cinema is still on; the fake game hands the
    // point back as the camera.
    EXPECT_FLOAT_EQ(m_manager.ToListenerSpace({7.0f, 0.0f, 0.0f}).x, 0.0f);
}

TEST_F(SoundShaderTest, ALoopingSoundStopsWhenItsEmitterWalksPastTheRadius) {
    qelActor& player = m_actors[0];
    qelActor& walker = m_actors[1];
    m_game.listener = &player;
    WriteShader("engine.qsnd", 0, {Entry("bLooping = 1")});
    for (float radius : {0.0f, 500.0f}) {
        SCOPED_TRACE(radius);
        m_game.maxDistance = radius;
        // When the game answers 0 the manager works with a radius of 2048.
        const float limit = radius > 0.0f ? radius : 2048.0f;
        walker.vOrigin = qelVec3(limit - 100.0f, 0.0f, 0.0f);
        Play("engine.qsnd", &walker, false, walker.vOrigin);
        ASSERT_EQ(ActiveCount(), 1);
        // The reference distance is an eighth of the radius: 256 for 2048, 62.5 for 500.
        EXPECT_NEAR(SourceFloat(Last(), AL_REFERENCE_DISTANCE), limit * 0.125f, 1e-3f);
        EXPECT_NEAR(SourceFloat(Last(), AL_MAX_DISTANCE), limit, 1e-3f);
        walker.vOrigin.x = limit - 1.0f;
        Tick();
        EXPECT_EQ(ActiveCount(), 1);
        EXPECT_NEAR(Last().position.x, limit - 1.0f, 1e-3f);
        walker.vOrigin.x = limit + 1.0f;
        Tick();
        EXPECT_EQ(ActiveCount(), 0);
        EXPECT_EQ(walker.refCount, 0);
    }
}

TEST_F(SoundShaderTest, FullVolumePlaysAtTheListener) {
    qelActor& player = m_actors[0];
    qelActor& emitter = m_actors[1];
    m_game.listener = &player;
    emitter.vOrigin = qelVec3(5000.0f, 0.0f, 0.0f);
    WriteShader("near.qsnd", 0, {Entry("bFullVolume = 1")});
    Play("near.qsnd", &emitter, false, emitter.vOrigin);
    ASSERT_EQ(ActiveCount(), 1);
    EXPECT_EQ(SourceInt(Last(), AL_SOURCE_RELATIVE), AL_TRUE);
    // Filled with -1 so that a read which fails cannot pass for the expected 0.
    ALfloat position[3] = {-1.0f, -1.0f, -1.0f};
    alGetSourcefv(m_sound.Source(Last().sourceIndex).source, AL_POSITION, position);
    EXPECT_FLOAT_EQ(position[0], 0.0f);
    // A relative source at the origin sits at the listener, and a rolloff of 0 takes distance out
    // of the gain.
    EXPECT_FLOAT_EQ(SourceFloat(Last(), AL_ROLLOFF_FACTOR), 0.0f);
}

TEST_F(SoundShaderTest, CheatsShiftThePitchByAThousandCents) {
    WriteShader("voice.qsnd", 0, {Entry()});
    qelActor& enemy = m_actors[0];
    qelActor& bighead = m_actors[1];
    m_game.enemies.insert(&enemy);
    m_game.heads.insert(&bighead);
    struct Case {
        uint32 cheats;
        qelActor* actor;
        float pitch;
    };
    // A thousand cents are a factor of 2^(1000/1200) = 1.781797 up, or its inverse 0.561231 down.
    // A cheat acts on actors in its own set: with both flags on, the big head is just lowered, and
    // the enemy keeps pitch 1 under the heads cheat alone.
    const Case cases[] = {
        {CHEAT_TINYENEMIES, &enemy, 1.781797f},
        {CHEAT_BIGHEADS, &bighead, 0.561231f},
        {CHEAT_TINYENEMIES | CHEAT_BIGHEADS, &bighead, 0.561231f},
        {CHEAT_BIGHEADS, &enemy, 1.0f},
        {0, &enemy, 1.0f},
    };
    for (const Case& c : cases) {
        m_game.cheats = c.cheats;
        Play("voice.qsnd", c.actor, false, c.actor->vOrigin);
        ASSERT_EQ(ActiveCount(), 1);
        EXPECT_NEAR(SourceFloat(Last(), AL_PITCH), c.pitch, 1e-5f);
        m_manager.StopAllSounds();
    }
}

TEST_F(SoundShaderTest, AReferenceOutOfRangeWarnsAndPlaysNothing) {
    WriteShader("t2.qsnd", 2, {Entry()});
    m_manager.FindShader("sounds/shaders/t2.qsnd");
    // One shader of type 2 makes three lists, 0 to 2, so -1 and 3 are the nearest indices outside.
    m_manager.PlaySound(-1, 1.0f, nullptr, {0.0f, 0.0f, 0.0f}, false, false, false);
    m_manager.PlaySound(3, 1.0f, nullptr, {0.0f, 0.0f, 0.0f}, false, false, false);
    m_manager.PlaySound(1, 1.0f, nullptr, {0.0f, 0.0f, 0.0f}, false, false, false);  // an empty slot
    // Two warnings for three calls: the empty list of type 1 is within range and stays silent.
    ASSERT_EQ(m_game.warnings.size(), 2u);
    EXPECT_EQ(m_game.warnings[0], "qelSoundShaderManager::PlaySound: RefIndex -1 out of range (3)\n");
    EXPECT_EQ(m_game.warnings[1], "qelSoundShaderManager::PlaySound: RefIndex 3 out of range (3)\n");
    EXPECT_EQ(m_manager.PoolCount(), 0u);
    m_manager.PlaySound(2, 1.0f, nullptr, {0.0f, 0.0f, 0.0f}, false, false, false);
    EXPECT_EQ(ActiveCount(), 1);
}

TEST_F(SoundShaderTest, VoicesPlayAtTheVoiceVolume) {
    ScopedCvar voiceVolume(g_voicevolume, "0.5");
    // The header asks for a volume of 10, yet the source is expected to get 0.5, so a voice takes
    // its volume from the cvar.
    WriteShader("line.qsnd", 0, {Entry("bVoice = 1")}, "volume_min = 10 volume_max = 10");
    Play("line.qsnd");
    ASSERT_EQ(ActiveCount(), 1);
    const qelSoundSource& source = m_sound.Source(Last().sourceIndex);
    EXPECT_TRUE(source.voice);
    EXPECT_FLOAT_EQ(source.volume, 0.5f);
}

TEST_F(SoundShaderPoolTest, VoicesAndLoopsAreNeverStolen) {
    // Both have priority 50, which p60 would otherwise take, so the refusal comes from the voice
    // and loop rules. The loops are made by the play call's argument, not by a key in the file.
    WriteShader("v50.qsnd", 11, {Entry("priority = 50 bVoice = 1")});
    WriteShader("l50.qsnd", 12, {Entry("priority = 50")});
    qelActor& enemy = m_actors[1];
    for (int32 i = 0; i < 62; i++) Play("v50.qsnd", &m_actors[0]);
    // A loop holds its type for its emitter, so the two come from two actors.
    Play("l50.qsnd", &m_actors[0], true);
    Play("l50.qsnd", &m_actors[2], true);
    ASSERT_EQ(ActiveCount(), 64);
    Play("p60.qsnd", &enemy);
    EXPECT_EQ(CountOf(60), 0);
}

// The sound object frees a finished sound's source at the next frame and may
// give it to another sound at once: the instance then ends without stopping
// that other sound, and lets its emitter go.
TEST_F(SoundShaderTest, AnInstanceEndsWithItsSoundAndLeavesTheSourcesNextSoundAlone) {
    WriteTone("blip.wav", 0.05);
    WriteShader("blip.qsnd", 0, {Entry("", "blip.wav")});
    qelActor& emitter = m_actors[0];
    Play("blip.qsnd", &emitter);
    ASSERT_EQ(ActiveCount(), 1);
    const int32 source = Last().sourceIndex;
    ASSERT_NE(source, -1);
    ASSERT_TRUE(WaitUntilStopped(source));
    // The manager's update does not end the instance by itself, although OpenAL has stopped; the
    // sound object must free the source first.
    Tick();
    EXPECT_EQ(ActiveCount(), 1) << "the sound counts as playing until the frame's reclaim";

    m_sound.UpdateListener();
    // The new sound must start after the reclaim and before the next Tick, so that the instance
    // finds its index in use by a sound not its own.
    const int32 next = m_sound.StartSound("b.wav", nullptr, 1.0f, ROLLOFF, MAX_DISTANCE, REFERENCE_DISTANCE,
                                          SOUNDFLAG_LOOPING);
    ASSERT_EQ(next, source) << "the freed source is the first free one";
    Tick();
    EXPECT_EQ(ActiveCount(), 0);
    EXPECT_EQ(emitter.refCount, 0);
    // Stopping by index alone would have silenced this one.
    EXPECT_EQ(State(next), AL_PLAYING);
    EXPECT_NE(m_sound.GetSerial(next), 0u);
}

TEST_F(SoundShaderTest, ALoopingInstanceEndsWhenItsEmitterIsRemoved) {
    WriteShader("hum.qsnd", 0, {Entry("bLooping = 1")});
    qelActor& emitter = m_actors[0];
    Play("hum.qsnd", &emitter);
    const int32 source = Last().sourceIndex;
    ASSERT_NE(source, -1);
    Tick();
    EXPECT_EQ(ActiveCount(), 1);
    // The flag stands for removal; the actor's memory stays, as it is a member of the fixture, so
    // its count can still be read.
    emitter.bStale = true;
    Tick();
    EXPECT_EQ(ActiveCount(), 0);
    EXPECT_EQ(emitter.refCount, 0);
    EXPECT_NE(State(source), AL_PLAYING);
    EXPECT_EQ(m_sound.GetSerial(source), 0u);
}

// Init reads every shader below the folder, so a type plays by its index
// without its file ever being named.
TEST_F(SoundShaderTest, InitLoadsEveryShaderOfTheFolder) {
    WriteShader("first.qsnd", 3, {Entry()});
    WriteShader("deeper/second.qsnd", 6, {Entry("", "b.wav")});
    // Reading this one would end the program, so the test also shows that Init keeps to the
    // shaders folder.
    m_dir.Write("sounds/other/outside.qsnd", "not a shader\n");
    // The set-up's Init ran before these files were written, so it is called again.
    m_manager.Init();
    // Type 6 comes from the subfolder and makes seven lists, 0 to 6.
    EXPECT_EQ(m_manager.NumTypeLists(), 7);
    m_manager.PlaySound(6, 1.0f, nullptr, {0.0f, 0.0f, 0.0f}, false, false, false);
    ASSERT_EQ(ActiveCount(), 1);
    EXPECT_STREQ(Last().entry->wavefile.c_str(), "b.wav");
    m_manager.PlaySound(3, 1.0f, nullptr, {0.0f, 0.0f, 0.0f}, false, false, false);
    EXPECT_EQ(ActiveCount(), 2);
}

}  // namespace soundShaderPlayTest

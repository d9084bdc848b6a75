// The ambience: when it tries, how often it sounds, and where and how loud,
// from seeded generators, with the sounds caught by a recording sound-shader
// manager.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "core/session.h"
#include "game/actors/actor.h"
#include "game/soundShaders/soundShader.h"
#include "game/world/worldLocal.h"
#include "math/random.h"
#include "support/soundShaderLog.h"
#include "support/standInGame.h"

namespace ambienceTest {

using recorders::SoundShaderLog;

class PuppetGame : public StandInGame {
public:
    qelActor* GetLocalPuppet(int32 slot) const override { return slot == 0 ? puppet : nullptr; }
    qelActor* puppet = nullptr;
};

constexpr uint32 ENGINE_SEED = 77;
constexpr uint32 TWISTER_SEED = 4242;
constexpr int32 AMBIENCE = 3;

class Ambience : public testing::Test {
protected:
    void SetUp() override {
        m_puppet = std::make_unique<qelActor>();
        m_puppet->vOrigin = qelVec3(1000.0f, -2000.0f, 64.0f);
        m_game->puppet = m_puppet.get();
        m_world.SetGlobalAmbience(AMBIENCE);
        Seed();
    }
    void TearDown() override {
        m_puppet.reset();
        g_pSession->m_tics = m_savedTics;
    }
    static void Seed() {
        qelMath::SetRandomSeed(ENGINE_SEED);
        qelMath::SeedTwister(TWISTER_SEED);
    }
    void TickAt(int32 tick) {
        g_pSession->m_tics = tick;
        m_world.TickAmbience();
    }
    // Whether the generators stand where fresh seeding puts them; they are
    // seeded afresh again after the look.
    static bool GeneratorsUntouched() {
        // One draw from each generator is set against the first draw after seeding. Had the
        // ambience drawn before, the sequence would have moved on and the values would normally
        // differ.
        const int32 twister = qelMath::RandTwisterInt(0, 32767);
        const int32 engine = qelMath::Rand();
        Seed();
        const bool untouched = twister == qelMath::RandTwisterInt(0, 32767) && engine == qelMath::Rand();
        // If the twister values differ, && skips the engine's second draw, so both generators are
        // put back to one known state here.
        Seed();
        return untouched;
    }

    // Read while the fixture is constructed, before a TickAt overwrites the count in the global
    // session.
    int32 m_savedTics = g_pSession->m_tics;
    ScopedGame<PuppetGame> m_game;
    std::unique_ptr<qelActor> m_puppet;
    SoundShaderLog m_sounds;
    qelWorldLocal m_world;
};

TEST_F(Ambience, TriesOnlyOnEverySixteenthTickWithAPositiveSound) {
    for (int32 tick = 1; tick < 16; tick++) TickAt(tick);
    // Tick 88 is a multiple of 8 but not of 16, so it must stay silent.
    TickAt(16 * 5 + 8);
    EXPECT_TRUE(m_sounds.sounds.empty());
    EXPECT_TRUE(GeneratorsUntouched());

    // Tick 32 is a multiple of 16, so only the id can stop the try, and it must do so before
    // anything is drawn.
    for (int32 id : {0, -1}) {
        m_world.SetGlobalAmbience(id);
        TickAt(32);
        EXPECT_TRUE(m_sounds.sounds.empty());
        EXPECT_TRUE(GeneratorsUntouched());
    }
}

TEST_F(Ambience, SoundsOnThreeTriesInFourAroundThePuppetAndNeverBelowIt) {
    constexpr int32 TRIES = 400;
    for (int32 i = 0; i < TRIES; i++) TickAt(16 * (i + 1));

    // The same draws from freshly seeded generators, through the formulas.
    Seed();
    std::vector<SoundShaderLog::Sound> expected;
    const qelVec3 origin = m_puppet->vOrigin;
    for (int32 i = 0; i < TRIES; i++) {
        // A failed try uses up this one draw and no other: 7480 gives 80 and is skipped, 7410
        // gives 10 and sounds.
        if (qelMath::RandTwisterInt(0, 32767) % 100 >= 75) continue;
        const float volume = 0.4f + 0.6f * qelMath::RandTwisterFloat();
        const float radius = (50.0f + 550.0f * qelMath::RandTwisterFloat()) * 10.24f;
        // The first engine draw sets the height and the third sets x. Separate statements fix that
        // order, which constructor arguments would not. An r3 of 15000 gives 5000 * 0.0001, half
        // the radius along x.
        const int32 r1 = qelMath::Rand();
        const int32 r2 = qelMath::Rand();
        const int32 r3 = qelMath::Rand();
        const qelVec3 position(origin.x + static_cast<float>((r3 % 20000) - 10000) * 0.0001f * radius,
                               origin.y + static_cast<float>((r2 % 20000) - 10000) * 0.0001f * radius,
                               origin.z + static_cast<float>(r1) / 32768.0f * radius);
        expected.push_back({AMBIENCE, volume, nullptr, position, false, true, true});
    }
    ASSERT_EQ(m_sounds.sounds.size(), expected.size());
    // With 400 tries the bounds are 260 and 340, around the 300 that three in four would give.
    EXPECT_GT(expected.size(), TRIES * 65 / 100);
    EXPECT_LT(expected.size(), TRIES * 85 / 100);

    for (size_t i = 0; i < expected.size(); i++) {
        const SoundShaderLog::Sound& sound = m_sounds.sounds[i];
        EXPECT_EQ(sound.refIndex, AMBIENCE);
        EXPECT_EQ(sound.volume, expected[i].volume) << i;
        EXPECT_EQ(sound.position, expected[i].position) << i;
        EXPECT_EQ(sound.actor, nullptr);
        EXPECT_FALSE(sound.loop);
        EXPECT_TRUE(sound.positional);
        EXPECT_TRUE(sound.wideRolloff);
        EXPECT_GE(sound.volume, 0.4f);
        EXPECT_LT(sound.volume, 1.0f);
        const qelVec3 offset = sound.position - origin;
        EXPECT_GE(offset.z, 0.0f) << "never below the puppet";
        // The largest radius is (50 + 550) * 10.24 = 6144.
        EXPECT_LT(offset.z, 6144.0f);
        EXPECT_LE(std::abs(offset.x), 6144.0f);
        EXPECT_LE(std::abs(offset.y), 6144.0f);
    }
}

TEST_F(Ambience, PlaysNothingWithoutAPuppet) {
    m_game->puppet = nullptr;
    for (int32 i = 0; i < 64; i++) TickAt(16 * (i + 1));
    EXPECT_TRUE(m_sounds.sounds.empty());
}

}  // namespace ambienceTest

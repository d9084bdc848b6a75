/*
 * Fixes the exact sequence of the engine's random generator, the ranges of its draws and of the
 * twister draws, and the conversion of timer counts to nanoseconds. The engine generator has one
 * global 64-bit seed that each draw steps by seed * 1664525 + 221297 before folding it into
 * 0..32767. RestoreRandomSeed stores a seed as given, whereas SetRandomSeed mixes it first. The
 * tests therefore rewind with the former to see several functions work on the same draw.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "math/clock.h"
#include "math/random.h"
#include "system/timer.h"

namespace randomTest {

// Keeps the engine seed of the rest of the program out of each test.
class Random : public testing::Test {
protected:
    void SetUp() override { m_savedSeed = qelMath::GetRandomSeed(); }
    // Restoring must use the raw setter, since SetRandomSeed would store a different number from
    // the one saved.
    void TearDown() override { qelMath::RestoreRandomSeed(m_savedSeed); }

private:
    uint64 m_savedSeed = 0;
};

TEST_F(Random, FirstDrawsFromSeedZero) {
    qelMath::RestoreRandomSeed(0);
    // From seed 0 the step leaves 221297 = 6 * 32768 + 24689, and combining the high part 6 with
    // the low 15 bits gives 24695.
    EXPECT_EQ(qelMath::Rand(), 24695);
    EXPECT_EQ(qelMath::GetRandomSeed(), 221297u);

    qelMath::RestoreRandomSeed(0);
    EXPECT_EQ(qelMath::RandByte(), 57);

    qelMath::RestoreRandomSeed(0);
    // d = (24695 % 10000) * 0.0001 = 0.4695: (1 - d) * 20 + d * 10.
    EXPECT_NEAR(qelMath::RandRange(10.0f, 20.0f), 15.305f, 1e-4f);

    qelMath::RestoreRandomSeed(0);
    // Dividing by 32768, one more than the largest draw, keeps the result below 1.
    EXPECT_EQ(qelMath::RandFloat(), 24695.0f / 32768.0f);

    qelMath::RestoreRandomSeed(0);
    // 24695 % 20000 = 4695, which is then centred and scaled to -0.5305.
    EXPECT_EQ(qelMath::RandCFloat(), (4695 - 10000) * 0.0001f);
}

TEST_F(Random, TheSeedIsSixtyFourBitsWide) {
    // The step wraps modulo 2^64, and the fold reads bits above 32.
    qelMath::RestoreRandomSeed(0xFFFFFFFFFFFFFFFFull);
    qelMath::Rand();
    EXPECT_EQ(qelMath::GetRandomSeed(), 0xFFFFFFFFFFFFFFFFull * 1664525u + 221297u);
    // Bit 40 cannot influence the lower bits of the product. The draw can differ from that of seed
    // 0 just because the fold takes in the upper half.
    qelMath::RestoreRandomSeed(1ull << 40);
    const int32 high = qelMath::Rand();
    qelMath::RestoreRandomSeed(0);
    EXPECT_NE(high, qelMath::Rand());
}

TEST_F(Random, SetRandomSeed) {
    qelMath::SetRandomSeed(0);
    // The stored seed is n * 138138 + 69069, so 0 does not leave the generator at 0.
    EXPECT_EQ(qelMath::GetRandomSeed(), 69069u);
    qelMath::SetRandomSeed(1);
    EXPECT_EQ(qelMath::GetRandomSeed(), 207207u);
    // Computed in 32 bits, then widened.
    qelMath::SetRandomSeed(0xFFFFFFFFu);
    // In 32 bits the product wraps to 2^32 - 69069. Doing the sum in 64 bits would keep the carry
    // and start another sequence.
    EXPECT_EQ(qelMath::GetRandomSeed(), uint64(uint32(0xFFFFFFFFu * 138138u + 69069u)));

    int32 first[8], second[8];
    qelMath::SetRandomSeed(4242);
    for (int32& v : first) v = qelMath::Rand();
    qelMath::SetRandomSeed(4242);
    for (int32& v : second) v = qelMath::Rand();
    EXPECT_TRUE(std::equal(std::begin(first), std::end(first), std::begin(second)));
}

TEST_F(Random, RandMax) {
    qelMath::RestoreRandomSeed(99);
    // Zero returns early, which avoids a division by zero, and must not use up a draw: the seed
    // stays 99.
    EXPECT_EQ(qelMath::RandMax(0), 0);
    EXPECT_EQ(qelMath::GetRandomSeed(), 99u);
    for (int i = 0; i < 1000; i++) {
        const int32 v = qelMath::RandMax(7);
        EXPECT_GE(v, 0);
        EXPECT_LT(v, 7);
    }
    // Truncating division: a negative n still gives 0..|n|-1.
    const int32 negative = qelMath::RandMax(-7);
    EXPECT_GE(negative, 0);
    EXPECT_LT(negative, 7);
}

TEST_F(Random, RangesOfTheEngineDraws) {
    qelMath::RestoreRandomSeed(0);
    int32 lowest = 32767, highest = 0;
    float minFloat = 1.0f, maxFloat = 0.0f, minCentered = 1.0f, maxCentered = -1.0f;
    for (int i = 0; i < 200000; i++) {
        // The seed is rewound twice, so all three functions see the same step. The last one is not
        // rewound, and its step carries the loop on to the next draw.
        const uint64 before = qelMath::GetRandomSeed();
        const int32 r = qelMath::Rand();
        lowest = std::min(lowest, r);
        highest = std::max(highest, r);
        qelMath::RestoreRandomSeed(before);
        const float f = qelMath::RandFloat();
        minFloat = std::min(minFloat, f);
        maxFloat = std::max(maxFloat, f);
        qelMath::RestoreRandomSeed(before);
        const float c = qelMath::RandCFloat();
        minCentered = std::min(minCentered, c);
        maxCentered = std::max(maxCentered, c);
    }
    // Both ends of the integer range must really occur, not merely be respected.
    EXPECT_EQ(lowest, 0);
    EXPECT_EQ(highest, 32767);
    EXPECT_EQ(minFloat, 0.0f);
    EXPECT_LT(maxFloat, 1.0f);
    EXPECT_EQ(minCentered, -1.0f);
    EXPECT_LT(maxCentered, 1.0f);
}

TEST_F(Random, TwisterDraws) {
    qelMath::SetRandomSeed(1);
    for (int i = 0; i < 1000; i++) {
        const int32 s = qelMath::SysRand();
        EXPECT_GE(s, 0);
        EXPECT_LE(s, 32767);
        // Both limits of the integer draw are included, while the two float draws below exclude 1.
        const int32 n = qelMath::RandTwisterInt(-3, 3);
        EXPECT_GE(n, -3);
        EXPECT_LE(n, 3);
        const float f = qelMath::RandTwisterFloat();
        EXPECT_GE(f, 0.0f);
        EXPECT_LT(f, 1.0f);
        const float c = qelMath::RandTwisterCFloat();
        EXPECT_GE(c, -1.0f);
        EXPECT_LT(c, 1.0f);
        const float r = qelMath::RandRangeTwister(5.0f, 6.0f);
        EXPECT_GE(r, 5.0f);
        EXPECT_LE(r, 6.0f);
    }
}

TEST(Clock, CounterToNanosecondsDoesNotOverflow) {
    // counter * 10^9 would overflow 64 bits here.
    const uint64 counter = (1ull << 62) + 12345;
    const uint64 frequency = 10000000;
    // The reference works in 128 bits, a compiler extension. The true result is counter * 100,
    // more than 64 bits hold, so the cast makes this a comparison modulo 2^64.
    const unsigned __int128 exact = static_cast<unsigned __int128>(counter) * 1000000000u / frequency;
    EXPECT_EQ(qelMath::CounterToNanoseconds(counter, frequency), static_cast<uint64>(exact));
    EXPECT_EQ(qelMath::CounterToNanoseconds(10, 3), 3333333333u);
}

// Stands in for the engine timer with a count the test sets. A frequency of 3 leaves a remainder
// in the division, so the fraction of a second is exercised too.
class FixedTimer : public qelTimer {
public:
    uint64 GetPerformanceCounter() override { return m_counter; }
    uint64 GetPerformanceFrequency() override { return 3; }
    uint64 m_counter = 10;
};

TEST(Clock, ReadsTheEnginePerformanceCounter) {
    FixedTimer timer;
    qelTimer* saved = g_pTimer;
    // ClockNow reads the global timer pointer. It has to be put back before the local timer goes
    // out of scope, or it would dangle.
    g_pTimer = &timer;
    EXPECT_EQ(qelMath::ClockNow(), 3333333333u);
    timer.m_counter = 13;
    // 13 / 3 seconds, cut off to whole nanoseconds.
    EXPECT_EQ(qelMath::ClockNow(), 4333333333u);
    g_pTimer = saved;

    const uint64 a = qelMath::ClockNow();
    const uint64 b = qelMath::ClockNow();
    // ClockDiff takes the earlier time first and is signed, so swapped arguments give the
    // negative.
    EXPECT_GE(qelMath::ClockDiff(a, b), 0);
    EXPECT_EQ(qelMath::ClockDiff(b, a), -qelMath::ClockDiff(a, b));
}

}  // namespace randomTest

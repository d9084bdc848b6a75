/*
 * Supplies random numbers from two separate generators, each with one state shared by its draws.
 * Engine draws advance s_randomSeed through Step and fold the result to a small range, while
 * twister draws pull from Twister(). SetRandomSeed seeds both; RestoreRandomSeed leaves the
 * twister alone.
 */
#include "math/random.h"

#include <random>

#include "math/clock.h"

namespace qelMath {

namespace {

uint64 s_randomSeed = 0;

// Constructed on first use, so static initialisers elsewhere may draw.
std::mt19937& Twister() {
    static std::mt19937 twister;
    return twister;
}

std::uniform_int_distribution<int32>& TwisterShortDistribution() {
    static std::uniform_int_distribution<int32> distribution(0, 32767);
    return distribution;
}

std::uniform_real_distribution<float>& TwisterUnitDistribution() {
    static std::uniform_real_distribution<float> distribution(0.0f, 1.0f);
    return distribution;
}

std::uniform_real_distribution<float>& TwisterCenteredDistribution() {
    static std::uniform_real_distribution<float> distribution(-1.0f, 1.0f);
    return distribution;
}

uint64 Step() {
    s_randomSeed = s_randomSeed * 1664525u + 221297u;
    return s_randomSeed;
}

}  // namespace

void SetRandomSeed(uint32 value) {
    s_randomSeed = static_cast<uint32>(value * 138138u + 69069u);
    // Twister draws are not fixed by value, so a replay needs SeedTwister after this call.
    Twister().seed(static_cast<uint32>(ClockElapsed()));
}

uint64 GetRandomSeed() { return s_randomSeed; }

void RestoreRandomSeed(uint64 seed) { s_randomSeed = seed; }

int32 Rand() {
    const uint64 s = Step();
    // Folds high, middle and low bits together; the next line adds the carry back in. From seed 0,
    // Step gives 221297, so a = 0 + 6 + 24689 and the result is 24695.
    const uint64 a = (s >> 31) + ((s >> 15) & 0x7FFF) + (s & 0x7FFF);
    return static_cast<int32>((a + (a >> 15)) & 0x7FFF);
}

uint8 RandByte() {
    const uint64 s = Step();
    const uint64 a = (s >> 15) + ((s >> 7) & 0xFF) + (s & 0xFF);
    return static_cast<uint8>((a + (a >> 7)) & 0xFF);
}

int32 RandMax(int32 n) {
    if (n == 0) return 0;
    return Rand() % n;
}

float RandFloat() { return static_cast<float>(Rand()) * 0x1p-15f; }

float RandCFloat() { return static_cast<float>((Rand() % 20000) - 10000) * 0.0001f; }

float RandRange(float a, float b) {
    // d stops at 0.9999: for a = 0 and b = 10 the results run from 10 down to about 0.001.
    const float d = static_cast<float>(Rand() % 10000) * 0.0001f;
    return (1.0f - d) * b + d * a;
}

void SeedTwister(uint32 value) { Twister().seed(value); }

int32 SysRand() { return TwisterShortDistribution()(Twister()); }

int32 RandTwisterInt(int32 a, int32 b) {
    // The distribution requires a <= b.
    std::uniform_int_distribution<int32> distribution(a, b);
    return distribution(Twister());
}

float RandTwisterFloat() { return TwisterUnitDistribution()(Twister()); }

float RandTwisterCFloat() { return TwisterCenteredDistribution()(Twister()); }

float RandRangeTwister(float a, float b) { return a + TwisterUnitDistribution()(Twister()) * (b - a); }

}  // namespace qelMath

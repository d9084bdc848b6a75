#pragma once
// The two random sources. The engine generator is a 64-bit linear
// congruential generator whose one seed is game state (save games store it),
// so gameplay randomness replays from the seed; it is stepped by the main
// thread only. The Mersenne twister (MT19937) serves draws that need a wider
// or independent range; it is reseeded from the nanosecond clock.

#include "core/types.h"

namespace qelMath {

// Seeds the engine generator (value * 138138 + 69069 in 32 bits) and reseeds
// the twister from the clock.
void SetRandomSeed(uint32 value);
// The engine generator's whole state, for save games.
uint64 GetRandomSeed();
void RestoreRandomSeed(uint64 seed);

// Engine generator draws; each performs exactly one step.
int32 Rand();        // 0..32767
uint8 RandByte();    // 0..255
int32 RandMax(int32 n);  // Rand() % n; 0 without a step for n = 0
float RandFloat();   // [0, 1) in steps of 1/32768
float RandCFloat();  // [-1, 1) in steps of 0.0001
float RandRange(float a, float b);  // between a and b (b for a zero draw)

// Twister draws.
// Seeds the twister alone, for draws that must replay (tests, tools).
void SeedTwister(uint32 value);
int32 SysRand();                        // 0..32767
int32 RandTwisterInt(int32 a, int32 b);  // uniform in [a, b]
float RandTwisterFloat();               // [0, 1)
float RandTwisterCFloat();              // [-1, 1)
float RandRangeTwister(float a, float b);

}  // namespace qelMath

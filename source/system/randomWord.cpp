/*
 * Gives one 64-bit word from getrandom, or from FallbackWord when that does not return all eight
 * bytes.
 */
#include "system/randomWord.h"

#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

namespace {

// splitmix64's finaliser: every input bit reaches every output bit.
uint64 Mix(uint64 word) {
    word ^= word >> 30;
    word *= 0xbf58476d1ce4e5b9ull;
    word ^= word >> 27;
    word *= 0x94d049bb133111ebull;
    return word ^ (word >> 31);
}

uint64 Nanoseconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<uint64>(now.tv_sec) * 1000000000ull + static_cast<uint64>(now.tv_nsec);
}

uint64 FallbackWord() {
    static std::atomic<uint64> s_calls{0};
    const uint64 call = s_calls.fetch_add(1);
    uint64 word = Mix(Nanoseconds(CLOCK_REALTIME) ^ (static_cast<uint64>(getpid()) << 32));
    word = Mix(word ^ Nanoseconds(CLOCK_MONOTONIC));
    word = Mix(word ^ reinterpret_cast<uintptr_t>(&s_calls));
    // Calls that read the same clock values still differ: an odd multiple of the counter changes
    // the sum, and Mix is one-to-one.
    return Mix(word + call * 0x9e3779b97f4a7c15ull);
}

}  // namespace

uint64 Sys_RandomWord() {
    uint64 word = 0;
    // GRND_NONBLOCK makes an unready entropy pool fail at once instead of stalling the caller.
    if (getrandom(&word, sizeof(word), GRND_NONBLOCK) == static_cast<ssize_t>(sizeof(word))) return word;
    return FallbackWord();
}

/*
 * Mixes a byte buffer into four 64-bit words, eight bytes at a time, and folds them into one hash.
 * The run's key is fixed once drawn, so hashes made with it compare within one run but must not be
 * stored for another.
 */
#include "framework/keyedHash.h"

#include "system/randomWord.h"

namespace {

// The count must lie in 1..63, since a shift by 64 is undefined.
uint64 RotateLeft(uint64 x, int32 bits) { return (x << bits) | (x >> (64 - bits)); }

struct sipState_t {
    uint64 v0, v1, v2, v3;

    void Round() {
        v0 += v1;
        v1 = RotateLeft(v1, 13);
        v1 ^= v0;
        v0 = RotateLeft(v0, 32);
        v2 += v3;
        v3 = RotateLeft(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = RotateLeft(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = RotateLeft(v1, 17);
        v1 ^= v2;
        v2 = RotateLeft(v2, 32);
    }

    void Absorb(uint64 word) {
        v3 ^= word;
        Round();
        Round();
        v0 ^= word;
    }
};

// Up to eight bytes as a little-endian word.
uint64 Word(const uint8* bytes, size_t count) {
    uint64 word = 0;
    for (size_t i = 0; i < count; i++) word |= static_cast<uint64>(bytes[i]) << (8 * i);
    return word;
}

struct runKey_t {
    uint64 key0, key1;
};

const runKey_t& RunKey() {
    // A function-local static is initialised once, even when several threads arrive together.
    static const runKey_t key = [] {
        return runKey_t{Sys_RandomWord(), Sys_RandomWord()};
    }();
    return key;
}

}  // namespace

uint64 qelSipHash(uint64 key0, uint64 key1, const void* bytes, size_t count) {
    sipState_t state{key0 ^ 0x736f6d6570736575ull, key1 ^ 0x646f72616e646f6dull, key0 ^ 0x6c7967656e657261ull,
                     key1 ^ 0x7465646279746573ull};
    const auto* data = static_cast<const uint8*>(bytes);
    const size_t whole = count - count % 8;
    for (size_t at = 0; at < whole; at += 8) state.Absorb(Word(data + at, 8));
    // This word is absorbed even when no bytes are left. At most seven remain, so the top byte is
    // free for the length: for 10 bytes, bytes 8 and 9 fill the low end and the top byte is 10.
    state.Absorb(Word(data + whole, count - whole) | (static_cast<uint64>(count & 0xff) << 56));
    state.v2 ^= 0xff;
    for (int32 i = 0; i < 4; i++) state.Round();
    return state.v0 ^ state.v1 ^ state.v2 ^ state.v3;
}

uint64 qelRunKeyedHash(const void* bytes, size_t count) {
    const runKey_t& key = RunKey();
    return qelSipHash(key.key0, key.key1, bytes, count);
}

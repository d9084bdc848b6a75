// The keyed hash of the tables whose names come from files, against the
// reference outputs its authors publish.

#include <gtest/gtest.h>

#include "framework/keyedHash.h"

namespace keyedHashTest {

TEST(KeyedHash, SipHashGivesThePublishedOutputs) {
    // Key 00 01 .. 0f; message 00 01 .. (n - 1) for n from 0 to 15, so every
    // length of the last partial word is met.
    const uint64 key0 = 0x0706050403020100ull;
    const uint64 key1 = 0x0f0e0d0c0b0a0908ull;
    const uint64 expected[] = {
        0x726fdb47dd0e0e31ull, 0x74f839c593dc67fdull, 0x0d6c8009d9a94f5aull, 0x85676696d7fb7e2dull,
        0xcf2794e0277187b7ull, 0x18765564cd99a68dull, 0xcbc9466e58fee3ceull, 0xab0200f58b01d137ull,
        0x93f5f5799a932462ull, 0x9e0082df0ba9e4b0ull, 0x7a5dbbc594ddb9f3ull, 0xf4b32f46226bada7ull,
        0x751e8fbc860ee5fbull, 0x14ea5627c0843d90ull, 0xf723ca908e7af2eeull, 0xa129ca6149be45e5ull,
    };
    uint8 message[15];
    for (uint8 i = 0; i < 15; i++) message[i] = i;
    for (size_t n = 0; n < 16; n++) EXPECT_EQ(qelSipHash(key0, key1, message, n), expected[n]) << n << " bytes";
}

}  // namespace keyedHashTest

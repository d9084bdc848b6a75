/*
 * Checks how a mask turns a bit or byte count into storage, which bits that storage really covers,
 * and when assignment replaces it. AssertDumps gathers the conditions of failed engine assertions,
 * so the last test can compare them as text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/assertDumps.h"
#include "framework/bitMask.h"

TEST(BitMask, BitCountsRoundUpToWhole64BitWords) {
    // 65 bits need a second 64-bit word, hence 16 bytes. A count given as BYTES is not rounded: 5
    // stays 5.
    const int32 counts[][2] = {{1, 8}, {64, 8}, {65, 16}, {100, 16}, {128, 16}, {129, 24}};
    for (const auto& [bits, bytes] : counts) {
        qelBitMask mask(bits);
        EXPECT_EQ(mask.GetSize(), bytes) << bits;
        for (int32 i = 0; i < bytes; i++) EXPECT_EQ(mask.GetMask()[i], 0) << bits;
    }
    EXPECT_EQ(qelBitMask(5, qelBitMask::BYTES).GetSize(), 5);
}

TEST(BitMask, BitsOutsideTheBytesAreIgnored) {
    qelBitMask mask(100);
    // 100 bits round up to 16 bytes, so bit 127 still has storage and 128 is the first without.
    EXPECT_FALSE(mask.TestBit(127));
    mask.SetBit(127);
    EXPECT_TRUE(mask.TestBit(127));
    // Bit 127 is byte 15, bit 7, hence 0x80; bit 10 is byte 1, bit 2, hence 0x04.
    EXPECT_EQ(mask.GetMask()[15], 0x80);
    mask.SetBit(128);
    mask.SetBit(-1);
    EXPECT_FALSE(mask.TestBit(128));
    EXPECT_FALSE(mask.TestBit(-1));
    mask.SetBit(10);
    EXPECT_EQ(mask.GetMask()[1], 0x04);
    mask.ClearBit(127);
    mask.ClearBit(128);
    EXPECT_FALSE(mask.TestBit(127));
    EXPECT_TRUE(mask.TestBit(10));
    mask.Clear();
    EXPECT_FALSE(mask.TestBit(10));
}

TEST(BitMask, AssignmentCopiesUnlessTheOtherIsEmpty) {
    qelBitMask source(16, qelBitMask::BYTES);
    source.SetBit(100);
    qelBitMask target(8, qelBitMask::BYTES);
    target = source;
    EXPECT_EQ(target.GetSize(), 16);
    EXPECT_TRUE(target.TestBit(100));
    // The target keeps its bit, so it holds its own bytes.
    source.ClearBit(100);
    EXPECT_TRUE(target.TestBit(100));

    qelBitMask empty;
    target = empty;
    EXPECT_EQ(target.GetSize(), 16);
    qelBitMask copy(target);
    EXPECT_TRUE(copy.TestBit(100));
}

TEST(BitMask, EmptyMasksAreAnEngineAssertion) {
    AssertDumps dumps;
    qelBitMask noBits(0);
    qelBitMask noBytes(-3, qelBitMask::BYTES);
    EXPECT_EQ(noBits.GetSize(), 0);
    EXPECT_FALSE(noBits.TestBit(0));
    noBits.SetBit(0);
    EXPECT_EQ(dumps.Conditions(), (std::vector<std::string>{"count > 0", "size > 0", "m_pMask"}));
}

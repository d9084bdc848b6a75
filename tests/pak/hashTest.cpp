// CRC-32, Adler-32, MD5 and SHA-1 against their published values and zlib.

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "core/memHeap.h"
#include "framework/hash.h"

namespace hashTest {

// ToHexString allocates the text and leaves it to the caller, who has to release it with QEL_FREE.
std::string HexOf(const qelHash& hash) {
    char* text = hash.ToHexString();
    std::string result(text);
    QEL_FREE(text);
    return result;
}

// Takes the length from the string, so zero bytes in the input would count like any others.
std::string Digest(int32 kind, const std::string& input) {
    qelHash hash;
    hash.Compute(kind, input.data(), input.size(), true);
    return HexOf(hash);
}

// The expected texts are lower case, eight digits to a digest word: one word for CRC-32 and
// Adler-32, four for MD5 and five for SHA-1.
struct Vector {
    std::string input;
    const char* crc32;
    const char* adler32;
    const char* md5;
    const char* sha1;
};

// The lengths cover different paddings. 80 bytes are one full block of 64 and part of a second,
// while a million bytes are exactly 15625 blocks, so the padding needs a block of its own. Empty
// input gives Adler-32 the value 1 because its first sum starts at 1.
const std::vector<Vector> PUBLISHED = {
    {"", "00000000", "00000001", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    {"a", "e8b7be43", "00620062", "0cc175b9c0f1b6a831c399e269772661", "86f7e437faa5a7fce15d1ddcb9eaeaea377667b8"},
    {"abc", "352441c2", "024d0127", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {"message digest", "20159d7f", "29750586", "f96b697d7cb7938d525a2f31aaf161d0",
     "c12252ceda8be8994d5fa0290a47231c1d16aae3"},
    {"123456789", "cbf43926", "091e01de", "25f9e794323b453885f5181f1b624d0b",
     "f7c3bc1d808e04732adf679965ccc34ca7ae3441"},
    {"The quick brown fox jumps over the lazy dog", "414fa339", "5bdc0fda", "9e107d9d372bb6826bd81d3542a419d6",
     "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12"},
    // 56 bytes: the padding needs a second block.
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "171a3f5f", "807416f9",
     "8215ef0796a20bcaaae116d3876c664a", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "7ca94a72", "97b61069", "57edf4a22be3c955ac49da2e2107b67a", "50abf5706a150990a08b2c5ea40fa0e585554732"},
    {std::string(1000000, 'a'), "dc25bfbc", "15d870f9", "7707d6ae4e027c70eea2a935c2296f21",
     "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
};

TEST(Hash, EveryKindGivesThePublishedHexText) {
    for (const Vector& v : PUBLISHED) {
        // Cut to 24 characters so that a failure does not print the million-byte message.
        SCOPED_TRACE(v.input.substr(0, 24));
        EXPECT_EQ(Digest(HASH_CRC32, v.input), v.crc32);
        EXPECT_EQ(Digest(HASH_ADLER32, v.input), v.adler32);
        EXPECT_EQ(Digest(HASH_MD5, v.input), v.md5);
        EXPECT_EQ(Digest(HASH_SHA1, v.input), v.sha1);
    }
}

TEST(Hash, InputInPiecesGivesTheSameDigestAsInOneCall) {
    // The sentence is 43 characters long, so it replaces as many and the message stays at 130
    // bytes: two blocks of 64 and 2 bytes more.
    const std::string message = std::string(130, 'x').replace(0, 43, "The quick brown fox jumps over the lazy dog");
    for (int32 kind = 0; kind < HASH_KIND_COUNT; kind++) {
        const std::string whole = Digest(kind, message);
        // Runs from 0 to 130 inclusive, so either piece may be empty, and splits 64 and 128 fall
        // exactly on a block boundary.
        for (size_t split = 0; split <= message.size(); split++) {
            qelHash hash;
            hash.Init(kind);
            hash.Update(message.data(), split);
            hash.Update(message.data() + split, message.size() - split);
            hash.Final();
            ASSERT_EQ(HexOf(hash), whole) << "kind " << kind << " split " << split;
        }
    }
}

TEST(Hash, HexTextRoundTripsAndComparesWithinAKind) {
    qelHash sha;
    sha.Compute(HASH_SHA1, "abc", 3, true);
    char* text = sha.ToHexString();
    qelHash parsed;
    // The kind has to be set before parsing, because the hex text does not carry it.
    parsed.InitSHA1();
    parsed.FromHexString(text);
    QEL_FREE(text);
    EXPECT_TRUE(parsed == sha);

    // Same words, other kind: not equal.
    qelHash md5;
    md5.Init(HASH_MD5);
    md5.FromHexString("a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_FALSE(md5 == sha);
    // Parsing 40 digits, the length of a SHA-1 text, does not change the kind.
    EXPECT_EQ(md5.m_kind, HASH_MD5);
    // Only the kind's own words count.
    qelHash crcA, crcB;
    crcA.InitCRC32();
    crcB.InitCRC32();
    crcA.m_digest[0] = crcB.m_digest[0] = 7;
    crcA.m_digest[1] = 1;
    EXPECT_TRUE(crcA == crcB);
}

TEST(Hash, FromHexStringFillsWordsMostSignificantFirst) {
    qelHash hash;
    hash.InitSHA1();
    // Twelve digits fill word 0 and the upper half of word 1; the missing digits count as 0, which
    // gives 0x89AB0000, and the remaining words are cleared.
    hash.FromHexString("0123456789AB");
    EXPECT_EQ(hash.m_digest[0], 0x01234567u);
    EXPECT_EQ(hash.m_digest[1], 0x89AB0000u);
    EXPECT_EQ(hash.m_digest[2], 0u);
    EXPECT_EQ(hash.m_digest[4], 0u);

    // A character that is not a digit counts as 0 but keeps its place; digits past 40 are ignored.
    hash.FromHexString("zz1fffff");
    EXPECT_EQ(hash.m_digest[0], 0x001fffffu);
    // 48 digits are eight more than the five words can hold.
    hash.FromHexString(std::string(48, 'f').c_str());
    for (uint32 word : hash.m_digest) EXPECT_EQ(word, 0xffffffffu);
}

TEST(Crc32, SlicingMatchesZlibAtEveryOffsetAndLength) {
    // Aligned to 8, so the offsets 0 to 15 meet each alignment within 8 bytes twice. The furthest
    // read ends at 15 + 64 = 79, well inside the buffer.
    alignas(8) uint8 buffer[160];
    for (int i = 0; i < 160; i++) buffer[i] = uint8(i * 37 + 11);
    qelHash record;
    for (int offset = 0; offset < 16; offset++) {
        for (int length = 0; length <= 64; length++) {
            const uint32 expected = uint32(crc32(0, buffer + offset, uInt(length)));
            ASSERT_EQ(Crc32_Compute(buffer + offset, uint64(length)), expected) << offset << "+" << length;
            // The record has to agree with the plain function, with its result in word 0.
            record.Compute(HASH_CRC32, buffer + offset, uint64(length), true);
            ASSERT_EQ(record.m_digest[0], expected) << offset << "+" << length;
        }
    }
}

TEST(Crc32, UpdateContinuesAFinishedValue) {
    const std::string data = "datagram header and payload, in three pieces";
    // Starts from 0, the CRC of no data. Each result is a finished CRC that can be passed in
    // again; the pieces are 7, 20 and 17 bytes.
    uint32 crc = Crc32_Update(0, data.data(), 7);
    crc = Crc32_Update(crc, data.data() + 7, 20);
    crc = Crc32_Update(crc, data.data() + 27, data.size() - 27);
    EXPECT_EQ(crc, Crc32_Compute(data.data(), data.size()));
    EXPECT_EQ(crc, uint32(crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size()))));
}

TEST(Adler32, WordHoldsBothSums) {
    qelHash hash;
    hash.Compute(HASH_ADLER32, "abc", 3, true);
    // a = 1 + 97 + 98 + 99, b = the sum of the a values.
    EXPECT_EQ(hash.m_digest[0] & 0xFFFF, 295u);
    // After each letter a is 98, 196 and 295, so b is 589. In hex the word is 024d0127, the value
    // listed for "abc" above.
    EXPECT_EQ(hash.m_digest[0] >> 16, 98u + 196u + 295u);
    // Long runs take the modulus in blocks; zlib agrees.
    const std::string big(200000, '\xff');
    // With 200000 bytes of 255 the second sum would far exceed 32 bits if the modulus were left to
    // the end.
    hash.Compute(HASH_ADLER32, big.data(), big.size(), true);
    EXPECT_EQ(hash.m_digest[0], uint32(adler32(1, reinterpret_cast<const Bytef*>(big.data()), uInt(big.size()))));
}

TEST(Hash, BitCountWrapStopsInputForGood) {
    for (int32 kind : {HASH_MD5, HASH_SHA1}) {
        SCOPED_TRACE(kind);
        qelHash hash;
        hash.Init(kind);
        // As if 2^29 - 10 bytes had been fed already: the tenth byte wraps the count.
        hash.m_bitCount = 0u - 80u;
        // Of the 16 bytes ten are taken: they add 80 bits, the 32-bit count reaches 0 and the
        // overflow flag is set. The other six are dropped, so the block holds 10 bytes.
        hash.Update("0123456789abcdef", 16);
        EXPECT_EQ(hash.m_bOverflow, 1);
        EXPECT_EQ(hash.m_bitCount, 0u);
        EXPECT_EQ(hash.m_blockFill, 10);
        // The flag stays set, so later input is ignored too, even though the count is small again.
        hash.Update("more", 4);
        EXPECT_EQ(hash.m_blockFill, 10);

        // The wrap may leave a full block behind; Final still finishes.
        qelHash full;
        full.Init(kind);
        // 512 bits are 64 bytes, so the count wraps on the very byte that fills the block, and the
        // full block is still waiting when Update returns.
        full.m_bitCount = 0u - 512u;
        const std::string block(64, 'q');
        full.Update(block.data(), block.size());
        EXPECT_EQ(full.m_bOverflow, 1);
        EXPECT_EQ(full.m_blockFill, 64);
        full.Final();
        qelHash honest;
        honest.Compute(kind, block.data(), block.size(), true);
        // The result after an overflow must not pass for the real digest of the same 64 bytes.
        EXPECT_FALSE(full == honest);
    }
}

}  // namespace hashTest

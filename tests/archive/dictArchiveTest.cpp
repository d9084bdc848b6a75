// Dictionaries and bit masks as nested archives.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "archiveBytes.h"
#include "core/blockArchive.h"
#include "framework/bitMask.h"
#include "framework/dict.h"

namespace dictArchiveTest {

// Copies the pairs in the order ForEach visits them, which is also the order WriteDict is expected
// to store them in.
std::vector<std::pair<std::string, std::string>> Entries(const qelDict& dict) {
    std::vector<std::pair<std::string, std::string>> entries;
    dict.GetMap().ForEach(
        [&entries](const qelDict::node_t& node) { entries.emplace_back(node.key.c_str(), node.value.c_str()); });
    return entries;
}

qelBlockArchive View(ByteVector& bytes) { return qelBlockArchive(bytes.data(), static_cast<int32>(bytes.size())); }

TEST(BlockArchiveDict, OneEntryGivesTwoTextChunksInANestedArchive) {
    qelDict dict;
    dict.Set("name", "x");
    qelBlockArchive archive(qelBlockArchive::NEW);
    EXPECT_EQ(archive.WriteDict(dict), 0);
    // Each text is a chunk list with one element: size, count, then the text with its NUL. "name"
    // takes 8 + 5 = 13 bytes and "x" takes 8 + 2 = 10, and both are padded to 16, so the blocks
    // end at 32 and 48.
    const ByteVector nested = Bytes()
                                  .Words({2, 16, 32, 48})
                                  .Words({5, 1}).Text("name").Pad()
                                  .Words({2, 1}).Text("x").Pad();
    EXPECT_EQ(BytesOf(archive), Bytes().Words({1, 16, 64, 0}).Raw(nested).Get());
}

TEST(BlockArchiveDict, EmptyDictionaryIsOneBlockHoldingTheEmptyArchive) {
    qelDict dict;
    qelBlockArchive archive(qelBlockArchive::NEW);
    archive.WriteDict(dict);
    // An archive without blocks is 8 bytes long: a count of 0 and a single offset, 8, which marks
    // its end. It fills the outer block from 16 to 24.
    EXPECT_EQ(BytesOf(archive), Bytes().Words({1, 16, 24, 0, 0, 8}).Get());

    ByteVector bytes = BytesOf(archive);
    qelBlockArchive loaded = View(bytes);
    qelDict read;
    EXPECT_TRUE(loaded.ReadNextDict(read));
    EXPECT_EQ(read.Count(), 0u);
}

TEST(BlockArchiveDict, EntriesFollowTheMapsIterationOrderAndRoundTrip) {
    qelDict dict;
    const char* keys[] = {"model", "health", "speed", "name", "origin", "skin", "classname", "a", "b", "zz"};
    for (int i = 0; i < 10; i++) dict.Set(keys[i], qelStr::Format("value %d", i));
    qelBlockArchive archive(qelBlockArchive::NEW);
    archive.WriteDict(dict);

    ByteVector bytes = BytesOf(archive);
    qelBlockArchive loaded = View(bytes);
    qelBlockArchive nested;
    ASSERT_TRUE(loaded.GetArchive(0, nested));
    const auto expected = Entries(dict);
    // Ten entries give twenty blocks, with each key directly followed by its value.
    ASSERT_EQ(nested.GetBlockCount(), 20);
    for (int32 i = 0; i < 10; i++) {
        qelStr key, value;
        ASSERT_TRUE(nested.ReadNextTextChunk(key));
        ASSERT_TRUE(nested.ReadNextTextChunk(value));
        EXPECT_EQ(key.c_str(), expected[i].first);
        EXPECT_EQ(value.c_str(), expected[i].second);
    }

    // A new view starts again at block 0, whatever the reads above did to the cursor.
    loaded = View(bytes);
    qelDict read;
    EXPECT_TRUE(loaded.ReadNextDict(read));
    EXPECT_EQ(read.Count(), 10u);
    for (const auto& [key, value] : expected) {
        qelStr found;
        EXPECT_TRUE(read.GetString(key.c_str(), found)) << key;
        EXPECT_EQ(found.c_str(), value);
    }
}

TEST(BlockArchiveDict, ReadDictAddsWithoutLookingForTheKeyAndIgnoresAnOddLastBlock) {
    qelBlockArchive nested(qelBlockArchive::NEW);
    nested.WriteTextChunk("key");
    nested.WriteTextChunk("old");
    nested.WriteTextChunk("key");
    nested.WriteTextChunk("new");
    nested.WriteTextChunk("lonely");
    qelDict dict;
    dict.Set("key", "before");
    // ReadDict takes its pairs from this archive's own blocks, whereas ReadNextDict first opens
    // the next block as a nested archive.
    EXPECT_TRUE(nested.ReadDict(dict));
    // The entry set beforehand and the two that were read all stay, so "key" is present three
    // times.
    EXPECT_EQ(dict.Count(), 3u);
    // The cursor names the last block read. Two pairs use blocks 0 to 3, and the unpaired text in
    // block 4 is not touched.
    EXPECT_EQ(nested.GetCursor(), 3);
    qelStr value;
    dict.GetString("key", value);
    EXPECT_STREQ(value.c_str(), "new");  // the newest node hides the older ones
}

TEST(BlockArchiveDict, TextWithoutItsNulOrChunkHeaderIsRefused) {
    // The value's chunk holds "12345678" with no NUL anywhere in its block.
    ByteVector noNul = Bytes()
                           .Words({1, 16, 64, 0})
                           .Words({2, 16, 32, 48})
                           .Words({4, 1}).Text("key").Pad()
                           .Words({8, 1}).Text("12345678", false);
    qelBlockArchive loaded = View(noNul);
    // Loading checks the outer archive only; the text inside the nested one is not looked at until
    // the dictionary is read.
    ASSERT_TRUE(loaded.IsValid());
    qelDict dict;
    EXPECT_FALSE(loaded.ReadNextDict(dict));
    EXPECT_STREQ(loaded.GetError(), "block 0: block 1 holds a text without its terminating NUL");

    // A key block of 8 bytes has no room for a text behind the chunk header.
    ByteVector tooShort = Bytes().Words({1, 16, 48, 0}).Words({2, 16, 24, 32}).Words({4, 1}).Words({0, 0});
    // The chunk header takes 8 bytes and even an empty text needs one more for its NUL, which
    // gives the 9 in the error.
    qelBlockArchive shortView = View(tooShort);
    ASSERT_TRUE(shortView.IsValid());
    EXPECT_FALSE(shortView.ReadNextDict(dict));
    EXPECT_STREQ(shortView.GetError(), "block 0: block 0 holds 8 bytes, fewer than the 9 read");
}

TEST(BlockArchiveBitMask, HundredBitsAreWrittenAsSixteenBytesInANestedArchive) {
    // 100 bits are rounded up to four 32-bit words, or 128 bits, so bit 127 can be set although it
    // lies beyond the requested count.
    qelBitMask mask(100);
    mask.SetBit(0);
    mask.SetBit(127);
    qelBlockArchive archive(qelBlockArchive::NEW);
    EXPECT_EQ(archive.WriteBitMask(mask), 0);
    // Bit 127 is 3 * 32 + 31, the top bit of the fourth word. The cast is needed because
    // 0x80000000 does not fit an int32 without narrowing.
    const ByteVector nested = Bytes().Words({1, 16, 32, 0}).Words({1, 0, 0, static_cast<int32>(0x80000000)});
    EXPECT_EQ(BytesOf(archive), Bytes().Words({1, 16, 48, 0}).Raw(nested).Get());

    ByteVector bytes = BytesOf(archive);
    qelBlockArchive loaded = View(bytes);
    // Starts at 8 bytes on purpose, to show that reading resizes the mask to the stored 16.
    qelBitMask read(8, qelBitMask::BYTES);
    EXPECT_TRUE(loaded.ReadNextBitMask(read));
    EXPECT_EQ(read.GetSize(), 16);
    EXPECT_TRUE(read.TestBit(0));
    EXPECT_TRUE(read.TestBit(127));
    EXPECT_FALSE(read.TestBit(1));
}

TEST(BlockArchiveBitMask, StoredSizeIsThePaddedBlockSize) {
    qelBitMask eight(8, qelBitMask::BYTES);
    qelBitMask five(5, qelBitMask::BYTES);
    // Bit 39 is the last bit of the fifth byte (4 * 8 + 7), the highest one that five bytes can
    // hold.
    five.SetBit(39);
    qelBlockArchive archive(qelBlockArchive::NEW);
    archive.WriteBitMask(eight);
    archive.WriteBitMask(five);

    ByteVector bytes = BytesOf(archive);
    qelBlockArchive loaded = View(bytes);
    qelBitMask first(1, qelBitMask::BYTES);
    qelBitMask second(1, qelBitMask::BYTES);
    EXPECT_TRUE(loaded.ReadNextBitMask(first));
    EXPECT_TRUE(loaded.ReadNextBitMask(second));
    EXPECT_EQ(first.GetSize(), 8);
    // The block does not record the unpadded size, so five bytes come back as eight. The extra
    // bits, from 40 on, read as zero.
    EXPECT_EQ(second.GetSize(), 8);
    EXPECT_TRUE(second.TestBit(39));
    EXPECT_FALSE(second.TestBit(40));
}

TEST(BlockArchiveBitMask, EmptyMaskIsWrittenAsAnEmptyArchiveAndLeavesTheReaderAlone) {
    qelBitMask empty;
    qelBlockArchive archive(qelBlockArchive::NEW);
    archive.WriteBitMask(empty);
    EXPECT_EQ(BytesOf(archive), Bytes().Words({1, 16, 24, 0, 0, 8}).Get());

    ByteVector bytes = BytesOf(archive);
    qelBlockArchive loaded = View(bytes);
    qelBitMask read(64);
    read.SetBit(3);
    // The nested archive has no block to read. That counts as success, and the mask keeps its old
    // size and bits, so a caller that wants an empty result has to clear the mask first.
    EXPECT_TRUE(loaded.ReadNextBitMask(read));
    EXPECT_EQ(read.GetSize(), 8);
    EXPECT_TRUE(read.TestBit(3));
}

TEST(BlockArchiveBitMask, EmptyMaskBlockInLoadedBytesFailsTheLoad) {
    // The nested archive does have a block, but it starts and ends at 16. Unlike an archive with
    // no blocks, which stands for an empty mask, this is an error, and the reader's mask keeps its
    // size.
    ByteVector bytes = Bytes().Words({1, 16, 32, 0}).Words({1, 16, 16, 0});
    qelBlockArchive loaded = View(bytes);
    ASSERT_TRUE(loaded.IsValid());
    qelBitMask read(64);
    EXPECT_FALSE(loaded.ReadNextBitMask(read));
    EXPECT_STREQ(loaded.GetError(), "block 0: block 0 holds 0 bytes, fewer than the 1 read");
    EXPECT_EQ(read.GetSize(), 8);
}

}  // namespace dictArchiveTest

/*
 * Pins the byte layout of a block archive, then its rules for reading and failing. The buffer
 * starts with an int32 block count and count + 1 offsets, padded to a multiple of 8; the blocks
 * follow, padded likewise, and the last offset equals the total size. An archive made with NEW
 * grows by appending, while one built over a pointer and a size is a view that checks the header
 * and reads in place. A cursor remembers the block last fetched. Misuse by a writer raises an
 * engine assertion, whereas bad loaded bytes leave an error text that stays.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archiveBytes.h"
#include "core/blockArchive.h"
#include "core/chunkArchive.h"
#include "framework/assertDumps.h"
#include "framework/kstring.h"
#include "support/tempDir.h"

namespace blockArchiveTest {

const uint8 EIGHT_BYTES[8] = {1, 2, 3, 4, 5, 6, 7, 8};

// Its 12 bytes are not a multiple of 8, so as a block it is padded to 16.
struct Vec3 {
    float x, y, z;
};

// Its 40 bytes are already a multiple of 8, so the block gets no padding.
struct Record40 {
    int32 values[10];
};

// Goes through GetBlock, so it also moves the archive's cursor to this block. The result includes
// the padding, and a refused block looks the same as an empty one.
ByteVector BlockBytes(qelBlockArchive& archive, int32 block) {
    int32 size = 0;
    const uint8* data = archive.GetBlock(block, &size);
    return data ? BytesOf(data, size) : ByteVector();
}

// ---------------------------------------------------------------------------
// Bytes as written

TEST(BlockArchive, NewArchiveIsTheEightBytesZeroEight) {
    qelBlockArchive archive(qelBlockArchive::NEW);
    // No blocks still means one offset, the end: 4 bytes of count and 4 of offset make 8, which is
    // also the archive size.
    EXPECT_EQ(BytesOf(archive), Bytes().Words({0, 8}).Get());
    EXPECT_EQ(archive.GetSize(), 8);
    EXPECT_EQ(archive.GetBlockCount(), 0);
    // The cursor stands before the first block, so the first sequential read gets block 0.
    EXPECT_EQ(archive.GetCursor(), -1);
    EXPECT_TRUE(archive.IsValid());
}

TEST(BlockArchive, EmptyArchiveHasNoBuffer) {
    qelBlockArchive archive;
    EXPECT_EQ(archive.GetSize(), 0);
    EXPECT_EQ(archive.GetBlockCount(), 0);
    EXPECT_FALSE(archive.IsValid());
}

TEST(BlockArchive, TextThenIntegerGivesTheThirtyTwoByteExample) {
    qelBlockArchive archive(qelBlockArchive::NEW);
    EXPECT_EQ(archive.AddBlock("text", 5), 0);
    EXPECT_EQ(archive.Write(int32{8}), 1);
    // The count and three offsets fill 16 bytes, so block 0 starts at 16. The text takes 5 bytes
    // padded to 8, which puts block 1 at 24, and the padded integer ends at 32.
    EXPECT_EQ(BytesOf(archive), Bytes().Words({2, 16, 24, 32}).Text("text").Zeros(3).Words({8, 0}).Get());
}

TEST(BlockArchive, HeaderSizesGrowInStepsOfEight) {
    // The size is 4 + 4 * (blocks + 1), rounded up to 8: one block needs 12 and gets 16, two need
    // exactly 16, three need 20 and get 24.
    EXPECT_EQ(qelBlockArchive::HeaderSize(0), 8);
    EXPECT_EQ(qelBlockArchive::HeaderSize(1), 16);
    EXPECT_EQ(qelBlockArchive::HeaderSize(2), 16);
    EXPECT_EQ(qelBlockArchive::HeaderSize(3), 24);
    EXPECT_EQ(qelBlockArchive::HeaderSize(4), 24);
}

TEST(BlockArchive, ThirdBlockMovesTheOthersEightBytesFurther) {
    qelBlockArchive archive(qelBlockArchive::NEW);
    archive.AddBlock(EIGHT_BYTES, 8);
    archive.AddBlock(EIGHT_BYTES, 8);
    ByteVector eight(EIGHT_BYTES, EIGHT_BYTES + 8);
    EXPECT_EQ(BytesOf(archive), Bytes().Words({2, 16, 24, 32}).Raw(eight).Raw(eight).Get());

    EXPECT_EQ(archive.AddBlock(EIGHT_BYTES, 8), 2);
    // Three blocks need four offsets, 20 bytes with the count, so a zero word fills the header up
    // to 24. The blocks already there move from 16 and 24 to 24 and 32, so an offset taken before
    // an append may be out of date after it.
    EXPECT_EQ(BytesOf(archive), Bytes().Words({3, 24, 32, 40, 48, 0}).Raw(eight).Raw(eight).Raw(eight).Get());
    EXPECT_EQ(archive.GetBlockOffset(0), 24);
    EXPECT_EQ(archive.GetBlockOffset(1), 32);
}

TEST(BlockArchive, FiveByteBlockReadsBackAsEightWithZeroPadding) {
    qelBlockArchive archive(qelBlockArchive::NEW);
    archive.AddBlock("abcde", 5);
    int32 size = 0;
    // The length of 5 is not stored anywhere; a block's size is the next offset minus its own,
    // here 24 - 16 = 8. A reader that needs the exact length has to keep it in the data.
    EXPECT_EQ(archive.GetBlockOffset(0, &size), 16);
    EXPECT_EQ(size, 8);
    EXPECT_EQ(BlockBytes(archive, 0), Bytes().Text("abcde", false).Zeros(3).Get());
}

TEST(BlockArchive, EmptyBlockTakesAnOffsetEqualToThePreviousEnd) {
    qelBlockArchive archive(qelBlockArchive::NEW);
    archive.AddBlock(EIGHT_BYTES, 8);
    const uint8 nothing = 0;
    EXPECT_EQ(archive.AddBlock(&nothing, 0), 1);
    ByteVector eight(EIGHT_BYTES, EIGHT_BYTES + 8);
    // Offsets 1 and 2 are both 24, which gives block 1 a size of 0.
    EXPECT_EQ(BytesOf(archive), Bytes().Words({2, 16, 24, 24}).Raw(eight).Get());
    int32 size = -1;
    // An empty block is still a block: its pointer is not null, and only the size tells that there
    // is nothing to read.
    EXPECT_NE(archive.GetBlock(1, &size), nullptr);
    EXPECT_EQ(size, 0);
}

TEST(BlockArchive, ChunkListIsOneBlockOfItsWholeBuffer) {
    qelChunkArchive list;
    list.AddChunk("ab", 3);
    list.AddChunk("cd", 3);
    qelBlockArchive archive(qelBlockArchive::NEW);
    EXPECT_EQ(archive.AddChunkList(list), 0);
    // The list's own buffer starts with two words, 3 bytes per chunk and 2 chunks, followed by the
    // chunks. That is 8 + 6 = 14 bytes, padded to 16, so the archive ends at 32. A text written as
    // a chunk has the same form: "name" with its NUL is one chunk of 5 bytes.
    EXPECT_EQ(BytesOf(archive), Bytes().Words({1, 16, 32, 0}).Words({3, 2}).Text("ab").Text("cd").Pad().Get());
    EXPECT_EQ(archive.WriteTextChunk("name"), 1);
    EXPECT_EQ(BlockBytes(archive, 1), Bytes().Words({5, 1}).Text("name").Pad().Get());
}

TEST(BlockArchive, TypedValuesTakeOneBlockOfTheirOwnSize) {
    qelBlockArchive archive(qelBlockArchive::NEW);
    const Vec3 vector = {1.0f, 2.0f, 3.0f};
    Record40 record = {};
    for (int32 i = 0; i < 10; i++) record.values[i] = i * 7;
    archive.Write(true);
    archive.Write(int16{-2});
    archive.Write(int32{-123456});
    archive.Write(2.5f);
    archive.Write(int64{0x123456789abcLL});
    archive.Write(0.125);
    archive.Write(vector);
    archive.Write(record);
    archive.WriteString(qelStr("a text"));

    // Small values fill up to 8 bytes each; the vector's 12 become 16, the record keeps its 40,
    // and the text takes 7 with its NUL, so 8.
    const int32 padded[] = {8, 8, 8, 8, 8, 8, 16, 40, 8};
    ASSERT_EQ(archive.GetBlockCount(), 9);
    for (int32 i = 0; i < 9; i++) {
        int32 size = 0;
        archive.GetBlockOffset(i, &size);
        EXPECT_EQ(size, padded[i]) << "block " << i;
    }
    EXPECT_EQ(BlockBytes(archive, 0), Bytes().Text("\x01", false).Zeros(7).Get());
    EXPECT_EQ(BlockBytes(archive, 8), Bytes().Text("a text").Pad().Get());

    bool flag = false;
    int16 shortValue = 0;
    int32 intValue = 0;
    float floatValue = 0;
    int64 longValue = 0;
    double doubleValue = 0;
    Vec3 vectorValue = {};
    Record40 recordValue = {};
    qelStr text;
    // This copy has to outlive the loaded archive, which reads from it in place.
    ByteVector bytes = BytesOf(archive);
    qelBlockArchive loaded(bytes.data(), static_cast<int32>(bytes.size()));
    ASSERT_TRUE(loaded.IsValid());
    // Blocks carry no type, so the reads must follow the order and the types of the writes.
    EXPECT_TRUE(loaded.ReadNext(flag));
    EXPECT_TRUE(loaded.ReadNext(shortValue));
    EXPECT_TRUE(loaded.ReadNext(intValue));
    EXPECT_TRUE(loaded.ReadNext(floatValue));
    EXPECT_TRUE(loaded.ReadNext(longValue));
    EXPECT_TRUE(loaded.ReadNext(doubleValue));
    EXPECT_TRUE(loaded.ReadNext(vectorValue));
    EXPECT_TRUE(loaded.ReadNext(recordValue));
    EXPECT_TRUE(loaded.ReadNextString(text));
    EXPECT_TRUE(flag);
    EXPECT_EQ(shortValue, -2);
    EXPECT_EQ(intValue, -123456);
    EXPECT_EQ(floatValue, 2.5f);
    EXPECT_EQ(longValue, 0x123456789abcLL);
    EXPECT_EQ(doubleValue, 0.125);
    EXPECT_EQ(vectorValue.z, 3.0f);
    EXPECT_EQ(recordValue.values[9], 63);
    EXPECT_STREQ(text.c_str(), "a text");
    // Nine reads from a start of -1 leave the cursor on the last block, index 8.
    EXPECT_EQ(loaded.GetCursor(), 8);
    EXPECT_TRUE(loaded.IsValid());
}

TEST(BlockArchive, FourByteBlockReadAsEightBytesIsZeroExtended) {
    qelBlockArchive archive(qelBlockArchive::NEW);
    archive.Write(uint32{0xdeadbeef});
    uint64 wide = 0;
    EXPECT_TRUE(archive.ReadNext(wide));
    // The value takes the low half and the block's zero padding the high half, so this relies on a
    // little-endian host as well as on the padding being zero.
    EXPECT_EQ(wide, 0xdeadbeefull);
}

// ---------------------------------------------------------------------------
// Nesting, copies and cursors

TEST(BlockArchive, NestedArchivesRoundTripThreeLevelsDeep) {
    // Built from the inside out, because adding an archive puts its bytes as they are at that
    // moment into the outer buffer.
    qelBlockArchive innermost(qelBlockArchive::NEW);
    innermost.Write(int32{3});
    qelBlockArchive middle(qelBlockArchive::NEW);
    middle.WriteString("middle");
    middle.AddArchive(innermost);
    qelBlockArchive outer(qelBlockArchive::NEW);
    outer.Write(int32{1});
    outer.AddArchive(middle);
    outer.Write(int32{2});

    // The nested block is the other archive's buffer byte for byte.
    EXPECT_EQ(BlockBytes(outer, 1), BytesOf(middle));

    ByteVector bytes = BytesOf(outer);
    qelBlockArchive loaded(bytes.data(), static_cast<int32>(bytes.size()));
    int32 first = 0, last = 0, deepest = 0;
    qelBlockArchive middleView, innermostView;
    qelStr name;
    EXPECT_TRUE(loaded.ReadNext(first));
    // Each view has a cursor of its own. Reading inside middleView does not move the one of
    // loaded, so the later read of last gets block 2.
    ASSERT_TRUE(loaded.ReadNextArchive(middleView));
    EXPECT_TRUE(middleView.ReadNextString(name));
    ASSERT_TRUE(middleView.ReadNextArchive(innermostView));
    EXPECT_TRUE(innermostView.ReadNext(deepest));
    EXPECT_TRUE(loaded.ReadNext(last));
    EXPECT_EQ(first, 1);
    EXPECT_STREQ(name.c_str(), "middle");
    EXPECT_EQ(deepest, 3);
    EXPECT_EQ(last, 2);

    // A view neither owns nor copies: it looks into its parent's bytes.
    int32 offset = loaded.GetBlockOffset(1);
    void* viewData = nullptr;
    int32 viewSize = 0;
    middleView.GetData(&viewData, &viewSize);
    EXPECT_EQ(viewData, bytes.data() + offset);
    // An archive's size is a multiple of 8 already, so nesting adds no padding and the view's size
    // is exact.
    EXPECT_EQ(viewSize, middle.GetSize());

    qelBlockArchive byIndex;
    ASSERT_TRUE(loaded.GetArchive(1, byIndex));
    // Access by index sets the cursor too: it stood on block 2 after the reads above and is now
    // back on 1.
    EXPECT_EQ(loaded.GetCursor(), 1);
    EXPECT_EQ(byIndex.GetBlockCount(), 2);
}

TEST(BlockArchive, CopiesOwnTheirBufferAndTakeTheCursor) {
    ByteVector bytes = Bytes().Words({2, 16, 24, 32}).Words({10, 0, 20, 0});
    qelBlockArchive view(bytes.data(), static_cast<int32>(bytes.size()));
    // Moves the cursor off its start of -1, so that the copy below can show that it took it over.
    view.GetBlock(1);

    qelBlockArchive copy(view);
    EXPECT_EQ(copy.GetCursor(), 1);
    EXPECT_EQ(BytesOf(copy), bytes);
    EXPECT_EQ(copy.AddBlock(EIGHT_BYTES, 8), 2);  // owned: it may grow
    // The copy grew in its own buffer; the view and the bytes under it are as before.
    EXPECT_EQ(view.GetBlockCount(), 2);
    EXPECT_EQ(BytesOf(view), bytes);

    qelBlockArchive assigned(qelBlockArchive::NEW);
    assigned = copy;
    EXPECT_EQ(BytesOf(assigned), BytesOf(copy));
    // Self-assignment has to leave the three blocks alone; freeing the old buffer before copying
    // would lose them.
    assigned = assigned;
    EXPECT_EQ(assigned.GetBlockCount(), 3);

    // Moving keeps a view a view.
    qelBlockArchive moved(std::move(view));
    void* data = nullptr;
    int32 size = 0;
    moved.GetData(&data, &size);
    // The same address shows that nothing was copied, so the bytes must outlive the moved archive
    // as well. The source is left with size 0.
    EXPECT_EQ(data, bytes.data());
    EXPECT_EQ(view.GetSize(), 0);
}

TEST(BlockArchive, AddBlockFromCopiesThePaddedBlockAndMovesTheOtherCursor) {
    qelBlockArchive source(qelBlockArchive::NEW);
    source.AddBlock("first", 6);
    source.AddBlock("abc", 3);
    qelBlockArchive target(qelBlockArchive::NEW);
    EXPECT_EQ(target.AddBlockFrom(source, 1), 0);
    EXPECT_EQ(source.GetCursor(), 1);
    // The size comes from the source's offsets, so the 3 characters arrive as a block of 8 with
    // five zeros, and the original length is lost here too.
    EXPECT_EQ(BytesOf(target), Bytes().Words({1, 16, 24, 0}).Text("abc", false).Zeros(5).Get());
}

TEST(BlockArchive, GetNextBlockWalksTheBlocksInOrder) {
    qelBlockArchive archive(qelBlockArchive::NEW);
    archive.Write(int32{5});
    archive.AddBlock("xy", 2);
    int32 size = 0;
    uint8* first = archive.GetNextBlock(&size);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(*reinterpret_cast<int32*>(first), 5);
    // Offsets are multiples of 8, and the buffer's start has to be aligned as well for values to
    // be read in place through a cast pointer.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 8, 0u);
    uint8* second = archive.GetNextBlock(&size);
    // The integer's block is 8 bytes with its padding, so the next one starts 8 further on.
    EXPECT_EQ(second, first + 8);
    EXPECT_EQ(archive.GetCursor(), 1);
    EXPECT_EQ(archive.GetBlock(0), first);
    // Going back by index rewinds the walk: the next GetNextBlock would return block 1 again.
    EXPECT_EQ(archive.GetCursor(), 0);
}

// ---------------------------------------------------------------------------
// Misuse by the writer: engine assertions

TEST(BlockArchive, MisuseIsAnEngineAssertion) {
    // Stands before the first misuse so that it gathers the conditions of all the calls below.
    AssertDumps dumps;
    qelBlockArchive archive(qelBlockArchive::NEW);
    archive.Write(int32{1});
    archive.GetNextBlock();
    EXPECT_EQ(archive.GetNextBlock(), nullptr);  // one more than was written
    // The refused step leaves the cursor on the last block that exists, not past it.
    EXPECT_EQ(archive.GetCursor(), 0);
    EXPECT_EQ(archive.GetBlock(-1), nullptr);
    EXPECT_EQ(archive.AddBlock(EIGHT_BYTES, -1), -1);
    EXPECT_EQ(archive.AddBlock(nullptr, 4), -1);

    // A well-formed empty archive, so the refusal below comes from its being a view and not from a
    // bad header.
    ByteVector bytes = Bytes().Words({0, 8});
    qelBlockArchive view(bytes.data(), 8);
    EXPECT_EQ(view.AddBlock(EIGHT_BYTES, 8), -1);  // a view over loaded bytes never grows
    EXPECT_EQ(BytesOf(view), bytes);

    qelBlockArchive empty;
    EXPECT_EQ(empty.GetBlock(0), nullptr);

    // One condition for each refused call, in the order of the calls: the step past the end, the
    // index -1, the size -1, the null data, the append to a view and the read from an archive
    // without a buffer.
    EXPECT_EQ(dumps.Conditions(), (std::vector<std::string>{"block < GetBlockCount()", "block >= 0", "size >= 0",
                                                            "chunk", "m_bAllocated", "m_pData"}));
}

// ---------------------------------------------------------------------------
// Loaded bytes: the header is checked, reads stay inside their blocks

struct MalformedCase {
    // Names the case in the output when an expectation fails.
    const char* what;
    ByteVector bytes;
    // The exact text GetError has to return, numbers included.
    const char* error;
};

TEST(BlockArchive, MalformedHeaderFailsTheViewWithAReason) {
    // The sizes in the texts follow from the words, 4 bytes each: {1, 8, 16, 0} is 16 bytes, all
    // of them header, so a block at 8 would overlap the offsets. With a count of 0x7fffffff the
    // header size does not fit in 32 bits, so the check must not be fooled by a sum that wraps.
    const MalformedCase cases[] = {
        {"shorter than a header", Bytes().Words({0}), "archive of 4 bytes is shorter than a header"},
        {"negative count", Bytes().Words({-1, 8}), "negative block count (-1)"},
        {"header past the end", Bytes().Words({5, 8}), "header of 5 blocks does not fit in 8 bytes"},
        {"huge count", Bytes().Words({0x7fffffff, 8}), "header of 2147483647 blocks does not fit in 8 bytes"},
        {"unaligned offset", Bytes().Words({1, 12, 24, 0, 0, 0}), "offset 0 (12) is not a multiple of 8"},
        {"block inside the header", Bytes().Words({1, 8, 16, 0}), "offset 0 (8) lies inside the header (16 bytes)"},
        {"decreasing offsets", Bytes().Words({2, 16, 24, 16, 0, 0}), "offset 2 (16) is smaller than offset 1 (24)"},
        {"offset past the end", Bytes().Words({1, 16, 64, 0, 0, 0}), "offset 1 (64) lies past the end (24 bytes)"},
        {"negative offset", Bytes().Words({1, -8, 16, 0}), "offset 0 (-8) lies inside the header (16 bytes)"},
        {"end before the size", Bytes().Words({1, 16, 24, 0, 0, 0, 0, 0}),
         "last offset (24) is not the archive size (32)"},
        {"end past the size", Bytes().Words({0, 16}), "offset 0 (16) lies past the end (8 bytes)"},
    };
    for (const MalformedCase& c : cases) {
        ByteVector bytes = c.bytes;
        qelBlockArchive view(bytes.data(), static_cast<int32>(bytes.size()));
        EXPECT_FALSE(view.IsValid()) << c.what;
        EXPECT_TRUE(view.HasFailed()) << c.what;
        EXPECT_STREQ(view.GetError(), c.error) << c.what;
        // A failed view reports no blocks, so a loop over the count does nothing.
        EXPECT_EQ(view.GetBlockCount(), 0) << c.what;
        // Starts at 7 so that the 0 afterwards can only come from the failed read, which clears
        // its output.
        int32 value = 7;
        EXPECT_FALSE(view.ReadNext(value)) << c.what;
        EXPECT_EQ(value, 0) << c.what;
    }
}

TEST(BlockArchive, WellFormedHandMadeBytesAreAccepted) {
    ByteVector empty = Bytes().Words({0, 8});
    EXPECT_TRUE(qelBlockArchive(empty.data(), 8).IsValid());
    // A gap between the header and the first block is odd but harmless.
    ByteVector gap = Bytes().Words({1, 24, 32, 0, 0, 0, 9, 0});
    // One block needs a header of 16 bytes, yet offset 0 is 24. Reading 9 shows that the view
    // follows the offset and does not work out the position from the count.
    qelBlockArchive view(gap.data(), static_cast<int32>(gap.size()));
    int32 value = 0;
    EXPECT_TRUE(view.ReadNext(value));
    EXPECT_EQ(value, 9);
}

TEST(BlockArchive, ReadsPastTheLastBlockFailWithoutAnAssertion) {
    // Here it has to stay empty: running off the end of loaded bytes is a fault of the data and
    // only sets the error, while GetNextBlock past the end of a written archive asserts.
    AssertDumps dumps;
    ByteVector bytes = Bytes().Words({1, 16, 24, 0, 42, 0});
    qelBlockArchive view(bytes.data(), static_cast<int32>(bytes.size()));
    int32 value = 0;
    EXPECT_TRUE(view.ReadNext(value));
    EXPECT_FALSE(view.ReadNext(value));
    EXPECT_EQ(value, 0);
    EXPECT_STREQ(view.GetError(), "block 1 read past the last block (the archive has 1)");
    EXPECT_TRUE(dumps.Conditions().empty());
}

TEST(BlockArchive, ValueLargerThanItsBlockIsRefused) {
    // Offsets 16, 24, 24 give block 0 the last two words and block 1 nothing. The 8 bytes of an
    // int64 just fit in block 0.
    ByteVector bytes = Bytes().Words({2, 16, 24, 24, 1, 2});
    qelBlockArchive view(bytes.data(), static_cast<int32>(bytes.size()));
    int64 wide = 0;
    EXPECT_TRUE(view.ReadNext(wide));
    Vec3 vector = {1, 1, 1};
    EXPECT_FALSE(view.ReadNext(vector));  // block 1 is empty
    // A refused read clears the whole value, so the ones set above do not survive.
    EXPECT_EQ(vector.x, 0.0f);
    EXPECT_STREQ(view.GetError(), "block 1 holds 0 bytes, fewer than the 12 read");
}

TEST(BlockArchive, FailureIsStickyAndKeepsTheFirstReason) {
    // The eight characters fill block 0 completely, so no padding follows that could pass for a
    // NUL. The search has to stop at the block's end, or it would run on into block 1.
    ByteVector bytes = Bytes().Words({2, 16, 24, 32}).Text("12345678", false).Words({7, 0});
    qelBlockArchive view(bytes.data(), static_cast<int32>(bytes.size()));
    qelStr text;
    EXPECT_FALSE(view.ReadNextString(text));  // no NUL inside the block
    EXPECT_STREQ(view.GetError(), "block 0 holds a text without its terminating NUL");
    int32 value = 0;
    EXPECT_FALSE(view.ReadNext(value));  // block 1 is fine, but the load has failed
    EXPECT_STREQ(view.GetError(), "block 0 holds a text without its terminating NUL");
}

TEST(BlockArchive, MalformedNestedArchiveFailsTheParentAndNamesTheBlock) {
    // The inner words claim 3 blocks, whose header takes 24 bytes, in a block of 8. The outer
    // header is correct and its check does not look inside blocks, so the fault shows only when
    // the nested archive is read.
    ByteVector bytes = Bytes().Words({1, 16, 24, 0}).Words({3, 8});
    qelBlockArchive view(bytes.data(), static_cast<int32>(bytes.size()));
    ASSERT_TRUE(view.IsValid());
    qelBlockArchive nested;
    EXPECT_FALSE(view.ReadNextArchive(nested));
    EXPECT_FALSE(nested.IsValid());
    // The parent takes over the nested reason with the block's number in front, which tells where
    // in the outer archive the fault lies.
    EXPECT_STREQ(view.GetError(), "block 0: header of 3 blocks does not fit in 8 bytes");
}

// ---------------------------------------------------------------------------
// Files and byte order

TEST(BlockArchive, WriteToFileWritesTheWholeBuffer) {
    ScopedWorkDir work;
    qelBlockArchive archive(qelBlockArchive::NEW);
    archive.AddBlock("text", 5);
    EXPECT_TRUE(archive.WriteToFile("level.bin", true));
    const std::string relative = work.Dir().Read("level.bin");
    // Reading through the work folder shows that the relative name ended up there; the absolute
    // path below must give the same bytes.
    EXPECT_EQ(ByteVector(relative.begin(), relative.end()), BytesOf(archive));

    const std::string absolute = work.Dir().File("absolute.bin");
    EXPECT_TRUE(archive.WriteToFile(absolute.c_str(), false));
    EXPECT_EQ(work.Dir().Read("absolute.bin"), relative);

    EXPECT_FALSE(archive.WriteToFile("no/such/folder/x.bin", true));
    // This Linux device refuses all data as if the disk were full. With buffered output, a write
    // this small may report that only on flush or close, so the result has to cover those too.
    EXPECT_FALSE(archive.WriteToFile("/dev/full", false));  // opens, but the write fails
}

TEST(BlockArchive, SwapOffsetsTurnsTheHeaderBigEndianAndBack) {
    qelBlockArchive archive(qelBlockArchive::NEW);
    archive.AddBlock("text", 5);
    archive.Write(int32{8});
    // Kept to compare with after each of the two swaps.
    const ByteVector little = BytesOf(archive);

    archive.SwapOffsets();
    ByteVector big = BytesOf(archive);
    // For two blocks the header is exactly 16 bytes, the count and three offsets, with no filler
    // word.
    EXPECT_EQ(ByteVector(big.begin(), big.begin() + 16),
              (ByteVector{0, 0, 0, 2, 0, 0, 0, 16, 0, 0, 0, 24, 0, 0, 0, 32}));
    // Only the header is turned round; the blocks' contents keep their byte order, since the
    // archive does not know their types.
    EXPECT_EQ(ByteVector(big.begin() + 16, big.end()), ByteVector(little.begin() + 16, little.end()));
    // Still readable in between.
    EXPECT_EQ(archive.GetBlockCount(), 2);
    // Fetching the block needs offsets 0 and 1 in host order, so the archive has to allow for the
    // swapped header.
    EXPECT_EQ(BlockBytes(archive, 0), Bytes().Text("text").Zeros(3).Get());

    archive.SwapOffsets();
    // The second call undoes the first exactly, so calls have to come in pairs to get the original
    // bytes back.
    EXPECT_EQ(BytesOf(archive), little);
}

}  // namespace blockArchiveTest

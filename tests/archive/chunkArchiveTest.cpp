/*
 * Checks the byte layout, the read cursor and the failure handling of qelChunkArchive: two int32
 * words, element size and element count, then the elements back to back. Some tests build a list
 * with AddChunk and compare BytesOf(list) with bytes put together by hand; others lay a view over
 * hand-made bytes and read them with GetChunk and the typed reads. Two kinds of failure are kept
 * apart: wrong calls raise an engine assertion, which AssertDumps records, while bad data leaves
 * an error text on the list.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archiveBytes.h"
#include "core/chunkArchive.h"
#include "framework/assertDumps.h"
#include "support/tempDir.h"

namespace chunkArchiveTest {

// The non-const reference refuses a temporary, so the bytes sit in a named vector that can outlive
// the view.
qelChunkArchive View(ByteVector& bytes) { return qelChunkArchive(bytes.data(), static_cast<int32>(bytes.size())); }

TEST(ChunkArchive, EmptyListIsZeroZero) {
    qelChunkArchive list;
    EXPECT_EQ(BytesOf(list), Bytes().Words({0, 0}).Get());
    EXPECT_EQ(list.GetSize(), 8);
    EXPECT_EQ(list.GetChunkCount(), 0);
}

TEST(ChunkArchive, FirstElementFixesTheSizeAndElementsFollowWithoutPadding) {
    qelChunkArchive list;
    EXPECT_EQ(list.AddChunk("abc", 3), 0);
    EXPECT_EQ(list.AddChunk("def", 3), 1);
    EXPECT_EQ(list.AddChunk("ghi", 3), 2);
    EXPECT_EQ(BytesOf(list), Bytes().Words({3, 3}).Text("abcdefghi", false).Get());
    int32 size = 0;
    // No NUL is stored between or after the elements, hence the explicit length of 9.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(list.GetChunks(&size)), 9), "abcdefghi");
    EXPECT_EQ(size, 9);
}

TEST(ChunkArchive, GrowingKeepsEveryElement) {
    qelChunkArchive list;
    for (int32 i = 0; i < 1000; i++) ASSERT_EQ(list.AddChunk(&i, 4), i);
    EXPECT_EQ(list.GetSize(), 8 + 4000);
    // Steps of 111 run from 0 to 999, so both the first and the last element are sampled.
    for (int32 i = 0; i < 1000; i += 111) {
        list.GetChunk(i);
        EXPECT_EQ(list.ReadInt32(), i);
    }
}

TEST(ChunkArchive, SizedListIsZeroedForTheWriter) {
    qelChunkArchive list(6, 2);
    EXPECT_EQ(BytesOf(list), Bytes().Words({6, 2}).Zeros(12).Get());
    uint8* chunks = list.GetChunks();
    // Elements are 6 bytes long, so byte 6 is the first byte of element 1.
    chunks[6] = 0x7f;
    list.GetChunk(1);
    EXPECT_EQ(list.ReadByte(), 0x7f);
}

TEST(ChunkArchive, TypedReadsWalkAnElementFieldByField) {
    // The second element is 2 + 1 + 1 + 4 + 4 = 12 bytes: 0xfffe read as int16 is -2, then the
    // bytes 9 and 0, the float bits of pi, and a zero word.
    ByteVector bytes = Bytes().Words({12, 2}).Words({1, 0, 0}).Raw({0xfe, 0xff, 9, 0}).Words({0x40490fdb, 0});
    qelChunkArchive view = View(bytes);
    ASSERT_TRUE(view.IsValid());
    EXPECT_EQ(view.ReadInt32(), 1);  // the cursor starts at the first element
    EXPECT_NE(view.GetChunk(1), nullptr);
    EXPECT_EQ(view.ReadInt16(), -2);
    EXPECT_EQ(view.ReadByte(), 9);
    EXPECT_EQ(view.ReadByte(), 0);
    EXPECT_FLOAT_EQ(view.ReadFloat(), 3.14159265f);
    EXPECT_EQ(view.ReadInt32(), 0);
    EXPECT_FALSE(view.HasFailed());
    EXPECT_EQ(view.ReadInt32(), 0);  // past the last element
    EXPECT_TRUE(view.HasFailed());
    EXPECT_STREQ(view.GetError(), "read of 4 bytes past the end of the chunk list");
}

TEST(ChunkArchive, MisuseIsAnEngineAssertion) {
    AssertDumps dumps;
    qelChunkArchive list;
    EXPECT_EQ(list.ReadInt32(), 0);  // no element selected
    EXPECT_EQ(list.AddChunk("ab", 0), -1);
    EXPECT_EQ(list.AddChunk(nullptr, 2), -1);
    list.AddChunk("ab", 2);
    EXPECT_EQ(list.AddChunk("abc", 3), -1);
    EXPECT_EQ(list.GetChunk(1), nullptr);
    EXPECT_EQ(list.GetChunkCount(), 1);
    EXPECT_EQ(dumps.Conditions(), (std::vector<std::string>{"m_pReadData", "size > 0", "chunk",
                                                            "GetChunkSize() == size", "index < GetChunkCount()"}));
}

TEST(ChunkArchive, MalformedHeaderFailsTheView) {
    struct Case {
        ByteVector bytes;
        const char* error;
    };
    // The fifth case needs 8 + 3 * 4 = 20 bytes but has 16. In the last one the product is 2^60,
    // whose low 32 bits are zero, so a 32-bit size check would let it through.
    const Case cases[] = {
        {Bytes().Words({4}), "chunk list of 4 bytes is shorter than its header"},
        {Bytes().Words({-4, 0}), "chunk list has a negative element size (-4)"},
        {Bytes().Words({4, -1}), "chunk list has a negative element count (-1)"},
        {Bytes().Words({0, 3}), "chunk list has 3 elements of 0 bytes"},
        {Bytes().Words({4, 3, 1, 2}), "chunk list of 3 elements of 4 bytes does not fit in 16 bytes"},
        {Bytes().Words({0x40000000, 0x40000000, 1}),
         "chunk list of 1073741824 elements of 1073741824 bytes does not fit in 12 bytes"},
    };
    for (const Case& c : cases) {
        ByteVector bytes = c.bytes;
        qelChunkArchive view = View(bytes);
        EXPECT_FALSE(view.IsValid()) << c.error;
        EXPECT_STREQ(view.GetError(), c.error);
        EXPECT_EQ(view.GetChunkCount(), 0);
        // A failed view reports 0, not the 8 header bytes that a valid empty list reports.
        EXPECT_EQ(view.GetSize(), 0);
    }
}

TEST(ChunkArchive, CopiesOwnTheirBytesAndAViewGrowsIntoACopy) {
    ByteVector bytes = Bytes().Words({4, 1, 5});
    qelChunkArchive view = View(bytes);
    qelChunkArchive copy;
    copy = view;
    int32 six = 6;
    EXPECT_EQ(copy.AddChunk(&six, 4), 1);
    EXPECT_EQ(view.GetChunkCount(), 1);

    EXPECT_EQ(view.AddChunk(&six, 4), 1);  // the foreign bytes stay as they were
    EXPECT_EQ(bytes, Bytes().Words({4, 1, 5}).Get());
    EXPECT_EQ(BytesOf(view), Bytes().Words({4, 2, 5, 6}).Get());
    EXPECT_EQ(BytesOf(copy), BytesOf(view));
}

TEST(ChunkArchive, WriteToFileJoinsTheBasePath) {
    ScopedWorkDir work;
    qelChunkArchive list;
    list.AddChunk("name", 5);
    EXPECT_TRUE(list.WriteToFile("names.bin"));
    // The 5 bytes of "name" include its NUL, and the length 13 (8 + 5) keeps std::string from
    // stopping at the first zero.
    EXPECT_EQ(work.Dir().Read("names.bin"), std::string("\x05\0\0\0\x01\0\0\0name\0", 13));
    EXPECT_FALSE(list.WriteToFile("no/such/folder/names.bin"));
}

TEST(ChunkArchive, SwapHeaderTurnsSizeAndCountBigEndianAndBack) {
    qelChunkArchive list;
    list.AddChunk("ab", 2);
    list.SwapHeader();
    EXPECT_EQ(BytesOf(list), (ByteVector{0, 0, 0, 2, 0, 0, 0, 1, 'a', 'b'}));
    // The count still reads 1 while the header bytes are swapped.
    EXPECT_EQ(list.GetChunkCount(), 1);
    list.SwapHeader();
    EXPECT_EQ(BytesOf(list), (ByteVector{2, 0, 0, 0, 1, 0, 0, 0, 'a', 'b'}));
}

}  // namespace chunkArchiveTest

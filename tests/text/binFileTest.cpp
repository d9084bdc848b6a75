// Binary files: little-endian round trips through disk, memory and stream
// readers, the bounds rule, ownership of attached blocks and failed writes.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/memHeap.h"
#include "framework/binFile.h"
#include "math/matrix.h"
#include "math/quaternion.h"
#include "math/vector.h"
#include "text/textTestUtil.h"

namespace binFileTest {

// Sixteen different values from -3.0 to 4.5 in steps of 0.5. Floats hold them exactly, so the
// matrix can be compared byte by byte and a swapped element shows.
qelMatrix CountingMatrix() {
    qelMatrix m;
    for (int i = 0; i < 16; i++) m.m[i] = static_cast<float>(i) * 0.5f - 3.0f;
    return m;
}

TEST(BinFile, WritesLittleEndianAndReadsBack) {
    TempDir dir;
    const std::string path = dir.File("values.bin");
    {
        // The writer has a scope of its own, so its destructor closes the file and buffered bytes
        // reach the disk before the file is read.
        qelBinFile out;
        ASSERT_TRUE(out.Create(path.c_str()));
        EXPECT_TRUE(out.Write32(0x11223344));
        EXPECT_EQ(out.Position(), 4);
        EXPECT_TRUE(out.Write8(0xAB));
        EXPECT_TRUE(out.Write16(0xBEEF));
        EXPECT_TRUE(out.WriteFloat(-1.25f));
        EXPECT_TRUE(out.WriteVec2(qelVec2(1, 2)));
        EXPECT_TRUE(out.WriteVec3(qelVec3(3, 4, 5)));
        EXPECT_TRUE(out.WriteVec4(qelVec4(6, 7, 8, 9)));
        EXPECT_TRUE(out.WriteMatrix(CountingMatrix()));
        EXPECT_TRUE(out.WriteString("hello"));
        EXPECT_TRUE(out.WriteString(""));
        EXPECT_FALSE(out.HasError());
    }
    const std::string bytes = dir.Read("values.bin");
    ASSERT_GE(bytes.size(), 7u);
    // Four, one and two bytes from the first three writes, lowest byte first: 0x11223344 is stored
    // as 44 33 22 11. The values follow each other without padding.
    EXPECT_EQ(bytes.substr(0, 7), std::string("\x44\x33\x22\x11\xAB\xEF\xBE"));

    qelBinFile in;
    ASSERT_TRUE(in.Open(path.c_str()));
    EXPECT_EQ(in.BufferLength(), static_cast<int64>(bytes.size()));
    // The buffer holds one extra NUL after the data, which BufferLength does not count.
    EXPECT_EQ(in.GetBuffer()[in.BufferLength()], 0);  // texts can be parsed in place
    EXPECT_EQ(in.Read32(), 0x11223344u);
    EXPECT_EQ(in.Read8(), 0xAB);
    EXPECT_EQ(in.Read16(), 0xBEEF);
    EXPECT_EQ(in.ReadFloat(), -1.25f);
    qelVec2 v2;
    qelVec3 v3;
    qelVec4 v4;
    in.ReadVec2(v2);
    in.ReadVec3(v3);
    in.ReadVec4(v4);
    EXPECT_EQ(v2.x, 1.0f);
    EXPECT_EQ(v2.y, 2.0f);
    EXPECT_EQ(v3, qelVec3(3, 4, 5));
    EXPECT_EQ(v4, qelVec4(6, 7, 8, 9));
    qelMatrix m;
    in.ReadMatrix(m);
    EXPECT_EQ(std::memcmp(m.m, CountingMatrix().m, sizeof(m.m)), 0);
    EXPECT_STREQ(in.ReadString().c_str(), "hello");
    const int64 beforeEmpty = in.Position();
    EXPECT_STREQ(in.ReadString().c_str(), "");
    // An empty string still takes one byte in the file, its NUL.
    EXPECT_EQ(in.Position(), beforeEmpty + 1);
    EXPECT_EQ(in.Position(), in.BufferLength());
    EXPECT_FALSE(in.HasError());
}

TEST(BinFile, QuaternionsReadAsFourFloats) {
    std::vector<uint8> bytes;
    for (float f : {0.5f, -0.5f, 0.25f, 1.0f}) {
        uint32 bits;
        std::memcpy(&bits, &f, 4);
        // Shifting out the lowest byte first gives the file's byte order on any host: 0.5f is
        // 0x3F000000 and becomes 00 00 00 3F.
        for (int i = 0; i < 4; i++) bytes.push_back(static_cast<uint8>(bits >> (8 * i)));
    }
    qelBinFile in;
    // The last argument says the reader does not own the block. The vector keeps it, and so has to
    // outlive the reader.
    in.Attach(bytes.data(), static_cast<int64>(bytes.size()), false);
    qelQuat q;
    in.ReadQuat(q);
    EXPECT_EQ(q.x, 0.5f);
    EXPECT_EQ(q.y, -0.5f);
    EXPECT_EQ(q.z, 0.25f);
    EXPECT_EQ(q.w, 1.0f);
}

TEST(BinFile, MemoryReaderNeverReadsPastTheEnd) {
    const uint8 bytes[3] = {0x01, 0x02, 0x03};
    qelBinFile in;
    in.Attach(const_cast<uint8*>(bytes), 3, false);
    EXPECT_EQ(in.Read16(), 0x0201);
    EXPECT_FALSE(in.HasError());
    // One byte is left: a 16-bit value does not fit and reads as 0.
    EXPECT_EQ(in.Read16(), 0);
    EXPECT_TRUE(in.HasError());
    // Cleared so that the next check on the flag can only see an error from the reads below.
    in.ClearError();
    // Goes back to the last byte explicitly, so the test does not rely on where the failed read
    // left the position.
    in.Seek(2);
    EXPECT_EQ(in.Read8(), 0x03);
    EXPECT_EQ(in.Read32(), 0u);
    EXPECT_EQ(in.ReadFloat(), 0.0f);
    EXPECT_TRUE(in.HasError());

    // A string without its NUL stops at the end.
    const char text[3] = {'a', 'b', 'c'};
    qelBinFile strings;
    strings.Attach(const_cast<char*>(text), 3, false);
    // The characters found are still returned, and the error flag is what tells this from a string
    // that ended properly.
    EXPECT_STREQ(strings.ReadString().c_str(), "abc");
    EXPECT_TRUE(strings.HasError());
}

TEST(BinFile, StreamingReader) {
    TempDir dir;
    const std::string path = dir.Write("stream.bin", std::string("\x78\x56\x34\x12\x09", 5));
    qelBinFile in;
    ASSERT_TRUE(in.OpenStream(path.c_str()));
    EXPECT_EQ(in.Length(), 5);
    EXPECT_EQ(in.Read32(), 0x12345678u);
    EXPECT_EQ(in.Length(), 5);  // the read position is kept
    EXPECT_EQ(in.Read8(), 0x09);
    // Three zeroed bytes for a read of two, so the result is terminated.
    char start[3] = {};
    EXPECT_EQ(in.ReadFromStart(start, 2), 2);
    EXPECT_EQ(std::string(start), "\x78\x56");
    // Past the end: zero, and the position still advances.
    EXPECT_EQ(in.Read16(), 0);
    // 5 + 2: ReadFromStart left the position at 5, and the failed 16-bit read still counts its two
    // bytes.
    EXPECT_EQ(in.Position(), 7);
    EXPECT_TRUE(in.HasError());
    in.Seek(1);
    in.ClearError();
    EXPECT_EQ(in.Read8(), 0x56);
    EXPECT_FALSE(in.HasError());
}

TEST(BinFile, OpenRefusesMissingAndEmptyFiles) {
    TempDir dir;
    const std::string empty = dir.Write("empty.bin", "");
    qelBinFile file;
    // A refused open leaves the object closed, with no buffer and a length of 0, and it can be
    // used for the next attempt.
    EXPECT_FALSE(file.Open(empty.c_str()));
    EXPECT_FALSE(file.IsOpened());
    EXPECT_EQ(file.GetBuffer(), nullptr);
    EXPECT_EQ(file.Length(), 0);
    EXPECT_FALSE(file.Open(dir.File("missing.bin").c_str()));
    EXPECT_FALSE(file.OpenStream(dir.File("missing.bin").c_str()));

    // A folder opens with fopen, but it is no file to read.
    std::filesystem::create_directory(dir.File("folder.bin"));
    EXPECT_FALSE(file.Open(dir.File("folder.bin").c_str()));
    EXPECT_FALSE(file.IsOpened());
    EXPECT_FALSE(file.OpenStream(dir.File("folder.bin").c_str()));
    EXPECT_FALSE(file.IsOpened());
}

// A seek to a place the data cannot have: the next read is 0 with the error
// flag in both kinds of reader, and a later seek makes reading work again.
TEST(BinFile, BadSeeksFailTheNextReadInEveryMode) {
    TempDir dir;
    const std::string bytes("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
    const std::string path = dir.Write("eight.bin", bytes);
    // One place before the start and two near the top of the range. From INT64_MAX - 2 a read of
    // four bytes would end past the largest int64, so a bounds check that adds the size to the
    // position would overflow.
    const int64 offsets[] = {-4, INT64_MAX - 2, INT64_MAX};
    for (const bool streaming : {false, true}) {
        for (const int64 offset : offsets) {
            qelBinFile in;
            if (streaming) {
                ASSERT_TRUE(in.OpenStream(path.c_str()));
            } else {
                // The cast is needed because Attach takes a non-const pointer; the block is just
                // read here.
                in.Attach(const_cast<char*>(bytes.data()), 8, false);
            }
            EXPECT_EQ(in.Read32(), 0x04030201u);
            in.Seek(offset);
            EXPECT_EQ(in.Read32(), 0u) << streaming << " " << offset;
            EXPECT_TRUE(in.HasError()) << streaming << " " << offset;
            in.ClearError();
            // The second half of the file, bytes 05 to 08, must be readable again after the bad
            // seek.
            in.Seek(4);
            EXPECT_EQ(in.Read32(), 0x08070605u) << streaming << " " << offset;
            EXPECT_FALSE(in.HasError()) << streaming << " " << offset;
        }
    }
}

TEST(BinFile, AttachedBlocksAreFreedOnlyWhenOwned) {
    // A block that is not the heap's would end the program if Close freed it.
    std::vector<uint8> caller(8, 0x5A);
    {
        qelBinFile file;
        file.Attach(caller.data(), 8, false);
        file.Close();
        EXPECT_EQ(file.GetBuffer(), nullptr);
    }
    EXPECT_EQ(caller[0], 0x5A);

    // The count before any allocation is the reference: an owned block must bring it back to this
    // number.
    const int32 blocks = qelHeap::BlockCount(g_tagStatic);
    void* owned = QEL_MALLOC(16, g_tagStatic);
    {
        qelBinFile file;
        file.Attach(owned, 16, true);
    }
    EXPECT_EQ(qelHeap::BlockCount(g_tagStatic), blocks);

    void* kept = QEL_MALLOC(16, g_tagStatic);
    qelBinFile file;
    file.Attach(kept, 16, true);
    // Detach hands the block and the duty to free it back to the caller. Close then leaves it
    // alone, so the count stays one higher until QEL_FREE.
    EXPECT_EQ(file.Detach(), kept);
    EXPECT_EQ(file.BufferLength(), 0);
    file.Close();
    EXPECT_EQ(qelHeap::BlockCount(g_tagStatic), blocks + 1);
    QEL_FREE(kept);
}

TEST(BinFile, ExistsAndSaveBuffer) {
    TempDir dir;
    // Exists answers true for a folder as well as for a file.
    EXPECT_TRUE(qelBinFile::Exists(dir.Path().c_str()));
    EXPECT_FALSE(qelBinFile::Exists(dir.File("none").c_str()));

    qelBinFile empty;
    // With nothing attached the call must fail before it creates the file, so no empty file is
    // left behind.
    EXPECT_FALSE(empty.SaveBuffer(dir.File("never.bin").c_str()));
    EXPECT_FALSE(std::filesystem::exists(dir.File("never.bin")));

    char data[4] = {'d', 'a', 't', 'a'};
    qelBinFile file;
    file.Attach(data, 4, false);
    EXPECT_TRUE(file.SaveBuffer(dir.File("saved.bin").c_str()));
    EXPECT_EQ(dir.Read("saved.bin"), "data");
    EXPECT_TRUE(qelBinFile::Exists(dir.File("saved.bin").c_str()));
    // Missing parent folders are not created; the save fails.
    EXPECT_FALSE(file.SaveBuffer(dir.File("no/such/folder.bin").c_str()));
}

TEST(BinFile, FailedWritesAreReported) {
    qelBinFile unopened;
    EXPECT_FALSE(unopened.Write8(1));
    EXPECT_TRUE(unopened.HasError());
    // A failed write does not advance the position, unlike the failed stream read above, which
    // moves on by the size of the value.
    EXPECT_EQ(unopened.Position(), 0);

    // A device that is always full refuses every byte once buffering is off.
    qelBinFile full;
    ASSERT_TRUE(full.Create("/dev/full"));
    // With buffering on, these few bytes would be accepted into memory and the error would come no
    // sooner than the flush. The C standard allows setvbuf only before any other operation on the
    // file, so it follows Create directly.
    std::setvbuf(full.GetFile(), nullptr, _IONBF, 0);
    EXPECT_FALSE(full.Write32(7));
    EXPECT_FALSE(full.WriteString("text"));
    EXPECT_TRUE(full.HasError());
    EXPECT_EQ(full.Position(), 0);
}

TEST(BinFile, ReadsThroughThePackageFileSystem) {
    // The length is given because the data contains NUL bytes; built from the literal alone, the
    // string would end after its first byte.
    MountedPackage package({{"data/blob.bin", std::string("\x01\x00\x02\x00", 4)}, {"data/empty.bin", ""}});
    qelBinFile file;
    ASSERT_TRUE(file.OpenFromPackage("data/blob.bin"));
    EXPECT_EQ(file.Read16(), 1);
    EXPECT_EQ(file.Read16(), 2);
    // An empty entry is refused in the same way as an empty file on disk. The same object is
    // reused, so opening again has to replace what it held.
    EXPECT_FALSE(file.OpenFromPackage("data/empty.bin"));
    EXPECT_FALSE(file.OpenFromPackage("data/missing.bin"));

    package.Dir().Write("loose.bin", "\x05");
    // The name is relative and is found in the package's work folder, where the line above put the
    // file.
    ASSERT_TRUE(file.OpenFromDisk("loose.bin"));
    EXPECT_EQ(file.Read8(), 5);
    EXPECT_FALSE(file.OpenFromDisk("missing.bin"));
}

}  // namespace binFileTest

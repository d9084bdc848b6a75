/*
 * Checks qelPacketBuffer, a byte buffer with a capacity, a length, a position and an error flag,
 * against bytes written out by hand and against zlib itself. Most tests fill a buffer through
 * Holding, which leaves it ready to be read from the start, and compare the result through
 * Content. A failed read or write sets the flag, and from then on reads give zero and writes are
 * refused until the buffer is cleared; a buffer without storage stays in error even then. The
 * later tests cover compression and feed random bytes to the readers and to Decompress.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <climits>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "framework/kstring.h"
#include "network/packetbuff/packetBuffer.h"
#include "support/tempDir.h"

namespace packetBufferTest {

using Bytes = std::vector<uint8>;

// Takes everything from the first byte up to the length, whatever the position is, so it can be
// called in the middle of reading without disturbing it.
Bytes Content(const qelPacketBuffer& buffer) {
    return Bytes(buffer.GetData(), buffer.GetData() + buffer.GetLength());
}

// prefix, count times value, then suffix.
Bytes Repeat(Bytes prefix, int count, uint8 value, const Bytes& suffix = {}) {
    prefix.insert(prefix.end(), count, value);
    prefix.insert(prefix.end(), suffix.begin(), suffix.end());
    return prefix;
}

// SetData leaves the position at 0, so reads start at the first byte. Bytes that do not fit the
// capacity fail the expectation here, which is why tests with larger content pass a capacity of
// their own.
qelPacketBuffer Holding(const Bytes& bytes, int32 capacity = qelPacketBuffer::DEFAULT_SIZE) {
    qelPacketBuffer buffer(capacity);
    EXPECT_TRUE(buffer.SetData(bytes.data(), static_cast<int32>(bytes.size())));
    return buffer;
}

// A zlib stream made here, not by the buffer, of count bytes of one value.
Bytes ZlibStreamOf(int count, uint8 value) {
    Bytes plain(count, value);
    // compressBound gives the worst case for the room. compress takes `size` as the room and hands
    // it back as the bytes used, hence the resize afterwards.
    uLongf size = compressBound(plain.size());
    Bytes stream(size);
    EXPECT_EQ(compress(stream.data(), &size, plain.data(), plain.size()), Z_OK);
    stream.resize(size);
    return stream;
}

// ---- Writes: each value's bytes, written by hand ----

struct WriteCase {
    const char* name;
    // Returns the write's own answer, which the test requires to be true.
    std::function<bool(qelPacketBuffer&)> write;
    Bytes expected;
};
void PrintTo(const WriteCase& c, std::ostream* out) { *out << c.name; }

// Varints go out seven bits at a time, lowest first, with the top bit set on each byte but the
// last: 300 is 0x2C plus 2 times 128, so 0xAC then 0x02. For 2^63 nine empty groups come before
// the one that holds bit 63. Fixed-size numbers are big-endian, floats by their bit pattern, and a
// string is its varint length followed by its bytes, NULs included and no terminator added.
std::vector<WriteCase> WriteCases() {
    return {
        {"varint 127", [](qelPacketBuffer& b) { return b.WriteVarInt(127); }, {0x7F}},
        {"varint 128", [](qelPacketBuffer& b) { return b.WriteVarInt(128); }, {0x80, 0x01}},
        {"varint 300", [](qelPacketBuffer& b) { return b.WriteVarInt(300); }, {0xAC, 0x02}},
        {"varint 0", [](qelPacketBuffer& b) { return b.WriteVarInt(0); }, {0x00}},
        {"varint top bit", [](qelPacketBuffer& b) { return b.WriteVarInt(1ull << 63); }, Repeat({}, 9, 0x80, {0x01})},
        {"varint all ones", [](qelPacketBuffer& b) { return b.WriteVarInt(~0ull); }, Repeat({}, 9, 0xFF, {0x01})},
        {"int32", [](qelPacketBuffer& b) { return b.WriteInt32(0x01020304); }, {0x01, 0x02, 0x03, 0x04}},
        {"int32 negative", [](qelPacketBuffer& b) { return b.WriteInt32(-2); }, {0xFF, 0xFF, 0xFF, 0xFE}},
        {"uint32", [](qelPacketBuffer& b) { return b.WriteUInt32(0xDEADBEEF); }, {0xDE, 0xAD, 0xBE, 0xEF}},
        {"int16", [](qelPacketBuffer& b) { return b.WriteInt16(-2); }, {0xFF, 0xFE}},
        {"uint16", [](qelPacketBuffer& b) { return b.WriteUInt16(0xABCD); }, {0xAB, 0xCD}},
        {"int64 high half first", [](qelPacketBuffer& b) { return b.WriteInt64(0x0102030405060708ll); },
         {1, 2, 3, 4, 5, 6, 7, 8}},
        {"float", [](qelPacketBuffer& b) { return b.WriteFloat(1.0f); }, {0x3F, 0x80, 0x00, 0x00}},
        {"float negative", [](qelPacketBuffer& b) { return b.WriteFloat(-2.5f); }, {0xC0, 0x20, 0x00, 0x00}},
        {"byte", [](qelPacketBuffer& b) { return b.WriteByte(0xAB); }, {0xAB}},
        {"string", [](qelPacketBuffer& b) { return b.WriteString(qelStr("abc")); }, {0x03, 'a', 'b', 'c'}},
        {"string with NUL", [](qelPacketBuffer& b) { return b.WriteString("a\0b", 3); }, {0x03, 'a', 0, 'b'}},
        {"empty string", [](qelPacketBuffer& b) { return b.WriteString(qelStr()); }, {0x00}},
        {"string of 127", [](qelPacketBuffer& b) { return b.WriteString(std::string(127, 'x').c_str(), 127); },
         Repeat({0x7F}, 127, 'x')},
        {"string of 128", [](qelPacketBuffer& b) { return b.WriteString(std::string(128, 'x').c_str(), 128); },
         Repeat({0x80, 0x01}, 128, 'x')},
    };
}

class PacketWrite : public testing::TestWithParam<WriteCase> {};

TEST_P(PacketWrite, StoresTheWireBytes) {
    qelPacketBuffer buffer;
    ASSERT_TRUE(GetParam().write(buffer));
    EXPECT_FALSE(buffer.Error());
    EXPECT_EQ(Content(buffer), GetParam().expected);
    EXPECT_EQ(buffer.GetPosition(), buffer.GetLength());
}

INSTANTIATE_TEST_SUITE_P(Cases, PacketWrite, testing::ValuesIn(WriteCases()),
                         [](const testing::TestParamInfo<WriteCase>& info) {
                             std::string name = info.param.name;
                             // googletest takes only letters, digits and underscores in these
                             // names, so "varint 127" becomes varint_127. The names must still
                             // differ after this. The cast is needed because isalnum is undefined
                             // for a negative char.
                             for (char& c : name)
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

TEST(PacketBuffer, VarIntSizeCountsGroups) {
    // Seven bits fit in a group, so the size grows at 2^7 and 2^14. The value 0 still takes one
    // byte, and 64 bits take ten, nine full groups and one bit.
    EXPECT_EQ(qelPacketBuffer::VarIntSize(0), 1);
    EXPECT_EQ(qelPacketBuffer::VarIntSize(127), 1);
    EXPECT_EQ(qelPacketBuffer::VarIntSize(128), 2);
    EXPECT_EQ(qelPacketBuffer::VarIntSize(16383), 2);
    EXPECT_EQ(qelPacketBuffer::VarIntSize(16384), 3);
    EXPECT_EQ(qelPacketBuffer::VarIntSize(1ull << 63), 10);
}

TEST(PacketBuffer, ReadsTheWireBytes) {
    qelPacketBuffer buffer = Holding({0xFF, 0xFE,                                // int16 -2
                                      0x01, 0x02, 0x03, 0x04,                    // int32
                                      0x3F, 0x80, 0x00, 0x00,                    // float 1
                                      0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // int64
                                      0xAC, 0x02,                                // varint 300
                                      0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01,  // 2^63
                                      0x03, 'a', 0x00, 'b',                      // string with NUL
                                      0x9C});                                    // byte
    // The reads must follow the order of the bytes above, since each starts where the last one
    // ended.
    EXPECT_EQ(buffer.ReadInt16(), -2);
    EXPECT_EQ(buffer.ReadInt32(), 0x01020304);
    EXPECT_EQ(buffer.ReadFloat(), 1.0f);
    EXPECT_EQ(buffer.ReadInt64(), 0x0102030405060708ll);
    EXPECT_EQ(buffer.ReadVarInt(), 300u);
    EXPECT_EQ(buffer.ReadVarInt(), 1ull << 63);
    qelStr text = buffer.ReadString();
    // The length is required first because the next line compares three bytes by count; a C string
    // comparison would stop at the NUL in the middle.
    ASSERT_EQ(text.Length(), 3);
    EXPECT_EQ(std::memcmp(text.c_str(), "a\0b", 3), 0);
    EXPECT_EQ(buffer.PeekByte(), 0x9C);
    EXPECT_EQ(buffer.ReadByte(), 0x9C);
    EXPECT_FALSE(buffer.Error());
    // A look past the end is no failure; a read past it is.
    EXPECT_EQ(buffer.PeekByte(), 0);
    EXPECT_FALSE(buffer.Error());
    EXPECT_EQ(buffer.ReadByte(), 0);
    EXPECT_TRUE(buffer.Error());
}

TEST(PacketBuffer, StringFitsExactRoomOnlyWithAOneByteCount) {
    // 127 characters and a one-byte length fill 128 exactly. 128 characters need two bytes of
    // length, 130 in all, so 129 is one too few. The refused write must leave nothing behind, not
    // even the length bytes, as the zero length and position show.
    qelPacketBuffer fits(128);
    EXPECT_TRUE(fits.WriteString(std::string(127, 'y').c_str(), 127));
    EXPECT_EQ(fits.GetLength(), 128);

    qelPacketBuffer tooLong(129);
    EXPECT_FALSE(tooLong.WriteString(std::string(128, 'y').c_str(), 128));
    EXPECT_TRUE(tooLong.Error());
    EXPECT_EQ(tooLong.GetLength(), 0);
    EXPECT_EQ(tooLong.GetPosition(), 0);
}

TEST(PacketBuffer, FullBufferRefusesEveryLaterWrite) {
    qelPacketBuffer buffer;
    // 299 values of four bytes are 1196 bytes, which is the whole default capacity, so the next
    // write of any size fails.
    for (int i = 0; i < 299; i++) ASSERT_TRUE(buffer.WriteInt32(i)) << i;
    EXPECT_EQ(buffer.GetLength(), 1196);
    EXPECT_FALSE(buffer.HasRoom(1));
    EXPECT_FALSE(buffer.WriteInt32(299));
    EXPECT_TRUE(buffer.Error());
    EXPECT_FALSE(buffer.WriteInt32(300));
    EXPECT_FALSE(buffer.WriteByte(1));
    EXPECT_EQ(buffer.GetLength(), 1196);
    // Clearing drops the content as well as the flag, so there is room to write again.
    buffer.Clear();
    EXPECT_FALSE(buffer.Error());
    EXPECT_TRUE(buffer.WriteInt32(1));
}

TEST(PacketBuffer, FlagRefusesAWriteThatAloneWouldFit) {
    qelPacketBuffer buffer;
    ASSERT_TRUE(buffer.SetData(Bytes(1194, 7).data(), 1194));
    // SetData left the position at 0, so it is moved to the end by hand, with two bytes of room
    // behind it.
    buffer.Skip(1194);
    EXPECT_TRUE(buffer.HasRoom(2));
    // Four bytes do not fit in two, and this sets the flag. The int16 after it would fit, yet it
    // is refused because of the flag alone, and HasRoom answers no for the same reason.
    EXPECT_FALSE(buffer.WriteInt32(1));
    EXPECT_FALSE(buffer.WriteInt16(1));
    EXPECT_FALSE(buffer.HasRoom(1));
    EXPECT_EQ(buffer.GetLength(), 1194);
    EXPECT_EQ(buffer.GetPosition(), 1194);
}

TEST(PacketBuffer, ShortReadLeavesThePositionAndReadsZerosAfter) {
    qelPacketBuffer buffer = Holding({9, 1, 2, 3});
    EXPECT_EQ(buffer.ReadByte(), 9);
    // Three bytes are left and four are needed, so nothing is consumed. The ReadByte further down
    // gives 0 although a byte with value 1 is waiting at the position.
    EXPECT_EQ(buffer.ReadInt32(), 0);
    EXPECT_TRUE(buffer.Error());
    EXPECT_EQ(buffer.GetPosition(), 1);
    EXPECT_EQ(buffer.ReadByte(), 0);
    EXPECT_EQ(buffer.ReadInt16(), 0);
    EXPECT_EQ(buffer.ReadVarInt(), 0u);
    EXPECT_TRUE(buffer.ReadString().IsEmpty());
    EXPECT_EQ(buffer.GetPosition(), 1);

    // Six bytes would hold one half of an int64 but not both. The position of 0 shows that the
    // first half is not consumed on its own.
    qelPacketBuffer sixLeft = Holding({1, 2, 3, 4, 5, 6});
    EXPECT_EQ(sixLeft.ReadInt64(), 0);
    EXPECT_TRUE(sixLeft.Error());
    EXPECT_EQ(sixLeft.GetPosition(), 0);
}

TEST(PacketBuffer, StringLongerThanTheContentConsumesOnlyItsCount) {
    qelPacketBuffer buffer = Holding({0x05, 'a', 'b'});
    EXPECT_TRUE(buffer.ReadString().IsEmpty());
    EXPECT_TRUE(buffer.Error());
    // The length byte was read without trouble and stays consumed; only the text, five bytes asked
    // for and two there, is left alone.
    EXPECT_EQ(buffer.GetPosition(), 1);

    // A count near 2^64 must not wrap the comparison.
    qelPacketBuffer huge = Holding(Repeat({}, 9, 0xFF, {0x01}));
    // The length here is 2^64 - 1. Added to position 10 it would wrap round to 9, which looks as
    // if it were inside the content.
    EXPECT_TRUE(huge.ReadString().IsEmpty());
    EXPECT_TRUE(huge.Error());
}

TEST(PacketBuffer, VarIntOfMoreThanTenGroupsOrCutShortReadsZero) {
    const Bytes cases[] = {
        Repeat({}, 10, 0x80, {0x01}),  // eleven groups
        Repeat({}, 20, 0xFF),         // never ends
        {0x80},                       // cut after the first group
        {0xFF, 0xFF},                 // cut after the second
    };
    for (const Bytes& bytes : cases) {
        qelPacketBuffer buffer = Holding(bytes);
        EXPECT_EQ(buffer.ReadVarInt(), 0u) << bytes.size();
        EXPECT_TRUE(buffer.Error()) << bytes.size();
        // Ten groups are enough for 64 bits, so the reader gives up there even when more bytes
        // with the top bit set follow.
        EXPECT_LE(buffer.GetPosition(), 10);
    }
}

TEST(PacketBuffer, SizesAndCountsFromOutsideAreRefused) {
    qelPacketBuffer buffer(16);
    buffer.Resize(-1);
    EXPECT_TRUE(buffer.Error());
    // A refused resize leaves the old storage as it was.
    EXPECT_EQ(buffer.GetCapacity(), 16);

    // The buffer is cleared before each attempt because a flag left from the one before would
    // refuse the call by itself and hide whether the argument was checked.
    buffer.Clear();
    EXPECT_FALSE(buffer.SetData("abcd", -1));
    EXPECT_TRUE(buffer.Error());
    buffer.Clear();
    EXPECT_FALSE(buffer.SetData(Bytes(17).data(), 17));
    EXPECT_TRUE(buffer.Error());
    EXPECT_EQ(buffer.GetLength(), 0);

    for (int32 count : {-1, 17, INT_MAX}) {
        buffer.Clear();
        EXPECT_FALSE(buffer.Skip(count)) << count;
        EXPECT_TRUE(buffer.Error()) << count;
        EXPECT_EQ(buffer.GetPosition(), 0) << count;
    }
    buffer.Clear();
    // Nothing has been stored, so the length is 0 and the skip still succeeds: the limit is the
    // capacity, not the content.
    EXPECT_TRUE(buffer.Skip(16));
    EXPECT_FALSE(buffer.HasRoom(1));
    // A plain comparison of position plus count with the capacity would accept -1 (15 against 16),
    // so negative counts need their own refusal.
    EXPECT_FALSE(buffer.HasRoom(-1));

    qelPacketBuffer negative(-5);
    EXPECT_TRUE(negative.Error());
    EXPECT_EQ(negative.GetData(), nullptr);
    EXPECT_FALSE(negative.WriteByte(1));
}

TEST(PacketBuffer, ReadBufferMovesCountedBytesAndChecksBothSides) {
    qelPacketBuffer source = Holding({1, 2, 3, 4, 5});
    source.ReadByte();
    qelPacketBuffer target(3);
    // This byte must be gone afterwards: ReadBuffer replaces the target's content and leaves it
    // rewound, ready to be read.
    target.WriteByte(0xEE);
    EXPECT_TRUE(source.ReadBuffer(target, 3));
    EXPECT_EQ(Content(target), (Bytes{2, 3, 4}));
    EXPECT_EQ(target.GetPosition(), 0);
    EXPECT_EQ(source.GetPosition(), 4);

    // The shortage is on the source's side, so only the source is flagged. The target is emptied
    // all the same and does not keep the three bytes from before.
    EXPECT_FALSE(source.ReadBuffer(target, 2));  // one byte left
    EXPECT_TRUE(source.Error());
    EXPECT_FALSE(target.Error());
    EXPECT_EQ(target.GetLength(), 0);

    // A count of 4 is there in the source but exceeds the target's capacity of 3. For these counts
    // both buffers are flagged and the source does not move.
    for (int32 count : {4, -1, INT_MAX}) {
        qelPacketBuffer from = Holding({1, 2, 3, 4, 5});
        qelPacketBuffer to(3);
        EXPECT_FALSE(from.ReadBuffer(to, count)) << count;
        EXPECT_TRUE(from.Error()) << count;
        EXPECT_TRUE(to.Error()) << count;
        EXPECT_EQ(from.GetPosition(), 0) << count;
    }
}

TEST(PacketBuffer, AppendStoresTheOtherContentWithinTheCapacity) {
    qelPacketBuffer other = Holding({7, 8, 9});
    other.ReadByte();  // the other's position does not matter
    // Two bytes and then three fill the capacity of 5 exactly, so the second append has no room
    // and must store nothing.
    qelPacketBuffer buffer(5);
    buffer.WriteInt16(0x0102);
    EXPECT_TRUE(buffer.AppendBuffer(other));
    EXPECT_EQ(Content(buffer), (Bytes{1, 2, 7, 8, 9}));
    EXPECT_FALSE(buffer.AppendBuffer(other));
    EXPECT_TRUE(buffer.Error());
    EXPECT_EQ(buffer.GetLength(), 5);
}

TEST(PacketBuffer, RewritingAfterRewindKeepsTheLength) {
    qelPacketBuffer buffer(8);
    buffer.WriteInt64(0);
    // Rewinding moves only the position. The four bytes written next end at 4, inside the old
    // length of 8, and the length grows only when a write passes it.
    buffer.Rewind();
    EXPECT_TRUE(buffer.WriteInt32(0x0A0B0C0D));
    EXPECT_EQ(buffer.GetLength(), 8);
    EXPECT_EQ(Content(buffer), (Bytes{0x0A, 0x0B, 0x0C, 0x0D, 0, 0, 0, 0}));
}

TEST(PacketBuffer, ResizeKeepsContentAndLowersLengthAndPosition) {
    qelPacketBuffer buffer(8);
    buffer.WriteInt64(0x0102030405060708ll);
    buffer.Resize(16);
    EXPECT_EQ(Content(buffer), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    // Length and position were both 8 and would lie outside the new storage, so both come down to
    // 3.
    buffer.Resize(3);
    EXPECT_EQ(buffer.GetCapacity(), 3);
    EXPECT_EQ(buffer.GetPosition(), 3);
    EXPECT_EQ(Content(buffer), (Bytes{1, 2, 3}));

    buffer.Resize(0);
    // Resizing to 0 gives up the storage, so the next write fails and sets the flag that the later
    // resize has to lift.
    EXPECT_EQ(buffer.GetData(), nullptr);
    EXPECT_FALSE(buffer.WriteByte(1));
    EXPECT_TRUE(buffer.Error());
    buffer.Resize(4);  // fresh storage: a usable, empty buffer
    EXPECT_FALSE(buffer.Error());
    EXPECT_EQ(buffer.GetLength(), 0);
    EXPECT_TRUE(buffer.WriteInt32(5));
}

TEST(PacketBuffer, CopyTakesTheWholeStorageAndState) {
    qelPacketBuffer source(6);
    source.WriteInt32(0x01020304);
    source.Rewind();
    // The position is 1 when the copy is made, so a copy that started again at 0 would show.
    source.ReadByte();
    qelPacketBuffer copy(source);
    EXPECT_EQ(copy.GetCapacity(), 6);
    EXPECT_EQ(copy.GetPosition(), 1);
    EXPECT_EQ(Content(copy), (Bytes{1, 2, 3, 4}));
    // Each buffer needs storage of its own, or a write to one would change the other.
    EXPECT_NE(copy.GetData(), source.GetData());

    qelPacketBuffer assigned(100);
    assigned = source;
    // The assigned buffer takes the source's capacity and does not keep its own larger 100 bytes.
    EXPECT_EQ(assigned.GetCapacity(), 6);
    EXPECT_EQ(assigned.ReadByte(), 2);
    // Assigning a buffer to itself must not give up the storage before it is copied; the position
    // of 2 shows that the state came through.
    assigned = assigned;
    EXPECT_EQ(assigned.GetPosition(), 2);
}

TEST(PacketBuffer, BufferWithoutStorageStaysInErrorAndSoDoItsCopies) {
    ScopedWorkDir work;  // the assertion writes its dump here
    // Size 0 fails an assertion that writes its dump and then lets the program go on. The working
    // directory has to be set before this, so the dump lands where the next line reads it.
    qelPacketBuffer empty(0);
    EXPECT_NE(work.Dir().Read("assert_0000.txt").find("Condition: nBufferSize != 0"), std::string::npos);
    EXPECT_TRUE(empty.Error());
    // Clear lifts the flag only when there is storage; without it every later call must go on
    // failing, even storing zero bytes.
    empty.Clear();
    EXPECT_TRUE(empty.Error());
    EXPECT_FALSE(empty.WriteByte(1));
    EXPECT_FALSE(empty.SetData("a", 0));
    EXPECT_FALSE(empty.Compress());
    EXPECT_FALSE(empty.Decompress());
    qelStr dump;
    empty.HexDump(dump);
    EXPECT_TRUE(dump.IsEmpty());

    qelPacketBuffer copy(empty);
    EXPECT_TRUE(copy.Error());
    EXPECT_EQ(copy.GetData(), nullptr);
    qelPacketBuffer assigned;
    assigned.WriteByte(1);
    // The target had storage and content, and must give up both instead of keeping its old byte.
    assigned = empty;
    EXPECT_TRUE(assigned.Error());
    EXPECT_EQ(assigned.GetData(), nullptr);
    EXPECT_EQ(assigned.GetLength(), 0);
}

TEST(PacketBuffer, HexDumpEndsTheLineAfterTheLastByte) {
    qelPacketBuffer buffer = Holding({0x01, 0xAB});
    qelStr dump("> ");
    // The dump is added after the text already in the string. Bytes are separated by a space, and
    // the line ends only after a last byte, so an empty buffer adds nothing.
    buffer.HexDump(dump);
    EXPECT_STREQ(dump.c_str(), "> 01 AB\n");

    qelPacketBuffer empty;
    qelStr none;
    empty.HexDump(none);
    EXPECT_TRUE(none.IsEmpty());
}

// ---- Compression ----

TEST(PacketCompress, DistinctBytesStayUncompressed) {
    Bytes distinct;
    // The values run from 1 to 248 with no repeat, so deflate finds nothing to save. That is a
    // plain no, not an error: the content stays and can be sent as it is.
    for (int i = 0; i < 20; i++) distinct.push_back(static_cast<uint8>(i * 13 + 1));
    qelPacketBuffer buffer = Holding(distinct);
    EXPECT_FALSE(buffer.Compress());
    EXPECT_EQ(Content(buffer), distinct);
    EXPECT_FALSE(buffer.Error());
}

TEST(PacketCompress, LargeBufferNeverOverrunsTheDatagramScratch) {
    // A stream longer than a whole datagram cannot be sent: refused, whatever
    // room the buffer itself has.
    std::mt19937 random(1200);
    // Random bytes do not shrink, so the stream is about 3000 bytes. The capacity of 4000 would
    // hold it, which leaves the datagram limit of 1200 as the only reason to refuse.
    Bytes noise(3000);
    for (uint8& b : noise) b = static_cast<uint8>(random());
    qelPacketBuffer buffer = Holding(noise, 4000);
    EXPECT_FALSE(buffer.Compress());
    EXPECT_EQ(Content(buffer), noise);

    qelPacketBuffer zeros = Holding(Bytes(3000, 0), 4000);
    EXPECT_TRUE(zeros.Compress());
    EXPECT_LE(zeros.GetLength(), 1200);
}

TEST(PacketCompress, ZerosShrinkBehindTheTypeByteAndInflateBack) {
    qelPacketBuffer buffer = Holding(Bytes(1000, 0));
    ASSERT_TRUE(buffer.Compress());
    ASSERT_GE(buffer.GetLength(), 2);
    EXPECT_LT(buffer.GetLength(), 1000);
    EXPECT_EQ(buffer.GetData()[0], 0x0A);
    // 0x78 is the usual first byte of a zlib stream, so the stream starts right behind the type
    // byte.
    EXPECT_EQ(buffer.GetData()[1], 0x78);
    EXPECT_EQ(buffer.GetPosition(), buffer.GetLength());

    // zlib itself, not the buffer, reads the stream back.
    Bytes plain(1000, 0xFF);
    uLongf size = plain.size();
    // The type byte is not part of the stream, so zlib is given the data from the second byte on.
    ASSERT_EQ(uncompress(plain.data(), &size, buffer.GetData() + 1, buffer.GetLength() - 1), Z_OK);
    EXPECT_EQ(plain, Bytes(1000, 0));
}

// The stream is zlib's one-call stream at the default level byte for byte,
// call after call (the deflate state is kept and reset between datagrams),
// on this thread and on another.
TEST(PacketCompress, TheStreamIsZlibsOneCallStreamEveryTime) {
    std::mt19937 random(12);
    std::vector<Bytes> inputs = {Bytes(1000, 0), Bytes(1196, 7)};
    for (int length : {60, 700, 1196}) {
        Bytes text;
        // The string has 20 characters, so the index never reaches its terminating NUL.
        for (int i = 0; i < length; i++) text.push_back(static_cast<uint8>("the quick brown fox "[random() % 20]));
        inputs.push_back(text);
    }
    const auto oracle = [](const Bytes& input) {
        Bytes stream(compressBound(static_cast<uLong>(input.size())));
        uLongf size = stream.size();
        compress(stream.data(), &size, input.data(), static_cast<uLong>(input.size()));
        stream.resize(size);
        stream.insert(stream.begin(), 0x0A);
        return stream;
    };
    const auto compressAll = [&] {
        std::vector<Bytes> out;
        // The second pass compresses the same inputs again, so anything left over from an earlier
        // datagram would change a stream.
        for (int pass = 0; pass < 2; pass++) {
            for (const Bytes& input : inputs) {
                qelPacketBuffer buffer = Holding(input);
                // The answer is not checked here: a refusal would leave the raw bytes, which
                // differ from the expected stream and fail the comparison.
                buffer.Compress();
                out.push_back(Content(buffer));
            }
        }
        return out;
    };
    std::vector<Bytes> expected;
    for (int pass = 0; pass < 2; pass++) {
        for (const Bytes& input : inputs) expected.push_back(oracle(input));
    }
    EXPECT_EQ(compressAll(), expected);
    std::vector<Bytes> onWorker;
    std::thread worker([&] { onWorker = compressAll(); });
    // `onWorker` is written by the other thread and may be read only after the join.
    worker.join();
    EXPECT_EQ(onWorker, expected);
}

TEST(PacketCompress, RoundTripThroughTheReceiversBuffer) {
    std::mt19937 random(7);
    for (int length : {100, 500, 1196}) {
        Bytes datagram;
        // Only three different letters occur, so the text shrinks well even at 100 bytes, and
        // Compress can be required to succeed.
        for (int i = 0; i < length; i++) datagram.push_back(static_cast<uint8>("abcab"[random() % 5]));
        qelPacketBuffer sent = Holding(datagram);
        ASSERT_TRUE(sent.Compress()) << length;
        qelPacketBuffer received;
        // The receiver drops the type byte first, since Decompress expects the bare zlib stream.
        // Afterwards the position is 0, so the message can be read at once.
        ASSERT_TRUE(received.SetData(sent.GetData() + 1, sent.GetLength() - 1));
        ASSERT_TRUE(received.Decompress()) << length;
        EXPECT_EQ(Content(received), datagram) << length;
        EXPECT_EQ(received.GetPosition(), 0);
    }
}

TEST(PacketCompress, DecompressTakesAtMostTheSlotSize) {
    struct Case {
        int inflated;
        bool accepted;
    } cases[] = {{1196, true}, {1197, false}, {2000, false}, {2001, false}, {100000, false}};
    // The inflated size decides, not the size of the stream: 100000 equal bytes arrive as a stream
    // that easily fits the buffer and must still be refused. 1196 is the last size accepted and
    // 1197 the first refused.
    for (const Case& c : cases) {
        Bytes stream = ZlibStreamOf(c.inflated, 0x5A);
        qelPacketBuffer buffer = Holding(stream);
        EXPECT_EQ(buffer.Decompress(), c.accepted) << c.inflated;
        // A refused stream does not set the flag, and the content is still the stream as it came.
        EXPECT_FALSE(buffer.Error());
        if (c.accepted) {
            EXPECT_EQ(Content(buffer), Bytes(c.inflated, 0x5A));
        } else {
            EXPECT_EQ(Content(buffer), stream) << c.inflated;
        }
    }
}

TEST(PacketCompress, DecompressNeverWritesPastASmallerCapacity) {
    Bytes stream = ZlibStreamOf(100, 1);
    // 100 bytes are well under the 1196 allowed in general, but this buffer holds only 64. The
    // stream itself is short enough to fit, so the refusal comes from the inflated size.
    qelPacketBuffer small = Holding(stream, 64);
    EXPECT_FALSE(small.Decompress());
    EXPECT_EQ(Content(small), stream);
}

TEST(PacketCompress, CorruptOrCutStreamsAreRefusedUnchanged) {
    Bytes good = ZlibStreamOf(500, 3);
    Bytes flipped = good;
    flipped[good.size() / 2] ^= 0x55;
    Bytes badChecksum = good;
    // A zlib stream ends with a four-byte checksum of the plain data. Here its last byte is wrong,
    // so all the data inflates and only the final check can refuse it; the cut stream below lacks
    // three of those four bytes.
    badChecksum.back() ^= 0x01;
    Bytes cut(good.begin(), good.begin() + good.size() - 3);
    // The last two are a header cut after its first byte and bytes that are no zlib header at all.
    for (const Bytes& stream : {flipped, badChecksum, cut, Bytes{0x78}, Bytes{0x00, 0x00, 0x00}}) {
        qelPacketBuffer buffer = Holding(stream);
        EXPECT_FALSE(buffer.Decompress()) << stream.size();
        EXPECT_EQ(Content(buffer), stream);
    }
    qelPacketBuffer empty;
    EXPECT_FALSE(empty.Decompress());
}

// ---- Hostile input: random datagrams through every reader ----

TEST(PacketHostile, RandomBytesThroughEveryReaderStayInBounds) {
    // The seed is fixed, so a failing round can be run again with the same bytes.
    std::mt19937 random(20261213);
    qelPacketBuffer target(64);
    for (int round = 0; round < 2000; round++) {
        Bytes datagram(random() % 1197);
        for (uint8& b : datagram) b = static_cast<uint8>(random());
        qelPacketBuffer buffer = Holding(datagram);
        // Random bytes are hardly ever a valid stream, and a refusal leaves them as they were, so
        // the readers below still have a datagram to work on.
        if (round % 3 == 0) buffer.Decompress();
        // Every reader but PeekByte moves on or fails, so the content runs out sooner or later and
        // a read past the end stops the loop.
        while (!buffer.Error()) {
            switch (random() % 9) {
                case 0: buffer.ReadByte(); break;
                case 1: buffer.ReadInt16(); break;
                case 2: buffer.ReadInt32(); break;
                case 3: buffer.ReadFloat(); break;
                case 4: buffer.ReadInt64(); break;
                case 5: buffer.ReadVarInt(); break;
                case 6: buffer.ReadString(); break;
                // The count comes from the datagram itself and may be negative or huge after the
                // cast, so ReadBuffer has to check it against both buffers.
                case 7: buffer.ReadBuffer(target, static_cast<int32>(buffer.ReadVarInt())); break;
                case 8: buffer.PeekByte(); break;
            }
            ASSERT_LE(buffer.GetPosition(), buffer.GetLength());
            ASSERT_LE(buffer.GetLength(), buffer.GetCapacity());
        }
        // Once the flag is set the position must stay where it is, whatever is read afterwards.
        const int32 stopped = buffer.GetPosition();
        EXPECT_EQ(buffer.ReadInt32(), 0);
        EXPECT_EQ(buffer.GetPosition(), stopped);
    }
}

TEST(PacketHostile, RandomStreamsBehindAZlibHeaderNeverOverflow) {
    std::mt19937 random(5029);
    for (int round = 0; round < 2000; round++) {
        // These two bytes are a valid zlib header, so inflating goes past the header check and
        // works on the random bytes behind it.
        Bytes stream = {0x78, 0x9C};
        stream.resize(2 + random() % 300);
        for (size_t i = 2; i < stream.size(); i++) stream[i] = static_cast<uint8>(random());
        qelPacketBuffer buffer = Holding(stream);
        // Either answer is allowed for random data. An accepted stream must stay within the limit,
        // and a refused one must leave the buffer unchanged.
        if (buffer.Decompress()) {
            EXPECT_LE(buffer.GetLength(), qelPacketBuffer::MAX_INFLATED_SIZE);
        } else {
            EXPECT_EQ(Content(buffer), stream);
        }
    }
}

}  // namespace packetBufferTest

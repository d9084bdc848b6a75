// The zip reader on archives built byte by byte: what it accepts, what it
// refuses, and what it reads.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/unzip.h"
#include "support/tempDir.h"
#include "zipWriter.h"
#include "support/compressibleBytes.h"

namespace zipReaderTest {

// Opens small archives written to a temporary folder and compares the reader's data, positions and
// error codes with what was put in. A test describes entries in a ZipWriter, may alter header
// fields or raw bytes, and passes the result to Open, which registers the handle through Track. It
// then steps through the directory, and ReadCurrent opens, drains and closes the entry at the
// current position. The fixture closes the registered handles, so a test may stop at a failed
// assertion without leaking them. The last test needs no archive and runs without the fixture.
class ZipReader : public testing::Test {
protected:
    // Closes the archives before the members go, so no file is still open when m_dir is destroyed.
    ~ZipReader() override {
        for (Unzip_Archive* archive : m_open) Unzip_Close(archive);
    }

    // The counter gives each archive its own file name, so a test can open several without
    // overwriting one that is still in use. The result is null when the reader refuses the
    // archive.
    Unzip_Archive* Open(const ZipWriter& zip, ZipLayout* layout = nullptr) {
        const std::string path = zip.WriteTo(m_dir.File("test" + std::to_string(m_count++) + ".zip"), layout);
        return Track(Unzip_Open(path.c_str()));
    }
    // Takes finished bytes, for archives that are damaged after they were built.
    Unzip_Archive* Open(const std::string& bytes) {
        const std::string path = m_dir.Write("raw" + std::to_string(m_count++) + ".zip", bytes);
        return Track(Unzip_Open(path.c_str()));
    }
    // Null is passed through without being stored, so tests can check for a refusal and the
    // destructor meets valid handles alone.
    Unzip_Archive* Track(Unzip_Archive* archive) {
        if (archive) m_open.push_back(archive);
        return archive;
    }

    // The current entry's data read in chunks of the given size, or the first negative result.
    static std::string ReadCurrent(Unzip_Archive* archive, uint32 chunk, int32* error = nullptr) {
        std::string data;
        if (Unzip_OpenCurrentFile(archive) != UNZIP_OK) {
            // A failed open is reported as UNZIP_BAD_ZIPFILE whatever code the reader gave. Tests
            // that care about the exact code call Unzip_OpenCurrentFile themselves.
            if (error) *error = UNZIP_BAD_ZIPFILE;
            return data;
        }
        std::vector<char> buffer(chunk);
        for (;;) {
            const int32 read = Unzip_ReadCurrentFile(archive, buffer.data(), chunk);
            // The error is written on failure and otherwise left as it was, so callers set it to 0
            // beforehand. Data delivered before the failure is still returned.
            if (read < 0 && error) *error = read;
            if (read <= 0) break;
            data.append(buffer.data(), size_t(read));
        }
        Unzip_CloseCurrentFile(archive);
        return data;
    }

    // The buffer holds 511 characters and the terminator, and a longer name comes back cut.
    static std::string CurrentName(Unzip_Archive* archive) {
        char name[512];
        Unzip_GetCurrentFileInfo(archive, nullptr, nullptr, name, sizeof(name));
        return name;
    }

    // Declared first and so destroyed last, after the list of handles.
    TempDir m_dir;
    int m_count = 0;
    std::vector<Unzip_Archive*> m_open;
};

TEST_F(ZipReader, WalksTheDirectoryAndReadsStoredAndDeflatedEntries) {
    ZipWriter zip;
    zip.Add("defs/weapons.def", "weapon { damage 10 }");
    zip.Add("textures/wall.tga", CompressibleBytes(300000), ZipEntrySpec::DEFLATED);
    ZipEntrySpec& dated = zip.Add("readme.txt", "hello", ZipEntrySpec::DEFLATED);
    // Packs a DOS date into the high half and the time into the low half. Years count from 1980
    // and seconds are stored halved, so 17 June 2015 becomes 0x46D1, and 13:45 with a seconds
    // field of 29 becomes 0x6DBD.
    dated.dosDateTime = (uint32_t(((2015 - 1980) << 9) | (6 << 5) | 17) << 16) | (13 << 11) | (45 << 5) | 29;
    dated.externalAttributes = 0x20;
    Unzip_Archive* archive = Open(zip);
    ASSERT_NE(archive, nullptr);

    int32 count = -1, commentLength = -1;
    EXPECT_EQ(Unzip_GetGlobalInfo(archive, &count, &commentLength), UNZIP_OK);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(commentLength, 0);
    EXPECT_EQ(archive->precedingBytes, 0u);

    ASSERT_EQ(Unzip_GoToFirstFile(archive), UNZIP_OK);
    EXPECT_EQ(CurrentName(archive), "defs/weapons.def");
    // The 20 characters arrive as 7, 7 and 6, and a final read of 0 ends the loop.
    EXPECT_EQ(ReadCurrent(archive, 7), "weapon { damage 10 }");

    ASSERT_EQ(Unzip_GoToNextFile(archive), UNZIP_OK);
    EXPECT_EQ(CurrentName(archive), "textures/wall.tga");
    // Chunks that do not divide the 64 KiB input buffer.
    EXPECT_EQ(ReadCurrent(archive, 1000), CompressibleBytes(300000));

    ASSERT_EQ(Unzip_GoToNextFile(archive), UNZIP_OK);
    Unzip_FileInfo info;
    uint32 localOffset = 0;
    ASSERT_EQ(Unzip_GetCurrentFileInfo(archive, &info, &localOffset, nullptr, 0), UNZIP_OK);
    EXPECT_EQ(info.method, UNZIP_METHOD_DEFLATED);
    EXPECT_EQ(info.uncompressedSize, 5u);
    EXPECT_EQ(info.nameLength, 10);
    EXPECT_EQ(info.externalAttributes, 0x20u);
    EXPECT_EQ(info.date.year, 2015);
    // Months are counted from zero, so the stored 6 for June is read as 5.
    EXPECT_EQ(info.date.month, 5);
    EXPECT_EQ(info.date.day, 17);
    EXPECT_EQ(info.date.hours, 13);
    EXPECT_EQ(info.date.minutes, 45);
    // The stored 29 is doubled again.
    EXPECT_EQ(info.date.seconds, 58);
    EXPECT_EQ(Unzip_GoToNextFile(archive), UNZIP_END_OF_LIST);
}

TEST_F(ZipReader, TellAndEofFollowTheDeliveredBytes) {
    ZipWriter zip;
    zip.Add("a.txt", "0123456789", ZipEntrySpec::DEFLATED);
    Unzip_Archive* archive = Open(zip);
    ASSERT_EQ(Unzip_GoToFirstFile(archive), UNZIP_OK);
    ASSERT_EQ(Unzip_OpenCurrentFile(archive), UNZIP_OK);
    char buffer[16] = {};
    EXPECT_EQ(Unzip_ReadCurrentFile(archive, buffer, 4), 4);
    EXPECT_EQ(Unzip_Tell(archive), 4);
    EXPECT_EQ(Unzip_Eof(archive), 0);
    // Asks for more than is left: of ten bytes four are gone, so six come back. A short count is
    // normal at the end and no error.
    EXPECT_EQ(Unzip_ReadCurrentFile(archive, buffer, 16), 6);
    EXPECT_EQ(Unzip_Eof(archive), 1);
    // At the end, reads keep returning 0 and do not fail.
    EXPECT_EQ(Unzip_ReadCurrentFile(archive, buffer, 16), 0);
    EXPECT_EQ(Unzip_ReadCurrentFile(archive, buffer, 0), 0);
    EXPECT_EQ(Unzip_CloseCurrentFile(archive), UNZIP_OK);
    // The first close ended the entry, so a second close and the read after it are errors of use.
    EXPECT_EQ(Unzip_CloseCurrentFile(archive), UNZIP_PARAM_ERROR);
    EXPECT_EQ(Unzip_ReadCurrentFile(archive, buffer, 4), UNZIP_PARAM_ERROR);
}

TEST_F(ZipReader, EmptyArchiveOfOnlyTheEndRecordOpens) {
    ZipWriter zip;
    // An end record without a comment is 22 bytes long, so here it is the whole file and starts at
    // position 0.
    ASSERT_EQ(zip.Build().size(), 22u);
    Unzip_Archive* archive = Open(zip);
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(archive->entryCount, 0);
    EXPECT_EQ(archive->endRecordPos, 0u);
}

TEST_F(ZipReader, LeadingBytesShiftEveryOffset) {
    ZipWriter zip;
    // The offsets stored in the archive do not count these 100 bytes. The reader has to detect the
    // difference and add it whenever it seeks.
    zip.leading = std::string(100, 'X');
    zip.Add("one.txt", "first");
    zip.Add("two.txt", CompressibleBytes(5000), ZipEntrySpec::DEFLATED);
    Unzip_Archive* archive = Open(zip);
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(archive->precedingBytes, 100u);
    ASSERT_EQ(Unzip_GoToFirstFile(archive), UNZIP_OK);
    EXPECT_EQ(ReadCurrent(archive, 64), "first");
    ASSERT_EQ(Unzip_GoToNextFile(archive), UNZIP_OK);
    EXPECT_EQ(ReadCurrent(archive, 64), CompressibleBytes(5000));
}

TEST_F(ZipReader, CommentWithinTheSearchWindowIsFoundBeyondItIsNot) {
    ZipWriter zip;
    zip.Add("a.txt", "a");
    zip.comment = std::string(60000, 'c');
    Unzip_Archive* archive = Open(zip);
    ASSERT_NE(archive, nullptr);
    // One byte more than the comment, filled with a marker so that the terminator written after it
    // can be seen.
    std::vector<char> comment(60001, '?');
    // The result counts the comment without its terminator.
    EXPECT_EQ(Unzip_GetGlobalComment(archive, comment.data(), uint32(comment.size())), 60000);
    EXPECT_EQ(comment[59999], 'c');
    EXPECT_EQ(comment[60000], '\0');
    ASSERT_EQ(Unzip_GoToFirstFile(archive), UNZIP_OK);
    EXPECT_EQ(ReadCurrent(archive, 16), "a");

    ZipWriter far;
    far.Add("a.txt", "a");
    // The longest comment that a 16-bit length can describe. With the 22 bytes of the end record
    // and one trailing byte, the record starts 22 + 65535 + 1 = 65558 bytes before the end.
    far.comment = std::string(65535, 'c');
    far.trailing = "x";  // the end record now starts 65558 bytes before the end
    EXPECT_EQ(Open(far), nullptr);
}

TEST_F(ZipReader, UnusableEndRecordsAreRefused) {
    struct Damage {
        const char* what;
        void (*apply)(ZipWriter&);
    };
    // Each entry spoils a single field of an otherwise valid archive of two files, so a refusal
    // can be traced to that field. A total of 3, for example, disagrees with the 2 entries counted
    // on the disk.
    const Damage damages[] = {
        {"entry counts differ", [](ZipWriter& z) { z.entriesTotal = 3; }},
        {"disk number", [](ZipWriter& z) { z.diskNumber = 1; }},
        {"directory disk", [](ZipWriter& z) { z.directoryDisk = 1; }},
        {"directory past the end record", [](ZipWriter& z) { z.directorySize = 5000; }},
    };
    for (const Damage& damage : damages) {
        ZipWriter zip;
        zip.Add("a.txt", "a");
        zip.Add("b.txt", "b");
        damage.apply(zip);
        EXPECT_EQ(Open(zip), nullptr) << damage.what;
    }
    // The signature is there, but the 14 bytes are fewer than the 22 that an end record needs.
    EXPECT_EQ(Open(std::string("PK\x05\x06 too short")), nullptr);
    EXPECT_EQ(Open(std::string("not a zip at all")), nullptr);
    EXPECT_EQ(Unzip_Open((m_dir.Path() / "missing.zip").c_str()), nullptr);
}

TEST_F(ZipReader, LocalHeaderMustAgreeWithTheDirectory) {
    struct Case {
        const char* what;
        void (*apply)(ZipEntrySpec&);
        int32 expected;
    };
    // The mismatches lie between an entry's local header and its directory record. Opening the
    // archive and stepping to the entry therefore still succeed, and the error appears when the
    // entry is opened.
    const Case cases[] = {
        {"method 12", [](ZipEntrySpec& e) { e.methodField = 12; }, UNZIP_BAD_ZIPFILE},
        {"local method differs", [](ZipEntrySpec& e) { e.localMethod = 8; }, UNZIP_BAD_ZIPFILE},
        {"local name length differs", [](ZipEntrySpec& e) { e.localName = "data/longer.txt"; }, UNZIP_BAD_ZIPFILE},
        {"local CRC differs", [](ZipEntrySpec& e) { e.localCrc = 1; }, UNZIP_BAD_ZIPFILE},
        {"local size differs", [](ZipEntrySpec& e) { e.localUncompressedSize = 3; }, UNZIP_BAD_ZIPFILE},
        // Same length, other letters: only lengths are compared.
        {"local name spelled differently", [](ZipEntrySpec& e) { e.localName = "DATA/FILE.TXT"; }, UNZIP_OK},
        {"data descriptor", [](ZipEntrySpec& e) { e.dataDescriptor = true; }, UNZIP_OK},
    };
    for (const Case& c : cases) {
        ZipWriter zip;
        c.apply(zip.Add("data/file.txt", "file contents"));
        Unzip_Archive* archive = Open(zip);
        ASSERT_NE(archive, nullptr) << c.what;
        ASSERT_EQ(Unzip_GoToFirstFile(archive), UNZIP_OK);
        EXPECT_EQ(Unzip_OpenCurrentFile(archive), c.expected) << c.what;
        if (c.expected == UNZIP_OK) {
            // ReadCurrent opens the entry a second time without a close in between. The reader
            // must start again from the first byte for the whole text to come back.
            EXPECT_EQ(ReadCurrent(archive, 64), "file contents") << c.what;
        }
    }
}

TEST_F(ZipReader, DataDescriptorWithDeflateReadsTheDirectorySizes) {
    ZipWriter zip;
    ZipEntrySpec& entry = zip.Add("big.bin", CompressibleBytes(100000), ZipEntrySpec::DEFLATED);
    // With a data descriptor, the sizes and checksum follow the data instead of standing in the
    // local header, so the reader must rely on the directory for them.
    entry.dataDescriptor = true;
    zip.Add("after.txt", "after");
    Unzip_Archive* archive = Open(zip);
    ASSERT_EQ(Unzip_GoToFirstFile(archive), UNZIP_OK);
    EXPECT_EQ(ReadCurrent(archive, 4096), CompressibleBytes(100000));
    ASSERT_EQ(Unzip_GoToNextFile(archive), UNZIP_OK);
    EXPECT_EQ(ReadCurrent(archive, 64), "after");
}

TEST_F(ZipReader, DamageShowsOnlyWhereZlibNoticesIt) {
    ZipWriter zip;
    zip.Add("deflated.txt", CompressibleBytes(20000), ZipEntrySpec::DEFLATED);
    zip.Add("stored.txt", "stored text");
    ZipLayout layout;
    std::string bytes = zip.Build(&layout);
    bytes[layout.dataOffsets[0]] = char(0xFF);  // block type 3 does not exist
    // Changes one letter of the stored text. The reader delivers it without an error, so a caller
    // that needs intact data has to compare the checksum itself.
    bytes[layout.dataOffsets[1]] = 'S';
    Unzip_Archive* archive = Open(bytes);
    ASSERT_NE(archive, nullptr);
    ASSERT_EQ(Unzip_GoToFirstFile(archive), UNZIP_OK);
    int32 error = 0;
    ReadCurrent(archive, 4096, &error);
    EXPECT_EQ(error, -3);  // Z_DATA_ERROR, unchanged
    ASSERT_EQ(Unzip_GoToNextFile(archive), UNZIP_OK);
    error = 0;
    EXPECT_EQ(ReadCurrent(archive, 64, &error), "Stored text");
    EXPECT_EQ(error, 0);
}

TEST_F(ZipReader, StoredEntryShorterThanItsSizeDeliversTheStoredBytes) {
    ZipWriter zip;
    ZipEntrySpec& entry = zip.Add("short.txt", "only these");
    // The entry holds ten bytes but claims 50. Reading stops after the ten without an error, so a
    // caller has to compare the count with the claimed size.
    entry.uncompressedSizeField = 50;
    Unzip_Archive* archive = Open(zip);
    ASSERT_EQ(Unzip_GoToFirstFile(archive), UNZIP_OK);
    EXPECT_EQ(ReadCurrent(archive, 100), "only these");
}

TEST_F(ZipReader, NamesFillTheCallersBufferAndStayTerminated) {
    ZipWriter zip;
    zip.Add(std::string(511, 'n'), "x");
    zip.Add(std::string(600, 'm'), "y");
    Unzip_Archive* archive = Open(zip);
    ASSERT_EQ(Unzip_GoToFirstFile(archive), UNZIP_OK);
    char name[512];
    Unzip_FileInfo info;
    ASSERT_EQ(Unzip_GetCurrentFileInfo(archive, &info, nullptr, name, sizeof(name)), UNZIP_OK);
    EXPECT_EQ(std::string(name), std::string(511, 'n'));
    ASSERT_EQ(Unzip_GoToNextFile(archive), UNZIP_OK);
    ASSERT_EQ(Unzip_GetCurrentFileInfo(archive, &info, nullptr, name, sizeof(name)), UNZIP_OK);
    // The record still gives the full length of 600, which lets a caller notice that the name was
    // cut.
    EXPECT_EQ(info.NameBytes(), 600u);
    EXPECT_EQ(std::string(name), std::string(511, 'm'));
}

TEST_F(ZipReader, LengthsAboveSignedRangeAreWalkedUnsigned) {
    ZipWriter zip;
    ZipEntrySpec& first = zip.Add("first.txt", "1");
    first.centralExtra = std::string(40000, 'e');  // 0x9C40: negative as a signed 16-bit value
    first.internalAttributes = 0x8000;
    zip.Add("second.txt", "2");
    Unzip_Archive* archive = Open(zip);
    ASSERT_EQ(Unzip_GoToFirstFile(archive), UNZIP_OK);
    EXPECT_EQ(archive->current.extraLength, 40000 - 65536);  // widened with the sign, as recorded
    EXPECT_EQ(archive->current.internalAttributes, -32768);
    // The next record lies 46 + 9 + 40000 bytes further on: the fixed part, the name and the extra
    // field. With the signed value of -25536 the walk would go backwards.
    EXPECT_EQ(archive->current.ExtraBytes(), 40000u);
    ASSERT_EQ(Unzip_GoToNextFile(archive), UNZIP_OK);
    EXPECT_EQ(CurrentName(archive), "second.txt");
    EXPECT_EQ(ReadCurrent(archive, 8), "2");
}

TEST_F(ZipReader, BrokenDirectoryRecordStopsTheWalk) {
    ZipWriter zip;
    zip.Add("good.txt", "g");
    zip.Add("bad.txt", "b");
    ZipLayout layout;
    std::string bytes = zip.Build(&layout);
    // The end record is untouched, so the archive opens and its first entry is reached. The damage
    // is met on the step to the second.
    bytes[layout.centralOffsets[1]] = 'Q';  // signature
    Unzip_Archive* archive = Open(bytes);
    ASSERT_EQ(Unzip_GoToFirstFile(archive), UNZIP_OK);
    EXPECT_EQ(Unzip_GoToNextFile(archive), UNZIP_BAD_ZIPFILE);
    EXPECT_FALSE(archive->bCurrentValid);
    // After the failed step there is no current entry to go on from, so the walk reports its end
    // and does not try the same record again.
    EXPECT_EQ(Unzip_GoToNextFile(archive), UNZIP_END_OF_LIST);
    EXPECT_EQ(Unzip_OpenCurrentFile(archive), UNZIP_PARAM_ERROR);
}

TEST_F(ZipReader, LocateFileHonoursCaseSensitivityAndRestoresOnAMiss) {
    ZipWriter zip;
    zip.Add("Maps/Level1.map", "one");
    zip.Add("maps/level2.map", "two");
    Unzip_Archive* archive = Open(zip);
    ASSERT_EQ(Unzip_LocateFile(archive, "maps/level2.map", 1), UNZIP_END_OF_LIST);  // no entry valid yet
    ASSERT_EQ(Unzip_GoToFirstFile(archive), UNZIP_OK);
    ASSERT_EQ(Unzip_GoToNextFile(archive), UNZIP_OK);

    // Sensitivity 1 needs the exact letters, and the entry is spelled "Maps/Level1.map". After the
    // miss the position must be back at index 1, where the search started.
    EXPECT_EQ(Unzip_LocateFile(archive, "maps/level1.map", 1), UNZIP_END_OF_LIST);
    EXPECT_EQ(archive->index, 1);
    EXPECT_EQ(CurrentName(archive), "maps/level2.map");
    // Sensitivity 0 ignores case. The match lies before the current entry, so the search has to
    // begin at the first record.
    EXPECT_EQ(Unzip_LocateFile(archive, "maps/level1.map", 0), UNZIP_OK);
    EXPECT_EQ(archive->index, 0);
    EXPECT_EQ(ReadCurrent(archive, 8), "one");
    // A name of 256 characters is rejected as a bad argument, which differs from not being found.
    EXPECT_EQ(Unzip_LocateFile(archive, std::string(256, 'a').c_str(), 1), UNZIP_PARAM_ERROR);

    // SetOffset goes straight back to a remembered record.
    const uint32 first = Unzip_GetOffset(archive);
    ASSERT_EQ(Unzip_GoToNextFile(archive), UNZIP_OK);
    // The offset is that of a directory record, so the jump must also load that record: the name
    // read next is that of the first entry.
    EXPECT_EQ(Unzip_SetOffset(archive, first), UNZIP_OK);
    EXPECT_EQ(CurrentName(archive), "Maps/Level1.map");
}

TEST_F(ZipReader, ReopenReadsThroughItsOwnStream) {
    ZipWriter zip;
    zip.Add("a.txt", CompressibleBytes(70000), ZipEntrySpec::DEFLATED);
    zip.Add("b.txt", "bee");
    const std::string path = zip.WriteTo(m_dir.File("reopen.zip"));
    Unzip_Archive* archive = Track(Unzip_Open(path.c_str()));
    ASSERT_EQ(Unzip_GoToFirstFile(archive), UNZIP_OK);
    ASSERT_EQ(Unzip_OpenCurrentFile(archive), UNZIP_OK);
    char head[100];
    // Leaves the first handle in the middle of its entry, so any state shared with the second
    // would disturb the reading below.
    ASSERT_EQ(Unzip_ReadCurrentFile(archive, head, sizeof(head)), 100);

    Unzip_Archive* second = Track(Unzip_Reopen(path.c_str(), archive));
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->file, archive->file);
    // The new handle takes over the position in the directory but no open entry.
    EXPECT_EQ(second->pReadState, nullptr);
    // One step leads to b.txt, which shows that the second handle started at the first entry, as
    // the original did.
    ASSERT_EQ(Unzip_GoToNextFile(second), UNZIP_OK);
    EXPECT_EQ(ReadCurrent(second, 8), "bee");

    // The first handle's entry reads on undisturbed.
    std::string rest(head, sizeof(head));
    std::vector<char> buffer(4096);
    // Stops at 0 or at a negative result. A failure midway leaves the text short, and the
    // comparison below catches it.
    for (int32 read; (read = Unzip_ReadCurrentFile(archive, buffer.data(), 4096)) > 0;) rest.append(buffer.data(), read);
    EXPECT_EQ(rest, CompressibleBytes(70000));
    EXPECT_EQ(Unzip_Reopen((m_dir.Path() / "missing.zip").c_str(), archive), nullptr);
}

TEST_F(ZipReader, LocalExtraFieldIsReadInPieces) {
    ZipWriter zip;
    ZipEntrySpec& entry = zip.Add("x.txt", "x");
    entry.localExtra = "EXTRA-FIELD";
    Unzip_Archive* archive = Open(zip);
    ASSERT_EQ(Unzip_GoToFirstFile(archive), UNZIP_OK);
    // The extra field belongs to the local header, which is read when the entry is opened, so
    // asking earlier is an error.
    EXPECT_EQ(Unzip_GetLocalExtraField(archive, nullptr, 0), UNZIP_PARAM_ERROR);
    ASSERT_EQ(Unzip_OpenCurrentFile(archive), UNZIP_OK);
    // A null buffer asks how many bytes are left and consumes none: first 11, then 6 after five
    // have been read.
    EXPECT_EQ(Unzip_GetLocalExtraField(archive, nullptr, 0), 11);
    // One byte longer than the piece read and zeroed, so the result is a terminated string.
    char part[6] = {};
    EXPECT_EQ(Unzip_GetLocalExtraField(archive, part, 5), 5);
    EXPECT_STREQ(part, "EXTRA");
    EXPECT_EQ(Unzip_GetLocalExtraField(archive, nullptr, 0), 6);
    char data[4] = {};
    EXPECT_EQ(Unzip_ReadCurrentFile(archive, data, 4), 1);  // the data still reads after the extra field
    EXPECT_EQ(data[0], 'x');
}

// In these cases sensitivity 1 compares exactly, while 0 and 2 ignore letter case. The last pair
// guards the folding: "[" and "{" are 32 apart, just like a capital and its small letter, but they
// are not letters and must stay different.
TEST(ZipReaderNames, CompareNamesFoldsOnlyWhenAsked) {
    struct Case {
        const char* a;
        const char* b;
        int32 sensitivity;
        int32 expected;
    };
    const Case cases[] = {
        {"abc", "abc", 1, 0},  {"abc", "ABC", 1, 1},  {"ABC", "abc", 1, -1}, {"abc", "ABC", 0, 0},
        {"abc", "ABC", 2, 0},  {"abc", "abd", 0, -1}, {"ab", "abc", 1, -1},  {"a[", "A{", 0, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(Unzip_CompareNames(c.a, c.b, c.sensitivity), c.expected) << c.a << c.b;
    // Without an archive these calls return an error code and do not crash.
    EXPECT_EQ(Unzip_Close(nullptr), UNZIP_PARAM_ERROR);
    EXPECT_EQ(Unzip_OpenCurrentFile(nullptr), UNZIP_PARAM_ERROR);
    EXPECT_EQ(Unzip_GetCurrentFileInfo(nullptr, nullptr, nullptr, nullptr, 0), UNZIP_PARAM_ERROR);
}

}  // namespace zipReaderTest

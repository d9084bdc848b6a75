// The package file system over real packages in a temporary base folder.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/cvar.h"
#include "core/memHeap.h"
#include "core/pakFileLocal.h"
#include "framework/array.h"
#include "framework/hash.h"
#include "framework/kstring.h"
#include "support/tempDir.h"
#include "zipWriter.h"
#include "support/compressibleBytes.h"
#include "system/system.h"

namespace pakFileTest {

// Exercises a package file system on zip files that the tests build in a temporary folder: lookup,
// mount order, loose files, damaged entries, the archive key and listings. The fixture points the
// process-wide command line at that folder before initialising its file system, and its destructor
// puts the command line and two console variables back. A test fills a ZipWriter, hands it to
// Mount or Package, and compares what Read returns with the text it packed. Loading lines and
// warnings are checked by capturing standard output around the call that prints them.
class PakFile : public testing::Test {
protected:
    // The old values are saved in the initialiser list, before the body changes them. The two
    // variables are copied into strings, so later Set calls cannot alter what the destructor
    // restores.
    PakFile()
        : m_savedArgc(g_pSystem->ArgCount()),
          m_savedArgv(g_pSystem->ArgValues()),
          m_savedBase(qf_basepath.GetValue()),
          m_savedDeveloper(developer.GetValue()) {
        // Has to come before Init, which takes the base path from the "-basepath" argument.
        SetArgs({});
        m_pak.Init();
    }
    // The body runs before the members are destroyed, so the system stops pointing at m_argv while
    // that array still exists.
    ~PakFile() override {
        g_pSystem->SetArgs(m_savedArgc, m_savedArgv);
        qf_basepath.Set(m_savedBase.c_str());
        developer.Set(m_savedDeveloper.c_str());
    }

    // The command line: the program, "-basepath" and the base folder, then the extra arguments.
    void SetArgs(const std::vector<std::string>& extra) {
        m_args = {"qeltest", "-basepath", m_base.Path().string()};
        m_args.insert(m_args.end(), extra.begin(), extra.end());
        // The old pointers refer to strings that the assignment above has replaced.
        m_argv.clear();
        // The pointers go straight into the strings of m_args, so they are taken after the last
        // insertion. Growing the vector later could move the strings and leave the pointers
        // dangling.
        for (std::string& arg : m_args) m_argv.push_back(arg.data());
        // The closing null follows the argv convention and is not counted: without extra arguments
        // there are three arguments and four pointers.
        m_argv.push_back(nullptr);
        g_pSystem->SetArgs(int32(m_args.size()), m_argv.data());
    }

    // Writes the package below the base folder and returns its full path.
    std::string Package(const std::string& name, const ZipWriter& zip, ZipLayout* layout = nullptr) {
        // Lets a name carry a folder of its own, such as "mods/a_first.qpf".
        std::filesystem::create_directories((m_base.Path() / name).parent_path());
        return zip.WriteTo(m_base.File(name), layout);
    }
    // Writes the package and mounts it by its name relative to the base folder. Mounting prints a
    // loading line, so tests that care about output capture around this call.
    void Mount(const std::string& name, const ZipWriter& zip) {
        Package(name, zip);
        m_pak.LoadZipFile(name.c_str(), true);
    }

    // The file's contents, or "<missing>"; the block is freed.
    std::string Read(const char* name) {
        // Starts as a non-null marker, so the null check below proves that a failed OpenFile
        // cleared the pointer itself.
        void* data = reinterpret_cast<void*>(1);
        const int32 size = m_pak.OpenFile(name, &data, g_tagStatic);
        // A negative size means failure. Zero is a good result and yields "", which keeps an empty
        // file apart from "<missing>".
        if (size < 0) {
            EXPECT_EQ(data, nullptr);
            return "<missing>";
        }
        // The terminator sits one past the reported size, so a text file can be used as a C string
        // although the size does not count it.
        EXPECT_EQ(static_cast<const char*>(data)[size], '\0');
        std::string contents(static_cast<const char*>(data), size_t(size));
        // The contents were copied above, and the block belongs to the caller, so it is released
        // here.
        QEL_FREE(data);
        return contents;
    }

    // Copies the names into standard strings, which compare with a braced list and print readably
    // when an expectation fails.
    static std::vector<std::string> Names(const qelArray<qelStr>& list) {
        std::vector<std::string> names;
        for (const qelStr& name : list) names.push_back(name.c_str());
        return names;
    }

    // Declared before m_pak and therefore destroyed after it, so the folder outlives the file
    // system that reads from it.
    TempDir m_base;
    qelPakFileLocal m_pak;

private:
    int32 m_savedArgc;
    // Just the pointer is kept. The array it refers to has to stay alive until the destructor
    // hands it back.
    char** m_savedArgv;
    std::string m_savedBase;
    std::string m_savedDeveloper;
    // Owns the argument text that m_argv points into. Both are members because the system holds on
    // to the pointer after SetArgs returns.
    std::vector<std::string> m_args;
    std::vector<char*> m_argv;
};

// The first entry uses the default method and the second is deflated, so one small package covers
// both ways of storing data. The contents repeat the name, which shows which entry was read.
ZipWriter TwoEntries(const std::string& first, const std::string& second) {
    ZipWriter zip;
    zip.Add(first, "contents of " + first);
    zip.Add(second, "contents of " + second, ZipEntrySpec::DEFLATED);
    return zip;
}

// Files whose contents go with their names, so that reordering really moves data.
ZipWriter Files(const std::vector<std::pair<std::string, std::string>>& files) {
    ZipWriter zip;
    for (const auto& [name, contents] : files) zip.Add(name, contents, ZipEntrySpec::DEFLATED);
    return zip;
}

// Starts as "unset", so any other value shows that a configuration file really ran.
qelCvar pak_cfgvalue("pak_cfgvalue", "unset", "a cvar set by a packaged configuration", CVF_STRING);

// Finishes the key and returns it, keeping the printed key line out of the test output. Nothing
// can be mounted in this file system afterwards. The caller must not be capturing standard output
// itself, because Google Test allows one such capture at a time.
std::string KeyOf(qelPakFileLocal& pak) {
    testing::internal::CaptureStdout();
    pak.FinishArchiveKey();
    testing::internal::GetCapturedStdout();
    return pak.GetArchiveKey();
}

TEST_F(PakFile, InitTakesTheBasePathAndPrints) {
    EXPECT_EQ(std::string(qf_basepath.GetValue()), m_base.Path().string());
    // The key stays empty until FinishArchiveKey is called.
    EXPECT_STREQ(m_pak.GetArchiveKey(), "");

    // "-basepath" as the last argument reads nothing past the list: the program's folder is taken.
    std::vector<char*> args = {const_cast<char*>("qeltest"), const_cast<char*>("-BASEPATH"), nullptr};
    // The count of 2 leaves out the closing null, so the option has no value after it. Its
    // capitals also show that options match in any letter case.
    g_pSystem->SetArgs(2, args.data());
    testing::internal::CaptureStdout();
    m_pak.Init();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("File System Initialized\n"), std::string::npos) << out;
    const char* programFolder = g_pSystem->GetBasePath();
    ASSERT_NE(programFolder, nullptr);
    EXPECT_STREQ(qf_basepath.GetValue(), programFolder);
}

// Letter case is folded in lookups, but a backslash does not match the slash stored in the
// package, and the folder part of a name is not an entry by itself.
TEST_F(PakFile, LookupsIgnoreLetterCaseButNotSeparators) {
    ZipWriter zip;
    zip.Add("Defs/Actors/Soldier.def", "soldier", ZipEntrySpec::DEFLATED);
    zip.Add("empty.cfg", "");
    testing::internal::CaptureStdout();
    Mount("game.qpf", zip);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("qelPakFileLocal::LoadZipFile: Loading " + m_base.File("game.qpf")), std::string::npos) << out;

    EXPECT_EQ(Read("defs/actors/soldier.def"), "soldier");
    EXPECT_EQ(Read("DEFS/ACTORS/SOLDIER.DEF"), "soldier");
    EXPECT_EQ(Read("Defs\\Actors\\Soldier.def"), "<missing>");
    EXPECT_EQ(Read("defs/actors"), "<missing>");
    EXPECT_EQ(Read("empty.cfg"), "");
    EXPECT_TRUE(m_pak.FileExists("defs/actors/SOLDIER.def"));
    EXPECT_FALSE(m_pak.FileExists("defs/actors/medic.def"));
}

// Covers both precedence rules. "SHARED.txt" and "shared.txt" are the same name once case is
// folded, and the one added first wins inside its package. Between packages the one mounted last
// wins, and a name it lacks is still found in the older one.
TEST_F(PakFile, LaterPackageWinsAndFirstEntryWinsInsideOne) {
    ZipWriter older;
    older.Add("shared.txt", "older");
    older.Add("only-old.txt", "old only");
    ZipWriter newer;
    newer.Add("SHARED.txt", "newer, first");
    newer.Add("shared.txt", "newer, second");
    Mount("game.qpf", older);
    Mount("mod.qpf", newer);
    EXPECT_EQ(Read("shared.txt"), "newer, first");
    EXPECT_EQ(Read("only-old.txt"), "old only");
}

TEST_F(PakFile, BucketsGrowWithTheEntryCountUpToTheLimit) {
    // The expected count is the smallest power of two above the entry count: 5 gives 8, but 8
    // already gives 16. The largest counts listed, 20000 and 32767, both end at 32768.
    const std::pair<int32, uint32> cases[] = {{0, 1}, {1, 2}, {5, 8}, {8, 16}, {20000, 32768}, {32767, 32768}};
    for (const auto& [entries, buckets] : cases) {
        EXPECT_EQ(qelPakFileLocal::BucketCountFor(entries), buckets) << entries;
    }

    const std::string before = [] {
        qelHash empty;
        // Hashing no bytes gives the digest that a key must have when no entry has contributed to
        // it.
        empty.Compute(HASH_SHA1, nullptr, 0, true);
        char* text = empty.ToHexString();
        std::string hex(text);
        // ToHexString hands over a heap block, so the text is copied first and the block freed
        // here.
        QEL_FREE(text);
        return hex;
    }();
    Mount("empty.qpf", ZipWriter());
    ASSERT_NE(m_pak.Packages(), nullptr);
    EXPECT_EQ(m_pak.Packages()->bucketCount, 1u);
    EXPECT_EQ(m_pak.Packages()->mountedCount, 0);
    // A lookup in a package without entries has to end cleanly in its single bucket.
    EXPECT_EQ(Read("anything"), "<missing>");
    EXPECT_EQ(KeyOf(m_pak), before);  // nothing entered the key
}

TEST_F(PakFile, ManyEntriesAreAllFound) {
    ZipWriter zip;
    for (int i = 0; i < 3000; i++) zip.Add("files/f" + std::to_string(i) + ".txt", std::to_string(i));
    Mount("big.qpf", zip);
    // 4096 is the first power of two above 3000.
    EXPECT_EQ(m_pak.Packages()->bucketCount, 4096u);
    for (int i = 0; i < 3000; i += 7) {
        // Asking in capitals works only if names that differ just in case reach the same bucket,
        // so this tests the hashing as well as the comparison. A step of 7 makes 429 lookups over
        // the whole range.
        const std::string name = "FILES/F" + std::to_string(i) + ".TXT";
        ASSERT_EQ(Read(name.c_str()), std::to_string(i)) << name;
    }
}

TEST_F(PakFile, DeveloperModeLetsLooseFilesShadowThePackages) {
    ZipWriter zip;
    zip.Add("scripts/main.as", "packaged");
    Mount("game.qpf", zip);
    // The loose files are written after mounting, so they have to be found at lookup time rather
    // than remembered from the mount.
    m_base.Write("scripts/main.as", "loose");
    m_base.Write("scripts/extra.as", "extra");

    developer.Set("0");
    EXPECT_EQ(Read("scripts/main.as"), "packaged");
    // With developer mode off, a file that exists just on disk is not reported at all.
    EXPECT_FALSE(m_pak.FileExists("scripts/extra.as"));
    developer.Set("1");
    EXPECT_EQ(Read("scripts/main.as"), "loose");
    EXPECT_TRUE(m_pak.FileExists("scripts/extra.as"));
    EXPECT_TRUE(m_pak.FileExists("scripts"));  // a folder on disk counts
}

TEST_F(PakFile, LooseFilesAreNeverReadFromOutsideTheBasePath) {
    TempDir outside;
    outside.Write("secret.cfg", "secret");
    const std::filesystem::path base = m_base.Path() / "base";
    std::filesystem::create_directories(base / "sub");
    // Moves the base one level down inside the temporary folder, so that "../secret.cfg" leads to
    // a real place that the test controls.
    qf_basepath.Set(base.c_str());
    const std::string climb = "../../" + outside.Path().filename().string() + "/secret.cfg";
    // Puts a readable file exactly where "../secret.cfg" and "sub/../../secret.cfg" lead. Their
    // failure below therefore comes from the path being refused and not from a missing file.
    std::filesystem::copy_file(outside.File("secret.cfg"), m_base.File("secret.cfg"));

    developer.Set("1");
    // The names climb directly, climb after first entering a folder, climb with backslashes, and
    // give an absolute path. All of them must fail alike in the disk reader, in OpenFile and in
    // FileExists.
    for (const std::string& name : {climb, std::string("../secret.cfg"), std::string("sub/../../secret.cfg"),
                                    std::string("sub\\..\\..\\secret.cfg"), outside.File("secret.cfg")}) {
        void* data = nullptr;
        EXPECT_EQ(m_pak.OpenFileFromDisk(name.c_str(), &data), -1) << name;
        EXPECT_EQ(data, nullptr);
        EXPECT_EQ(Read(name.c_str()), "<missing>") << name;
        EXPECT_FALSE(m_pak.FileExists(name.c_str())) << name;
    }
    // Names that merely contain dots are fine.
    std::filesystem::create_directories(base / "sub");
    std::ofstream(base / "sub" / "..hidden..txt") << "ok";
    EXPECT_EQ(Read("sub/..hidden..txt"), "ok");
    qelArray<qelStr> list;
    // The folder above the base does hold files, so an empty list means the prefix itself was
    // refused.
    m_pak.GetDiskFileList(list, "../");
    EXPECT_EQ(list.Length(), 0u);
}

TEST_F(PakFile, OpenFileFromDiskReadsWholeFilesOrNothing) {
    m_base.Write("cfg/game.cfg", std::string("bind x \"jump\"\n"));
    // A marker value, because a missing file must leave the pointer alone here. OpenFile differs:
    // it sets the pointer to null on failure, as Read checks.
    void* data = reinterpret_cast<void*>(1);
    EXPECT_EQ(m_pak.OpenFileFromDisk("cfg/missing.cfg", &data), -1);
    EXPECT_EQ(data, reinterpret_cast<void*>(1));  // untouched
    EXPECT_EQ(m_pak.OpenFileFromDisk("cfg", &data), -1);  // a folder is no file
    // The 14 bytes are the 13 visible characters and spaces plus the newline; the terminator is
    // not counted.
    ASSERT_EQ(m_pak.OpenFileFromDisk("cfg/game.cfg", &data), 14);
    EXPECT_STREQ(static_cast<const char*>(data), "bind x \"jump\"\n");
    // OpenFileFromDisk takes no tag from its caller, and the block it returns carries g_tagFile.
    EXPECT_EQ(qelHeap::GetBlock(data, __FILE__, __LINE__)->m_pTag, &g_tagFile);
    QEL_FREE(data);
}

TEST_F(PakFile, EachCallerOwnsItsBlock) {
    ZipWriter zip;
    zip.Add("text.txt", "shared words", ZipEntrySpec::DEFLATED);
    Mount("game.qpf", zip);
    void* first = nullptr;
    void* second = nullptr;
    ASSERT_EQ(m_pak.OpenFile("text.txt", &first, g_tagStatic), 12);
    // The same entry is opened again while the first block is still held, this time with another
    // tag. The second block must be separate and carry the tag given here.
    ASSERT_EQ(m_pak.OpenFile("text.txt", &second, g_tagFile), 12);
    EXPECT_NE(first, second);
    EXPECT_EQ(qelHeap::GetBlock(second, __FILE__, __LINE__)->m_pTag, &g_tagFile);
    QEL_FREE(first);
    // Freeing the first block must not touch the second.
    EXPECT_STREQ(static_cast<const char*>(second), "shared words");  // still the caller's

    // A holder that writes into its block does not change what the next caller gets.
    static_cast<char*>(second)[0] = 'S';
    void* third = nullptr;
    // Opened while the altered second block is still held, so a block shared between callers would
    // show the capital S here.
    ASSERT_EQ(m_pak.OpenFile("text.txt", &third, g_tagStatic), 12);
    EXPECT_STREQ(static_cast<const char*>(third), "shared words");
    void* fourth = nullptr;
    ASSERT_EQ(m_pak.OpenFile("text.txt", &fourth, g_tagStatic), 12);
    EXPECT_STREQ(static_cast<const char*>(fourth), "shared words");
    // The blocks are freed in a different order from the one they were opened in, which must not
    // matter.
    QEL_FREE(second);
    QEL_FREE(fourth);
    QEL_FREE(third);
    EXPECT_EQ(Read("text.txt"), "shared words");
}

// Each entry is broken in its own way, and a broken entry must fail by itself: the package still
// mounts, the warning names the culprit, and the intact entry stays readable. The offsets in the
// layout follow the order of the Add calls, so index 0 is stored.txt, 1 is deflated.txt and 6 is
// cut.bin.
TEST_F(PakFile, DamagedEntriesFailWithAWarningNamingPackageAndEntry) {
    ZipWriter zip;
    zip.Add("stored.txt", "stored data");
    zip.Add("deflated.txt", CompressibleBytes(5000), ZipEntrySpec::DEFLATED);
    zip.Add("crc.txt", "wrong crc").crcField = 0x12345678;
    zip.Add("short.txt", "short").uncompressedSizeField = 40;  // stored: claims more than it holds
    // 0x7FFFFFF0 is 2147483632, just below the top of a signed 32-bit size. The four bytes of data
    // cannot back that claim, and the number is expected in the warning below.
    zip.Add("huge.bin", "tiny", ZipEntrySpec::DEFLATED).uncompressedSizeField = 0x7FFFFFF0;
    zip.Add("method.bin", "twelve").methodField = 12;
    zip.Add("cut.bin", CompressibleBytes(5000), ZipEntrySpec::DEFLATED);
    zip.Add("packed.txt", "packed").compressedSizeField = 70000;  // runs past the directory
    zip.Add("good.txt", "good");
    ZipLayout layout;
    std::string bytes = zip.Build(&layout);
    // Turns the "r" of "stored" into "R". The length stays right, so the checksum is what gives
    // the change away.
    bytes[layout.dataOffsets[0] + 3] ^= 0x20;
    // Spoils the header of the first deflate block, so decompression fails at the start.
    bytes[layout.dataOffsets[1]] = char(0xFF);
    // The deflate stream ends early: its last bytes are zeroed.
    for (uint32 i = layout.packedSizes[6] / 2; i < layout.packedSizes[6]; i++) bytes[layout.dataOffsets[6] + i] = 0;
    m_base.Write("game.qpf", bytes);
    m_pak.LoadZipFile("game.qpf", true);

    const char* damaged[] = {"stored.txt", "deflated.txt", "crc.txt", "short.txt", "huge.bin", "method.bin", "cut.bin"};
    for (const char* name : damaged) {
        // Capturing anew for each entry ties the warning to the name that was just read.
        testing::internal::CaptureStdout();
        const std::string contents = Read(name);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(contents, "<missing>") << name;
        EXPECT_NE(out.find(std::string("qelPakFileLocal::OpenFile: ") + name + " in " + m_base.File("game.qpf")),
                  std::string::npos)
            << out;
    }
    EXPECT_EQ(Read("good.txt"), "good");

    // The size named is the one at fault.
    const struct {
        const char* name;
        const char* claim;
    } sizes[] = {{"packed.txt", "claims 70000 bytes"}, {"huge.bin", "claims 2147483632 bytes"}};
    for (const auto& size : sizes) {
        testing::internal::CaptureStdout();
        // The returned text is ignored because the wording of the warning is what counts here.
        Read(size.name);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(size.claim), std::string::npos) << out;
    }
}

// A name may have 511 bytes, which with its terminator makes 512. A longer one costs its own
// entry, and the entries after it still mount.
TEST_F(PakFile, TooLongNamesAreSkippedAndTheRestMounts) {
    ZipWriter zip;
    zip.Add(std::string(511, 'a'), "longest allowed");
    zip.Add(std::string(512, 'b'), "too long");
    zip.Add("after.txt", "after");
    testing::internal::CaptureStdout();
    Mount("game.qpf", zip);
    const std::string out = testing::internal::GetCapturedStdout();
    // Entries are numbered from zero, so the second one added is entry 1.
    EXPECT_NE(out.find("entry 1 has a name of 512 bytes (at most 511), skipped"), std::string::npos) << out;
    EXPECT_EQ(m_pak.Packages()->mountedCount, 2);
    EXPECT_EQ(Read(std::string(511, 'A').c_str()), "longest allowed");
    // Shows that the long name was dropped and not cut: a cut name would be found under its first
    // 511 letters.
    EXPECT_EQ(Read(std::string(511, 'b').c_str()), "<missing>");
    EXPECT_EQ(Read("after.txt"), "after");
}

TEST_F(PakFile, DamagedDirectoryKeepsTheEntriesBeforeIt) {
    ZipWriter zip;
    zip.Add("one.txt", "1");
    zip.Add("two.txt", "2");
    zip.Add("three.txt", "3");
    ZipLayout layout;
    std::string bytes = zip.Build(&layout);
    // Changes the second byte of the signature of the second directory record. The walk stops
    // there, so three.txt is lost although its own record is intact.
    bytes[layout.centralOffsets[1] + 1] = 'X';
    m_base.Write("game.qpf", bytes);
    m_pak.LoadZipFile("game.qpf", true);
    EXPECT_EQ(m_pak.Packages()->mountedCount, 1);
    EXPECT_EQ(Read("one.txt"), "1");
    EXPECT_EQ(Read("three.txt"), "<missing>");
}

TEST_F(PakFile, ArchiveKeyIsFortyHexDigitsOfTheDirectoryFields) {
    ZipWriter zip;
    ZipEntrySpec& entry = zip.Add("k.txt", "key");
    // The top bit is set on purpose, so that the sign extension shows up in the hashed record.
    entry.internalAttributes = 0x8000;
    entry.externalAttributes = 0x81A40000;
    entry.versionMadeBy = 0x031E;
    entry.comment = "note";
    Mount("game.qpf", zip);
    EXPECT_STREQ(m_pak.GetArchiveKey(), "");

    testing::internal::CaptureStdout();
    m_pak.FinishArchiveKey();
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string key = m_pak.GetArchiveKey();
    ASSERT_EQ(key.size(), 40u);
    // The digits a to f must be lower case, because the key is compared as text.
    for (char c : key) EXPECT_TRUE(std::isdigit(c) || (c >= 'a' && c <= 'f')) << key;
    EXPECT_NE(out.find("Archive key built " + key + "\n"), std::string::npos) << out;

    // The same record by hand: fourteen fields, most significant byte first,
    // the two-byte fields sign-extended (0x8000 enters as 0xFFFF8000).
    const uint32 crc = Crc32_Compute("key", 3);
    // The entry can be recognised in the values: 5 is the length of "k.txt", 4 the length of
    // "note", and the attributes and version set above reappear. The name enters by its length and
    // not by its letters.
    const uint32 fields[14] = {3, 0, crc, 0, 0x00210000, 0x81A40000, 0, 0xFFFF8000, 5, 4, 0, 3, 0x031E, 20};
    uint8 record[56];
    for (int i = 0; i < 14; i++) {
        // Writes the highest byte first whatever the machine's own byte order: 0x031E becomes 00
        // 00 03 1E.
        for (int b = 0; b < 4; b++) record[i * 4 + b] = uint8(fields[i] >> (24 - 8 * b));
    }
    qelHash expected;
    expected.Compute(HASH_SHA1, record, sizeof(record), true);
    char* text = expected.ToHexString();
    EXPECT_EQ(key, text);
    QEL_FREE(text);
}

TEST_F(PakFile, ArchiveKeyFollowsEntryOrderNotSameLengthRenames) {
    // Each key needs a file system of its own, because finishing a key closes it to further
    // mounting. Init finds the same base folder through the arguments that the fixture has set.
    auto keyOf = [this](const ZipWriter& zip, const std::string& name) {
        Package(name, zip);
        qelPakFileLocal pak;
        testing::internal::CaptureStdout();
        pak.Init();
        pak.LoadZipFile(name.c_str(), true);
        // Ends this capture before KeyOf starts its own.
        testing::internal::GetCapturedStdout();
        return KeyOf(pak);
    };
    const std::string original = keyOf(Files({{"maps/a.map", "alpha"}, {"maps/b.map", "bravo!"}}), "1.qpf");
    EXPECT_EQ(keyOf(Files({{"maps/a.map", "alpha"}, {"maps/b.map", "bravo!"}}), "2.qpf"), original);
    // "maps/x.map" is as long as "maps/a.map", and the hashed record holds the length of a name
    // but not its text, so the key is unchanged.
    EXPECT_EQ(keyOf(Files({{"maps/x.map", "alpha"}, {"maps/b.map", "bravo!"}}), "3.qpf"), original);
    // The same two files in the other order give another key, because the records are hashed one
    // after another.
    EXPECT_NE(keyOf(Files({{"maps/b.map", "bravo!"}, {"maps/a.map", "alpha"}}), "4.qpf"), original);
    EXPECT_NE(keyOf(Files({{"maps/aa.map", "alpha"}, {"maps/b.map", "bravo!"}}), "5.qpf"), original);
    // The added full stop changes both the size and the checksum of the contents.
    EXPECT_NE(keyOf(Files({{"maps/a.map", "alpha."}, {"maps/b.map", "bravo!"}}), "6.qpf"), original);
}

TEST_F(PakFile, MountingAfterTheKeyIsFinishedIsFatal) {
    Package("late.qpf", TwoEntries("a.txt", "b.txt"));
    Package("empty.qpf", ZipWriter());
    KeyOf(m_pak);
    // EXPECT_EXIT runs the call in a child process and matches the text against its error output.
    // The test process itself survives with the key still finished, ready for the next check.
    EXPECT_EXIT(m_pak.LoadZipFile("late.qpf", true), testing::ExitedWithCode(1),
                "Error - qelPakFileLocal::AddArchiveHash: Archive loading was already finished\\.");
    // An empty package would add nothing to the key, yet it is refused just the same.
    EXPECT_EXIT(m_pak.LoadZipFile("empty.qpf", true), testing::ExitedWithCode(1),
                "Archive loading was already finished");
}

TEST_F(PakFile, UnusablePackagesAreFatal) {
    EXPECT_EXIT(m_pak.LoadZipFile("missing.qpf", true), testing::ExitedWithCode(1),
                "Error - qelPakFileLocal::LoadZipFile: Unable to find .*missing\\.qpf");
    m_base.Write("text.qpf", "just text");
    // A file or folder that is there but is no package is not called missing.
    EXPECT_EXIT(m_pak.LoadZipFile("text.qpf", true), testing::ExitedWithCode(1),
                "Error - qelPakFileLocal::LoadZipFile: .*text\\.qpf is not a package: it has no zip end record");
    // Writing a file below "folder.qpf" makes that name a folder.
    m_base.Write("folder.qpf/inside.txt", "text");
    EXPECT_EXIT(m_pak.LoadZipFile("folder.qpf", true), testing::ExitedWithCode(1),
                "folder\\.qpf is not a package: it is a folder");
    ZipWriter split = TwoEntries("a.txt", "b.txt");
    split.diskNumber = 1;
    Package("split.qpf", split);
    EXPECT_EXIT(m_pak.LoadZipFile("split.qpf", true), testing::ExitedWithCode(1),
                "split\\.qpf is not a package: it is one part of an archive split over several files");

    ZipWriter negative = TwoEntries("a.txt", "b.txt");
    // 0x8000 is 32768, one more than a signed 16-bit count can hold. Both counts are set alike
    // because the zip reader already refuses an end record whose counts differ.
    negative.entriesOnDisk = negative.entriesTotal = 0x8000;
    Package("negative.qpf", negative);
    EXPECT_EXIT(m_pak.LoadZipFile("negative.qpf", true), testing::ExitedWithCode(1),
                "negative\\.qpf has more entries than a package can hold");
}

// An end record that claims more entries than the directory holds is a
// damaged directory like any other: what could be read stays mounted, quietly.
TEST_F(PakFile, EndRecordClaimingMoreEntriesKeepsTheRealOnes) {
    ZipWriter crowded = TwoEntries("a.txt", "b.txt");
    // 30000 is below the limit of 32767, so the mount goes ahead and meets the real end of the
    // directory after two entries.
    crowded.entriesOnDisk = crowded.entriesTotal = 30000;
    Package("crowded.qpf", crowded);
    testing::internal::CaptureStdout();
    m_pak.LoadZipFile("crowded.qpf", true);
    const std::string out = testing::internal::GetCapturedStdout();
    // If the first newline is also the last character, exactly one line was printed.
    EXPECT_EQ(out.find("\n"), out.size() - 1) << out;  // the loading line alone
    EXPECT_NE(out.find("Loading " + m_base.File("crowded.qpf")), std::string::npos) << out;
    EXPECT_EQ(m_pak.Packages()->mountedCount, 2);
    EXPECT_EQ(Read("a.txt"), "contents of a.txt");
    EXPECT_EQ(Read("b.txt"), "contents of b.txt");
}

TEST_F(PakFile, FileArgumentMountsRelativePackagesUpToTheNextOption) {
    Package("a.qpf", TwoEntries("x.txt", "from-a.txt"));
    Package("b.qpf", TwoEntries("x.txt", "from-b.txt"));
    Package("c.qpf", TwoEntries("x.txt", "from-c.txt"));
    // The option is matched in any letter case and takes names until the next argument that starts
    // a new option, so c.qpf after "-width" is not mounted.
    SetArgs({"-window", "-FILE", "a.qpf", "b.qpf", "-width", "c.qpf"});
    testing::internal::CaptureStdout();
    m_pak.LoadPackages();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(Read("x.txt"), "contents of x.txt");
    EXPECT_TRUE(m_pak.FileExists("from-a.txt"));
    EXPECT_TRUE(m_pak.FileExists("from-b.txt"));
    EXPECT_FALSE(m_pak.FileExists("from-c.txt"));
    // The list runs from the package mounted last to the one mounted first, the order in which
    // they are searched.
    EXPECT_EQ(std::string(m_pak.GetModList(' ').c_str()), "b.qpf a.qpf");
}

TEST_F(PakFile, FileArgumentLastMountsNothing) {
    Package("a.qpf", TwoEntries("x.txt", "y.txt"));
    // The package stands before "-file". Once that option is present, package paths elsewhere on
    // the command line are not mounted, and with nothing after it no package is left.
    SetArgs({"a.qpf", "-file"});
    m_pak.LoadPackages();
    EXPECT_EQ(m_pak.Packages(), nullptr);
}

TEST_F(PakFile, WithoutFileArgumentPackagePathsAreMountedAsGiven) {
    TempDir elsewhere;
    ZipWriter zip = TwoEntries("p.txt", "q.txt");
    // The package lies outside the base folder and has its extension in capitals, so the path must
    // be used exactly as given and the extension recognised in any case.
    const std::string path = zip.WriteTo(elsewhere.File("Extra.QPF"));
    SetArgs({"-window", path});
    testing::internal::CaptureStdout();
    m_pak.LoadPackages();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Loading " + path), std::string::npos) << out;
    EXPECT_TRUE(m_pak.FileExists("p.txt"));
}

TEST_F(PakFile, ModsFolderMountsInNameOrderAndTheModListNamesThem) {
    ZipWriter main;
    main.Add("x.txt", "main");
    Mount("game.qpf", main);
    // The main package alone leaves the list empty.
    EXPECT_STREQ(m_pak.GetModList(' ').c_str(), "");

    ZipWriter first, second;
    first.Add("x.txt", "first");
    second.Add("x.txt", "second");
    // Written in the reverse of name order, so a mount that merely followed creation order would
    // be likely to show.
    Package("mods/b_second.qpf", second);
    Package("mods/a_first.qpf", first);
    m_base.Write("mods/readme.txt", "not a package");
    // A package without an end record is fatal, so mounting this one would end the whole test run
    // instead of failing one expectation.
    m_base.Write("mods/.hidden.qpf", "skipped: not even a zip");
    m_pak.LoadPackages();
    EXPECT_EQ(Read("x.txt"), "second");
    EXPECT_STREQ(m_pak.GetModList(' ').c_str(), "b_second.qpf a_first.qpf");
    EXPECT_STREQ(m_pak.GetModList('\n').c_str(), "b_second.qpf\na_first.qpf");
}

TEST_F(PakFile, LongModListIsReplaced) {
    // Each name has 37 characters, so six of them with five separators need 227. The packages can
    // be empty because the list uses just their names.
    for (int i = 0; i < 6; i++) Mount("mods/a_rather_long_modification_name_" + std::to_string(i) + ".qpf", ZipWriter());
    EXPECT_STREQ(m_pak.GetModList(' ').c_str(), "[MODLIST TOO LARGE TO PREVIEW]");
}

TEST_F(PakFile, GetFileListMatchesPrefixOrSubstringAndSkipsFolders) {
    ZipWriter zip;
    zip.Add("defs/", "");
    zip.Add("defs/actors/", "");
    zip.Add("defs/actors/soldier.def", "s");
    zip.Add("defs/weapons.def", "w");
    zip.Add(".config/defs/hidden.def", "h");
    zip.Add("other/defs/readme.txt", "r");
    zip.Add("Defs/upper.def", "u");
    Mount("game.qpf", zip);

    qelArray<qelStr> list;
    // Mode 1 takes names that begin with the text and mode 0 names that contain it anywhere, while
    // 2 matches nothing. Unlike lookups, the listing respects letter case, so "Defs/upper.def"
    // stays out. So do the folder entries and the name that begins with a dot.
    m_pak.GetFileList(list, "defs/", 1);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"defs/actors/soldier.def", "defs/weapons.def"}));
    list.Clear();
    m_pak.GetFileList(list, "defs/", 0);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"defs/actors/soldier.def", "defs/weapons.def",
                                                     "other/defs/readme.txt"}));
    list.Clear();
    m_pak.GetFileList(list, "defs/", 2);
    EXPECT_EQ(list.Length(), 0u);
}

TEST_F(PakFile, GetFileListInDeveloperModePutsLooseFilesFirstOnce) {
    ZipWriter zip;
    zip.Add("sounds/shaders/a.snd", "a");
    zip.Add("sounds/shaders/b.snd", "b");
    Mount("game.qpf", zip);
    Mount("mod.qpf", zip);
    m_base.Write("sounds/shaders/b.snd", "loose b");
    m_base.Write("sounds/shaders/c.snd", "loose c");

    qelArray<qelStr> list;
    developer.Set("0");
    m_pak.GetFileList(list, "sounds/shaders/", 1);
    // With developer mode off, a file held by two packages is listed twice.
    EXPECT_EQ(Names(list), (std::vector<std::string>{"sounds/shaders/a.snd", "sounds/shaders/b.snd",
                                                     "sounds/shaders/a.snd", "sounds/shaders/b.snd"}));
    list.Clear();
    developer.Set("1");
    m_pak.GetFileList(list, "sounds/shaders/", 1);
    // With developer mode on, the loose files come first and a name appears once: b.snd is not
    // repeated from the packages, and a.snd is listed a single time although both contain it.
    EXPECT_EQ(Names(list),
              (std::vector<std::string>{"sounds/shaders/b.snd", "sounds/shaders/c.snd", "sounds/shaders/a.snd"}));
}

TEST_F(PakFile, DiskListingRecursesWithoutFollowingLinksInCircles) {
    m_base.Write("maps/first.map", "1");
    m_base.Write("maps/hub/second.map", "2");
    m_base.Write("maps/.svn/entries.txt", "hidden");
    m_base.Write("maps/noext", "a file without a dot is taken for a folder");
    // The target is resolved from maps/hub, so ".." means maps. Both links lead back to a folder
    // above them, and following either would never end.
    std::filesystem::create_directory_symlink("..", m_base.Path() / "maps" / "hub" / "up");
    std::filesystem::create_directory_symlink(m_base.Path() / "maps", m_base.Path() / "maps" / "hub" / "loop");

    qelArray<qelStr> list;
    m_pak.GetDiskFileList(list, "maps/");
    EXPECT_EQ(Names(list), (std::vector<std::string>{"maps/first.map", "maps/hub/second.map"}));
    list.Clear();
    // A folder that does not exist gives an empty list and no failure.
    m_pak.GetDiskFileList(list, "absent/");
    EXPECT_EQ(list.Length(), 0u);
}

TEST_F(PakFile, ShutdownReleasesEverythingButTheCallersBlocks) {
    ZipWriter zip;
    zip.Add("kept.txt", "kept by its caller");
    Mount("game.qpf", zip);
    void* data = nullptr;
    // Opened with g_tagStatic, so the block is not counted among the g_tagFile blocks that must be
    // gone after Shutdown.
    ASSERT_GT(m_pak.OpenFile("kept.txt", &data, g_tagStatic), 0);
    testing::internal::CaptureStdout();
    m_pak.Shutdown();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Shutting down file system\n"), std::string::npos);
    EXPECT_EQ(m_pak.Packages(), nullptr);
    EXPECT_EQ(qelHeap::BlockCount(g_tagFile), 0);
    EXPECT_STREQ(static_cast<const char*>(data), "kept by its caller");
    QEL_FREE(data);  // must not reach into the freed entry table
}

TEST_F(PakFile, ConfigurationFilesFallBackToThePackages) {
    ZipWriter zip;
    zip.Add("packaged.cfg", "seta pak_cfgvalue from_package\n", ZipEntrySpec::DEFLATED);
    zip.Add("empty.cfg", "");
    Mount("game.qpf", zip);
    qelPakFile* saved = g_pPakFile;
    // ExecConfig has no file system parameter, so the global pointer is switched to the one that
    // holds this test's package.
    g_pPakFile = &m_pak;
    EXPECT_TRUE(g_pSystem->ExecConfig("packaged.cfg"));
    EXPECT_STREQ(pak_cfgvalue.GetValue(), "from_package");

    testing::internal::CaptureStdout();
    EXPECT_FALSE(g_pSystem->ExecConfig("empty.cfg"));  // an empty packaged file counts as missing
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Warning: empty.cfg not found"), std::string::npos) << out;

    m_base.Write("packaged.cfg", "seta pak_cfgvalue from_disk\n");
    // Once the same name exists on disk, that file is run in place of the packaged one.
    EXPECT_TRUE(g_pSystem->ExecConfig("packaged.cfg"));
    EXPECT_STREQ(pak_cfgvalue.GetValue(), "from_disk");
    m_base.Write("empty.cfg", "");
    EXPECT_TRUE(g_pSystem->ExecConfig("empty.cfg"));  // an empty file on disk runs
    // Has to happen before the fixture destroys m_pak. The checks above use EXPECT, which carries
    // on after a failure, so this line is still reached.
    g_pPakFile = saved;
}

}  // namespace pakFileTest

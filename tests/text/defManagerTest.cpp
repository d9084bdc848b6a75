// Definition files and definition managers, read from a real package (and
// from disk without preprocessing).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/defManager.h"
#include "support/recordingSystem.h"
#include "text/textTestUtil.h"

namespace defManagerTest {

// Checks how definition text becomes named dictionaries, by loading small texts into a manager and
// looking entries and keys up again. Tests that load from a package mount PACKAGE first and keep
// it alive while the manager loads; the fatal cases write loose files inside a child process
// instead. Value is the common way to read a key: a null dictionary and an absent key both come
// back as "<missing>", so a failed lookup shows up as a string mismatch instead of a crash.
std::string Value(const qelDict* dict, const char* key) {
    qelStr value;
    if (!dict || !dict->GetString(key, value)) return "<missing>";
    return value.c_str();
}

using DefManagerTest = ParserStateTest;

// Shared by the tests below, so adding a block here shifts their counts. weapons.def yields three
// entries, while more.def, equals.def and open.def yield one each. The names differ in extension
// and folder on purpose, for the folder test.
const MountedPackage::FileList PACKAGE = {
    {"defs/weapons.def",
     "#include \"damage.inc\"\n"
     "#define RANGE 200\n"
     "\"rocket launcher\" { damage BIG_DAMAGE range RANGE model \"models/rocket launcher.mesh\" }\n"
     "pistol { damage 10 range 50.5 ammo }\n"
     "; 12 , $ ( ) // tokens other than names between blocks are skipped\n"
     "shotgun { spread 3 }\n"},
    {"defs/damage.inc", "#define BIG_DAMAGE 120\n"},
    {"defs/more.def", "pistol { damage 12 }\n"},
    {"defs/equals.def", "door { speed = 5 }\n"},
    {"defs/open.def", "crate { health 30 \n"},
    {"defs/levels.idx",
     "// indexed blocks\n"
     "intro 3 { title \"The start\" music calm }\n"
     "finale 7 { title End }\n"
     "\"quoted\" 9 ,\n"},
    {"defs/readme.txt", "notes { a b }\n"},
    {"other/skip.def", "elsewhere { a b }\n"},
};

TEST_F(DefManagerTest, ReadsNamedBlocksFromPackageWithIncludeAndDefine) {
    MountedPackage package(PACKAGE);
    qelDefManager defs;
    defs.LoadFile("defs/weapons.def");
    // The three are the rocket launcher, the pistol and the shotgun. The line of loose punctuation
    // and the number 12 between blocks adds no entry.
    EXPECT_EQ(defs.EntryCount(), 3u);

    // A string names a block whose name an identifier cannot hold.
    const qelDict* rocket = defs.GetEntry("rocket launcher");
    ASSERT_NE(rocket, nullptr);
    EXPECT_EQ(rocket->Count(), 3u);
    // BIG_DAMAGE is defined only in damage.inc, so 120 here proves that the include was followed
    // from defs/ and its macro expanded.
    EXPECT_EQ(Value(rocket, "damage"), "120");
    EXPECT_EQ(Value(rocket, "range"), "200");
    EXPECT_EQ(Value(rocket, "model"), "models/rocket launcher.mesh");

    // A numeric value is kept as its text; a last key without value is dropped.
    const qelDict* pistol = defs.GetEntry("pistol");
    ASSERT_NE(pistol, nullptr);
    // In "damage 10 range 50.5 ammo }" the brace follows ammo directly, which leaves two complete
    // pairs.
    EXPECT_EQ(pistol->Count(), 2u);
    EXPECT_EQ(Value(pistol, "range"), "50.5");
    EXPECT_FALSE(pistol->HasKey("ammo"));

    EXPECT_EQ(Value(defs.GetEntry("shotgun"), "spread"), "3");
    EXPECT_EQ(defs.GetEntry("Pistol"), nullptr);  // names are case-sensitive
    EXPECT_EQ(defs.GetEntry("missing"), nullptr);
}

TEST_F(DefManagerTest, SecondBlockOfANameWins) {
    MountedPackage package(PACKAGE);
    qelDefManager defs;
    defs.LoadFile("defs/weapons.def");
    defs.LoadFile("defs/more.def");
    // The count includes the replaced block: three from weapons.def plus one from more.def.
    // Loading a name again adds an entry and leaves the older one in the list; only the lookup by
    // name prefers the later one.
    EXPECT_EQ(defs.EntryCount(), 4u);
    EXPECT_EQ(Value(defs.GetEntry("pistol"), "damage"), "12");
    const qelArray<qelStr>& names = defs.GetNames();
    ASSERT_EQ(names.Length(), 4u);
    // Names stand in load order, duplicates included: rocket launcher, pistol, shotgun, pistol. An
    // index into this list therefore does not identify a unique name.
    EXPECT_STREQ(names[1].c_str(), "pistol");
    EXPECT_STREQ(names[3].c_str(), "pistol");
}

TEST_F(DefManagerTest, EqualsSignIsAValueLikeAnyToken) {
    MountedPackage package(PACKAGE);
    qelDefManager defs;
    defs.LoadFile("defs/equals.def");
    const qelDict* door = defs.GetEntry("door");
    ASSERT_NE(door, nullptr);
    // Pairs are read token by token, so speed takes "=" as its value. The 5 then becomes a key
    // with no value before the brace and is dropped, which is why one pair remains.
    EXPECT_EQ(Value(door, "speed"), "=");
    EXPECT_EQ(door->Count(), 1u);
}

TEST_F(DefManagerTest, MissingClosingBraceEndsAtTheEndOfTheText) {
    MountedPackage package(PACKAGE);
    qelDefManager defs;
    defs.LoadFile("defs/open.def");
    // The block is still stored with the pairs read so far, although its brace never comes.
    EXPECT_EQ(Value(defs.GetEntry("crate"), "health"), "30");
}

TEST_F(DefManagerTest, MissingFileIsSkipped) {
    MountedPackage package(PACKAGE);
    // Has to exist before the loads, since it collects the warnings they raise.
    RecordingSystem system;
    qelDefManager defs;
    // Three ways to fail: a name absent from the package, a name absent on disk, and a folder
    // where a file is expected. Only the first goes through the preprocessor, so a single warning
    // is expected for all three.
    defs.LoadFile("defs/absent.def");
    defs.LoadFile("absent-on-disk.def", true);
    std::filesystem::create_directory(package.Dir().File("folder.def"));
    defs.LoadFile(package.Dir().File("folder.def").c_str(), true);
    EXPECT_EQ(defs.EntryCount(), 0u);
    // The parser's warning is the only report.
    EXPECT_EQ(system.Warnings(), std::vector<std::string>{"mcpp_setopencallback: defs/absent.def not found\n"});
}

TEST_F(DefManagerTest, IndexedBlocksByNumberAndByName) {
    MountedPackage package(PACKAGE);
    qelIndexDefManager levels;
    // An empty manager answers 0, not a negative number, so the result alone does not show that an
    // entry exists.
    EXPECT_EQ(levels.FindHighestIndex(), 0);
    levels.LoadFile("defs/levels.idx");
    EXPECT_EQ(levels.EntryCount(), 2u);
    EXPECT_EQ(Value(levels.GetEntry(3), "title"), "The start");
    EXPECT_EQ(Value(levels.GetEntry("intro"), "music"), "calm");
    EXPECT_EQ(Value(levels.GetEntry(7), "title"), "End");
    // Indices may have gaps. Between 3 and 7 nothing is stored, and the lookup gives null, not a
    // neighbouring entry; a negative index is answered the same way.
    EXPECT_EQ(levels.GetEntry(5), nullptr);
    EXPECT_EQ(levels.GetEntry(-1), nullptr);
    // Only identifiers start an indexed block.
    EXPECT_EQ(levels.GetEntry("quoted"), nullptr);
    // The 9 after "quoted" does not count, because that line never became an entry.
    EXPECT_EQ(levels.FindHighestIndex(), 7);
    EXPECT_EQ(levels.GetMaxIndex(), 7);
    // Each entry has its own dictionary.
    EXPECT_NE(levels.GetEntry(3), levels.GetEntry("intro"));
}

TEST_F(DefManagerTest, LoadsEveryMatchingFileOfAFolder) {
    MountedPackage package(PACKAGE);
    qelDefManager defs;
    defs.LoadFilesInDirectory("defs/", ".def");
    EXPECT_NE(defs.GetEntry("door"), nullptr);
    EXPECT_NE(defs.GetEntry("crate"), nullptr);
    EXPECT_NE(defs.GetEntry("shotgun"), nullptr);
    EXPECT_EQ(defs.GetEntry("notes"), nullptr);
    EXPECT_EQ(defs.GetEntry("elsewhere"), nullptr);
    EXPECT_EQ(defs.GetEntry("intro"), nullptr);
    // Three from weapons.def and one each from more.def, equals.def and open.def. The folder part
    // keeps out other/skip.def, and the extension keeps out levels.idx and readme.txt.
    EXPECT_EQ(defs.EntryCount(), 6u);

    qelDefManager texts;
    // Without an extension argument, only the block of readme.txt is picked up; the .def and .idx
    // files in the same folder add nothing.
    texts.LoadFilesInDirectory("defs/");
    EXPECT_EQ(texts.EntryCount(), 1u);
    EXPECT_NE(texts.GetEntry("notes"), nullptr);
}

TEST_F(DefManagerTest, FromDiskWithoutPreprocessing) {
    MountedPackage package(PACKAGE);
    // Read as given, not under the base path; the lexer itself follows the
    // directives, and its #include reads from the package.
    const std::string path = package.Dir().Write("loose/units.def",
                                                 "#define HEALTH 75\n"
                                                 "#include \"defs/more.def\"\n"
                                                 "soldier { health HEALTH }\n");
    qelDefManager defs;
    defs.LoadFile(path.c_str(), true);
    EXPECT_EQ(Value(defs.GetEntry("soldier"), "health"), "75");
    EXPECT_EQ(Value(defs.GetEntry("pistol"), "damage"), "12");
    // The soldier from the loose file and the pistol from the included one: blocks of an included
    // file land in the same manager.
    EXPECT_EQ(defs.EntryCount(), 2u);
}

using DefManagerDeathTest = DefManagerTest;

TEST_F(DefManagerDeathTest, MalformedBlocksAreFatal) {
    // The statement runs in a child process, so the fatal exit does not end the test run. "name"
    // is taken as the block's name and key stands where the brace is due. The reported column lies
    // just past the offending token: "name key" has 8 characters, giving 9.
    EXPECT_EXIT(
        {
            LooseFiles files;
            files.Write("bad.def", "name key value }\n");
            qelDefManager defs;
            defs.LoadFile("bad.def");
        },
        testing::ExitedWithCode(1), "bad\\.def : Expected \\{, but found: key \\(18 : 11\\).\\(line = 1, pos = 9\\)");
    // The indexed form needs a number between name and brace, so a block that is valid for the
    // plain manager fails here on its brace.
    EXPECT_EXIT(
        {
            LooseFiles files;
            files.Write("bad.idx", "name { key value }\n");
            qelIndexDefManager defs;
            defs.LoadFile("bad.idx");
        },
        testing::ExitedWithCode(1), "bad\\.idx : \\{ is not a number");
}

}  // namespace defManagerTest

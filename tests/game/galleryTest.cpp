// The gallery over a package written by the test and a saves folder in a
// temporary base path.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/cvar.h"
#include "core/pakFile.h"
#include "game/extras/gallery.h"
#include "support/recordingSystem.h"
#include "support/scopedCvar.h"
#include "support/tempDir.h"
#include "zipWriter.h"

namespace galleryTest {

// Three weapons share actor types on purpose; the enemy is enabled from the
// start.
const char* const INFO = R"(
gun_a {
    name "Gun A"
    mesh "models/gun_a.qmesh"
    bIsWeapon "1"
    spActor "3001"
    mpActor "4001"
    scale "2"
    offset "1 2"
}
gun_b {
    bIsWeapon "1"
    spActor "3001"
    mpActor "0"
}
gun_c {
    bIsWeapon "1"
    spActor "5000"
    mpActor "3001"
}
imp {
    name "Imp"
    anim "anims/imp.anim"
    startAnim "3"
    bIsEnemy "1"
    bNoRotate "1"
    bEnabled "1"
}
)";

// Runs a gallery of its own against definitions in a mounted package and a progress file in a
// temporary saves folder. A test mounts the package, writes progress if it needs some, and only
// then calls Init, which reads both. It then marks, kills or enables entries and looks at the
// counters, the enabled names or the saved text. The package system and the base path are global
// and shared with other tests, so the fixture restores them.
class GalleryTest : public testing::Test {
protected:
    GalleryTest() : m_basePath(qf_basepath, m_dir.Path().c_str()), m_developer(developer, "1") {
        // SaveProgress does not create this folder and writes nothing without it, so it has to
        // exist before a test saves.
        std::filesystem::create_directories(m_dir.Path() / "saves");
    }
    ~GalleryTest() override { g_pPakFile->Shutdown(); }

    // Null leaves the definitions file out of the package, which is otherwise mounted as usual.
    void Mount(const char* info) {
        ZipWriter zip;
        zip.Add("default.cfg", "\n");
        if (info) zip.Add("defs/galleryInfo.txt", info);
        zip.WriteTo(m_dir.File("game.qpf"));
        g_pPakFile->Init();
        // The file system's start may take the system's base path.
        qf_basepath.Set(m_dir.Path().c_str());
        g_pPakFile->LoadZipFile(m_dir.File("game.qpf").c_str(), false);
    }
    // Has to come before Init to have an effect, as Init is what reads the file.
    void WriteProgress(const std::string& text) { m_dir.Write("saves/gallery.qdict", text); }
    std::string Progress() const { return m_dir.Read("saves/gallery.qdict"); }

    // Gives the enabled entries by defName, in the order in which the gallery returns them; the
    // tests compare that order too.
    std::vector<std::string> Enabled() {
        qelArray<qelGalleryEntry*> entries(64);
        m_gallery.GetEnabledEntries(entries);
        std::vector<std::string> names;
        for (qelGalleryEntry* entry : entries) names.push_back(entry->defName.c_str());
        return names;
    }

    // Declared first, because m_basePath takes its path while the members are being built.
    TempDir m_dir;
    ScopedCvar m_basePath;
    ScopedCvar m_developer;
    qelGallery m_gallery;
};

struct LookupCase {
    const char* path;
    const char* name;
};

// The slash is looked for first, so a dot in a folder name does not count: "a/b.c/d.e" becomes
// "d.e" and then "d". A name that is only an extension, or a path that ends in a slash, gives an
// empty string.
TEST(GalleryLookup, TheNameIsTheTextAfterTheLastSlashCutAtItsLastDot) {
    const LookupCase cases[] = {
        {"a/b.c/d.e", "d"}, {"x", "x"}, {".e", ""}, {"models/enemy.qmesh", "enemy"},
        {"model.v2.qmesh", "model.v2"}, {"folder/", ""},
    };
    for (const LookupCase& c : cases) {
        EXPECT_STREQ(qelGallery::LookupName(c.path).c_str(), c.name) << c.path;
    }
}

TEST_F(GalleryTest, DefinitionsAreReadInFileOrderWithTheirDefaults) {
    Mount(INFO);
    m_gallery.Init();
    ASSERT_EQ(m_gallery.EntryCount(), 4u);
    const qelGalleryEntry& a = m_gallery.Entry(0);
    EXPECT_STREQ(a.defName.c_str(), "gun_a");
    EXPECT_STREQ(a.name.c_str(), "Gun A");
    EXPECT_STREQ(a.mesh.c_str(), "models/gun_a.qmesh");
    // An exact comparison, so it also shows that a definition without bEnabled starts out
    // disabled.
    EXPECT_EQ(a.flags, uint32(GALLERY_WEAPON));
    EXPECT_EQ(a.spActor, 3001);
    EXPECT_EQ(a.mpActor, 4001);
    EXPECT_EQ(a.scale.x, 2.0f);
    EXPECT_EQ(a.scale.y, 1.0f) << "a missing component keeps its default";
    EXPECT_EQ(a.scale.z, 1.0f);
    EXPECT_EQ(a.offset.x, 1.0f);
    EXPECT_EQ(a.offset.y, 2.0f);
    EXPECT_EQ(a.offset.z, 0.0f);
    const qelGalleryEntry& imp = m_gallery.Entry(3);
    EXPECT_STREQ(imp.defName.c_str(), "imp");
    EXPECT_STREQ(imp.anim.c_str(), "anims/imp.anim");
    EXPECT_EQ(imp.startAnim, 3);
    EXPECT_EQ(imp.flags, 0x1u | 0x8u | 0x10u);
    // A missing actor is stored as 0, so an id of 0 matches such entries in MarkCollected.
    EXPECT_EQ(imp.spActor, 0);
    EXPECT_EQ(Enabled(), std::vector<std::string>{"imp"});
}

TEST_F(GalleryTest, WithoutGalleryInfoThereAreNoEntriesAndNothingUnlocks) {
    Mount(nullptr);
    m_gallery.Init();
    EXPECT_EQ(m_gallery.EntryCount(), 0u);
    // Id 0 would match an entry that lacks an actor, so this also checks the empty list.
    m_gallery.MarkCollected(0);
    m_gallery.AddKill("models/imp.qmesh");
    EXPECT_TRUE(Enabled().empty());
}

TEST_F(GalleryTest, CollectingMarksTheFirstMatchAndFiringEveryMatch) {
    Mount(INFO);
    m_gallery.Init();
    // The id 3001 is the spActor of gun_a and gun_b and the mpActor of gun_c; the search stops at
    // gun_a.
    m_gallery.MarkCollected(3001);
    EXPECT_EQ(m_gallery.Entry(0).numCollected, 1);
    EXPECT_EQ(m_gallery.Entry(1).numCollected, 0) << "only the first entry of the id";
    EXPECT_EQ(m_gallery.Entry(2).numCollected, 0);
    // Id 0: gun_b lacks an mpActor; the imp lacks both but comes later.
    m_gallery.MarkCollected(0);
    EXPECT_EQ(m_gallery.Entry(1).numCollected, 1);
    EXPECT_EQ(m_gallery.Entry(3).numCollected, 0);

    // Here the search goes on to the end: gun_a and gun_b go from 1 to 2, gun_c from 0 to 1.
    m_gallery.MarkAllCollected(3001);
    EXPECT_EQ(m_gallery.Entry(0).numCollected, 2);
    EXPECT_EQ(m_gallery.Entry(1).numCollected, 2);
    EXPECT_EQ(m_gallery.Entry(2).numCollected, 1) << "its multiplayer actor matches";
    EXPECT_EQ(m_gallery.Entry(3).numCollected, 0);
    // None of the guns has bEnabled in its definition, so being collected is what enabled them.
    EXPECT_EQ(Enabled(), (std::vector<std::string>{"gun_a", "gun_b", "gun_c", "imp"}));

    m_gallery.MarkCollected(9999);
    m_gallery.MarkAllCollected(9999);
    EXPECT_EQ(m_gallery.Entry(0).numCollected, 2) << "an unknown id does nothing";
}

TEST_F(GalleryTest, KillsAndNamesFindTheEntryByTheBareFileName) {
    Mount(INFO);
    m_gallery.Init();
    // The dot in the folder "monsters.v1" must not cut the name. This call and the bare "imp"
    // count, "Imp" does not, which makes 2.
    m_gallery.AddKill("models/monsters.v1/imp.qmesh");
    m_gallery.AddKill("imp");
    m_gallery.AddKill("models/Imp.qmesh");  // names are case-sensitive
    EXPECT_EQ(m_gallery.Entry(3).numKilled, 2);
    // Sets the enabled state alone; the collected counter stays at 0, as checked below.
    m_gallery.EnableByName("weapons/gun_c.qmesh");
    m_gallery.EnableByName("gun_d");
    EXPECT_EQ(Enabled(), (std::vector<std::string>{"gun_c", "imp"}));
    EXPECT_EQ(m_gallery.Entry(2).numCollected, 0);
}

TEST_F(GalleryTest, ProgressReplacesTheCountersAndOnlyEverEnables) {
    Mount(INFO);
    WriteProgress(
        "gun_a\n{\n    numShotsFired \"7\"\n    numCollected \"3\"\n    numKilled \"0\"\n    bEnabled \"1\"\n}\n\n"
        "imp\n{\n    numKilled \"5\"\n    bEnabled \"0\"\n}\n\n"
        "ghost\n{\n    bEnabled \"1\"\n}\n");
    // The file covers three cases: gun_a gets new counters and is enabled, the imp's "0" cannot
    // switch it off, and "ghost" has no definition and adds no entry.
    m_gallery.Init();
    EXPECT_EQ(m_gallery.Entry(0).numShotsFired, 7);
    EXPECT_EQ(m_gallery.Entry(0).numCollected, 3);
    EXPECT_EQ(m_gallery.Entry(3).numKilled, 5);
    EXPECT_EQ(Enabled(), (std::vector<std::string>{"gun_a", "imp"})) << "bEnabled 0 leaves galleryInfo's bEnabled";

    // A second start reads the same file: the counters are set, not added.
    m_gallery.Init();
    EXPECT_EQ(m_gallery.Entry(0).numCollected, 3);
    EXPECT_EQ(m_gallery.Entry(3).numKilled, 5);
}

// The bucket of a key in a fresh 53-bucket dictionary, computed here from
// the hash's definition rather than through the dictionary.
uint32 Bucket53(const char* key) {
    // Has to be a 32-bit unsigned value: the product wraps at 2^32, and that wrap is part of the
    // hash.
    uint32 hash = 0;
    for (const char* c = key; *c; c++) hash = hash * 65599u + static_cast<uint8>(*c);
    return hash % 53u;
}

TEST_F(GalleryTest, SaveProgressRewritesEveryEntryWithItsKeysInBucketOrder) {
    // The saved keys follow these buckets in rising order, 17, 18, 38, 41, which is the order the
    // block lambda below spells out. A new key would have to be placed there by its own bucket.
    EXPECT_EQ(Bucket53("numShotsFired"), 17u);
    EXPECT_EQ(Bucket53("numCollected"), 18u);
    EXPECT_EQ(Bucket53("numKilled"), 38u);
    EXPECT_EQ(Bucket53("bEnabled"), 41u);

    Mount(INFO);
    // Shows that loaded progress survives a save: gun_b keeps its 12 shots although nothing in
    // this run touches it.
    WriteProgress("gun_b\n{\n    numShotsFired \"12\"\n}\n");
    m_gallery.Init();
    m_gallery.MarkCollected(3001);
    m_gallery.AddKill("imp.qmesh");
    m_gallery.SaveProgress();
    auto block = [](const char* name, int fired, int collected, int killed, int enabled) {
        return std::string(name) + "\n{\n    numShotsFired \"" + std::to_string(fired) + "\"\n    numCollected \"" +
               std::to_string(collected) + "\"\n    numKilled \"" + std::to_string(killed) + "\"\n    bEnabled \"" +
               std::to_string(enabled) + "\"\n}\n\n";
    };
    // gun_a has the one collection and was enabled by it, gun_b has only its loaded shots and
    // stays disabled, and the imp has one kill and its enabled state from the definitions.
    // Untouched gun_c is written too, with zeros.
    EXPECT_EQ(Progress(), block("gun_a", 0, 1, 0, 1) + block("gun_b", 12, 0, 0, 0) + block("gun_c", 0, 0, 0, 0) +
                              block("imp", 0, 0, 1, 1));
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.Path() / "saves")) {
        EXPECT_EQ(entry.path().filename(), "gallery.qdict") << "only the progress file stays";
    }

    // What was written reads back as it was.
    qelGallery again;
    again.Init();
    EXPECT_EQ(again.Entry(1).numShotsFired, 12);
    EXPECT_EQ(again.Entry(0).numCollected, 1);
    EXPECT_EQ(again.Entry(0).flags & GALLERY_ENABLED, uint32(GALLERY_ENABLED));
}

TEST_F(GalleryTest, AFolderThatCannotBeWrittenKeepsTheOldFile) {
    Mount(INFO);
    // Lacks the other three keys that SaveProgress writes, so a rewrite would show in the text as
    // well as in the count.
    const std::string old = "imp\n{\n    numKilled \"4\"\n}\n";
    WriteProgress(old);
    m_gallery.Init();
    m_gallery.AddKill("imp");
    // A folder without write bits: refused even for a user the system lets write everything.
    std::filesystem::permissions(m_dir.Path() / "saves", std::filesystem::perms(0555));
    m_gallery.SaveProgress();
    // The write bits come back before the checks, as the folder is deleted further down and could
    // not be emptied without them.
    std::filesystem::permissions(m_dir.Path() / "saves", std::filesystem::perms(0755));
    EXPECT_EQ(Progress(), old);
    // The one entry is the old progress file itself.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir.Path() / "saves"), {}), 1) << "no temporary";

    std::filesystem::remove_all(m_dir.Path() / "saves");
    m_gallery.SaveProgress();
    EXPECT_FALSE(std::filesystem::exists(m_dir.Path() / "saves")) << "no saves folder: nothing is written";
}

struct DamageCase {
    const char* name;
    const char* text;
};

// A progress file the parser would refuse is the user's damaged file: it is
// reported once and read as no progress, and the game goes on.
TEST_F(GalleryTest, ADamagedProgressFileIsReportedAndReadAsNoProgress) {
    // Must outlive the cases, since its row holds only the pointer from c_str().
    const std::string longToken = "imp\n{\n    numKilled \"" + std::string(600, '4') + "\"\n}\n";
    const DamageCase cases[] = {
        {"a block without a brace", "imp\n    numKilled \"4\"\n}\n"},
        {"an unclosed string", "imp\n{\n    numKilled \"4\n}\n"},
        {"an unknown symbol", "imp\n{\n    numKilled @4\n}\n"},
        {"a directive", "#include \"x\"\nimp\n{\n    numKilled \"4\"\n}\n"},
        {"a token past the parser's limit", longToken.c_str()},
        {"a name at the end", "imp\n{\n    numKilled \"4\"\n}\nimp"},
    };
    Mount(INFO);
    for (const DamageCase& c : cases) {
        // A new recorder for each round, so the warnings of earlier rounds are not counted.
        RecordingSystem system;
        WriteProgress(c.text);
        m_gallery.Init();
        // Damage discards the whole file: in the last case the imp's block is complete and says 4,
        // yet the stray name after it brings the counter to 0.
        EXPECT_EQ(m_gallery.Entry(3).numKilled, 0) << c.name;
        const std::vector<std::string> warnings = system.Warnings();
        // An ASSERT, because the next check reads the first warning and needs it to exist.
        ASSERT_EQ(warnings.size(), 1u) << c.name;
        EXPECT_NE(warnings[0].find("gallery.qdict"), std::string::npos) << c.name;
    }
}

TEST_F(GalleryTest, CommentsAndStrayTokensBetweenBlocksAreNotDamage) {
    Mount(INFO);
    RecordingSystem system;
    // The closing brace and the 12 stand outside a block and are skipped, the comment between the
    // name and its brace is ignored, and the imp's 4 is still read without a warning.
    WriteProgress("// kept by hand\n} 12\nimp /* the imp */ {\n    numKilled \"4\"\n}\r\n");
    m_gallery.Init();
    EXPECT_EQ(m_gallery.Entry(3).numKilled, 4);
    EXPECT_TRUE(system.Warnings().empty());
}

}  // namespace galleryTest

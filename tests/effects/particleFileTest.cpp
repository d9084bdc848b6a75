// Reading particle files: a table of texts and what each leaves in the file
// record, the warnings of the recoverable faults, and the fatal messages of
// the structural ones.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/cvar.h"
#include "game/particles/particleManager.h"
#include "support/recordingSystem.h"
#include "support/scopedCvar.h"
#include "support/tempDir.h"

namespace particleFileTest {

// GoogleTest builds a new fixture for each test, so each one starts with its own directory and a
// manager that has read no files. A record loaded in one test can't satisfy a lookup in another.
class ParticleFileTest : public testing::Test {
protected:
    // Loose files are read in developer mode.
    ParticleFileTest() : m_developer(developer, "1"), m_basePath(qf_basepath, (m_dir.Path().string() + "/").c_str()) {}

    // The body runs before the members are destroyed, so the records are freed while the settings
    // and the directory still stand. References handed out by Read must not be used after this.
    ~ParticleFileTest() override { m_manager.FreeFiles(); }

    // Gives back the manager's own record, not a copy. The name must be new to this manager: for
    // one already loaded, Load returns the earlier record and the text written here goes unread.
    const prtFile_s& Read(const std::string& name, const std::string& text) {
        m_dir.Write(name, text + "\n");
        return *m_manager.Load(name.c_str());
    }

    // Members are built in the order declared. The directory has to come before m_basePath, whose
    // initialiser takes its path, and the manager comes last so that both settings are in force
    // during its whole life.
    TempDir m_dir;
    ScopedCvar m_developer;
    ScopedCvar m_basePath;
    qelParticleManager m_manager;
};

// One row of the table: the text is loaded under a fresh name, the number of warnings must match
// exactly, and check then looks at the resulting record.
struct FileCase {
    const char* name;
    std::string text;
    int32 warnings;
    std::function<void(const prtFile_s&)> check;
};

std::vector<FileCase> FileCases() {
    return {
        {"a plain block fills both lists", "fx [1] = { typeID = 7 { probability = 100 frames = 12 } }", 0,
         [](const prtFile_s& f) {
             EXPECT_TRUE(f.loaded);
             EXPECT_EQ(f.typeID, 7);
             ASSERT_EQ(f.particle.Length(), 1u);
             ASSERT_EQ(f.netParticle.Length(), 1u);
             // A block without a mode word writes the same values to the local and the network
             // definition, so one loop tests both.
             for (const particleInfo_s* d : {&f.particle[0], &f.netParticle[0]}) {
                 EXPECT_EQ(d->probability, 100);
                 EXPECT_EQ(d->frames, 12);
                 // The values from here on are not in the text. They are the defaults an entry
                 // takes when a block is read into it: 1 for the scale factor, -1 for the
                 // identifiers, while scale stays 0.
                 EXPECT_FLOAT_EQ(d->extraScale, 1.0f);
                 EXPECT_EQ(d->pickupType, -1);
                 EXPECT_EQ(d->impacts[9].eventID, -1);
                 EXPECT_EQ(d->impacts[9].soundID, -1);
                 EXPECT_EQ(d->scale.x, 0.0f);
             }
         }},
        {"local only leaves the network entry empty",
         "fx [2] = { typeID = 1 { } { [ local ] { frames = 5 } } }", 0,
         [](const prtFile_s& f) {
             // The empty first block uses up entry 0, so the local block lands in entry 1 and
             // index records that position.
             EXPECT_EQ(f.particle[1].frames, 5);
             EXPECT_EQ(f.particle[1].index, 1);
             // Freshly constructed: no block defaults either.
             EXPECT_EQ(f.netParticle[1].frames, 0);
             // 0 here, against the 1 and -1 of the plain block, shows that the defaults come with
             // reading a block and not with creating the entry.
             EXPECT_FLOAT_EQ(f.netParticle[1].extraScale, 0.0f);
             EXPECT_EQ(f.netParticle[1].pickupType, 0);
         }},
        {"network before local, and a repeated local block resets",
         "fx [1] = { typeID = 1 { [network] { frames = 3 } [local] { frames = 4 instances = 2 }"
         " [local] { instances = 6 } } }",
         0,
         [](const prtFile_s& f) {
             EXPECT_EQ(f.netParticle[0].frames, 3);
             // The second local block starts again from the defaults, so the 4 of the first one is
             // lost instead of being merged with instances = 6.
             EXPECT_EQ(f.particle[0].frames, 0);
             EXPECT_EQ(f.particle[0].instances, 6);
         }},
        {"no definitions keeps the typeID", "fx [0] = { typeID = 12 }", 0,
         [](const prtFile_s& f) {
             // A count of 0 is valid: the file still counts as loaded and its typeID is kept, only
             // the lists stay empty.
             EXPECT_TRUE(f.loaded);
             EXPECT_EQ(f.typeID, 12);
             EXPECT_EQ(f.particle.Length(), 0u);
         }},
        {"a second fx block refills from 0",
         "fx [2] = { typeID = 1 { frames = 1 } { frames = 2 } } fx [1] = { typeID = 1 { frames = 9 } }", 0,
         [](const prtFile_s& f) {
             // The first fx block made two entries. The second sets the length back to 1 and
             // writes from entry 0, so 9 replaces 1 and the old second entry is gone.
             ASSERT_EQ(f.particle.Length(), 1u);
             EXPECT_EQ(f.particle[0].frames, 9);
         }},
        {"an unknown key and its value warn once each", "fx [1] = { typeID = 1 { foo = 3 frames = 2 } }", 3,
         [](const prtFile_s& f) { EXPECT_EQ(f.particle[0].frames, 2); }},
        {"a missing typeID word", "fx [1] = { type = 4 { frames = 2 } }", 2,
         [](const prtFile_s& f) {
             // Without the expected word the identifier stays -1, but reading carries on and the
             // definition after it is still filled.
             EXPECT_EQ(f.typeID, -1);
             EXPECT_TRUE(f.loaded);
             EXPECT_EQ(f.particle[0].frames, 2);
         }},
        {"a typeID past the type list's limit names no type", "fx [0] = { typeID = 4096 }", 2,
         [](const prtFile_s& f) { EXPECT_EQ(f.typeID, -1); }},
        {"an unknown mode word ends the file",
         "fx [2] = { typeID = 1 { [local] { frames = 1 } [ host ] { frames = 2 } } { frames = 3 } }", 1,
         [](const prtFile_s& f) {
             // Reading stops at the unknown word. What came before it is kept, and entry 1 exists
             // because the list already has its announced length, but its frames = 3 is never
             // reached.
             EXPECT_FALSE(f.loaded);
             EXPECT_EQ(f.particle[0].frames, 1);
             EXPECT_EQ(f.particle[1].frames, 0);
         }},
        {"bytes keep their low eight bits, signed",
         "fx [1] = { typeID = 1 { probability = 300 maxDelay = 200 alert = -3 } }", 0,
         [](const prtFile_s& f) {
             // 300 is 256 + 44, so the low eight bits give 44.
             EXPECT_EQ(f.particle[0].probability, 44);
             // 200 does not fit a signed byte and wraps to 200 - 256 = -56.
             EXPECT_EQ(f.particle[0].maxDelay, -56);
             EXPECT_EQ(f.particle[0].alert, -3);
         }},
        {"values of every form, the last of a repeated key",
         "fx [1] = { typeID = 1 { bBlood = 2 bProjectile = 0 bNoSelfDamage = 1 frames = 3 frames = 8"
         " velocity = 2.5 amplitude = { 1 2 } scale = { 3 4 5 } sprite = \"sprites/fx_spark\""
         " staticmesh = \"m\" } }",
         0,
         [](const prtFile_s& f) {
             const particleInfo_s& d = f.particle[0];
             // The flag is stored as 1 for the 2 in the text, so a nonzero value sets it and the
             // number itself is not kept.
             EXPECT_EQ(d.bBlood, 1);
             EXPECT_EQ(d.bProjectile, 0);
             EXPECT_EQ(d.bNoSelfDamage, 1);
             EXPECT_EQ(d.frames, 8);
             EXPECT_FLOAT_EQ(d.velocity, 2.5f);
             EXPECT_FLOAT_EQ(d.amplitude.y, 2.0f);
             EXPECT_FLOAT_EQ(d.scale.z, 5.0f);
             EXPECT_STREQ(d.sprite.c_str(), "sprites/fx_spark");
             EXPECT_STREQ(d.staticmesh.c_str(), "m");
         }},
        {"frictions and colour variations are clamped to 0..1",
         "fx [1] = { typeID = 1 { airFriction = -0.5 groundFriction = 1.5 waterFriction = 0.25 hueRandom = 3"
         " saturationRandom = -1 brightnessRandom = 0.5 } }",
         0,
         [](const prtFile_s& f) {
             const particleInfo_s& d = f.particle[0];
             EXPECT_EQ(d.airFriction, 0.0f);
             EXPECT_EQ(d.groundFriction, 1.0f);
             // A value already inside the range passes unchanged. 0.25 is exact in binary, so the
             // comparison needs no tolerance.
             EXPECT_EQ(d.waterFriction, 0.25f);
             EXPECT_EQ(d.hueRandom, 1.0f);
             EXPECT_EQ(d.saturationRandom, 0.0f);
             EXPECT_EQ(d.brightnessRandom, 0.5f);
         }},
        {"impact entries, and keys after a sub-block fill that entry",
         "fx [1] = { typeID = 1 { onImpact { particle = \"particles/sparks.particle\" soundID = 4"
         " [4] { eventID = 8 } soundID = 9 params = { 1 2 3 4 5 6 7 8 } } frames = 2 } }",
         0,
         [](const prtFile_s& f) {
             const particleInfo_s& d = f.particle[0];
             EXPECT_STREQ(d.impacts[0].particle.c_str(), "particles/sparks.particle");
             // Keys ahead of any sub-block go to entry 0. The later soundID = 9 follows [4] and so
             // goes to entry 4, leaving the 4 here intact.
             EXPECT_EQ(d.impacts[0].soundID, 4);
             EXPECT_EQ(d.impacts[0].eventID, -1);
             EXPECT_EQ(d.impacts[4].eventID, 8);
             EXPECT_EQ(d.impacts[4].soundID, 9);
             EXPECT_FLOAT_EQ(d.impacts[4].params[7], 8.0f);
             // Closing onImpact ends the entry selection: frames is read as a key of the
             // definition again.
             EXPECT_EQ(d.frames, 2);
         }},
        {"a #define reaches the values", "#define LIFE 30\nfx [1] = { typeID = 1 { frames = LIFE } }", 0,
         [](const prtFile_s& f) { EXPECT_EQ(f.particle[0].frames, 30); }},
    };
}

TEST_F(ParticleFileTest, ReadsTheTableOfTexts) {
    int32 index = 0;
    for (const FileCase& c : FileCases()) {
        SCOPED_TRACE(c.name);
        // A new recorder for each case, so the count below covers this load alone.
        RecordingSystem system;
        // The running number gives each case its own name. With a shared one, the second case
        // would get the first one's record back.
        const std::string name = "particles/case" + std::to_string(index++) + ".particle";
        const prtFile_s& file = Read(name, c.text);
        EXPECT_STREQ(file.name.c_str(), name.c_str());
        EXPECT_EQ(static_cast<int32>(system.Warnings().size()), c.warnings) << system.All();
        c.check(file);
    }
}

TEST_F(ParticleFileTest, TypeIDsClaimTheirEntryOfTheTypeNames) {
    Read("particles/a.particle", "fx [0] = { typeID = 3 }");
    Read("particles/b.particle", "fx [0] = { typeID = 1 }");
    Read("particles/c.particle", "fx [0] = { typeID = 3 }");
    const qelArray<qelStr>& names = m_manager.TypeNames();
    // The list reaches up to the highest identifier claimed, 3, which makes four entries. Numbers
    // that no file claims, 0 and 2, hold empty names.
    ASSERT_EQ(names.Length(), 4u);
    EXPECT_STREQ(names[0].c_str(), "");
    EXPECT_STREQ(names[1].c_str(), "particles/b.particle");
    EXPECT_STREQ(names[2].c_str(), "");
    // The later file takes the identifier over.
    EXPECT_STREQ(names[3].c_str(), "particles/c.particle");
}

TEST_F(ParticleFileTest, ANameIsReadOnce) {
    const prtFile_s& first = Read("particles/once.particle", "fx [1] = { typeID = 2 { frames = 1 } }");
    // The file on disk now says 7, so a second read would show in the frames checked below.
    m_dir.Write("particles/once.particle", "fx [1] = { typeID = 2 { frames = 7 } }\n");
    const prtFile_s* second = m_manager.Load("particles/once.particle");
    // Comparing addresses proves that the same record is returned, not an equal one read again.
    EXPECT_EQ(second, &first);
    EXPECT_EQ(second->particle[0].frames, 1);
}

TEST_F(ParticleFileTest, AMissingFileIsAnEmptyRecord) {
    RecordingSystem system;
    const prtFile_s* file = m_manager.Load("particles/none.particle");
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(file->loaded);
    EXPECT_EQ(file->typeID, -1);
    EXPECT_EQ(file->particle.Length(), 0u);
    // A missing file is reported only through the record's loaded flag; no message of any kind is
    // raised.
    EXPECT_EQ(system.messages.size(), 0u);
    // The empty record is remembered as well, so asking again returns the same one.
    EXPECT_EQ(m_manager.Load("particles/none.particle"), file);
}

// The message is a regular expression searched for in the child's error output, hence the escaped
// braces in some rows. It only has to match a part of that output.
struct FatalCase {
    const char* text;
    const char* message;
};

TEST_F(ParticleFileTest, StructuralFaultsAreFatal) {
    const FatalCase cases[] = {
        {"fx [257] = { typeID = 1 }", "particles/bad.particle: 257 particle definitions; a file holds 0 to 256"},
        {"fx [-1] = { typeID = 1 }", "particles/bad.particle: -1 particle definitions"},
        {"fx [1] { typeID = 1 { } }", "Invalid token: \\{"},
        {"fx [1] = { typeID = 1 { frames = x } }", "x is not a number"},
        {"fx [1] = { typeID = 1 { velocity = y } }", "y is not a float"},
        {"fx [1] = { typeID = 1 { sprite = abc } }", "Expected a string, but found: abc"},
        {"fx [1] = { typeID = 1 { frames = 2 ", "Expected \\}, but found"},
        {"fx [1] = { typeID = 1 { onImpact { junk } } }", "ParseImpactInfo: Unknown token: junk"},
        {"fx [1] = { typeID = 1 { onImpact { [14] { } } } }", "ParseImpactInfo: Unknown token: 14"},
        {"fx [1] = { typeID = 1 { onImpact { [-1] { } } } }", "ParseImpactInfo: Unknown token: -1"},
    };
    for (const FatalCase& c : cases) {
        SCOPED_TRACE(c.text);
        m_dir.Write("particles/bad.particle", std::string(c.text) + "\n");
        // The load runs in a child process, so this process's manager never records the bad file.
        // That is why all cases can share one name and still be read afresh.
        EXPECT_DEATH(m_manager.Load("particles/bad.particle"), c.message);
    }
}

}  // namespace particleFileTest

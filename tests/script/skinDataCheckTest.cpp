// The player skins as the data check reads them: the game's skin "Sorvan"
// with its meshes, animations and voice set packed, and the check failing a
// package whose skin names a mesh, an animation or a voice set it lacks or
// a weapon mesh that does not share the body's skeleton.

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

#include "core/defManager.h"
#include "framework/dict.h"
#include "script/dataCheckRun.h"
#include "support/tempDir.h"

namespace skinDataCheckTest {

// Tests the player skin data from two sides. The fixture's test opens the built package through
// the global pak file, loads both definition files and follows the skin's entries to its packed
// files and its voice set. The other test needs no open package: it repacks the game with one file
// replaced or left out, runs the data check and looks for the message in check.txt.
constexpr const char* SKINS = "defs/skinInfo.txt";
constexpr const char* VOICES = "defs/skinVoiceInfo.txt";

class PackedSkins : public testing::Test {
protected:
    void SetUp() override {
        // The package must be open before a test body runs, since the definitions and the file
        // lookups both go through this global.
        g_pPakFile->Init();
        g_pPakFile->LoadZipFile(QEL_GAME_PACKAGE, false);
    }
    // Runs after a failed ASSERT too, so the open package does not carry over into the next test.
    void TearDown() override { g_pPakFile->Shutdown(); }
};

TEST_F(PackedSkins, SorvanIsDrawnWholeWithItsPackedMeshesAndVoiceSet) {
    qelDefManager skins;
    qelDefManager voices;
    skins.LoadFile(SKINS);
    voices.LoadFile(VOICES);
    const qelDict* skin = skins.GetEntry("Sorvan");
    ASSERT_NE(skin, nullptr);
    qelStr scale;
    EXPECT_TRUE(skin->GetString("scale", scale));
    float x = 0, y = 0, z = 0;
    // The scale is one string of three numbers. With fewer, sscanf returns less than 3 and the
    // remaining values stay 0, which fails the comparisons below as well.
    EXPECT_EQ(std::sscanf(scale.c_str(), "%f %f %f", &x, &y, &z), 3) << scale.c_str();
    EXPECT_EQ(x, 1.0f);
    EXPECT_EQ(y, 1.0f);
    EXPECT_EQ(z, 1.0f);
    for (const char* key : {"mesh", "anim", "weaponMesh_1"}) {
        qelStr file;
        EXPECT_TRUE(skin->GetString(key, file)) << key;
        EXPECT_TRUE(g_pPakFile->FileExists(file.c_str())) << key << " " << file.c_str();
    }
    qelStr voiceSet;
    skin->GetString("voiceDefs", voiceSet);
    // The set is looked up by the name the skin gives, so a skin and a voice file that disagree
    // stop the test here.
    const qelDict* voice = voices.GetEntry(voiceSet.c_str());
    ASSERT_NE(voice, nullptr) << voiceSet.c_str();
    const struct {
        const char* key;
        int32 sound;
    } sounds[] = {{"climb", 15031},      {"pain", 15040},        {"jump", 15041},
                  {"gaspNormal", 15042}, {"gaspExtreme", 15043}, {"death", 15032}};
    for (const auto& sound : sounds) {
        // Starting from -1, which is none of the expected numbers, makes a missing key fail the
        // comparison.
        int32 value = -1;
        voice->GetInt(sound.key, value, -1);
        EXPECT_EQ(value, sound.sound) << sound.key;
    }
}

TEST(SkinDataCheck, ASkinWithAMissingOrMismatchedPartFailsTheCheck) {
    const struct {
        const char* name;
        const char* file;
        // Null leaves the file out of the package. Otherwise this is the whole new content, so a
        // replaced skin file defines Sorvan alone, and the replaced voice file is still there but
        // holds no set.
        const char* replacement;
        const char* message;
    } cases[] = {
        {"weapon mesh missing", "models/weapons/blaster_world.skinnedmesh", nullptr,
         "skin Sorvan: weapon mesh \"models/weapons/blaster_world.skinnedmesh\" is not a skinned mesh"},
        {"body mesh missing", "models/figure.skinnedmesh", nullptr,
         "skin Sorvan: mesh \"models/figure.skinnedmesh\" is not a skinned mesh"},
        {"animations missing", SKINS,
         "Sorvan\n{\n mesh \"models/figure.skinnedmesh\"\n anim \"anims/none.anim\"\n voiceDefs \"Sorvan\"\n}\n",
         "skin Sorvan: anim \"anims/none.anim\" is not an animation file"},
        {"weapon of another skeleton", SKINS,
         "Sorvan\n{\n mesh \"models/figure.skinnedmesh\"\n anim \"anims/figure.anim\"\n voiceDefs \"Sorvan\"\n"
         " weaponMesh_1 \"models/weapons/blaster_view.skinnedmesh\"\n}\n",
         "skin Sorvan: weapon mesh \"models/weapons/blaster_view.skinnedmesh\" has 3 nodes, the body 20"},
        {"voice set missing", VOICES, "// none\n", "skin Sorvan: voice set \"Sorvan\" is not in"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        // A null pointer must become an empty optional here, because a std::string cannot be built
        // from null.
        const std::string package = RepackedGame(
            dir, c.file, c.replacement ? std::optional<std::string>(c.replacement) : std::nullopt);
        EXPECT_EQ(RunDataCheck(dir, package), 1) << c.name;
        EXPECT_NE(dir.Read("check.txt").find(c.message), std::string::npos) << c.name << "\n" << dir.Read("check.txt");
    }
}

}  // namespace skinDataCheckTest

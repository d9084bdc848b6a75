// The build's data check builds every map's level script as the play loop
// builds it: the game's own package passes, and the same package with a
// level script that does not build, or without the file its map names,
// fails naming the script.

#include <gtest/gtest.h>

#include <string>

#include "script/dataCheckRun.h"
#include "support/tempDir.h"

using namespace datacheck;

namespace {

constexpr const char* DEMO_SCRIPT = "scripts/levels/demo.txt";

TEST(LevelScriptDataCheck, TheGamesPackagePasses) {
    TempDir dir;
    EXPECT_EQ(RunDataCheck(dir, QEL_GAME_PACKAGE), 0) << dir.Read("check.txt");
}

TEST(LevelScriptDataCheck, ALevelScriptThatDoesNotBuildOrIsMissingFailsTheCheck) {
    TempDir dir;
    const std::string broken = RepackedGame(dir, DEMO_SCRIPT, "$script 1\n{\n    noSuchFunction();\n}\n");
    EXPECT_EQ(RunDataCheck(dir, broken), 1);
    EXPECT_NE(dir.Read("check.txt").find("scripts/levels/demo.txt: the level script does not build"),
              std::string::npos)
        << dir.Read("check.txt");

    const std::string missing = RepackedGame(dir, DEMO_SCRIPT, nullptr);
    EXPECT_EQ(RunDataCheck(dir, missing), 1);
    EXPECT_NE(dir.Read("check.txt").find("scripts/levels/demo.txt: the level script of levels/demo.map is missing"),
              std::string::npos)
        << dir.Read("check.txt");
}

}  // namespace

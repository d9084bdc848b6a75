// Localisation and the bug report's position line in the real program,
// typed into its console as a player would.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/neededTools.h"
#include "support/quarterScene.h"
#include "support/runningGame.h"
#include "support/tempDir.h"
#include "support/consoleTyping.h"

namespace localisationProgramTest {

TEST(LocalisationProgram, DumpsOurEnglishStringsAndReportsAtTheTitle) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    TempDir dir;
    dir.Write("autoexec.cfg", QUARTER_SCENE_LINE);
    RunningGame game(dir, {"-skipintromovies"});
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(game.WaitForLog("Running game session") && !game.Ended()) << dir.Read("stdout.txt");

    // Our English file: the hub's title, then the demo level's name.
    EXPECT_TRUE(TypeAndWaitForLog(game, "dumplocalizedtext 0", "1: Demo Level\n")) << dir.Read("stdout.txt");
    const std::string log = dir.Read("stdout.txt");
    const std::size_t header = log.find("--- loc_english.txt ---\n");
    ASSERT_NE(header, std::string::npos) << log;
    EXPECT_LT(header, log.find("0: Demo\n", header)) << log;
    EXPECT_LT(log.find("0: Demo\n", header), log.find("1: Demo Level\n", header)) << log;

    EXPECT_TRUE(TypeAndWaitForLog(game, "dumplocalizedtext 9", "Invalid language number\n"))
        << dir.Read("stdout.txt");
    EXPECT_TRUE(TypeAndWaitForLog(game, "bugit t", "qelGameLocal::PrintInfo: No level is loaded!\n"))
        << dir.Read("stdout.txt") << dir.Read("stderr.txt");
    game.Terminate();
    EXPECT_EQ(game.WaitForExit(), 0) << dir.Read("stderr.txt");
    ASSERT_TRUE(std::filesystem::exists(dir.File("t.txt")));
    EXPECT_EQ(dir.Read("t.txt"), "");
}

}  // namespace localisationProgramTest
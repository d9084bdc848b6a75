// The "map" command typed into the real program's console at its title
// loop: its usage, a refused name, the demo level loaded into the play loop
// with player 0 in it, and a missing file sending the game back to the
// title screen.

#include <gtest/gtest.h>

#include <string>

#include "support/consoleTyping.h"
#include "support/neededTools.h"
#include "support/quarterScene.h"
#include "support/runningGame.h"
#include "support/tempDir.h"

namespace mapCommandProgramTest {

// Only the presence of each text is checked, not the order; "LoadPoints: " also serves as the sign
// that a load has begun.
constexpr const char* LOAD_STEPS[] = {"LoadPoints: ",     "LoadRegionSets: ",    "LoadRegions: ",
                                      "LoadGridBounds: ", "LoadGridSections: ",  "LoadActors: ",
                                      "LoadVisibilitySet: ", "LoadReject: ",     "LoadLightmaps: "};

TEST(MapCommandProgram, LoadsTheDemoLevelAndRefusesWhatItMustNot) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    TempDir dir;
    // No "map" line here, so the game stays at its title and the typed command does the loading.
    dir.Write("autoexec.cfg", QUARTER_SCENE_LINE);
    RunningGame game(dir, {"-skipintromovies", "-setvar", "developer", "1"});
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(game.WaitForLog("Running game session") && !game.Ended()) << dir.Read("stdout.txt");

    EXPECT_TRUE(TypeAndWaitForLog(game, "map", "map <filename> <difficulty (optional)>\n")) << dir.Read("stdout.txt");
    EXPECT_TRUE(TypeAndWaitForLog(game, "map ../x.map", "refused the map name \"../x.map\""))
        << dir.Read("stdout.txt");
    // This has to come before the demo level loads, since that load logs the same text.
    EXPECT_FALSE(consoletyping::Logged(dir, "LoadPoints: ")) << "nothing was loaded";

    // An ASSERT, because the checks on the load steps and the position report below need a level
    // in play.
    ASSERT_TRUE(TypeAndWaitForLog(game, "map levels/demo.map", "qelWorld::LinkSectorBridges: "))
        << dir.Read("stdout.txt");
    const std::string loaded = dir.Read("stdout.txt") + dir.Read("stderr.txt");
    for (const char* step : LOAD_STEPS) EXPECT_NE(loaded.find(step), std::string::npos) << step;
    // The prefix of the load failure message, as the missing map further down logs it; searching
    // after that command would find it.
    EXPECT_EQ(loaded.find("qelWorld::LoadMap -"), std::string::npos) << loaded;
    EXPECT_TRUE(TypeAndWaitForLog(game, "bugit t", "t.txt\n")) << dir.Read("stdout.txt");
    // The report is read only after the log has named its file.
    EXPECT_NE(dir.Read("t.txt").find("mapfile: levels/demo.map\n"), std::string::npos) << dir.Read("t.txt");

    EXPECT_TRUE(TypeAndWaitForLog(game, "map levels/none.map", "qelWorld::LoadMap - levels/none.map not found"))
        << dir.Read("stdout.txt");
    // The failed load must also have dropped the demo level, which the earlier report still found
    // loaded.
    EXPECT_TRUE(TypeAndWaitForLog(game, "bugit u", "qelGameLocal::PrintInfo: No level is loaded!"))
        << dir.Read("stdout.txt");
    game.Terminate();
    EXPECT_EQ(game.WaitForExit(), 0) << dir.Read("stderr.txt");
}

}  // namespace mapCommandProgramTest

// The developer's services script in the real program: "callfile svc.txt
// run" on the demo level reports the game's mode and map, the local player's
// puppet, a round of the inventory and a crate from the actor factory, tries
// a cinema file that does not exist and moves the puppet, which "bugit"
// then reports.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "support/consoleTyping.h"
#include "support/demoFigure.h"
#include "support/neededTools.h"
#include "support/quarterScene.h"
#include "support/runningGame.h"
#include "support/tempDir.h"

namespace serviceScriptProgramTest {

std::string After(const std::string& log, const std::string& label) {
    const size_t at = log.find(label);
    if (at == std::string::npos) return "";
    return log.substr(at + label.size(), log.find('\n', at) - at - label.size());
}

TEST(ServiceScriptProgram, CallfileReportsTheServicesAndMovesThePuppet) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    TempDir dir;
    dir.Write("autoexec.cfg", std::string(QUARTER_SCENE_LINE) + "map levels/demo.map\n");
    std::filesystem::copy_file(std::filesystem::path(QEL_DATA_DIR) / "../base/svc.txt", dir.Path() / "svc.txt");
    RunningGame game(dir, {"-skipintromovies", "-setvar", "developer", "1"});
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(game.WaitForLog("qelWorld::LinkSectorBridges: ") && !game.Ended()) << dir.Read("stdout.txt");
    // The figure would walk up to the puppet and push it from its new place.
    ASSERT_TRUE(demofigure::Remove(game, dir)) << dir.Read("stdout.txt");

    ASSERT_TRUE(TypeAndWaitForLog(game, "callfile svc.txt run", "svc: moved")) << dir.Read("stdout.txt");
    const std::string log = dir.Read("stdout.txt");
    // Single player, map 1, the puppet (20000) the actor list holds; the item
    // given once and taken again; the crate's type, health and region.
    EXPECT_EQ(After(log, "svc: "), "false 1 20000 true true 1 0 false 0 1002 40.000000 22");
    EXPECT_NE(log.find("qelCinemaPlayerLocal::StartCinema: Couldn't load cinemas/none.txt"), std::string::npos)
        << log;
    EXPECT_EQ(log.find("did not finish"), std::string::npos) << log;

    ASSERT_TRUE(TypeAndWaitForLog(game, "bugit t", "t.txt")) << dir.Read("stdout.txt");
    const std::string report = dir.Read("t.txt");
    float x = 0, y = 0, z = 0;
    int region = -1;
    ASSERT_EQ(std::sscanf(After(report, "bugitgo ").c_str(), "%f %f %f %d", &x, &y, &z, &region), 4) << report;
    EXPECT_EQ(x, 2200.0f);
    EXPECT_EQ(y, 600.0f);
    EXPECT_EQ(z, 0.0f);
    EXPECT_EQ(region, 23);

    game.Terminate();
    EXPECT_EQ(game.WaitForExit(), 0) << dir.Read("stderr.txt");
}

}  // namespace serviceScriptProgramTest
// The developer's look script in the real program: "callfile" runs
// look.txt from the base folder on the demo level, which reports the crate,
// traces beside it, hits it, renames it and moves the puppet; a second call
// finds the crate by its new TID and "bugit" reports the puppet's new place.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "support/consoleTyping.h"
#include "support/neededTools.h"
#include "support/quarterScene.h"
#include "support/runningGame.h"
#include "support/tempDir.h"

namespace lookScriptProgramTest {

// The text after the first occurrence of the label in the log, "" without one.
std::string After(const std::string& log, const std::string& label) {
    const size_t at = log.find(label);
    if (at == std::string::npos) return "";
    return log.substr(at + label.size(), log.find('\n', at) - at - label.size());
}

TEST(LookScriptProgram, CallfileLooksTheCrateOverHitsItAndMovesThePuppet) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    TempDir dir;
    dir.Write("autoexec.cfg", std::string(QUARTER_SCENE_LINE) + "map levels/demo.map\n");
    std::filesystem::copy_file(std::filesystem::path(QEL_DATA_DIR) / "../base/look.txt", dir.Path() / "look.txt");
    RunningGame game(dir, {"-skipintromovies", "-setvar", "developer", "1"});
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(game.WaitForLog("qelWorld::LinkSectorBridges: ") && !game.Ended()) << dir.Read("stdout.txt");

    ASSERT_TRUE(TypeAndWaitForLog(game, "callfile look.txt look", "look: health ")) << dir.Read("stdout.txt");
    std::string log = dir.Read("stdout.txt");
    float health = 0, radius = 0, height = 0, mass = 0, gravity = 0;
    ASSERT_EQ(std::sscanf(After(log, "look: crate ").c_str(), "%f %f %f %f %f", &health, &radius, &height, &mass,
                          &gravity),
              5)
        << log;
    // The crate's definition.
    EXPECT_EQ(health, 40.0f);
    EXPECT_EQ(radius, 24.0f);
    EXPECT_EQ(height, 48.0f);
    EXPECT_EQ(mass, 20.0f);
    EXPECT_EQ(gravity, 0.675f);
    EXPECT_EQ(After(log, "look: region "), "4");
    int clipResult = -1;
    float fraction = 0, z = 0;
    ASSERT_EQ(std::sscanf(After(log, "look: clip result ").c_str(), "%d fraction %f z %f", &clipResult, &fraction, &z),
              3)
        << log;
    // Straight down onto the block's top at 128, from 64 above it.
    EXPECT_EQ(clipResult, 1);
    EXPECT_EQ(fraction, 0.5f);
    EXPECT_EQ(z, 128.0f);
    EXPECT_EQ(After(log, "look: health "), "25.000000");

    ASSERT_TRUE(TypeAndWaitForLog(game, "callfile look.txt again", "again: ")) << dir.Read("stdout.txt");
    log = dir.Read("stdout.txt");
    EXPECT_EQ(After(log, "again: "), "1002 25.000000");

    ASSERT_TRUE(TypeAndWaitForLog(game, "bugit t", "t.txt")) << dir.Read("stdout.txt");
    const std::string report = dir.Read("t.txt");
    float x = 0, y = 0, puppetZ = 0;
    int region = -1;
    ASSERT_EQ(std::sscanf(After(report, "bugitgo ").c_str(), "%f %f %f %d", &x, &y, &puppetZ, &region), 4) << report;
    EXPECT_EQ(x, 2500.0f);
    EXPECT_EQ(y, 300.0f);
    EXPECT_EQ(puppetZ, 0.0f);
    EXPECT_EQ(region, 22);
    EXPECT_EQ(log.find("did not finish"), std::string::npos) << log;

    game.Terminate();
    EXPECT_EQ(game.WaitForExit(), 0) << dir.Read("stderr.txt");
}

}  // namespace lookScriptProgramTest
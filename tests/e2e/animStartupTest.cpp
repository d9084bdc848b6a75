// The animation manager in the real program: its start-up step is timed
// right after the renderer's and reads the packed figure without a warning.

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "support/runningGame.h"
#include "support/tempDir.h"

namespace {

TEST(AnimStartup, TimedAfterTheRendererWithoutAWarning) {
    TempDir dir;
    RunningGame game(dir, {"-skipintromovies", "-setvar", "developer", "1"});
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(game.WaitForLog("qelGame::cAnimManager->Init(): ")) << dir.Read("stdout.txt") << dir.Read("stderr.txt");
    game.Terminate();
    EXPECT_EQ(game.WaitForExit(), 0) << dir.Read("stderr.txt");
    const std::string log = dir.Read("stdout.txt") + dir.Read("stderr.txt");

    std::smatch render, anim;
    ASSERT_TRUE(std::regex_search(log, render, std::regex("qelRender::Init\\(\\): [0-9]+\\.[0-9]+ms\n"))) << log;
    ASSERT_TRUE(std::regex_search(log, anim, std::regex("qelGame::cAnimManager->Init\\(\\): [0-9]+\\.[0-9]+ms\n")))
        << log;
    EXPECT_GT(anim.position(0), render.position(0));
    EXPECT_EQ(log.find("qelAnimManager"), std::string::npos) << log;
}

}  // namespace

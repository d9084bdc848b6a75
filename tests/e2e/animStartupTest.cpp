// The animation manager in the real program: its start-up step is timed
// right after the renderer's and reads the packed figure without a warning.

#include <gtest/gtest.h>

#include <string>

#include "support/runningGame.h"
#include "support/tempDir.h"
#include "support/textPattern.h"

namespace animStartupTest {

TEST(AnimStartup, TimedAfterTheRendererWithoutAWarning) {
    TempDir dir;
    RunningGame game(dir, {"-skipintromovies", "-setvar", "developer", "1"});
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(game.WaitForLog("qelGame::cAnimManager->Init(): ")) << dir.Read("stdout.txt") << dir.Read("stderr.txt");
    game.Terminate();
    EXPECT_EQ(game.WaitForExit(), 0) << dir.Read("stderr.txt");
    const std::string log = dir.Read("stdout.txt") + dir.Read("stderr.txt");

    PatternMatch render, anim;
    ASSERT_TRUE(ContainsPattern(log, "qelRender::Init\\(\\): [0-9]+\\.[0-9]+ms\n", &render)) << log;
    ASSERT_TRUE(ContainsPattern(log, "qelGame::cAnimManager->Init\\(\\): [0-9]+\\.[0-9]+ms\n", &anim)) << log;
    EXPECT_GT(anim.position, render.position);
    EXPECT_EQ(log.find("qelAnimManager"), std::string::npos) << log;
}

}  // namespace animStartupTest
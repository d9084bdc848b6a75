// A local split-screen match in the real program on the demo level: with a
// 15-second time limit and nobody scoring, deathmatch and team deathmatch
// both end in a draw; the match stands still for its intermission, the two
// players' rows are printed as the finished match is left, and the demo
// level loads again for the next match.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/boundLines.h"
#include "support/consoleTyping.h"
#include "support/neededTools.h"
#include "support/quarterScene.h"
#include "support/runningGame.h"
#include "support/slowMachine.h"
#include "support/tempDir.h"

namespace splitScreenMatchProgramTest {

constexpr const char* DRAW = "Draw game";
constexpr const char* SCORE = "Score: ";
constexpr const char* NOTHING_SCORED = " 0 frags 0 deaths";
// Fifteen seconds of match and ten of intermission, on a machine whose every
// core may be busy.
constexpr auto MATCH_TIMEOUT = slowmachine::ALLOWANCE;

bool WaitForLoggedLong(RunningGame& game, const std::string& text) {
    const auto end = std::chrono::steady_clock::now() + MATCH_TIMEOUT;
    while (std::chrono::steady_clock::now() < end) {
        const bool ended = game.Ended();
        if (consoletyping::Logged(game.Dir(), text)) return true;
        if (ended) return false;
        std::this_thread::sleep_for(consoletyping::POLL);
    }
    return false;
}

// The position of the n-th (from 1) occurrence; npos when there are fewer.
size_t Nth(const std::string& log, const std::string& text, int n) {
    size_t at = std::string::npos;
    for (int i = 0; i < n; i++) {
        at = log.find(text, at == std::string::npos ? 0 : at + text.size());
        if (at == std::string::npos) break;
    }
    return at;
}

struct matchCase_t {
    const char* name;
    const char* gameMode;
};

void PrintTo(const matchCase_t& c, std::ostream* out) { *out << c.name; }

class SplitScreenMatchProgram : public testing::TestWithParam<matchCase_t> {};

TEST_P(SplitScreenMatchProgram, ATimedMatchWithoutFragsIsADrawAndTheNextOneLoads) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    TempDir dir;
    dir.Write("autoexec.cfg",
              std::string(QUARTER_SCENE_LINE) + "sv_gamemode " + GetParam().gameMode + "\nsv_timelimit 15\n");
    RunningGame game(dir, {"-skipintromovies", "-setvar", "developer", "1"});
    ASSERT_TRUE(game.Spawned());
    const auto log = [&dir] { return dir.Read("stdout.txt") + "\n--- stderr\n" + dir.Read("stderr.txt"); };
    ASSERT_TRUE(game.WaitForLog("Running game session") && !game.Ended()) << log();
    // Typed at the title, where the multiplayer maps are known.
    ASSERT_TRUE(TypeConfirmed(game, "testsplitscreen 2")) << log();
    ASSERT_TRUE(WaitForPlay(game)) << log();
    ASSERT_TRUE(WaitForLoggedLong(game, DRAW)) << log();
    EXPECT_FALSE(consoletyping::Logged(dir, SCORE)) << "the rows are printed only as the match is left\n" << log();
    // The next match: the level faded in a second time.
    ASSERT_TRUE(WaitForPlay(game, 1)) << log();
    const std::string text = dir.Read("stdout.txt");
    EXPECT_EQ(consoletyping::CountLogged(dir, SCORE), 2) << text;
    EXPECT_EQ(consoletyping::CountLogged(dir, NOTHING_SCORED), 2) << text;
    const size_t draw = text.find(DRAW);
    const size_t firstScore = Nth(text, SCORE, 1);
    const size_t secondScore = Nth(text, SCORE, 2);
    const size_t nextMatch = Nth(text, FADED_IN, 2);
    ASSERT_NE(secondScore, std::string::npos) << text;
    EXPECT_LT(draw, firstScore) << text;
    EXPECT_LT(secondScore, nextMatch) << text;
    EXPECT_EQ(consoletyping::CountLogged(dir, DRAW), 1) << "one verdict for the match\n" << text;

    game.Terminate();
    EXPECT_EQ(game.WaitForExit(), 0) << dir.Read("stderr.txt");
}

INSTANTIATE_TEST_SUITE_P(Modes, SplitScreenMatchProgram,
                         testing::Values(matchCase_t{"deathmatch", "1"}, matchCase_t{"teamDeathmatch", "2"}),
                         [](const testing::TestParamInfo<matchCase_t>& info) { return std::string(info.param.name); });

}  // namespace splitScreenMatchProgramTest
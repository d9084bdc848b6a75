// The cinema player as scripts reach it: the global "CinemaPlayer" and its
// five methods, on the game's own cinema player.

#include <gtest/gtest.h>

#include "game/cinema/cinemaPlayerLocal.h"
#include "scriptValueSupport.h"
#include "support/standInGame.h"

namespace scriptCinemaPlayerTest {

// Runs a script against the global cinema player and reads its answers back from script globals.
// SetUp mounts the core script and a small cinema with one path, the test script starts and stops
// that cinema by name, and TearDown stops the player again before the script system goes.
class ScriptCinemaPlayer : public ScriptTest {
protected:
    void SetUp() override {
        StartWith({{"scripts/main.txt", COUNTING_MAIN},
                   {"cinemas/s.txt", "data = { paths = { { pathPoints : 0 = { { 0 0 0 } 0 { 9 0 0 } 3 } } } }"}});
    }
    void TearDown() override {
        // The player is a global that outlives the fixture, so a test that fails while a cinema is
        // playing must not leave it running for the next one.
        g_cinemaPlayerLocal.StopCinema();
        ScriptTest::TearDown();
    }
    // As a member it exists before SetUp and until after TearDown, so the game is there for both.
    ScopedGame<> m_game;
};

TEST_F(ScriptCinemaPlayer, StartsQueriesAndStopsTheGamesCinemaPlayer) {
    const char* code =
        "bool playing, enabled, track, stopped, trackAfter;\n"
        "void run() {\n"
        "  CinemaPlayer.StartCinema(\"cinemas/s.txt\");\n"
        "  playing = CinemaPlayer.Playing(); enabled = CinemaPlayer.Enabled();\n"
        "  track = CinemaPlayer.PathTrackPlaying();\n"
        "  CinemaPlayer.StopCinema();\n"
        "  stopped = !CinemaPlayer.Playing(); trackAfter = CinemaPlayer.PathTrackPlaying();\n"
        "}\n";
    ASSERT_EQ(RunScript(code).result, AngelScript::asEXECUTION_FINISHED) << m_system.All();
    // The script copies each answer at the moment it asks, because by the time these checks run
    // the cinema has been stopped.
    EXPECT_TRUE(TestGlobal<bool>("playing"));
    EXPECT_FALSE(TestGlobal<bool>("enabled")) << "set by the first tick";
    EXPECT_TRUE(TestGlobal<bool>("track"));
    EXPECT_TRUE(TestGlobal<bool>("stopped"));
    EXPECT_FALSE(TestGlobal<bool>("trackAfter"));
    EXPECT_STREQ(g_cinemaPlayerLocal.FileName().c_str(), "cinemas/s.txt");
}

}  // namespace scriptCinemaPlayerTest

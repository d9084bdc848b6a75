// The warp console commands in the real program on the demo level:
// "listwarps" names the hub, the level and its two warp destinations, "warp"
// shows its usage, a warp to a level that does not exist warns once about
// the cheats and then that it could not warp, and "warp 1 6" reloads the
// level with the player at warp destination 6.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/pakFile.h"
#include "support/boundLines.h"
#include "support/consoleTyping.h"
#include "support/demoFigure.h"
#include "support/neededTools.h"
#include "support/packedMap.h"
#include "support/quarterScene.h"
#include "support/runningGame.h"
#include "support/tempDir.h"

namespace warpProgramTest {

constexpr const char* LEVEL_READY = "qelWorld::LinkSectorBridges: ";
constexpr const char* CHEATS_WARNING = "Cheats have been enabled. All achievements will be disabled.";
constexpr const char* NO_WARP = "qelGameModeSP::DoPlayerWarp: Could not warp to 1 in level 9";
// Each step is a key bound at the start.
const BoundLines LINES({demofigure::BOUND_COMMAND, "listwarps", "warp", "warp 9 1", "warp 1 6", "bugit warped"});

// Runs the bound line and waits until the log holds the text.
bool SendAndWait(RunningGame& game, const std::string& line, const std::string& text) {
    return LINES.Send(game, line) && consoletyping::WaitForLogged(game, text);
}

// The packed demo level's warp destination with that tag, as "x y".
std::string PackedWarpDestination(int32 tag) {
    g_pPakFile->Init();
    g_pPakFile->LoadZipFile(QEL_GAME_PACKAGE, false);
    qelMapData map;
    const bool read = ReadPackedMap("levels/demo.map", map);
    g_pPakFile->Shutdown();
    if (!read) return "";
    for (const mapActorEntry_t& actor : map.actors) {
        if (actor.header.type != 20001 || actor.header.tid != tag) continue;
        char position[96];
        std::snprintf(position, sizeof position, "%.0f %.0f", actor.header.origin[0], actor.header.origin[1]);
        return position;
    }
    return "";
}

// "bugit"'s position of the local puppet, "x y".
std::string Position(RunningGame& game, TempDir& dir, const std::string& title) {
    if (!LINES.Send(game, "bugit " + title)) return "";
    const std::string text = dir.Read(title + ".txt");
    const size_t at = text.find("bugitgo ");
    float x = 0.0f, y = 0.0f;
    if (at == std::string::npos || std::sscanf(text.c_str() + at, "bugitgo %f %f", &x, &y) != 2) return "";
    char position[96];
    std::snprintf(position, sizeof position, "%.0f %.0f", x, y);
    return position;
}

TEST(WarpProgram, ListWarpsWarpUsageAFailedWarpAndAWarpToDestinationSix) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    const std::string destination = PackedWarpDestination(6);
    ASSERT_FALSE(destination.empty()) << "the packed demo level holds warp destination 6";
    TempDir dir;
    dir.Write("autoexec.cfg", LINES.Binds() + QUARTER_SCENE_LINE + "map levels/demo.map\n");
    RunningGame game(dir, {"-skipintromovies", "-setvar", "developer", "1"});
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(game.WaitForLog(LEVEL_READY) && !game.Ended()) << dir.Read("stdout.txt");
    ASSERT_TRUE(WaitForPlay(game)) << dir.Read("stdout.txt");
    ASSERT_TRUE(demofigure::RemoveWithKey(game, dir, LINES.KeyOf(demofigure::BOUND_COMMAND)))
        << dir.Read("stdout.txt");

    ASSERT_TRUE(SendAndWait(game, "listwarps", "6:\n")) << dir.Read("stdout.txt");
    const std::string log = dir.Read("stdout.txt");
    // Each line in order (the log puts the time before each).
    size_t at = 0;
    for (const char* line : {"Demo:\n", "Level levels/demo.map (1):\n", "5:\n", "6:\n"}) {
        at = log.find(line, at);
        ASSERT_NE(at, std::string::npos) << line << log;
    }

    ASSERT_TRUE(SendAndWait(game, "warp", "warp <level id> <warp id>")) << dir.Read("stdout.txt");
    ASSERT_TRUE(SendAndWait(game, "warp 9 1", NO_WARP)) << dir.Read("stdout.txt");
    const std::string afterFailure = dir.Read("stdout.txt") + dir.Read("stderr.txt");
    EXPECT_EQ(consoletyping::CountLogged(dir, CHEATS_WARNING), 1);
    EXPECT_LT(afterFailure.find(CHEATS_WARNING), afterFailure.find(NO_WARP)) << "the cheats warning comes first";

    const int loads = consoletyping::CountLogged(dir, LEVEL_READY);
    const int fades = consoletyping::CountLogged(dir, FADED_IN);
    ASSERT_TRUE(LINES.Send(game, "warp 1 6")) << dir.Read("stdout.txt");
    ASSERT_TRUE(consoletyping::WaitForLogged(game, LEVEL_READY, loads)) << dir.Read("stdout.txt");
    ASSERT_TRUE(WaitForPlay(game, fades)) << dir.Read("stdout.txt");
    EXPECT_EQ(consoletyping::CountLogged(dir, CHEATS_WARNING), 1) << "warned once";
    EXPECT_EQ(Position(game, dir, "warped"), destination) << dir.Read("stdout.txt");

    game.Terminate();
    EXPECT_EQ(game.WaitForExit(), 0) << dir.Read("stderr.txt");
}

}  // namespace warpProgramTest
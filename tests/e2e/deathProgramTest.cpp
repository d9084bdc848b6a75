// Death in the real program on the demo level: put on the damage floor by
// "bugitgo", the player dies, the death camera circles the body as the
// mouse moves, and the player is up again a few seconds later.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/boundLines.h"
#include "support/consoleTyping.h"
#include "support/demoFigure.h"
#include "support/neededTools.h"
#include "support/runningGame.h"
#include "support/tempDir.h"
#include "support/windowCapture.h"

namespace deathProgramTest {

constexpr const char* FLAGS_SCRIPT =
    "void flags(void)\n"
    "{\n"
    "\tSys.Print(qStr(\"dead: flags \") + int(LocalPlayer.Actor().PlayerFlags()));\n"
    "}\n";
// The damage floor's lower triangle, region 32.
constexpr const char* ONTO_THE_DAMAGE_FLOOR = "bugitgo 2600 1750 0 32 0 0 0";
// Each step is a key bound at the start.
const BoundLines LINES({demofigure::BOUND_COMMAND, ONTO_THE_DAMAGE_FLOOR});
constexpr int PF_DEAD = 0x4;
constexpr int PF_DEATHCAMERA = 0x800;

// The puppet's player flags as the script reads them, through a bound key
// so the read does not wait for the console; -1 when it printed none.
int ReadFlags(RunningGame& game, TempDir& dir) {
    const std::string label = "dead: flags ";
    const int before = consoletyping::CountLogged(dir, label);
    if (!consoletyping::SendKeys(game, "key F9")) return -1;
    if (!consoletyping::WaitForLogged(game, label, before)) return -1;
    const std::string log = dir.Read("stdout.txt");
    const size_t at = log.rfind(label);
    return at == std::string::npos ? -1 : std::atoi(log.c_str() + at + label.size());
}

int DifferentPixels(const Picture& a, const Picture& b) {
    if (a.width != b.width || a.height != b.height) return -1;
    int count = 0;
    for (size_t at = 0; at < a.rgba.size(); at += 4) {
        count += a.rgba[at] != b.rgba[at] || a.rgba[at + 1] != b.rgba[at + 1] || a.rgba[at + 2] != b.rgba[at + 2];
    }
    return count;
}

TEST(DeathProgram, TheDamageFloorKillsAndTheCameraOrbitsTheBody) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    TempDir dir;
    // At most four ticks a frame: on a slow machine the game would otherwise
    // catch up on the three seconds to the respawn in a dozen frames, before
    // the key that reads the dead player's flags is taken.
    dir.Write("autoexec.cfg",
              LINES.Binds() + "cl_maxlatetics 4\nbind F9 \"callfile dead.txt flags\"\nmap levels/demo.map\n");
    dir.Write("dead.txt", FLAGS_SCRIPT);
    RunningGame game(dir, {"-skipintromovies", "-setvar", "developer", "1"});
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(game.WaitForLog("qelWorld::LinkSectorBridges: ") && !game.Ended()) << dir.Read("stdout.txt");
    ASSERT_TRUE(WaitForPlay(game)) << dir.Read("stdout.txt");
    // The death looked at is the damage floor's.
    ASSERT_TRUE(demofigure::RemoveWithKey(game, dir, LINES.KeyOf(demofigure::BOUND_COMMAND)))
        << dir.Read("stdout.txt");
    // Ten hits of 10, one every ten ticks; the single-player mode stands
    // the player up again three seconds after the death.
    ASSERT_TRUE(LINES.Send(game, ONTO_THE_DAMAGE_FLOOR)) << dir.Read("stdout.txt");
    ASSERT_TRUE(consoletyping::WaitForLogged(game, "qelGameModeSP::PlayerKilled: ")) << dir.Read("stdout.txt");
    const int flags = ReadFlags(game, dir);
    EXPECT_EQ(flags & (PF_DEAD | PF_DEATHCAMERA), PF_DEAD | PF_DEATHCAMERA) << dir.Read("stdout.txt");

    Picture before;
    ASSERT_TRUE(TakePicture(game, dir.File("before.png"), before));
    ASSERT_TRUE(consoletyping::SendKeys(game, "mousemove_relative --sync 300 0 sleep 1"));
    Picture after;
    ASSERT_TRUE(TakePicture(game, dir.File("after.png"), after));
    EXPECT_GT(DifferentPixels(before, after), before.width * before.height / 10) << "the camera turned";
    ASSERT_TRUE(consoletyping::WaitForLogged(game, "qelGameModeSP::RespawnAtWarp: ")) << dir.Read("stdout.txt");
    EXPECT_EQ(ReadFlags(game, dir) & (PF_DEAD | PF_DEATHCAMERA), 0);

    game.Terminate();
    EXPECT_EQ(game.WaitForExit(), 0) << dir.Read("stderr.txt");
}

}  // namespace deathProgramTest
// Saving and loading in the real program on the demo level, the steps run
// by keys bound at the start: "testsave"
// writes slot 0, "testload" puts the player back where the save was made and
// leaves out what was spawned since, a damaged file is refused while the
// level goes on, and the loaded game pauses under the in-game menu and takes
// cheats; after a load refused half-way the level waits under the Load Game
// Error box and then takes typed lines and keys; a load refused from the
// title screen shows the same box there.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/blockArchive.h"
#include "support/bugitReport.h"
#include "support/consoleTyping.h"
#include "support/neededTools.h"
#include "support/pickupWalk.h"
#include "support/quarterScene.h"
#include "support/runningGame.h"
#include "support/saveFileBytes.h"
#include "support/tempDir.h"
#include "support/titleScreen.h"

namespace saveProgramTest {

using savebytes::BlockText;
using savebytes::Int32At;

// The classes of the saved game objects, in list order; the particles come
// and go by themselves and are left out.
std::vector<std::string> SavedClasses(std::string bytes) {
    std::vector<std::string> classes;
    qelBlockArchive file(bytes.data(), static_cast<int32>(bytes.size()));
    qelBlockArchive game;
    qelBlockArchive list;
    if (file.GetBlockCount() != 13 || !file.GetArchive(11, game) || !game.GetArchive(23, list)) return classes;
    for (int32 i = 0; i < list.GetBlockCount(); i++) {
        qelBlockArchive record;
        if (!list.GetArchive(i, record)) continue;
        const std::string name = BlockText(record, 0);
        if (name != "qelParticle") classes.push_back(name);
    }
    return classes;
}

constexpr const char* AT_THE_START = "bugitgo 400 100 0 0 0 0 0";
constexpr const char* AWAY = "bugitgo 600 600 0 1 1 0 0";
const BoundLines LINES({"god", "freezeobjects", AT_THE_START, "testsave", AWAY, "spawnactor 1002", "testload", "bugit saved",
                        "bugit moved", "bugit loaded", "bugit refused"});

// The sum of every actor's ticks: it stands still while the game is paused.
constexpr const char* TICKS_SCRIPT =
    "void f(void)\n"
    "{\n"
    "  qActorIterator actors;\n"
    "  int ticks = 0;\n"
    "  for (qActor @actor = actors.GetNext(); actor !is null; @actor = actors.GetNext())\n"
    "    ticks += actor.GameTicks();\n"
    "  Sys.Print(qStr(\"actor ticks: \") + ticks + \"\\n\");\n"
    "}\n";

// Runs the line after the script in one console visit; the ticks the script
// printed.
bool ActorTicks(RunningGame& game, const TempDir& dir, const std::string& after, long& ticks) {
    const std::string label = "actor ticks: ";
    const std::string confirmed = "developer: ";
    const int printed = consoletyping::CountLogged(dir, confirmed);
    if (!consoletyping::SubmitInConsole(game, "callfile ticks.txt f;" + after + "developer")) return false;
    if (!consoletyping::WaitForLogged(game, confirmed, printed) || !CloseConsole(game)) return false;
    const std::string log = dir.Read("stdout.txt");
    const size_t at = log.rfind(label);
    if (at == std::string::npos) return false;
    ticks = std::atol(log.c_str() + at + label.size());
    return true;
}

TEST(SaveProgram, TestSaveAndTestLoadBringThePlayerBackAndADamagedFileIsRefused) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    TempDir dir;
    dir.Write("autoexec.cfg", LINES.Binds() + QUARTER_SCENE_LINE + "map levels/demo.map\n");
    RunningGame game(dir, {"-skipintromovies", "-setvar", "developer", "1"});
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(game.WaitForLog("qelWorld::LinkSectorBridges: ") && !game.Ended()) << dir.Read("stdout.txt");
    ASSERT_TRUE(WaitForPlay(game)) << dir.Read("stdout.txt");
    // The level's enemy would otherwise kill the player between the steps.
    ASSERT_TRUE(LINES.Send(game, "god")) << dir.Read("stdout.txt");

    // The level's crate generator makes a crate on its own timer, which the
    // load winds back: stilled from before the first save to the second, the
    // two saves differ only by what the test spawns.
    ASSERT_TRUE(LINES.Send(game, "freezeobjects")) << dir.Read("stdout.txt");
    ASSERT_TRUE(LINES.Send(game, AT_THE_START)) << dir.Read("stdout.txt");
    place_t saved;
    ASSERT_TRUE(Report(game, dir, LINES, "saved", saved)) << dir.Read("stdout.txt");
    ASSERT_TRUE(LINES.Send(game, "testsave")) << dir.Read("stdout.txt");
    const std::string first = dir.Read("saves/save_00.sav");
    {
        std::string bytes = first;
        qelBlockArchive file(bytes.data(), static_cast<int32>(bytes.size()));
        ASSERT_EQ(file.GetBlockCount(), 13) << dir.Read("stdout.txt");
        EXPECT_EQ(BlockText(file, 0), "QSAV");
        EXPECT_EQ(Int32At(file, 1), 8);
        qelBlockArchive version;
        ASSERT_TRUE(file.GetArchive(4, version));
        EXPECT_EQ(BlockText(version, 0), "Qel Engine");
        EXPECT_EQ(BlockText(version, 1), "Mirel");
        EXPECT_EQ(BlockText(version, 4), "Sorvan 2 ZT");
        const int32 numbers[][2] = {{2, 3}, {3, 4}, {5, 1}, {6, 5}, {7, 2}};
        for (const auto& number : numbers) EXPECT_EQ(Int32At(version, number[0]), number[1]) << number[0];
    }
    const std::vector<std::string> firstClasses = SavedClasses(first);
    ASSERT_FALSE(firstClasses.empty());

    ASSERT_TRUE(LINES.Send(game, AWAY)) << dir.Read("stdout.txt");
    ASSERT_TRUE(LINES.Send(game, "spawnactor 1002")) << dir.Read("stdout.txt");
    place_t moved;
    ASSERT_TRUE(Report(game, dir, LINES, "moved", moved)) << dir.Read("stdout.txt");
    EXPECT_NEAR(moved.x, 600.0f, 0.01f);
    EXPECT_NEAR(moved.y, 600.0f, 0.01f);

    ASSERT_TRUE(LINES.Send(game, "testload") && consoletyping::WaitForLogged(game, "Loaded saves/save_00.sav"))
        << dir.Read("stdout.txt");
    place_t loaded;
    ASSERT_TRUE(Report(game, dir, LINES, "loaded", loaded)) << dir.Read("stdout.txt");
    EXPECT_NEAR(loaded.x, saved.x, 0.01f);
    EXPECT_NEAR(loaded.y, saved.y, 0.01f);
    EXPECT_NEAR(loaded.z, saved.z, 0.01f);

    ASSERT_TRUE(LINES.Send(game, "testsave")) << dir.Read("stdout.txt");
    EXPECT_EQ(SavedClasses(dir.Read("saves/save_00.sav")), firstClasses) << "the crate spawned since is gone";
    // Moving again: the pause below is seen in the actors' ticks.
    ASSERT_TRUE(LINES.Send(game, "freezeobjects")) << dir.Read("stdout.txt");

    // Cut short: refused before the level is left.
    std::filesystem::resize_file(dir.Path() / "saves/save_00.sav", 3000);
    ASSERT_TRUE(LINES.Send(game, AWAY)) << dir.Read("stdout.txt");
    ASSERT_TRUE(LINES.Send(game, "testload") &&
                consoletyping::WaitForLogged(game, "Couldn't load saves/save_00.sav")) << dir.Read("stdout.txt");
    place_t refused;
    ASSERT_TRUE(Report(game, dir, LINES, "refused", refused)) << dir.Read("stdout.txt");
    EXPECT_NEAR(refused.x, moved.x, 0.01f);
    EXPECT_NEAR(refused.y, moved.y, 0.01f);
    EXPECT_EQ(consoletyping::CountLogged(dir, "Loaded saves/save_00.sav"), 1) << "no second load";

    // The game running is the loaded one: the in-game menu pauses it (the
    // actors' ticks stand still while frames pass to close and open the
    // console over the menu), and the cheats are taken.
    dir.Write("ticks.txt", TICKS_SCRIPT);
    ASSERT_TRUE(consoletyping::SendKeys(game, "key Escape"));
    ASSERT_TRUE(consoletyping::WaitForLogged(game, "qelUIMenuManager::Open: built \"qelUIInGameMenuInstance\""))
        << dir.Read("stdout.txt");
    long ticksBefore = 0;
    long ticksAfter = 0;
    ASSERT_TRUE(ActorTicks(game, dir, "", ticksBefore)) << dir.Read("stdout.txt");
    const int cheatsRefused = consoletyping::CountLogged(dir, "Cheating has been disabled!");
    ASSERT_TRUE(ActorTicks(game, dir, "god;", ticksAfter)) << dir.Read("stdout.txt");
    EXPECT_GT(ticksBefore, 0);
    EXPECT_EQ(ticksAfter, ticksBefore) << "paused under the menu";
    EXPECT_EQ(consoletyping::CountLogged(dir, "Cheating has been disabled!"), cheatsRefused)
        << dir.Read("stdout.txt");

    game.Terminate();
    EXPECT_EQ(game.WaitForExit(), 0) << dir.Read("stderr.txt");
}

// The save with its first actor's origin (its record's block 2) cut to one
// float: the whole-file check passes it, the actor's own reader refuses it.
std::string WithFirstActorsOriginCut(const std::string& save) {
    const int32 actor = savebytes::FindObject(save, "qelActor");
    EXPECT_GE(actor, 0) << "the save holds an actor";
    if (actor < 0) return save;
    return savebytes::Changed(save, {11, 23, actor}, [](const std::string& record) {
        return savebytes::WithBlock(record, 2, std::string(4, '\0'));
    });
}

// A file that passes the whole-file check but that an actor's own reader
// refuses brings the level the load left back, under the Load Game Error
// box. Once the box is closed the game's keys work again, lines typed into
// the console arrive whole and the level starts again; a file the check
// refuses changes none of that.
TEST(SaveProgram, AfterALoadRefusedHalfWayTheLevelComesBackAndTakesTypedLinesAndKeys) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    TempDir dir;
    dir.Write("autoexec.cfg", LINES.Binds() + QUARTER_SCENE_LINE + "map levels/demo.map\n");
    RunningGame game(dir, {"-skipintromovies", "-setvar", "developer", "1"});
    ASSERT_TRUE(game.Spawned());
    const std::string levelLinked = "qelWorld::LinkSectorBridges: ";
    ASSERT_TRUE(game.WaitForLog(levelLinked) && !game.Ended()) << dir.Read("stdout.txt");
    ASSERT_TRUE(WaitForPlay(game)) << dir.Read("stdout.txt");
    ASSERT_TRUE(LINES.Send(game, "god")) << dir.Read("stdout.txt");
    ASSERT_TRUE(LINES.Send(game, "testsave")) << dir.Read("stdout.txt");

    const std::string save = dir.Read("saves/save_00.sav");
    const int32 actor = savebytes::FindObject(save, "qelActor");
    ASSERT_GE(actor, 0);
    dir.Write("saves/save_00.sav", WithFirstActorsOriginCut(save));
    const int fadesBeforeLoad = consoletyping::CountLogged(dir, FADED_IN);
    ASSERT_TRUE(LINES.Send(game, "testload")) << dir.Read("stdout.txt");
    ASSERT_TRUE(consoletyping::WaitForLogged(game, "Couldn't load saves/save_00.sav: the game block"))
        << dir.Read("stdout.txt");
    ASSERT_TRUE(WaitForPlay(game, fadesBeforeLoad)) << "the level the load left comes back\n"
                                                    << dir.Read("stdout.txt");
    // The box says why; a bound line runs only once it is closed. Its window
    // goes at the end of the frame that took the Return, and a key that comes
    // in the same frame is still the box's: the next waits for the close.
    const std::string boxClosed = "qelUIMenuManager::Back: closed \"qelUINotifyMenuInstance\"";
    ASSERT_TRUE(consoletyping::SendKeys(game, "key Return"));
    ASSERT_TRUE(consoletyping::WaitForLogged(game, boxClosed)) << dir.Read("stdout.txt");
    ASSERT_TRUE(LINES.Send(game, "god")) << dir.Read("stdout.txt");

    // An actor's class name without its NUL: the check refuses it at the title.
    dir.Write("saves/save_00.sav", savebytes::Changed(save, {11, 23, actor}, [](const std::string& record) {
                  return savebytes::WithBlock(record, 0, std::string(8, 'q'));
              }));
    const int refusals = consoletyping::CountLogged(dir, "Couldn't load saves/save_00.sav");
    ASSERT_TRUE(LINES.Send(game, "testload") &&
                consoletyping::WaitForLogged(game, "Couldn't load saves/save_00.sav", refusals))
        << dir.Read("stdout.txt");

    const int fades = consoletyping::CountLogged(dir, FADED_IN);
    ASSERT_TRUE(consoletyping::SubmitInConsole(game, "map levels/demo.map"));
    EXPECT_TRUE(consoletyping::WaitForLogged(game, levelLinked, 1)) << dir.Read("stdout.txt");
    EXPECT_TRUE(WaitForPlay(game, fades)) << dir.Read("stdout.txt");
    ASSERT_TRUE(CloseConsole(game));
    EXPECT_TRUE(LINES.Send(game, "god")) << "a bound key in the level started again";

    game.Terminate();
    EXPECT_EQ(game.WaitForExit(), 0) << dir.Read("stderr.txt");
}

// A load chosen right after dying, of a save that only an object's reader
// refuses: the level comes back under the Load Game Error box with the
// player still dead, and once the box is closed the death runs on to the
// respawn.
TEST(SaveProgram, ALoadRefusedRightAfterDyingRespawnsThePlayerOnceTheBoxIsClosed) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    const BoundLines lines({"testsave", "suicide;testload"});
    TempDir dir;
    dir.Write("autoexec.cfg", lines.Binds() + QUARTER_SCENE_LINE + "map levels/demo.map\n");
    RunningGame game(dir, {"-skipintromovies", "-setvar", "developer", "1"});
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(game.WaitForLog("qelWorld::LinkSectorBridges: ") && !game.Ended()) << dir.Read("stdout.txt");
    ASSERT_TRUE(WaitForPlay(game)) << dir.Read("stdout.txt");
    ASSERT_TRUE(lines.Send(game, "testsave")) << dir.Read("stdout.txt");
    dir.Write("saves/save_00.sav", WithFirstActorsOriginCut(dir.Read("saves/save_00.sav")));

    const std::string respawned = "qelGameModeSP::RespawnAtWarp";
    const int fades = consoletyping::CountLogged(dir, FADED_IN);
    ASSERT_TRUE(lines.Send(game, "suicide;testload")) << dir.Read("stdout.txt");
    ASSERT_TRUE(consoletyping::WaitForLogged(game, "Couldn't load saves/save_00.sav: the game block"))
        << dir.Read("stdout.txt");
    ASSERT_TRUE(WaitForPlay(game, fades)) << dir.Read("stdout.txt");
    EXPECT_EQ(consoletyping::CountLogged(dir, "qelGameModeSP::PlayerKilled"), 1) << dir.Read("stdout.txt");
    EXPECT_EQ(consoletyping::CountLogged(dir, respawned), 0) << "dead under the box\n" << dir.Read("stdout.txt");

    ASSERT_TRUE(consoletyping::SendKeys(game, "key Return"));
    ASSERT_TRUE(consoletyping::WaitForLogged(game, "qelUIMenuManager::Back: closed \"qelUINotifyMenuInstance\""))
        << dir.Read("stdout.txt");
    EXPECT_TRUE(consoletyping::WaitForLogged(game, respawned)) << "the death runs on\n" << dir.Read("stdout.txt");

    game.Terminate();
    EXPECT_EQ(game.WaitForExit(), 0) << dir.Read("stderr.txt");
}

// The sum of every actor's ticks and the local player's health.
constexpr const char* LOOK_SCRIPT =
    "void f(void)\n"
    "{\n"
    "  qActorIterator actors;\n"
    "  int ticks = 0;\n"
    "  float health = -1;\n"
    "  for (qActor @actor = actors.GetNext(); actor !is null; @actor = actors.GetNext())\n"
    "  {\n"
    "    ticks += actor.GameTicks();\n"
    "    if (actor.InstanceOf(\"qelPuppet\"))\n"
    "      health = actor.Health();\n"
    "  }\n"
    "  Sys.Print(qStr(\"look: \") + ticks + \" \" + health + \"\\n\");\n"
    "}\n";

struct look_t {
    long ticks = 0;
    float health = 0.0f;
};

// The last look the log holds.
bool LastLook(const TempDir& dir, look_t& look) {
    const std::string log = dir.Read("stdout.txt");
    const size_t at = log.rfind("look: ");
    return at != std::string::npos && std::sscanf(log.c_str() + at, "look: %ld %f", &look.ticks, &look.health) == 2;
}

// A look typed into the console, which works over the menus: the console
// is closed again afterwards, so frames pass between two looks.
bool TypedLook(RunningGame& game, const TempDir& dir, look_t& look) {
    const std::string confirmed = "developer: ";
    const int printed = consoletyping::CountLogged(dir, confirmed);
    if (!consoletyping::SubmitInConsole(game, "callfile look.txt f;developer")) return false;
    if (!consoletyping::WaitForLogged(game, confirmed, printed) || !CloseConsole(game)) return false;
    return LastLook(dir, look);
}

const BoundLines FIGHT_LINES({"testsave", "testload", "callfile look.txt f", pickupwalk::WHERE,
                              pickupwalk::BEHIND_THE_START});

// Without god, the figure woken by the walk over the pickups fights the
// player; a load refused half-way brings the level back under the Load Game
// Error box. While the box is up the level waits: neither its clock nor the
// player's health moves over frames drawn between two looks; once the box
// is closed it goes on.
TEST(SaveProgram, AfterALoadRefusedHalfWayTheLevelWaitsUnderTheBoxUntilItIsClosed) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    TempDir dir;
    dir.Write("autoexec.cfg", FIGHT_LINES.Binds() + QUARTER_SCENE_LINE + "map levels/demo.map\n");
    dir.Write("look.txt", LOOK_SCRIPT);
    RunningGame game(dir, {"-skipintromovies", "-setvar", "developer", "1"});
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(game.WaitForLog("qelWorld::LinkSectorBridges: ") && !game.Ended()) << dir.Read("stdout.txt");
    ASSERT_TRUE(WaitForPlay(game)) << dir.Read("stdout.txt");
    ASSERT_TRUE(pickupwalk::WalkPastThePickups(game, dir, FIGHT_LINES)) << dir.Read("stdout.txt");
    // The figure's first blow: from here on it fights the player.
    look_t look;
    for (const auto end = std::chrono::steady_clock::now() + slowmachine::ALLOWANCE;
         std::chrono::steady_clock::now() < end && !game.Ended() && !(look.health > 0.0f && look.health < 100.0f);) {
        ASSERT_TRUE(FIGHT_LINES.Send(game, "callfile look.txt f") && LastLook(dir, look)) << dir.Read("stdout.txt");
    }
    ASSERT_GT(look.health, 0.0f) << dir.Read("stdout.txt");
    ASSERT_LT(look.health, 100.0f) << "the figure fights the player\n" << dir.Read("stdout.txt");

    ASSERT_TRUE(FIGHT_LINES.Send(game, "testsave")) << dir.Read("stdout.txt");
    const std::string save = dir.Read("saves/save_00.sav");
    dir.Write("saves/save_00.sav", WithFirstActorsOriginCut(save));
    const int fades = consoletyping::CountLogged(dir, FADED_IN);
    ASSERT_TRUE(FIGHT_LINES.Send(game, "testload")) << dir.Read("stdout.txt");
    ASSERT_TRUE(consoletyping::WaitForLogged(game, "Couldn't load saves/save_00.sav: the game block"))
        << dir.Read("stdout.txt");
    ASSERT_TRUE(WaitForPlay(game, fades)) << dir.Read("stdout.txt");

    look_t first;
    look_t second;
    ASSERT_TRUE(TypedLook(game, dir, first)) << dir.Read("stdout.txt");
    ASSERT_TRUE(TypedLook(game, dir, second)) << dir.Read("stdout.txt");
    EXPECT_GT(first.ticks, 0);
    EXPECT_EQ(second.ticks, first.ticks) << "the level's clock stands under the box";
    EXPECT_GT(second.health, 0.0f);
    EXPECT_EQ(second.health, first.health) << "no blow lands under the box";

    ASSERT_TRUE(consoletyping::SendKeys(game, "key Return"));
    ASSERT_TRUE(consoletyping::WaitForLogged(game, "qelUIMenuManager::Back: closed \"qelUINotifyMenuInstance\""))
        << dir.Read("stdout.txt");
    // A look may run in the first frame after the close, before that
    // frame's tick: look until the clock has moved.
    look_t after;
    for (const auto end = std::chrono::steady_clock::now() + slowmachine::ALLOWANCE;
         std::chrono::steady_clock::now() < end && !game.Ended() && after.ticks <= second.ticks;) {
        ASSERT_TRUE(FIGHT_LINES.Send(game, "callfile look.txt f") && LastLook(dir, after)) << dir.Read("stdout.txt");
    }
    EXPECT_GT(after.ticks, second.ticks) << "the level goes on once the box is closed";

    game.Terminate();
    EXPECT_EQ(game.WaitForExit(), 0) << dir.Read("stderr.txt");
}

// From the title screen there is no level to go back to: a save that only
// an object's reader refuses ends the load at the title, under the same
// Load Game Error box, which Return closes.
TEST(SaveProgram, ALoadRefusedHalfWayFromTheTitleShowsTheLoadGameErrorBox) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    TempDir dir;
    {
        dir.Write("autoexec.cfg", LINES.Binds() + QUARTER_SCENE_LINE + "map levels/demo.map\n");
        RunningGame game(dir, {"-skipintromovies", "-setvar", "developer", "1"});
        ASSERT_TRUE(game.Spawned());
        ASSERT_TRUE(game.WaitForLog("qelWorld::LinkSectorBridges: ") && !game.Ended()) << dir.Read("stdout.txt");
        ASSERT_TRUE(WaitForPlay(game)) << dir.Read("stdout.txt");
        ASSERT_TRUE(LINES.Send(game, "god")) << dir.Read("stdout.txt");
        ASSERT_TRUE(LINES.Send(game, "testsave")) << dir.Read("stdout.txt");
        game.Terminate();
        ASSERT_EQ(game.WaitForExit(), 0) << dir.Read("stderr.txt");
    }
    // A save from before the check value, its first actor's origin cut to
    // one float.
    const std::string older = savebytes::WithBlock(dir.Read("saves/save_00.sav"), 0, std::string("QSAV\0", 5));
    dir.Write("saves/save_00.sav", WithFirstActorsOriginCut(older));

    dir.Write("autoexec.cfg", "");
    RunningGame game(dir, {"-skipintromovies", "-setvar", "developer", "1"});
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(titlescreen::WaitShown(game)) << dir.Read("stdout.txt");
    ASSERT_TRUE(TypeAndWaitForLog(game, "testload", "Couldn't load saves/save_00.sav: ")) << dir.Read("stdout.txt");
    ASSERT_TRUE(consoletyping::SendKeys(game, "key Return"));
    EXPECT_TRUE(consoletyping::WaitForLogged(game, "qelUIMenuManager::Back: closed \"qelUINotifyMenuInstance\""))
        << "the box was up\n" << dir.Read("stdout.txt");

    game.Terminate();
    EXPECT_EQ(game.WaitForExit(), 0) << dir.Read("stderr.txt");
}

}  // namespace saveProgramTest
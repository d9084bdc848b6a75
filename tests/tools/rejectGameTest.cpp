// "buildreject" in the real game program, as a level author runs it on a
// copy of the demo level: the progress window centred on the game's window,
// the map given a reject table in which the start floor does not see the
// ledge, the level loading with it without a warning, and the reject view
// of the collision overlay hiding regions that the packaged demo (whose
// table is empty: every pair visible) shows.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "game/levelData/mapDisk.h"
#include "game/levelData/mapWriter.h"
#include "support/boundLines.h"
#include "support/neededTools.h"
#include "support/privateDisplay.h"
#include "support/runningGame.h"
#include "support/tempDir.h"
#include "support/windowCapture.h"
#include "tools/lightmapFixtures.h"
#include "tools/rejectFixtures.h"

namespace rejectGameTest {

constexpr const char* BUILD = "buildreject levels/demo2.map";
constexpr const char* LOAD_BUILT = "map levels/demo2.map";
constexpr const char* LOAD_PACKAGED = "map levels/demo.map";
// Objects held still, so that only the reject view changes the picture.
constexpr const char* COLLISION = "freezeobjects; showcollision";
constexpr const char* REJECT_VIEW = "debugrejecttable";

// Pixels that differ below the console's notify lines at the top (the
// lines of the level's start fade out while the pictures are taken).
int32 CountChanged(const Picture& a, const Picture& b) {
    int32 changed = 0;
    for (int y = a.height / 8; y < a.height && y < b.height; y++) {
        for (int x = 0; x < a.width && x < b.width; x++) {
            const uint8* p = a.At(x, y);
            const uint8* q = b.At(x, y);
            changed += std::abs(p[0] - q[0]) > 8 || std::abs(p[1] - q[1]) > 8 || std::abs(p[2] - q[2]) > 8;
        }
    }
    return changed;
}

// The pixels of the collision overlay that the reject view takes away from
// where the player stands, with every switch set back after.
int32 PixelsTheRejectViewHides(RunningGame& game, const BoundLines& lines, const std::string& name) {
    Picture all, rejected;
    const bool taken = lines.Run(game, COLLISION) &&
                       TakePicture(game, game.Dir().File(name + "_all.png"), all) &&
                       lines.Run(game, REJECT_VIEW) &&
                       TakePicture(game, game.Dir().File(name + "_rejected.png"), rejected);
    EXPECT_TRUE(lines.Send(game, REJECT_VIEW) && lines.Send(game, COLLISION));
    return taken ? CountChanged(all, rejected) : -1;
}

TEST(RejectGame, BuildsTheDemoLevelsRejectTableInTheGameAndTheLevelLoadsWithIt) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    TempDir base;
    base.Write("levels/demo2.map", ReadWholeFile(std::string(QEL_MADE_DATA_DIR) + "/levels/demo.map"));
    const BoundLines lines({BUILD, LOAD_BUILT, LOAD_PACKAGED, COLLISION, REJECT_VIEW});
    base.Write("autoexec.cfg", lines.Binds());
    RunningGame game(base, {"-skipintromovies", "-width", "1280", "-height", "720", "-setvar", "developer", "1",
                            "ui_logwindows", "1", "hud_show", "0"});
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(game.WaitForLog("Running game session") && !game.Ended()) << base.Read("stdout.txt");

    ASSERT_TRUE(lines.Send(game, BUILD));
    // (1280 - 450) / 2 and (720 - 120) / 2.
    EXPECT_TRUE(game.WaitForLog("ui: shown \"Building rejects...\" 415 300 450 120")) << base.Read("stdout.txt");
    ASSERT_TRUE(game.WaitForLog("buildreject: levels/demo2.map rewritten with the rows of 56 regions"))
        << base.Read("stdout.txt");

    qelMapData map;
    mapReadReport_t report;
    ASSERT_TRUE(MapFile_ReadDisk(base.File("levels/demo2.map").c_str(), map, report)) << report.error.c_str();
    rejectfixture::ExpectDemoTable(map);

    ASSERT_TRUE(lines.Send(game, LOAD_BUILT));
    ASSERT_TRUE(WaitForPlay(game)) << base.Read("stdout.txt");
    EXPECT_EQ(base.Read("stdout.txt").find("Rejects / Region # mismatched"), std::string::npos)
        << base.Read("stdout.txt");
    const int32 hiddenBuilt = PixelsTheRejectViewHides(game, lines, "built");

    ASSERT_TRUE(lines.Send(game, LOAD_PACKAGED));
    ASSERT_TRUE(WaitForPlay(game, 1)) << base.Read("stdout.txt");
    const int32 hiddenPackaged = PixelsTheRejectViewHides(game, lines, "packaged");
    // The packaged table is empty: the view hides nothing there.
    EXPECT_EQ(hiddenPackaged, 0);
    EXPECT_GT(hiddenBuilt, hiddenPackaged);

    game.Terminate();
    EXPECT_EQ(game.WaitForExit(), 0) << base.Read("stderr.txt");
}

// Builds asked for in autoexec.cfg, as a level author runs them from the
// command line: the configuration runs before the interface exists, so the
// builds wait for the game to start and then run one after another, the
// lightmap build of the same map keeping the table written before it.
TEST(RejectGame, BuildsInAutoexecWaitForTheGameAndRunInTurnKeepingEachOthersBlocks) {
    REQUIRE_OR_SKIP(neededtools::MissingPrograms({"Xvfb"}));
    TempDir base;
    base.Write("levels/demo2.map", ReadWholeFile(std::string(QEL_MADE_DATA_DIR) + "/levels/demo.map"));
    // A one-cell map with nothing lit: the last build is a quick one.
    qelBlockArchive small;
    MapFile_Build(lightmapfixture::OneCellMap(), small);
    qelStr error;
    ASSERT_TRUE(MapFile_WriteArchive(small, base.File("levels/small.map").c_str(), error)) << error.c_str();
    base.Write("autoexec.cfg",
               std::string(BUILD) + "\nbuildlightmap levels/demo2.map\nbuildlightmap levels/small.map\n");
    RunningGame game(base, {"-skipintromovies", "-setvar", "developer", "1"});
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(game.WaitForLog("buildlightmap: levels/small.map rewritten with 0 lightmap pages"))
        << base.Read("stdout.txt");
    const std::string log = base.Read("stdout.txt");
    const size_t reject = log.find("buildreject: levels/demo2.map rewritten with the rows of 56 regions");
    const size_t lightmap = log.find("buildlightmap: levels/demo2.map rewritten with 1 lightmap pages");
    ASSERT_NE(reject, std::string::npos) << log;
    ASSERT_NE(lightmap, std::string::npos) << log;
    EXPECT_LT(reject, lightmap);
    const size_t held = log.find("buildreject: held until the game has started");
    EXPECT_NE(held, std::string::npos) << log;
    EXPECT_LT(held, log.find("Running game session")) << "held while the configuration ran";
    EXPECT_EQ(log.find("nothing is built"), std::string::npos) << log;
    qelMapData map;
    mapReadReport_t report;
    ASSERT_TRUE(MapFile_ReadDisk(base.File("levels/demo2.map").c_str(), map, report)) << report.error.c_str();
    rejectfixture::ExpectDemoTable(map);
    EXPECT_TRUE(map.lightmaps.present);
    game.Terminate();
    EXPECT_EQ(game.WaitForExit(), 0) << base.Read("stderr.txt");
}

// A build and then the map it builds, as a level author lists them in
// autoexec.cfg: the map waits for the build and plays with the table just
// written, which the reject view shows hiding part of the overlay.
TEST(RejectGame, AMapListedAfterItsBuildInAutoexecPlaysTheBuiltMap) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    TempDir base;
    base.Write("levels/demo2.map", ReadWholeFile(std::string(QEL_MADE_DATA_DIR) + "/levels/demo.map"));
    const BoundLines lines({COLLISION, REJECT_VIEW});
    base.Write("autoexec.cfg", lines.Binds() + BUILD + "\n" + LOAD_BUILT + "\n");
    RunningGame game(base, {"-skipintromovies", "-width", "1280", "-height", "720", "-setvar", "developer", "1",
                            "hud_show", "0"});
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(WaitForPlay(game)) << base.Read("stdout.txt");
    const std::string log = base.Read("stdout.txt");
    const size_t built = log.find("buildreject: levels/demo2.map rewritten with the rows of 56 regions");
    ASSERT_NE(built, std::string::npos) << log;
    EXPECT_NE(log.find("map: held until the game has started"), std::string::npos) << log;
    EXPECT_LT(built, log.find(FADED_IN)) << "the map was played before its build wrote it";
    EXPECT_EQ(log.find("Rejects / Region # mismatched"), std::string::npos) << log;
    EXPECT_GT(PixelsTheRejectViewHides(game, lines, "autoexec"), 0);
    game.Terminate();
    EXPECT_EQ(game.WaitForExit(), 0) << base.Read("stderr.txt");
}

}  // namespace rejectGameTest
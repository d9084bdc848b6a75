// "buildvis" typed into the real program's console over a copy of the demo
// level: "out.map" keeps every other block of the copy byte for byte and
// gains one visibility row per region, "visibility.bin" holds the same rows,
// and the game loads "out.map" with them, without a mismatch warning.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/levelData/mapDisk.h"
#include "map/mapFixtures.h"
#include "support/consoleTyping.h"
#include "support/neededTools.h"
#include "support/quarterScene.h"
#include "support/runningGame.h"
#include "support/tempDir.h"

namespace buildVisProgramTest {

// The demo's regions and the row length of its placements (under 64).
constexpr int32 DEMO_REGIONS = 56;
constexpr int32 DEMO_ROW_BYTES = 8;
// A coarse spacing (40 x 10.24 units) keeps the build short under the
// sanitizer; the rows cover the same regions and placements as a fine one.
constexpr const char* BUILD_LINE = "buildvis levels/demo2.map 40";
// A build of some thousands of renders on a loaded machine: the log is
// waited for in turns of the game's usual wait (the slow-machine allowance).
constexpr int BUILD_WAITS = 4;

TEST(BuildVisProgram, TheDemoCopyGetsItsRowsAndLoadsWithThem) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    TempDir dir;
    std::filesystem::create_directories(dir.Path() / "levels");
    std::filesystem::copy_file(std::string(QEL_MADE_DATA_DIR) + "/levels/demo.map", dir.File("levels/demo2.map"));
    const std::vector<uint8> input = mapfixture::ReadBytes(dir.File("levels/demo2.map"));
    dir.Write("autoexec.cfg", QUARTER_SCENE_LINE);
    RunningGame game(dir, {"-skipintromovies", "-setvar", "developer", "1"});
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(game.WaitForLog("Running game session") && !game.Ended()) << dir.Read("stdout.txt");

    ASSERT_TRUE(consoletyping::SubmitInConsole(game, BUILD_LINE)) << dir.Read("stdout.txt");
    bool built = false;
    for (int i = 0; i < BUILD_WAITS && !built && !game.Ended(); i++) built = game.WaitForLog("buildvis: wrote ");
    ASSERT_TRUE(built) << dir.Read("stdout.txt");
    EXPECT_TRUE(CloseConsole(game));
    EXPECT_NE(dir.Read("stdout.txt").find("buildvis: wrote out.map and visibility.bin: 56 rows of 8 bytes\n"),
              std::string::npos)
        << dir.Read("stdout.txt");

    const std::vector<uint8> out = mapfixture::ReadBytes(dir.File("out.map"));
    for (int32 b : {0, 1, 2, 3, 4, 5, 7, 8}) {
        EXPECT_EQ(mapfixture::TopBlock(out, b), mapfixture::TopBlock(input, b)) << b;
    }
    EXPECT_EQ(mapfixture::TopBlock(mapfixture::ReadBytes(dir.File("visibility.bin")), 0), mapfixture::TopBlock(out, 6));
    qelMapData map;
    mapReadReport_t report;
    ASSERT_TRUE(MapFile_ReadDisk(dir.File("out.map").c_str(), map, report)) << report.error.c_str();
    ASSERT_EQ(map.visibility.rowCount, DEMO_REGIONS);
    ASSERT_EQ(map.visibility.rowBytes, DEMO_ROW_BYTES);
    // Every region stands among placements it can see.
    for (int32 r = 0; r < DEMO_REGIONS; r++) {
        bool any = false;
        for (int32 b = 0; b < DEMO_ROW_BYTES; b++) any = any || map.visibility.bytes[static_cast<uint32>(r * 8 + b)];
        EXPECT_TRUE(any) << "region " << r;
    }

    ASSERT_TRUE(TypeAndWaitForLog(game, "map out.map", "qelWorld::LinkSectorBridges: ")) << dir.Read("stdout.txt");
    const std::string loaded = dir.Read("stdout.txt") + dir.Read("stderr.txt");
    EXPECT_NE(loaded.find("LoadVisibilitySet: "), std::string::npos);
    EXPECT_EQ(loaded.find("mismatched"), std::string::npos) << loaded;
    EXPECT_EQ(loaded.find("qelWorld::LoadMap -"), std::string::npos) << loaded;
    game.Terminate();
    EXPECT_EQ(game.WaitForExit(), 0) << dir.Read("stderr.txt");
}

}  // namespace buildVisProgramTest
// "buildlightmap" in the real game program, as a level author runs it on a
// copy of the demo level whose lightmaps were taken out: the progress window
// centred on the game's window, the map given its lightmaps back with the
// pillar's shadow, the page as a picture, and the level loading again; then
// a second build, during which the game is told to quit (SIGTERM, as the
// window's close): the build stops and the game ends cleanly, the map as
// the first build left it.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/blockArchive.h"
#include "game/levelData/mapDisk.h"
#include "support/boundLines.h"
#include "support/consoleTyping.h"
#include "support/neededTools.h"
#include "support/runningGame.h"
#include "support/tempDir.h"
#include "tools/lightmap/lightmap.h"
#include "tools/lightmapOutput.h"

namespace lightmapGameTest {

constexpr const char* BUILD = "buildlightmap levels/demo2.map";
constexpr const char* LOAD = "map levels/demo2.map";
constexpr const char* SHOWN = "ui: shown \"Building lightmaps...\" 415 300 450 120";

// The packaged demo level under the base folder with an empty block 7.
bool WriteDemoWithoutLightmaps(const TempDir& base) {
    const std::string path = base.Write("levels/demo2.map",
                                        ReadWholeFile(std::string(QEL_MADE_DATA_DIR) + "/levels/demo.map"));
    qelLightmapBuilder nothing;
    qelStr error;
    qelMapData map;
    mapReadReport_t report;
    return lightmapoutput::ReplaceLightmapBlock(nothing, path, error) &&
           MapFile_ReadDisk(path.c_str(), map, report) && !map.lightmaps.present;
}

const uint8* FloorTexel(const qelMapData& map, const std::vector<uint8>& page, float x, float y) {
    const auto hits = lightmapoutput::TexelsUnder(map, x, y, 0.0f);
    EXPECT_EQ(hits.size(), 1u) << x << " " << y;
    return hits.size() == 1 && hits[0].page == 0 ? lightmapoutput::Pixel(page, hits[0]) : nullptr;
}

TEST(LightmapGame, BuildsTheDemoLevelsLightmapsInTheGameAndTheLevelLoadsWithThem) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    TempDir base;
    ASSERT_TRUE(WriteDemoWithoutLightmaps(base));
    const BoundLines lines({BUILD, LOAD});
    base.Write("autoexec.cfg", lines.Binds());
    RunningGame game(base, {"-skipintromovies", "-width", "1280", "-height", "720", "-setvar", "developer", "1",
                            "ui_logwindows", "1"});
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(game.WaitForLog("Running game session") && !game.Ended()) << base.Read("stdout.txt");

    ASSERT_TRUE(lines.Send(game, BUILD));
    // (1280 - 450) / 2 and (720 - 120) / 2.
    EXPECT_TRUE(game.WaitForLog(SHOWN)) << base.Read("stdout.txt");
    ASSERT_TRUE(game.WaitForLog("buildlightmap: levels/demo2.map rewritten with 1 lightmap pages"))
        << base.Read("stdout.txt");

    qelMapData map;
    mapReadReport_t report;
    ASSERT_TRUE(MapFile_ReadDisk(base.File("levels/demo2.map").c_str(), map, report)) << report.error.c_str();
    ASSERT_TRUE(map.lightmaps.present);
    ASSERT_EQ(map.lightmaps.compressedPages.Length(), 1u);
    const std::vector<uint8> page = lightmapoutput::Inflate(map.lightmaps.compressedPages[0]);
    ASSERT_FALSE(page.empty());
    // North-east of the pillar, in its shadow; south-west of it, in the sun.
    const uint8* shadow = FloorTexel(map, page, 449, 603);
    const uint8* open = FloorTexel(map, page, 300, 650);
    ASSERT_TRUE(shadow && open);
    EXPECT_EQ(shadow[0] + shadow[1] + shadow[2], 0);
    EXPECT_GT(open[0] + open[1] + open[2], 3 * 150);

    png_uint_32 width = 0, height = 0;
    const std::vector<uint8> picture = lightmapoutput::ReadPNG(base.File("lightmap00.png"), width, height);
    ASSERT_EQ(width, 2048u);
    ASSERT_EQ(height, 2048u);
    const size_t row = 2048 * 4;
    int32 rowsMatching = 0;
    for (size_t r = 0; r < 2048; r++) {
        rowsMatching += std::equal(picture.begin() + static_cast<long>(r * row),
                                   picture.begin() + static_cast<long>((r + 1) * row),
                                   page.begin() + static_cast<long>((2047 - r) * row));
    }
    EXPECT_EQ(rowsMatching, 2048) << "the picture is the page upside down";

    ASSERT_TRUE(lines.Send(game, LOAD));
    ASSERT_TRUE(WaitForPlay(game)) << base.Read("stdout.txt");
    EXPECT_EQ(base.Read("stdout.txt").find("LoadMap - "), std::string::npos) << base.Read("stdout.txt");

    // Quit while the second build traces: once its window shows, it runs.
    const std::string built = base.Read("levels/demo2.map");
    ASSERT_TRUE(lines.Send(game, BUILD));
    ASSERT_TRUE(consoletyping::WaitForLogged(game, SHOWN, 1)) << base.Read("stdout.txt");
    game.Terminate();
    EXPECT_EQ(game.WaitForExit(), 0) << game.HowItEnded() << "\n" << base.Read("stderr.txt");
    const std::string log = base.Read("stdout.txt");
    EXPECT_NE(log.find("buildlightmap: stopped; levels/demo2.map stays as it was\n"), std::string::npos) << log;
    EXPECT_EQ(consoletyping::CountLogged(base, "rewritten with"), 1) << log;
    EXPECT_EQ(base.Read("levels/demo2.map"), built);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(base.Path())) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name.find(".tmp") == std::string::npos && name != "CRASHLOG.TXT") << name;
    }
}

}  // namespace lightmapGameTest
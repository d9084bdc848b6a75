// Maps from outside that the real program must refuse: a region running
// clockwise, a damaged lightmap page and 10,922 bridges stacked over one
// corner, the last two with the figure in them. Each is refused with a
// message naming the map, the program goes on, and the demo level loads and
// runs after them.

#include <gtest/gtest.h>

#include <string>

#include "game/levelData/mapWriter.h"
#include "map/mapFixtures.h"
#include "support/consoleTyping.h"
#include "support/neededTools.h"
#include "support/quarterScene.h"
#include "support/runningGame.h"
#include "support/tempDir.h"

namespace refusedMapProgramTest {

void WriteMap(const TempDir& dir, const std::string& name, const qelMapData& map) {
    qelBlockArchive archive(qelBlockArchive::NEW);
    MapFile_Build(map, archive);
    void* data = nullptr;
    int32 size = 0;
    archive.GetData(&data, &size);
    dir.Write(name, std::string(static_cast<const char*>(data), static_cast<size_t>(size)));
}

qelMapData ClockwiseMap() {
    qelMapData map = mapfixture::TinyMap();
    std::swap(map.regions[1].points[1], map.regions[1].points[2]);
    return map;
}

constexpr int32 FIGURE = 2000;

// One surface on a page whose first 64 bytes are no deflate stream. The
// figure stands in it: it is spawned before the lightmaps are refused, and
// must go with the rest of the map.
qelMapData DamagedLightmapMap() {
    qelMapData map = mapfixture::TinyMap();
    map.actors[0].header.type = FIGURE;
    map.lightmaps.present = true;
    mapLightmapLookup_t* lookup = map.lightmaps.sections.PushNew()->lookups.PushNew();
    for (int v = 0; v < 3; v++) {
        lookup->vertices.Push({float(v), 0.0f, 0.0f, 0.0f, 0.0f});
        lookup->indices.Push(static_cast<uint16>(v));
    }
    qelArray<uint8>* page = map.lightmaps.compressedPages.PushNew();
    for (int i = 0; i < 64; i++) page->Push(0xFF);
    return map;
}

struct Refusal {
    const char* map;
    const char* rule;     // the start of the rule logged after the map's name
    const char* message;  // what the player is told
};

TEST(RefusedMapProgram, EachRefusedMapLeavesTheGameToLoadTheDemoLevel) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    TempDir dir;
    // Developer mode reads the maps as loose files of the base folder.
    WriteMap(dir, "levels/clockwise.map", ClockwiseMap());
    WriteMap(dir, "levels/lightmap.map", DamagedLightmapMap());
    qelMapData stacked = mapfixture::StackedBridgeMap(10922);
    stacked.actors[0].header.type = FIGURE;
    WriteMap(dir, "levels/stacked.map", stacked);
    dir.Write("autoexec.cfg", QUARTER_SCENE_LINE);
    RunningGame game(dir, {"-skipintromovies", "-setvar", "developer", "1"});
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(game.WaitForLog("Running game session") && !game.Ended()) << dir.Read("stdout.txt");

    const Refusal refusals[] = {
        {"levels/clockwise.map", "region 1 (points 0 3 2) does not run counter-clockwise", "invalid sectors"},
        {"levels/lightmap.map", "page 0 is not a raw deflate stream", "invalid lightmaps"},
        {"levels/stacked.map", "its 10922 bridge regions overlap out of proportion", "invalid sectors"},
    };
    for (const Refusal& refusal : refusals) {
        EXPECT_TRUE(TypeAndWaitForLog(game, std::string("map ") + refusal.map,
                                      std::string(refusal.map) + ": " + refusal.rule))
            << dir.Read("stdout.txt");
        const std::string log = dir.Read("stdout.txt");
        EXPECT_NE(log.find(std::string("qelWorld::LoadMap - ") + refusal.message), std::string::npos) << log;
        ASSERT_FALSE(game.Ended()) << dir.Read("stderr.txt");
    }

    ASSERT_TRUE(TypeAndWaitForLog(game, "map levels/demo.map", "LoadLightmaps: ")) << dir.Read("stdout.txt");
    // The fade-in ends after the level's objects have ticked for a while.
    EXPECT_TRUE(consoletyping::WaitForLogged(game, "Level faded in")) << dir.Read("stdout.txt");
    EXPECT_TRUE(TypeAndWaitForLog(game, "bugit t", "t.txt\n")) << dir.Read("stdout.txt");
    EXPECT_NE(dir.Read("t.txt").find("mapfile: levels/demo.map\n"), std::string::npos) << dir.Read("t.txt");
    game.Terminate();
    EXPECT_EQ(game.WaitForExit(), 0) << dir.Read("stderr.txt");
}

}  // namespace refusedMapProgramTest
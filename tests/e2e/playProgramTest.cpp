// The real program started on the demo level by a "map" line of its
// "autoexec.cfg": Start's timed steps in order, the level loaded into the
// play loop with player 0 at the player start, and a clean exit on SIGTERM
// that writes the configuration.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "core/memHeap.h"
#include "core/pakFile.h"
#include "game/levelData/mapReader.h"
#include "support/consoleTyping.h"
#include "support/neededTools.h"
#include "support/packedMap.h"
#include "support/quarterScene.h"
#include "support/runningGame.h"
#include "support/tempDir.h"

namespace playProgramTest {

constexpr const char* START_LABELS[] = {
    "qelRender::Init()",
    "qelGame::cAnimManager->Init()",
    "qelGame::cSoundShaderManager->Init()",
    "qelGame::cParticleManager->Init()",
    "qelGame::cActorFxManager->Init()",
    "qelGame::cJobTasks->Init()",
    "qelGame::cCheatManager->Init()",
    "qelGame::cGallery->Init()",
    "qelPlayerWeapon::InitWeapons()",
};

// The packed demo level's player start, read from the package by the
// checking reader.
bool PackedPlayerStart(float& x, float& y) {
    g_pPakFile->Init();
    g_pPakFile->LoadZipFile(QEL_GAME_PACKAGE, false);
    qelMapData map;
    const bool read = ReadPackedMap("levels/demo.map", map);
    g_pPakFile->Shutdown();
    const mapActorEntry_t* start = read ? FindMapActorOfType(map, 100) : nullptr;
    if (!start) return false;
    x = start->header.origin[0];
    y = start->header.origin[1];
    return true;
}

TEST(PlayProgram, StartsOnTheDemoLevelWithPlayerZeroAtTheStartAndExitsCleanly) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    float startX = 0.0f;
    float startY = 0.0f;
    ASSERT_TRUE(PackedPlayerStart(startX, startY));
    TempDir dir;
    dir.Write("autoexec.cfg", std::string(QUARTER_SCENE_LINE) + "map levels/demo.map\n");
    RunningGame game(dir, {"-skipintromovies", "-setvar", "developer", "1"});
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(game.WaitForLog("qelWorld::LinkSectorBridges: ") && !game.Ended()) << dir.Read("stdout.txt");

    const std::string log = dir.Read("stdout.txt");
    size_t at = 0;
    for (const char* label : START_LABELS) {
        const size_t found = log.find(std::string(label) + ": ", at);
        ASSERT_NE(found, std::string::npos) << label << "\n" << log;
        EXPECT_NE(log.find("ms\n", found), std::string::npos) << label;
        at = found;
    }
    EXPECT_GT(log.find("LoadPoints: "), at) << "the level loads after the start";

    ASSERT_TRUE(TypeAndWaitForLog(game, "bugit t", "t.txt\n")) << dir.Read("stdout.txt");
    const std::string report = dir.Read("t.txt");
    EXPECT_NE(report.find("mapfile: levels/demo.map\n"), std::string::npos) << report;
    float x = 0.0f;
    float y = 0.0f;
    const size_t go = report.find("bugitgo ");
    ASSERT_NE(go, std::string::npos) << report;
    ASSERT_EQ(std::sscanf(report.c_str() + go, "bugitgo %f %f", &x, &y), 2) << report;
    EXPECT_EQ(x, startX);
    EXPECT_EQ(y, startY);

    std::filesystem::remove(dir.File("qelengine.cfg"));
    game.Terminate();
    EXPECT_EQ(game.WaitForExit(), 0) << dir.Read("stderr.txt");
    EXPECT_TRUE(std::filesystem::exists(dir.File("qelengine.cfg")));
}

}  // namespace playProgramTest
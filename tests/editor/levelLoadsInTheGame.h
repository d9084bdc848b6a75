#pragma once
// A level the editor saved, loaded by the real program with "map": the
// world's nine load steps print their lines and none fails; the program
// then ends cleanly.

#include <gtest/gtest.h>

#include <string>

#include "support/consoleTyping.h"
#include "support/runningGame.h"

inline void ExpectTheLevelLoadsInTheGame(RunningGame& game, const std::string& name) {
    const TempDir& base = game.Dir();
    ASSERT_TRUE(TypeAndWaitForLog(game, "map " + name, "qelWorld::LinkSectorBridges: ")) << base.Read("stdout.txt");
    const std::string loaded = base.Read("stdout.txt") + base.Read("stderr.txt");
    for (const char* step : {"LoadPoints: ", "LoadRegionSets: ", "LoadRegions: ", "LoadGridBounds: ",
                             "LoadGridSections: ", "LoadActors: ", "LoadVisibilitySet: ", "LoadReject: ",
                             "LoadLightmaps: "}) {
        EXPECT_NE(loaded.find(step), std::string::npos) << step;
    }
    EXPECT_EQ(loaded.find("qelWorld::LoadMap -"), std::string::npos) << loaded;
    game.Terminate();
    EXPECT_EQ(game.WaitForExit(), 0) << base.Read("stderr.txt");
}

// The game's commands and classes in the real program.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "support/runningGame.h"
#include "support/tempDir.h"

TEST(GameProgram, ListsTheGameObjectCommandsAndClasses) {
    TempDir dir;
    dir.Write("autoexec.cfg", "listcmds\nlistRuntimeClasses\nspawnactor\n");
    RunningGame game(dir, {});
    ASSERT_TRUE(game.Spawned());
    const bool ran = game.WaitForLog("Running game session");
    game.Terminate();
    game.WaitForExit();
    const std::string log = dir.Read("stdout.txt");
    ASSERT_TRUE(ran) << log << dir.Read("stderr.txt");
    EXPECT_NE(log.find(": freezeobjects\n"), std::string::npos) << log;
    EXPECT_NE(log.find(": spawnactor <type ID>\n"), std::string::npos) << log;
    // Our definitions, flag sets and effects load without a word; the only
    // warnings of a first start are the configuration files it has not got.
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("Warning:") == std::string::npos) continue;
        EXPECT_NE(line.find("cfg not found"), std::string::npos) << line;
    }
    // At their places in the class table.
    for (const char* line : {": qelGameObject qelObject 35\n", ": qelActor qelGameObject 2\n", ": qelComponent qelObject 5\n"}) {
        EXPECT_NE(log.find(line), std::string::npos) << line << log;
    }
}

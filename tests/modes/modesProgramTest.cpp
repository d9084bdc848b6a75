// The real program with the game's package: it builds our scripts without a
// script message and lists the component classes.

#include <gtest/gtest.h>

#include <string>

#include "support/runningGame.h"
#include "support/tempDir.h"

TEST(ModesProgram, BuildsTheScriptsQuietlyAndListsTheComponentClasses) {
    TempDir dir;
    ASSERT_TRUE(RunGameSession(dir, "listRuntimeClasses\n"));

    const std::string log = dir.Read("stdout.txt") + dir.Read("stderr.txt");
    EXPECT_NE(log.find("Script System Initialized"), std::string::npos) << log;
    // A script compiler message reads "section (row, column) : text".
    EXPECT_EQ(log.find(") : "), std::string::npos) << log;
    for (const char* line : {": qelModeStateComponent qelComponent ", ": qelScriptComponent qelComponent ",
                             ": qelPathComponent qelComponent "}) {
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    }
    // The mount's component, which only definitions name.
    EXPECT_NE(log.find(": qelRidingComponent qelComponent "), std::string::npos) << log;
    EXPECT_NE(log.find(": qelThrowableComponent qelComponent "), std::string::npos) << log;
}

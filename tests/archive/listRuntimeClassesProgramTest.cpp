// "listRuntimeClasses" typed into the real program, through its autoexec.cfg.

#include <gtest/gtest.h>

#include <string>

#include "support/runningGame.h"
#include "support/tempDir.h"

TEST(ClassRegistryProgram, ListRuntimeClassesPrintsTheRegisteredClasses) {
    TempDir dir;
    ASSERT_TRUE(RunGameSession(dir, "listRuntimeClasses\n"));

    // Every message carries a time stamp; the listing's lines follow one another.
    const std::string log = dir.Read("stdout.txt");
    const size_t header = log.find(": -------------- Runtime Classes ---------------\n");
    const size_t object = log.find(": qelObject (no parent) 1\n", header);
    const size_t footer = log.find(": ----------------------------------------------\n\n", object);
    EXPECT_NE(header, std::string::npos) << log;
    EXPECT_NE(object, std::string::npos) << log;
    EXPECT_NE(footer, std::string::npos) << log;
    EXPECT_LT(log.find("Runtime Object Initialized"), header);
}

/*
 * Checks that a failed assertion writes a numbered text dump, that answering "Continue" resumes
 * the caller, and that the other tested answers end the process. Each test works in its own scoped
 * directory, so the numbering starts at assert_0000.txt.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "core/assert.h"
#include "support/tempDir.h"

TEST(Assert, ContinueWritesOneNumberedDumpPerFailure) {
    ScopedWorkDir work;
    int reached = 0;
    for (int i = 0; i < 2; i++) {
        // The condition is false on both passes, so the two failures must give dumps 0000 and 0001
        // and no 0002.
        qelAssert(reached < 0);
        reached++;
    }
    EXPECT_EQ(reached, 2);  // "Continue" returns to the failed check's caller

    std::string first = work.Dir().Read("assert_0000.txt");
    std::string expectedStart = std::string("Assertion failed.\n\nCondition: reached < 0\nFile: ") + __FILE__ +
                                "\nLine: ";
    EXPECT_EQ(first.rfind(expectedStart, 0), 0u) << first;
    std::size_t backtrace = first.find("\nBacktrace:\n");
    ASSERT_NE(backtrace, std::string::npos);
    // The searched heading is 12 characters long, so this takes the 17 characters right after it.
    std::string firstFrame = first.substr(backtrace + 12, 17);
    EXPECT_EQ(firstFrame.size(), 17u);
    EXPECT_EQ(firstFrame.find_first_not_of("0123456789abcdef"), 16u);  // 16 hex digits, then a newline
    EXPECT_FALSE(work.Dir().Read("assert_0001.txt").empty());
    EXPECT_TRUE(work.Dir().Read("assert_0002.txt").empty());
}

TEST(Assert, DumpNumberingSkipsExistingFiles) {
    ScopedWorkDir work;
    work.Dir().Write("assert_0000.txt", "old");
    Assert_Fail("x", "f.cpp", 1);
    EXPECT_EQ(work.Dir().Read("assert_0000.txt"), "old");
    EXPECT_NE(work.Dir().Read("assert_0001.txt").find("Condition: x\nFile: f.cpp\nLine: 1\n"), std::string::npos);
}

TEST(AssertDeathTest, AnyAnswerButContinueEndsTheProcessAsAFailure) {
    // EXPECT_EXIT runs the block in a child process, so the changed environment never reaches the
    // other tests.
    for (const char* answer : {"Exit", "none"}) {
        EXPECT_EXIT(
            {
                ScopedWorkDir work;
                setenv("QEL_MESSAGEBOX_ANSWER", answer, 1);
                Assert_Fail("1 == 2", "f.cpp", 9);
            },
            testing::ExitedWithCode(1), "ShowMessageBox - Assertion failed.")
            << answer;
    }
}

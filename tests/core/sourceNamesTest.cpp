// Messages that name a source file (assertions, fatal errors) name it from the
// checkout down, never by the path of the machine that built the program.

#include <gtest/gtest.h>

#include <string>

#include "framework/bitMask.h"
#include "support/tempDir.h"

TEST(SourceNames, AreGivenFromTheCheckoutDown) {
    EXPECT_STREQ(__FILE__, "tests/core/sourceNamesTest.cpp");

    // An assertion inside the engine: a bit set on a mask that has no bytes.
    ScopedWorkDir work;
    qelBitMask empty;
    empty.SetBit(0);
    const std::string dump = work.Dir().Read("assert_0000.txt");
    EXPECT_NE(dump.find("\nFile: source/framework/bitMask.cpp\nLine: "), std::string::npos) << dump;
}

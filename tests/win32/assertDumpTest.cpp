// Numbered assertion dumps under the base path.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "framework/kstring.h"
#include "support/tempDir.h"
#include "support/textPattern.h"
#include "win32/backtrace.h"

namespace assertDumpTest {

std::string FoundName() {
    qelStr path;
    Sys_FindAssertFileName(path);
    return std::filesystem::path(path.c_str()).filename().string();
}

TEST(AssertDump, EachDumpHasTheTextAndAWalkThroughThisProgram) {
    ScopedWorkDir work;
    Sys_WriteBacktrace("first");
    Sys_WriteBacktrace("second");
    const char* const texts[] = {"first", "second"};
    const char* const names[] = {"assert_0000.txt", "assert_0001.txt"};
    for (int i = 0; i < 2; i++) {
        std::string dump = work.Dir().Read(names[i]);
        ASSERT_TRUE(MatchesWhole(dump, std::string(texts[i]) + "\nBacktrace:\n([0-9a-f]{16}\n)+"))
            << dump;
        // The walk runs through this program's code (a sanitizer's wrapper may come first).
        Dl_info self = {};
        ASSERT_NE(dladdr(reinterpret_cast<void*>(&FoundName), &self), 0);
        bool throughThisProgram = false;
        std::istringstream frames(dump.substr(dump.find("Backtrace:\n") + 11));
        for (std::string frame; std::getline(frames, frame);) {
            Dl_info info = {};
            if (dladdr(reinterpret_cast<void*>(std::stoull(frame, nullptr, 16)), &info) &&
                info.dli_fbase == self.dli_fbase) {
                throughThisProgram = true;
            }
        }
        EXPECT_TRUE(throughThisProgram) << dump;
    }
}

TEST(AssertDump, NamesInTheWayArePassedOver) {
    ScopedWorkDir work;
    std::filesystem::create_directory(work.Dir().Path() / "assert_0000.txt");
    EXPECT_EQ(FoundName(), "assert_0001.txt");
    work.Dir().Write("assert_0001.txt", "old");
    EXPECT_EQ(FoundName(), "assert_0002.txt");
}

TEST(AssertDump, WithEveryNumberTakenTheLastIsUsedAgain) {
    ScopedWorkDir work;
    char name[32];
    for (int i = 0; i < 10000; i++) {
        std::snprintf(name, sizeof(name), "assert_%04d.txt", i);
        FILE* file = std::fopen((work.Dir().Path() / name).c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fclose(file);
    }
    EXPECT_EQ(FoundName(), "assert_9999.txt");
    Sys_WriteBacktrace("again");
    EXPECT_EQ(work.Dir().Read("assert_9999.txt").rfind("again\nBacktrace:\n", 0), 0u);
}

}  // namespace assertDumpTest
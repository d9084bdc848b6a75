// Child processes: real programs on real pipes, their output echoed to the console.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/recordingSystem.h"
#include "win32/childProcess.h"

namespace childProcessTest {

constexpr qelColor4b GREY = {192, 192, 192, 255};

std::vector<std::string> GreyLines(const RecordingSystem& system) {
    std::vector<std::string> lines;
    for (const RecordingSystem::Message& m : system.messages) {
        if (SameColor(m.color, GREY)) lines.push_back(m.text);
    }
    return lines;
}

TEST(ChildProcess, EchoesOutputAsGreyConsoleLines) {
    const struct {
        const char* commandLine;
        std::vector<std::string> lines;
    } cases[] = {
        // Quotes group blanks and no shell sees the line: no globbing, no variables.
        {"echo \"two  spaces\" plain \"\" * $HOME", {"two  spaces plain  * $HOME\n"}},
        {"printf \"a\\rb\\nsecond line\\n\"", {"a b\n", "second line\n"}},
        {"sh -c \"echo out; echo err >&2\"", {"out\n", "err\n"}},
    };
    for (const auto& c : cases) {
        RecordingSystem system;
        qelChildProcess child;
        ASSERT_TRUE(child.IsValid());
        EXPECT_EQ(child.Run(c.commandLine), 1) << c.commandLine;
        EXPECT_EQ(GreyLines(system), c.lines) << c.commandLine;
        // The error pass reads the drained pipe: nothing is printed in red.
        EXPECT_EQ(system.messages.size(), c.lines.size()) << c.commandLine;
    }
}

TEST(ChildProcess, AProgramThatCannotStartReturnsZero) {
    RecordingSystem system;
    qelChildProcess child;
    EXPECT_EQ(child.Run("qel-no-such-program --help"), 0);
    EXPECT_EQ(child.Run(""), 0);
    EXPECT_TRUE(system.messages.empty());

    qelChildProcess closed;
    closed.Close();
    EXPECT_FALSE(closed.IsValid());
    EXPECT_EQ(closed.Run("echo x"), 0);
}

TEST(ChildProcessDeathTest, AChildReadingItsInputSeesTheEnd) {
    EXPECT_EXIT(
        {
            // A child waiting for input that never ends would hang the run: the alarm ends it.
            alarm(20);
            RecordingSystem system;
            qelChildProcess child;
            const int32 result = child.Run("cat");
            std::_Exit(result == 1 && system.messages.empty() ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace childProcessTest
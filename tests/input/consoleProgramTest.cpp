// The real program on its own X server: a player opens the console, types
// quit and presses Enter (keys sent with xdotool).

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/consoleTyping.h"
#include "support/neededTools.h"
#include "support/runningGame.h"
#include "support/tempDir.h"

namespace consoleProgramTest {

// The game's own default configuration from the source tree.
std::filesystem::path DefaultConfig() {
    return std::filesystem::path(QEL_DATA_DIR) / "default.cfg";
}

// "bind K T" lines of a configuration as the line the game writes back:
// bind K "T".
std::vector<std::string> BindLinesAsWritten(const std::string& config) {
    std::vector<std::string> lines;
    std::istringstream in(config);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("bind ", 0) != 0) continue;
        const std::size_t keyEnd = line.find(' ', 5);
        std::string text = line.substr(keyEnd + 1);
        if (text.front() != '"') text = "\"" + text + "\"";
        lines.push_back(line.substr(0, keyEnd) + " " + text);
    }
    return lines;
}

TEST(ConsoleProgram, TypingQuitInTheConsoleEndsTheGameAndSavesTheBindings) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    TempDir dir;
    const std::string defaults = ReadWholeFile(DefaultConfig());
    ASSERT_FALSE(defaults.empty()) << DefaultConfig();
    // The game's data, default.cfg among it, as the build packs it.
    RunningGame game(dir, {});
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(game.WaitForLog("Running game session") && !game.Ended()) << dir.Read("stdout.txt");

    EXPECT_TRUE(consoletyping::SubmitInConsole(game, "quit"));
    const int status = game.WaitForExit();
    ASSERT_TRUE(game.Ended()) << "the game did not quit\n" << dir.Read("stdout.txt");
    EXPECT_EQ(status, 0) << dir.Read("stderr.txt");

    const std::string log = dir.Read("stdout.txt");
    EXPECT_NE(log.find("Input Initialized"), std::string::npos);
    EXPECT_NE(log.find("Shutting down SDL"), std::string::npos);

    const std::string saved = dir.Read("qelengine.cfg");
    const std::vector<std::string> expected = BindLinesAsWritten(defaults);
    const std::vector<std::string> written = BindLinesAsWritten(saved);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(written.size(), expected.size()) << saved;
    for (const std::string& line : expected) EXPECT_NE(saved.find(line + "\n"), std::string::npos) << line;
    // Every "bind" line comes before the first "seta" line.
    EXPECT_LT(saved.rfind("bind "), saved.find("seta ")) << saved;
}

// xdotool types an underscore as shift down, minus, shift up, all within one
// tick: the console must type what the key event saw, not the shift state
// it finds when the tick hands the event out.
TEST(ConsoleProgram, AnUnderscoreTypedQuicklyKeepsItsShift) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    TempDir dir;
    RunningGame game(dir, {});
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(game.WaitForLog("Running game session") && !game.Ended()) << dir.Read("stdout.txt");

    EXPECT_TRUE(consoletyping::SubmitInConsole(game, "r_fov 90"));
    EXPECT_TRUE(consoletyping::SubmitInConsole(game, "quit"));
    EXPECT_EQ(game.WaitForExit(), 0) << "the game did not quit\n" << dir.Read("stdout.txt");
    const std::string log = dir.Read("stdout.txt");
    EXPECT_EQ(log.find("r-fov"), std::string::npos) << log;
    EXPECT_NE(dir.Read("qelengine.cfg").find("seta r_fov \"90\"\n"), std::string::npos) << dir.Read("qelengine.cfg");
}

}  // namespace consoleProgramTest

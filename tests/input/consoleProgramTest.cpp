// The real program under X: a player opens the console, types quit and
// presses Enter (keys sent through the X server with xdotool).

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/runningGame.h"
#include "support/tempDir.h"

namespace {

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

// A shell command that focuses the game's window and then runs the xdotool
// steps. Other programs' windows carry the same title: the game's is found
// by its process id.
std::string TypeIntoTheGame(const RunningGame& game, const std::string& steps) {
    return game.FindWindowShell() + " && timeout 10 xdotool windowfocus --sync \"$win\" && " + steps;
}

// Other test programs share the X server and every window they show takes
// the focus, so a try may lose some of its keys: tries are repeated until the
// game has quit. The last xdotool status.
int TypeUntilTheGameEnds(RunningGame& game, const std::string& command) {
    int typed = -1;
    for (int attempt = 0; attempt < 8 && !game.Ended(); attempt++) {
        typed = std::system(command.c_str());
        for (int i = 0; i < 60 && !game.Ended(); i++) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return typed;
}

}  // namespace

TEST(ConsoleProgram, TypingQuitInTheConsoleEndsTheGameAndSavesTheBindings) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "needs xdotool";
    TempDir dir;
    const std::string defaults = ReadWholeFile(DefaultConfig());
    ASSERT_FALSE(defaults.empty()) << DefaultConfig();
    // The game's data, default.cfg among it, as the build packs it.
    RunningGame game(dir, {});
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(game.WaitForLog("Running game session") && !game.Ended()) << dir.Read("stdout.txt");

    // Focus the game's window, then type as a player would. Each try works
    // from either console state: it toggles the console, empties the input
    // line and submits quit. From a console left open the toggle closes it,
    // the rest goes to the game harmlessly, and the next try succeeds.
    const int typed = TypeUntilTheGameEnds(
        game, TypeIntoTheGame(game, "xdotool key --delay 15 grave End BackSpace BackSpace BackSpace BackSpace "
                                    "BackSpace BackSpace q u i t Return"));
    const bool quit = game.Ended();
    if (!quit) game.Terminate();
    const int status = game.WaitForExit();
    ASSERT_TRUE(quit) << "the game did not quit (last xdotool status " << typed << ")\n" << dir.Read("stdout.txt");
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
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "needs xdotool";
    TempDir dir;
    RunningGame game(dir, {});
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(game.WaitForLog("Running game session") && !game.Ended()) << dir.Read("stdout.txt");

    const int typed = TypeUntilTheGameEnds(
        game, TypeIntoTheGame(game, "xdotool key --delay 15 grave End BackSpace BackSpace BackSpace "
                                    "BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace "
                                    "BackSpace BackSpace && "
                                    "xdotool type --delay 15 'r_fov 90' && xdotool key Return && "
                                    "xdotool type --delay 15 quit && xdotool key Return"));
    const bool quit = game.Ended();
    if (!quit) game.Terminate();
    game.WaitForExit();
    ASSERT_TRUE(quit) << "the game did not quit (last xdotool status " << typed << ")\n" << dir.Read("stdout.txt");
    const std::string log = dir.Read("stdout.txt");
    EXPECT_EQ(log.find("r-fov"), std::string::npos) << log;
    EXPECT_NE(dir.Read("qelengine.cfg").find("seta r_fov \"90\"\n"), std::string::npos) << dir.Read("qelengine.cfg");
}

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

    // Focus the game's window, then type as a player would. Other test
    // programs share the X server and every window they show takes the
    // focus, so a try may lose some of its keys; each try therefore works
    // from either console state: it toggles the console, empties the input
    // line and submits quit. From a console left open the toggle closes it,
    // the rest goes to the game harmlessly, and the next try succeeds.
    // Other programs' windows carry the same title: the game's is found by
    // its process id.
    const std::string typeQuit =
        "win=$(timeout 20 xdotool search --sync --onlyvisible --pid " + std::to_string(game.Pid()) +
        " | head -n 1) && [ -n \"$win\" ] && timeout 10 xdotool windowfocus --sync \"$win\" && "
        "xdotool key --delay 15 grave End BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace "
        "q u i t Return";
    int typed = -1;
    for (int attempt = 0; attempt < 8 && !game.Ended(); attempt++) {
        typed = std::system(typeQuit.c_str());
        for (int i = 0; i < 60 && !game.Ended(); i++) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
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

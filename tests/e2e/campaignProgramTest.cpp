// The single-player campaign in the real program on the demo level: the
// health icon, three deaths on the damage floor
// (each followed about three seconds later by the player standing at the
// start again, the last by the game-over picture on black) and the title
// eight seconds after that. Each step is a key bound at the start rather
// than a line typed into the console.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/canvasBox.h"
#include "support/consoleTyping.h"
#include "support/demoFigure.h"
#include "support/neededTools.h"
#include "support/runningGame.h"
#include "support/slowMachine.h"
#include "support/tempDir.h"
#include "support/windowCapture.h"

namespace campaignProgramTest {

constexpr const char* KILLED = "qelGameModeSP::PlayerKilled: ";
constexpr const char* RESPAWNED = "qelGameModeSP::RespawnAtWarp: ";
constexpr const char* GAME_OVER = "qelGameModeSP::GameOver";
// The damage floor's lower triangle, region 32.
constexpr const char* ONTO_THE_DAMAGE_FLOOR = "bugitgo 2600 1750 0 32 0 0 0";

bool Near(const uint8* p, int r, int g, int b) {
    return std::abs(p[0] - r) < 40 && std::abs(p[1] - g) < 40 && std::abs(p[2] - b) < 40;
}
// The health icon's red cross, the game-over banner's dark red bands.
bool HealthRed(const uint8* p) { return Near(p, 220, 30, 30); }
bool BannerRed(const uint8* p) { return p[0] > 60 && p[1] < 50 && p[2] < 50; }
bool Black(const uint8* p) { return p[0] < 8 && p[1] < 8 && p[2] < 8; }

constexpr box_t HEALTH_BOX{0, 430, 110, 480};
constexpr box_t MIDDLE_BOX{192, 208, 448, 272};

// Keys bound at the start, so that a step is one key press rather than a
// console opened, typed into and closed again, each waited for on pictures.
constexpr const char* REPORT_KEY = "F9";
constexpr const char* REPORT_FILE = "pos.txt";
constexpr const char* ONTO_THE_FLOOR_KEY = "F11";
constexpr const char* FIGURE_AWAY_KEY = "F2";
constexpr const char* HUD_OFF_KEY = "F3";
constexpr const char* HUD_ON_KEY = "F4";

// "bugit"'s position line, "x y" of the local puppet, from the report the
// bound key writes; the game logs "Wrote <file>" once the file is closed.
std::string Position(RunningGame& game, TempDir& dir) {
    const std::string written = std::string("/") + REPORT_FILE + "\n";
    const int before = consoletyping::CountLogged(dir, written);
    if (!consoletyping::SendKeys(game, std::string("key ") + REPORT_KEY)) return "";
    if (!consoletyping::WaitForLogged(game, written, before)) return "";
    const std::string text = dir.Read(REPORT_FILE);
    const size_t at = text.find("bugitgo ");
    float x = 0.0f, y = 0.0f, z = 0.0f;
    if (at == std::string::npos || std::sscanf(text.c_str() + at, "bugitgo %f %f %f", &x, &y, &z) != 3) return "";
    char position[96];
    std::snprintf(position, sizeof position, "%.0f %.0f", x, y);
    return position;
}

// Pictures until one passes the test, for up to the time given.
template <typename Test>
bool WaitForPicture(RunningGame& game, const std::string& file, std::chrono::seconds time, Test test) {
    const auto end = std::chrono::steady_clock::now() + time;
    for (int shot = 0; std::chrono::steady_clock::now() < end; shot++) {
        Picture picture;
        if (!TakePicture(game, file + std::to_string(shot) + ".png", picture)) return false;
        if (test(picture)) return true;
    }
    return false;
}

TEST(CampaignProgram, ThreeDeathsEndInTheGameOverPictureAndTheTitle) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    std::filesystem::create_directories("test-output");
    TempDir dir;
    // At most 60 ticks a frame: on a busy machine the game's seconds (the
    // respawn's three, the game over's eight) then keep up with the clock,
    // which is never overtaken.
    const auto bind = [](const std::string& key, const std::string& command) {
        return "bind " + key + " \"" + command + "\"\n";
    };
    dir.Write("autoexec.cfg", bind("F10", "bugit title") + bind(REPORT_KEY, "bugit pos") +
                                  bind(ONTO_THE_FLOOR_KEY, ONTO_THE_DAMAGE_FLOOR) +
                                  bind(FIGURE_AWAY_KEY, demofigure::BOUND_COMMAND) + bind(HUD_OFF_KEY, "hud_show 0") +
                                  bind(HUD_ON_KEY, "hud_show 1") + "cl_maxlatetics 60\nmap levels/demo.map\n");
    RunningGame game(dir, {"-skipintromovies", "-setvar", "developer", "1"});
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(game.WaitForLog("qelWorld::LinkSectorBridges: ") && !game.Ended()) << dir.Read("stdout.txt");
    // Every death is the damage floor's.
    ASSERT_TRUE(demofigure::RemoveWithKey(game, dir, FIGURE_AWAY_KEY)) << dir.Read("stdout.txt");

    // The health icon at the bottom left, gone with "hud_show 0".
    // The level fades in from black first.
    const auto health = [](const Picture& p) { return CountIn(p, HEALTH_BOX, HealthRed) > 20; };
    EXPECT_TRUE(WaitForPicture(game, "test-output/campaign_health", slowmachine::ALLOWANCE, health));
    Picture shown;
    ASSERT_TRUE(TakePicture(game, "test-output/campaign_health.png", shown));
    const int red = CountIn(shown, HEALTH_BOX, HealthRed);
    EXPECT_GT(red, 20);
    ASSERT_TRUE(consoletyping::SendKeys(game, std::string("key ") + HUD_OFF_KEY));
    const auto hidden = [&](const Picture& p) { return CountIn(p, HEALTH_BOX, HealthRed) < red / 4 + 1; };
    EXPECT_TRUE(WaitForPicture(game, "test-output/campaign_health_hidden", slowmachine::ALLOWANCE, hidden));
    ASSERT_TRUE(consoletyping::SendKeys(game, std::string("key ") + HUD_ON_KEY));
    EXPECT_TRUE(WaitForPicture(game, "test-output/campaign_health_again", slowmachine::ALLOWANCE, health));

    const std::string start = Position(game, dir);
    ASSERT_FALSE(start.empty()) << dir.Read("stdout.txt");
    for (int death = 1; death <= 3; death++) {
        const int killed = consoletyping::CountLogged(dir, KILLED);
        const int respawned = consoletyping::CountLogged(dir, RESPAWNED);
        const auto diedAt = std::chrono::steady_clock::now();
        ASSERT_TRUE(consoletyping::SendKeys(game, std::string("key ") + ONTO_THE_FLOOR_KEY)) << dir.Read("stdout.txt");
        ASSERT_TRUE(consoletyping::WaitForLogged(game, KILLED, killed)) << "death " << death << dir.Read("stdout.txt");
        if (death == 3) break;
        // About three seconds later the player stands at the start again.
        ASSERT_TRUE(consoletyping::WaitForLogged(game, RESPAWNED, respawned)) << "respawn " << death;
        EXPECT_GE(std::chrono::steady_clock::now() - diedAt, std::chrono::seconds(3)) << "respawn " << death;
        EXPECT_EQ(Position(game, dir), start) << "respawn " << death;
    }
    ASSERT_TRUE(consoletyping::WaitForLogged(game, GAME_OVER)) << dir.Read("stdout.txt");
    EXPECT_EQ(consoletyping::CountLogged(dir, RESPAWNED), 2);

    // Black around the game-over banner in the middle.
    const auto gameOver = [](const Picture& p) {
        const box_t top{0, 0, 640, 120};
        const int middle = CountIn(p, MIDDLE_BOX, BannerRed);
        const int edges = CountIn(p, top, Black);
        const int all = CountIn(p, top, [](const uint8*) { return true; });
        return middle > 200 && edges > all * 9 / 10;
    };
    EXPECT_TRUE(WaitForPicture(game, "test-output/campaign_game_over", slowmachine::ALLOWANCE, gameOver))
        << dir.Read("stdout.txt");

    // Eight seconds of game over, then the title: no level any more. The
    // black screen hides the console's state, so a bound key asks. The
    // seconds are game ticks, which a busy machine stretches; each answer
    // draws a frame and writes a picture, which stretches them further, so
    // the key asks every two seconds.
    const auto end = std::chrono::steady_clock::now() + slowmachine::ALLOWANCE;
    bool title = false;
    while (!title && std::chrono::steady_clock::now() < end) {
        ASSERT_TRUE(consoletyping::SendKeys(game, "key F10 sleep 2"));
        title = consoletyping::Logged(dir, "No level is loaded!");
    }
    EXPECT_TRUE(title) << dir.Read("stdout.txt");

    game.Terminate();
    EXPECT_EQ(game.WaitForExit(), 0) << dir.Read("stderr.txt");
}

}  // namespace campaignProgramTest
// The single-player campaign in the real program on the demo level: the
// health icon and the two sliding counters, three deaths on the damage floor
// (each followed about three seconds later by the player standing at the
// start again, the last by the game-over picture on black) and the title
// eight seconds after that.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/consoleTyping.h"
#include "support/runningGame.h"
#include "support/tempDir.h"
#include "support/windowCapture.h"

namespace {

constexpr const char* FLAGS_SCRIPT =
    "void flags(void)\n"
    "{\n"
    "\tSys.Print(qStr(\"campaign: flags \") + int(LocalPlayer.Actor().PlayerFlags()));\n"
    "}\n";
constexpr int PF_DEAD = 0x4;
// The damage floor's lower triangle, region 32.
constexpr const char* ONTO_THE_DAMAGE_FLOOR = "bugitgo 2600 1750 0 32 0 0 0";

struct box_t {
    int x0, y0, x1, y1;  // on the 640 x 480 canvas
};

template <typename Test>
int CountIn(const Picture& picture, const box_t& box, Test test) {
    int count = 0;
    for (int y = picture.height * box.y0 / 480; y < picture.height * box.y1 / 480; y++) {
        for (int x = picture.width * box.x0 / 640; x < picture.width * box.x1 / 640; x++) {
            count += test(picture.At(x, y)) ? 1 : 0;
        }
    }
    return count;
}

bool Near(const uint8* p, int r, int g, int b) {
    return std::abs(p[0] - r) < 40 && std::abs(p[1] - g) < 40 && std::abs(p[2] - b) < 40;
}
// The health icon's red cross, the lives icon's golden frame, the life
// force's pale blue diamond, the game-over banner's dark red bands.
bool HealthRed(const uint8* p) { return Near(p, 220, 30, 30); }
bool LivesGold(const uint8* p) { return Near(p, 230, 190, 90); }
bool LifeForceBlue(const uint8* p) { return Near(p, 110, 200, 255); }
bool BannerRed(const uint8* p) { return p[0] > 60 && p[1] < 50 && p[2] < 50; }
bool Black(const uint8* p) { return p[0] < 8 && p[1] < 8 && p[2] < 8; }

constexpr box_t HEALTH_BOX{0, 430, 110, 480};
constexpr box_t LIVES_BOX{24, 24, 80, 80};
constexpr box_t LIFE_FORCE_BOX{552, 24, 608, 80};
constexpr box_t MIDDLE_BOX{192, 208, 448, 272};

int ReadFlags(RunningGame& game, TempDir& dir) {
    const std::string label = "campaign: flags ";
    const int before = consoletyping::CountLogged(dir, label);
    if (!consoletyping::SubmitInConsole(game, "callfile campaign.txt flags")) return -1;
    if (!consoletyping::WaitForLogged(game, label, before)) return -1;
    const std::string log = dir.Read("stdout.txt");
    const size_t at = log.rfind(label);
    return at == std::string::npos ? -1 : std::atoi(log.c_str() + at + label.size());
}

// Reads the flags until the dead bit is as wanted, for up to the time given.
bool WaitForDead(RunningGame& game, TempDir& dir, bool dead, std::chrono::seconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < end) {
        const int flags = ReadFlags(game, dir);
        if (flags < 0) return false;
        if (((flags & PF_DEAD) != 0) == dead) return true;
    }
    return false;
}

// "bugit"'s position line, "x y z" of the local puppet.
std::string Position(RunningGame& game, TempDir& dir) {
    const std::string label = "bugitgo ";
    const int before = consoletyping::CountLogged(dir, label);
    if (!consoletyping::SubmitInConsole(game, "bugit") || !consoletyping::WaitForLogged(game, label, before)) return "";
    const std::string log = dir.Read("stdout.txt");
    const size_t at = log.rfind(label);
    float x = 0.0f, y = 0.0f, z = 0.0f;
    if (at == std::string::npos || std::sscanf(log.c_str() + at, "bugitgo %f %f %f", &x, &y, &z) != 3) return "";
    char text[96];
    std::snprintf(text, sizeof text, "%.0f %.0f", x, y);
    return text;
}

// Pictures until one passes the test, for up to the time given.
template <typename Test>
bool WaitForPicture(RunningGame& game, const std::string& file, std::chrono::seconds time, Test test) {
    const auto end = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < end) {
        Picture picture;
        if (!TakePicture(game, file, picture)) return false;
        if (test(picture)) return true;
    }
    return false;
}

TEST(CampaignProgram, ThreeDeathsEndInTheGameOverPictureAndTheTitle) {
    if (!CanTypeIntoTheGame() || !CanCaptureWindows()) GTEST_SKIP() << "needs Xvfb, xdotool and ImageMagick's import";
    std::filesystem::create_directories("test-output");
    TempDir dir;
    dir.Write("autoexec.cfg", "map levels/demo.map\n");
    dir.Write("campaign.txt", FLAGS_SCRIPT);
    RunningGame game(dir, {"-skipintromovies", "-setvar", "developer", "1"});
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(game.WaitForLog("qelWorld::LinkSectorBridges: ") && !game.Ended()) << dir.Read("stdout.txt");

    // The counters slide in at the level's start and out again after their hold.
    const auto counters = [](const Picture& p) {
        return CountIn(p, LIVES_BOX, LivesGold) > 20 && CountIn(p, LIFE_FORCE_BOX, LifeForceBlue) > 20;
    };
    EXPECT_TRUE(WaitForPicture(game, "test-output/campaign_counters.png", std::chrono::seconds(10), counters));
    const auto gone = [](const Picture& p) { return CountIn(p, LIVES_BOX, LivesGold) < 5; };
    EXPECT_TRUE(WaitForPicture(game, "test-output/campaign_counters_gone.png", std::chrono::seconds(10), gone));

    // The health icon at the bottom left, gone with "hud_show 0".
    Picture shown;
    ASSERT_TRUE(TakePicture(game, "test-output/campaign_health.png", shown));
    const int red = CountIn(shown, HEALTH_BOX, HealthRed);
    EXPECT_GT(red, 20);
    ASSERT_TRUE(TypeConfirmed(game, "hud_show 0"));
    Picture hidden;
    ASSERT_TRUE(TakePicture(game, "test-output/campaign_health_hidden.png", hidden));
    EXPECT_LT(CountIn(hidden, HEALTH_BOX, HealthRed), red / 4 + 1);
    ASSERT_TRUE(TypeConfirmed(game, "hud_show 1"));

    const std::string start = Position(game, dir);
    ASSERT_FALSE(start.empty()) << dir.Read("stdout.txt");
    for (int death = 1; death <= 3; death++) {
        ASSERT_TRUE(TypeConfirmed(game, ONTO_THE_DAMAGE_FLOOR)) << dir.Read("stdout.txt");
        ASSERT_TRUE(WaitForDead(game, dir, true, std::chrono::seconds(30))) << "death " << death;
        if (death == 3) break;
        // About three seconds later the player stands at the start again.
        ASSERT_TRUE(WaitForDead(game, dir, false, std::chrono::seconds(30))) << "respawn " << death;
        EXPECT_EQ(Position(game, dir), start) << "respawn " << death;
        ASSERT_TRUE(CloseConsole(game));
    }
    ASSERT_TRUE(CloseConsole(game));

    // Black around the game-over banner in the middle.
    const auto gameOver = [](const Picture& p) {
        const int middle = CountIn(p, MIDDLE_BOX, BannerRed);
        const int edges = CountIn(p, box_t{0, 0, 640, 120}, Black);
        return middle > 200 && edges > p.width * p.height / 4 * 9 / 10;
    };
    EXPECT_TRUE(WaitForPicture(game, "test-output/campaign_game_over.png", std::chrono::seconds(15), gameOver))
        << dir.Read("stdout.txt");

    // Eight seconds of game over, then the title: no level any more.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    bool title = false;
    while (!title && std::chrono::steady_clock::now() < end) {
        const int before = consoletyping::CountLogged(dir, "No level is loaded!");
        const int queries = consoletyping::CountLogged(dir, "developer: ");
        ASSERT_TRUE(consoletyping::SubmitInConsole(game, "bugit;developer"));
        ASSERT_TRUE(consoletyping::WaitForLogged(game, "developer: ", queries));
        title = consoletyping::CountLogged(dir, "No level is loaded!") > before;
    }
    EXPECT_TRUE(title) << dir.Read("stdout.txt");

    game.Terminate();
    EXPECT_EQ(game.WaitForExit(), 0) << dir.Read("stderr.txt");
}

}  // namespace

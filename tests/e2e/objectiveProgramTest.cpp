// The demo level's secret area and mission objective in the real program:
// the far corner shows the secret message on the first visit only, and the
// east floor slides the objective list in from the right, its one objective
// complete in green with the complete mark, and out again about six and a
// half seconds later (15 ticks in, 360 held, 15 out).

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/canvasBox.h"
#include "support/consoleTyping.h"
#include "support/neededTools.h"
#include "support/runningGame.h"
#include "support/slowMachine.h"
#include "support/tempDir.h"
#include "support/windowCapture.h"

namespace objectiveProgramTest {

constexpr const char* SECRET_FOUND = "qelGameModeSP::OnUpdateSecret: secret 0 of map 1 found";
constexpr const char* SECRET_AGAIN = "qelGameModeSP::OnUpdateSecret: secret 0 of map 1 was found before";
// The east floor's lower triangle is region 22, the corner's region 36.
constexpr const char* ENTERED_EAST_FLOOR = "Entered 22\n";
constexpr const char* BINDINGS =
    "bind F7 \"bugitgo 2600 2550 0 36 0 0 0\"\n"  // the far corner
    "bind F8 \"bugitgo 2600 2150 0 34 0 0 0\"\n"  // the floor before it
    "bind F9 \"bugitgo 2600 200 0 22 0 0 0\"\n"   // the east floor
    "map levels/demo.map\n";

bool HealthRed(const uint8* p) { return std::abs(p[0] - 220) < 40 && std::abs(p[1] - 30) < 40 && std::abs(p[2] - 30) < 40; }
// The objective text's and the complete mark's pure green.
bool Green(const uint8* p) { return p[1] > 180 && p[0] < 80 && p[2] < 80; }
// The message lines' gradient, from (86, 71, 47) at the top to (200, 200, 138).
bool MessageText(const uint8* p) {
    return p[0] > 80 && p[0] >= p[1] && p[1] > p[2] + 20 && p[0] - p[2] > 35 && p[0] - p[2] < 75;
}

// The rows of the objective (canvas y 124..140): its title from x 388, its
// "1/1" at x 560 and the mark left of the bar at x 368..384.
constexpr box_t TITLE_BOX{388, 120, 540, 142};
constexpr box_t PROGRESS_BOX{556, 120, 610, 142};
constexpr box_t MARK_BOX{364, 120, 386, 142};
constexpr box_t WIDGET_BOX{360, 110, 640, 150};
constexpr box_t HEALTH_BOX{0, 430, 110, 480};
// The message lines in the middle of the view.
constexpr box_t MESSAGE_BOX{120, 300, 520, 372};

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

bool Press(RunningGame& game, const char* key) { return consoletyping::SendKeys(game, std::string("key ") + key); }

TEST(ObjectiveProgram, TheSecretShowsOnceAndTheObjectiveListSlidesInAndOut) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    std::filesystem::create_directories("test-output");
    TempDir dir;
    dir.Write("autoexec.cfg", BINDINGS);
    RunningGame game(dir, {"-skipintromovies", "-setvar", "developer", "1"});
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(game.WaitForLog("qelWorld::LinkSectorBridges: ") && !game.Ended()) << dir.Read("stdout.txt");
    // The level plays once the HUD's health icon (a red cross) shows.
    const auto health = [](const Picture& p) { return CountIn(p, HEALTH_BOX, HealthRed) > 20; };
    ASSERT_TRUE(WaitForPicture(game, "test-output/objective_start", slowmachine::ALLOWANCE, health));

    // The far corner: the message shows, then fades.
    const auto message = [](const Picture& p) { return CountIn(p, MESSAGE_BOX, MessageText) > 40; };
    const auto noMessage = [](const Picture& p) { return CountIn(p, MESSAGE_BOX, MessageText) < 5; };
    ASSERT_TRUE(Press(game, "F7"));
    ASSERT_TRUE(consoletyping::WaitForLogged(game, SECRET_FOUND)) << dir.Read("stdout.txt");
    EXPECT_TRUE(WaitForPicture(game, "test-output/objective_secret", slowmachine::ALLOWANCE, message));
    ASSERT_TRUE(WaitForPicture(game, "test-output/objective_secret_gone", slowmachine::ALLOWANCE, noMessage));

    // Away and back: counted before, nothing shown.
    ASSERT_TRUE(Press(game, "F8"));
    ASSERT_TRUE(Press(game, "F7"));
    ASSERT_TRUE(consoletyping::WaitForLogged(game, SECRET_AGAIN)) << dir.Read("stdout.txt");
    for (int shot = 0; shot < 4; shot++) {
        Picture picture;
        ASSERT_TRUE(TakePicture(game, "test-output/objective_secret_again" + std::to_string(shot) + ".png", picture));
        EXPECT_TRUE(noMessage(picture)) << shot;
    }
    EXPECT_EQ(consoletyping::CountLogged(dir, SECRET_FOUND), 1);

    // The east floor: the list slides in with the objective complete. The
    // game never runs its ticks ahead of the clock, so the 360 ticks of hold
    // take at least six seconds from before the press that starts them.
    const auto pressedAt = std::chrono::steady_clock::now();
    ASSERT_TRUE(Press(game, "F9"));
    ASSERT_TRUE(consoletyping::WaitForLogged(game, ENTERED_EAST_FLOOR)) << dir.Read("stdout.txt");
    const auto shown = [](const Picture& p) {
        return CountIn(p, TITLE_BOX, Green) > 20 && CountIn(p, PROGRESS_BOX, Green) > 10 &&
               CountIn(p, MARK_BOX, Green) > 5;
    };
    ASSERT_TRUE(WaitForPicture(game, "test-output/objective_shown", slowmachine::ALLOWANCE, shown))
        << dir.Read("stdout.txt");
    const auto gone = [](const Picture& p) { return CountIn(p, WIDGET_BOX, Green) < 3; };
    ASSERT_TRUE(WaitForPicture(game, "test-output/objective_gone", slowmachine::ALLOWANCE, gone));
    const auto held = std::chrono::steady_clock::now() - pressedAt;
    EXPECT_GE(held, std::chrono::seconds(6)) << "360 ticks of hold";

    game.Terminate();
    EXPECT_EQ(game.WaitForExit(), 0) << dir.Read("stderr.txt");
}

}  // namespace objectiveProgramTest
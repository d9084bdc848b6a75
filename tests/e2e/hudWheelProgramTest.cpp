// The HUD's view drawing in the real program on the demo level: the
// crosshair in the middle of the view until "hud_crosshair 0", the chat line
// a key bound to "chat" opens at the top left with a blinking cursor and
// Escape closes again without the in-game menu, and the weapon wheel that
// "weapnext" slides in on the left after "giveweapons".

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/consoleTyping.h"
#include "support/neededTools.h"
#include "support/runningGame.h"
#include "support/slowMachine.h"
#include "support/tempDir.h"
#include "support/windowCapture.h"

namespace hudWheelProgramTest {

using Clock = std::chrono::steady_clock;
// The longest wait for one step's picture: each loop ends as soon as it sees
// what it waits for, and a machine whose every core is busy draws a frame
// only every few seconds.
constexpr auto STEP_TIMEOUT = slowmachine::ALLOWANCE;

struct box_t {
    int x0, y0, x1, y1;
};

bool Changed(const uint8* a, const uint8* b) {
    return std::abs(int(a[0]) - int(b[0])) + std::abs(int(a[1]) - int(b[1])) + std::abs(int(a[2]) - int(b[2])) > 60;
}

int ChangedIn(const Picture& a, const Picture& b, const box_t& box) {
    int n = 0;
    for (int y = box.y0; y < box.y1; y++) {
        for (int x = box.x0; x < box.x1; x++) n += Changed(a.At(x, y), b.At(x, y)) ? 1 : 0;
    }
    return n;
}

box_t Around(const Picture& p, int cx, int cy, int half) { return {cx - half, cy - half, cx + half, cy + half}; }

// The chat line's canvas rows 4 to 36, columns 0 to 240.
box_t ChatBox(const Picture& p) { return {0, p.height * 4 / 480, p.width * 240 / 640, p.height * 36 / 480}; }

// White text over the view: bright and grey, and new since the picture before.
bool NewWhite(const uint8* p, const uint8* before) {
    const int lo = std::min({p[0], p[1], p[2]});
    const int hi = std::max({p[0], p[1], p[2]});
    return lo > 90 && hi - lo < 12 && Changed(p, before);
}

struct chatText_t {
    int pixels = 0;
    int rightmost = -1;
};

chatText_t ChatText(const Picture& p, const Picture& before) {
    chatText_t text;
    const box_t box = ChatBox(p);
    for (int y = box.y0; y < box.y1; y++) {
        for (int x = box.x0; x < box.x1; x++) {
            if (!NewWhite(p.At(x, y), before.At(x, y))) continue;
            text.pixels++;
            text.rightmost = std::max(text.rightmost, x);
        }
    }
    return text;
}

bool PressAndWait(RunningGame& game, const std::string& key) {
    const int before = consoletyping::CountLogged(game.Dir(), "developer: ");
    return consoletyping::SendKeys(game, "key " + key) && consoletyping::WaitForLogged(game, "developer: ", before);
}

box_t LeftStrip(const Picture& p) { return {0, p.height * 15 / 100, p.width * 20 / 100, p.height * 85 / 100}; }

// Pictures until the boxes the test looks at stop changing (the lava's light
// flickers on, far from them). Two captures of one frame look still however
// far the fade from black has come, so the game's word that the fade is over
// comes first.
bool WaitForStill(RunningGame& game, Picture& still) {
    if (!consoletyping::WaitForLogged(game, "Level faded in")) {
        ADD_FAILURE() << "the level never faded in";
        return false;
    }
    Picture previous;
    if (!TakePicture(game, "test-output/hudwheel_settle.png", previous)) return false;
    const auto end = Clock::now() + slowmachine::ALLOWANCE;
    while (Clock::now() < end) {
        if (!TakePicture(game, "test-output/hudwheel_settle.png", still)) return false;
        const int w = still.width;
        const int h = still.height;
        int changed = 0;
        for (const box_t& box : {Around(still, w / 2, h / 2, 24), Around(still, w / 4, h / 2, 24), ChatBox(still),
                                 LeftStrip(still)}) {
            changed += ChangedIn(still, previous, box);
        }
        if (changed < 5) return true;
        previous = still;
    }
    ADD_FAILURE() << "the view never settled";
    return false;
}

TEST(HudWheelProgram, CrosshairChatLineAndWeaponWheel) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    std::filesystem::create_directories("test-output");
    TempDir dir;
    dir.Write("autoexec.cfg",
              "freezeobjects\nbind t chat\nbind x developer\nbind k \"hud_crosshair 0;developer\"\n"
              "bind g \"giveweapons;developer\"\nbind n \"weapnext;developer\"\nmap levels/demo.map\n");
    RunningGame game(dir, {"-skipintromovies", "-setvar", "developer", "1"});
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(game.WaitForLog("qelWorld::LinkSectorBridges: ") && !game.Ended()) << dir.Read("stdout.txt");

    // The crosshair: what "hud_crosshair 0" takes away lies in the middle.
    Picture crossed;
    ASSERT_TRUE(WaitForStill(game, crossed));
    ASSERT_TRUE(PressAndWait(game, "k")) << dir.Read("stdout.txt");
    const int w = crossed.width;
    const int h = crossed.height;
    int middle = 0;
    Picture plain;
    for (const auto end = Clock::now() + STEP_TIMEOUT; Clock::now() < end && middle < 10;) {
        ASSERT_TRUE(TakePicture(game, "test-output/hudwheel_nocrosshair.png", plain));
        middle = ChangedIn(crossed, plain, Around(plain, w / 2, h / 2, 24));
    }
    EXPECT_GE(middle, 10) << "no crosshair went from the middle";
    EXPECT_LT(ChangedIn(crossed, plain, Around(plain, w / 4, h / 2, 24)), middle / 2) << "something else changed";

    // The chat line: "hello" at the top left with a cursor that comes and goes.
    ASSERT_TRUE(consoletyping::SendKeys(game, "key t"));
    ASSERT_TRUE(consoletyping::SendKeys(game, "type --delay 60 hello"));
    int shortest = w;
    int longest = -1;
    int most = 0;
    Picture chat;
    int shot = 0;
    for (const auto end = Clock::now() + STEP_TIMEOUT; Clock::now() < end;) {
        ASSERT_TRUE(TakePicture(game, "test-output/hudwheel_chat" + std::to_string(shot++ % 4) + ".png", chat));
        const chatText_t text = ChatText(chat, plain);
        if (text.pixels < 30) continue;
        most = std::max(most, text.pixels);
        shortest = std::min(shortest, text.rightmost);
        longest = std::max(longest, text.rightmost);
        if (longest - shortest >= 4) break;
    }
    EXPECT_GE(most, 30) << "no chat line at the top left";
    EXPECT_GE(longest - shortest, 4) << "the cursor never blinked";
    ASSERT_TRUE(consoletyping::SendKeys(game, "key Escape"));
    // With the line closed and no menu open, bindings reach their keys again.
    ASSERT_TRUE(PressAndWait(game, "x")) << "a menu took the keys\n" << dir.Read("stdout.txt");
    Picture closed;
    int left = 0;
    for (const auto end = Clock::now() + STEP_TIMEOUT; Clock::now() < end;) {
        ASSERT_TRUE(TakePicture(game, "test-output/hudwheel_chatclosed.png", closed));
        left = ChatText(closed, plain).pixels;
        if (left < 10) break;
    }
    EXPECT_LT(left, 10) << "the chat line stayed";

    // The weapon wheel slides in on the left.
    Picture unarmed;
    ASSERT_TRUE(TakePicture(game, "test-output/hudwheel_before.png", unarmed));
    ASSERT_TRUE(PressAndWait(game, "g")) << dir.Read("stdout.txt");
    ASSERT_TRUE(PressAndWait(game, "n")) << dir.Read("stdout.txt");
    const box_t leftStrip = LeftStrip(unarmed);
    int wheel = 0;
    for (const auto end = Clock::now() + STEP_TIMEOUT; Clock::now() < end && wheel < 40;) {
        Picture shown;
        ASSERT_TRUE(TakePicture(game, "test-output/hudwheel_wheel.png", shown));
        wheel = ChangedIn(unarmed, shown, leftStrip);
    }
    EXPECT_GE(wheel, 40) << "no wheel on the left\n" << dir.Read("stdout.txt");

    game.Terminate();
    EXPECT_EQ(game.WaitForExit(), 0) << dir.Read("stderr.txt");
}

}  // namespace hudWheelProgramTest
// What the HUD widgets show: the ammo icon's recharge frame, the timer's
// text, the icon widget's number and the sliding counter's number place.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "game/gameDefs.h"
#include "game/hud/hudWidgets.h"
#include "game/player/player.h"

namespace hudWidgetsTest {

// Checks how HUD widgets turn game values into an icon path, a text, a whole number or a screen
// position. The functions are static, so the tests need no HUD and no running game, just a table
// of inputs with the results they must give. The rows favour the edges: empty and full charge, a
// clock past its limit, NaN, infinity and values too large for an integer.
TEST(HudAmmoWidget, ARechargingTypeShowsTheFrameOfItsCharge) {
    ammoInfo_t info;
    info.max = 10;
    info.bRecharge = true;
    info.rechargeTime = 2.0f;
    struct row_t {
        const char* icon;
        bool recharge;
        float timer;
        const char* expected;
    };
    // frame = trunc(10 x (1 - (2 - timer) / 2)) - 1; 0 and below show the plain icon.
    const row_t rows[] = {
        {"gfx/hud/h_cell.png", true, 0.0f, "gfx/hud/h_cell.png"},     // full charge
        {"gfx/hud/h_cell.png", true, 1.0f, "gfx/hud/h_cell_04.png"},  // half way
        {"gfx/hud/h_cell.png", true, 2.0f, "gfx/hud/h_cell_09.png"},  // just fired
        {"gfx/hud/h_cell.png", true, 0.3f, "gfx/hud/h_cell.png"},     // frame 0
        {"gfx/hud/h_cell.tar.png", true, 1.0f, "gfx/hud/h_cell_04.tar.png"},
        {"gfx/hud/h_cell", true, 1.0f, "gfx/hud/h_cell_04"},
        {"gfx/hud/h_cell.png", false, 1.0f, "gfx/hud/h_cell.png"},
        {"gfx/hud/h_cell.png", true, std::numeric_limits<float>::quiet_NaN(), "gfx/hud/h_cell.png"},
    };
    // The rows share one info, and ammo holds only a pointer to it, so it must be filled before
    // IconPath reads it. The frame number goes in front of the first dot of the file name, or at
    // the end when there is none.
    for (const row_t& row : rows) {
        info.icon = row.icon;
        info.bRecharge = row.recharge;
        playerAmmo_t ammo;
        ammo.info = &info;
        ammo.rechargeTimer = row.timer;
        EXPECT_STREQ(qelHudAmmoWidget::IconPath(ammo).c_str(), row.expected) << row.icon << " " << row.timer;
    }
}

TEST(HudTimerWidget, ShowsTheTimeLeftAsMinutesAndSeconds) {
    struct row_t {
        int32 clock;
        int32 limit;
        const char* expected;
    };
    // With the clock at 539 of 600 there are 61 seconds left, shown as 1:01. Seconds take two
    // digits, and a clock past the limit stays at 0:00 instead of going negative.
    const row_t rows[] = {{600, 600, "0:00"}, {700, 600, "0:00"}, {539, 600, "1:01"}, {0, 600, "10:00"}};
    for (const row_t& row : rows) {
        EXPECT_STREQ(qelHudTimerWidget::Text(row.clock, row.limit).c_str(), row.expected) << row.clock;
    }
}

TEST(HudIconWidget, RoundsUpAndShowsNoNegativeNumbers) {
    struct row_t {
        float value;
        int32 shown;
    };
    // Anything above 0 shows as at least 1. NaN and both infinities show 0, while 1e20 stops at
    // the largest int32; converting such floats directly would be undefined in C++.
    const row_t rows[] = {
        {99.2f, 100},
        {100.0f, 100},
        {0.01f, 1},
        {-3.5f, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {std::numeric_limits<float>::infinity(), 0},
        {-std::numeric_limits<float>::infinity(), 0},
        {1.0e20f, 2147483647},
    };
    for (const row_t& row : rows) EXPECT_EQ(qelHudIconWidget::Shown(row.value), row.shown) << row.value;
}

TEST(HudSlideIconWidget, ATwoDigitNumberMovesSixteenFurtherLeft) {
    // For 9 the number stands at 32 - 16 + 64 = 80, for 10 at 64.
    const float one = qelHudSlideIconWidget<int32>::NumberX(32.0f, 64.0f, 9);
    const float two = qelHudSlideIconWidget<int32>::NumberX(32.0f, 64.0f, 10);
    EXPECT_EQ(one, 32.0f - 16.0f + 64.0f);
    EXPECT_EQ(one - two, 16.0f);
}

}  // namespace hudWidgetsTest

// The in-game menu's mission, inventory and extras items on the demo level
// in the real program: the mission status lists the demo hub's objective
// with its progress and the secrets row, OK returns to the in-game menu,
// the inventory shows the demo row, and the gallery shows the figure that
// the saved progress unlocked with its kill count, turning in its viewport.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "support/consoleTyping.h"
#include "support/demoFigure.h"
#include "support/neededTools.h"
#include "support/runningGame.h"
#include "support/tempDir.h"
#include "support/windowCapture.h"

namespace missionProgramTest {

// Back rebuilds the in-game menu without a log line of its own.
constexpr const char* CLOSED = "qelUIMissionStatusBase: closed";
constexpr const char* VIEWPORT = "qelUIExtrasGalleryMenuInstance: viewport ";
// Pictures taken while waiting for the figure to show, then to move; a
// degree of turn takes 16 ms, a picture far longer.
constexpr int PICTURES = 40;

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

// The viewport's rectangle in window pixels, top row first, as the gallery
// logged it.
bool LoggedViewport(const std::string& log, Rect& r) {
    const size_t at = log.rfind(VIEWPORT);
    return at != std::string::npos &&
           std::sscanf(log.c_str() + at + std::strlen(VIEWPORT), "%d %d %d %d", &r.x, &r.y, &r.w, &r.h) == 4;
}

// The viewport drawn with the figure in it: its black ground fills most of
// the rectangle (the in-game menu it replaces shows the level through), and
// the figure lights more pixels in it than the pointer does.
bool ShowsTheFigure(const Picture& picture, const Rect& r) {
    int lit = 0;
    for (int y = r.y; y < r.y + r.h; y++) {
        for (int x = r.x; x < r.x + r.w; x++) {
            const uint8* p = picture.At(x, y);
            lit += p[0] + p[1] + p[2] > 60 ? 1 : 0;
        }
    }
    const int area = r.w * r.h;
    return lit > area / 1000 && lit < area / 10;
}

bool DiffersInside(const Picture& a, const Picture& b, const Rect& r) {
    for (int y = r.y; y < r.y + r.h; y++) {
        for (int x = r.x; x < r.x + r.w; x++) {
            if (std::memcmp(a.At(x, y), b.At(x, y), 3) != 0) return true;
        }
    }
    return false;
}

std::string Repeat(const char* key, int times) {
    std::string keys;
    for (int i = 0; i < times; i++) keys += std::string(" key ") + key;
    return keys;
}

// Keys that open a menu wait for its next build (the times-th): the keys
// after them go to its window.
bool OpenMenuWith(RunningGame& game, const std::string& keys, const char* menu, int times) {
    const std::string built = std::string("qelUIMenuManager::Open: built \"") + menu + "\"";
    return consoletyping::SendKeys(game, keys) && consoletyping::WaitForLogged(game, built, times - 1);
}

TEST(MissionProgram, TheInGameMenuOpensTheMissionInventoryAndGalleryScreens) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    TempDir dir;
    dir.Write("autoexec.cfg", "map levels/demo.map\n");
    dir.Write("saves/gallery.qdict", "figure\n{\n    bEnabled \"1\"\n    numKilled \"3\"\n}\n");
    RunningGame game(dir, {"-skipintromovies", "-setvar", "developer", "1"});
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(game.WaitForLog("qelWorld::LinkSectorBridges: ") && !game.Ended()) << dir.Read("stdout.txt");
    ASSERT_TRUE(demofigure::Remove(game, dir)) << dir.Read("stdout.txt");

    ASSERT_TRUE(OpenMenuWith(game, "key Escape", "qelUIInGameMenuInstance", 1)) << dir.Read("stdout.txt");
    ASSERT_TRUE(OpenMenuWith(game, Repeat("Down", 3) + " key Return", "qelUIMissionStatusInstance", 1))
        << dir.Read("stdout.txt");
    const std::string log = dir.Read("stdout.txt");
    EXPECT_NE(log.find("qelUIMissionStatusInstance: heading \"Demo\""), std::string::npos) << log;
    EXPECT_NE(log.find("qelUIMissionStatusInstance: row \"Reach the east floor\" \"Reach 0 of 1\""), std::string::npos)
        << log;
    EXPECT_NE(log.find("qelUIMissionStatusInstance: row \"Secrets\" \"0 / 1\""), std::string::npos) << log;

    // OK (highlighted) goes back to the in-game menu with Mission Status
    // highlighted again; the inventory item below it opens the inventory.
    ASSERT_TRUE(consoletyping::SendKeys(game, "key Return"));
    ASSERT_TRUE(consoletyping::WaitForLogged(game, CLOSED, 0)) << dir.Read("stdout.txt");
    ASSERT_TRUE(OpenMenuWith(game, "key Down key Return", "qelUIInventoryInstance", 1))
        << dir.Read("stdout.txt");
    const std::string inventory = dir.Read("stdout.txt");
    for (const char* icon : {"gfx/hud/h_health.png", "gfx/hud/h_weapon_blaster.png", "gfx/hud/h_ammo_bullets.png"}) {
        EXPECT_NE(inventory.find(std::string("qelUIInventoryInstance: icon \"") + icon + "\" dim"), std::string::npos)
            << icon;
    }

    // "menu_activate" (Escape) goes back as well, to Inventory; the extras
    // item is three rows below it.
    ASSERT_TRUE(consoletyping::SendKeys(game, "key Escape"));
    ASSERT_TRUE(consoletyping::WaitForLogged(game, CLOSED, 1)) << dir.Read("stdout.txt");
    ASSERT_TRUE(OpenMenuWith(game, Repeat("Down", 3) + " key Return", "qelUIExtrasGalleryMenuInstance", 1))
        << dir.Read("stdout.txt");
    ASSERT_TRUE(consoletyping::WaitForLogged(game, "qelUIExtrasGalleryMenuInstance: shows \"Figure\": \"Kills: 3\" \" \""))
        << dir.Read("stdout.txt");

    // The figure stands inside the viewport, and a later picture shows it
    // elsewhere in its turn.
    ASSERT_TRUE(consoletyping::WaitForLogged(game, VIEWPORT)) << dir.Read("stdout.txt");
    Rect viewport;
    ASSERT_TRUE(LoggedViewport(dir.Read("stdout.txt"), viewport)) << dir.Read("stdout.txt");
    Picture first;
    bool shown = false;
    for (int i = 0; i < PICTURES && !shown; i++) {
        ASSERT_TRUE(TakePicture(game, dir.File("gallery_first.png"), first));
        ASSERT_TRUE(viewport.w > 0 && viewport.h > 0 && viewport.x >= 0 && viewport.y >= 0 &&
                    viewport.x + viewport.w <= first.width && viewport.y + viewport.h <= first.height)
            << viewport.x << " " << viewport.y << " " << viewport.w << " " << viewport.h;
        shown = ShowsTheFigure(first, viewport);
    }
    ASSERT_TRUE(shown) << "no figure in the viewport in " << PICTURES << " pictures";
    bool turned = false;
    for (int i = 0; i < PICTURES && !turned; i++) {
        Picture later;
        ASSERT_TRUE(TakePicture(game, dir.File("gallery_later.png"), later));
        turned = ShowsTheFigure(later, viewport) && DiffersInside(first, later, viewport);
    }
    EXPECT_TRUE(turned) << "the viewport stayed the same over " << PICTURES << " pictures";

    game.Terminate();
    EXPECT_EQ(game.WaitForExit(), 0) << dir.Read("stderr.txt");
}

}  // namespace missionProgramTest

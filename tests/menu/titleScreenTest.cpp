// The title screen's clock on a stand-in game: the half second in which
// the buttons are ignored, the fade in, the logo fading under an open menu
// and back, the main menu on select or menu, the pulse of the prompt, and
// the textures kept after the screen stops.

#include <cmath>
#include <fstream>
#include <vector>

#include "menuFixture.h"
#include "game/menu/menuCommands.h"
#include "game/screens/titleScreen.h"
#include "renderer/texture.h"
#include "support/craftedPNG.h"
#include "support/recordingMenuManager.h"

using namespace gltest;

namespace titleScreenTest {

// Each class name is logged before the base handles the call, so a test can check which menu was
// asked for and how often. Clearing the log leaves the base's own state alone.
class CountingMenuManager : public RecordingMenuManager {
public:
    void Open(const char* className) override {
        opened.push_back(className);
        RecordingMenuManager::Open(className);
    }
    std::vector<std::string> opened;
};

// Ticks spent in the start delay, counted as the screen counts them.
int32 DelayTicks() {
    // The sum is built in single precision by repeated addition because rounding can move the
    // crossing by a tick. The loop gives 30 here, the count the tests rely on.
    float delay = 0.0f;
    int32 ticks = 0;
    while (delay < 0.5f) {
        delay += 1.0f / 60.0f;
        ticks++;
    }
    return ticks;
}

class TitleScreen : public MenuTest {
protected:
    // The textures are held by the class and not by m_title, so they would outlast the fixture.
    // They are released before the base is torn down.
    void TearDown() override {
        qelTitleScreen::ReleaseTextures();
        MenuTest::TearDown();
    }
    // Replaces the whole command mask, so a button from the previous tick is not still held in
    // this one.
    void TickWith(uint32 buttons) {
        m_game->m_menuCommands = buttons;
        m_title.Tick();
    }

    CountingMenuManager m_menus;
    qelTitleScreen m_title;
};
INSTANTIATE_TEST_SUITE_P(Emulated, TitleScreen, testing::Values(false), ModeName);

TEST_P(TitleScreen, ButtonsWaitForTheDelayAndTheFadeEndsSixtyTicksLater) {
    const int32 delay = DelayTicks();
    ASSERT_EQ(delay, 30);
    m_title.Start();
    // Select is held through all thirty ticks, and the level must still be 1 after the thirtieth:
    // the first fade step falls on tick 31.
    for (int32 tick = 1; tick <= delay; tick++) {
        TickWith(MENU_SELECT);
        EXPECT_FLOAT_EQ(qelTitleScreen::FadeLevel(), 1.0f) << tick;
    }
    EXPECT_TRUE(m_menus.opened.empty());

    m_menus.CloseAll();
    float fade = 1.0f;
    int32 firstZero = 0;
    for (int32 tick = delay + 1; tick <= delay + 70 && firstZero == 0; tick++) {
        // Repeats the subtraction in the same float steps, so rounding builds up alike on both
        // sides of the comparison.
        fade = std::max(0.0f, fade - 1.0f / 60.0f);
        TickWith(0);
        EXPECT_FLOAT_EQ(qelTitleScreen::FadeLevel(), fade) << tick;
        if (qelTitleScreen::FadeLevel() == 0.0f) firstZero = tick;
    }
    // 30 delay ticks plus 61 fade steps: after sixty subtractions of the rounded sixtieth a tiny
    // remainder is left, and the next step clamps it to 0.
    EXPECT_EQ(firstZero, 91);
}

TEST_P(TitleScreen, SelectOrMenuOpensTheMainMenuAndTheLogoFadesUnderIt) {
    for (uint32 button : {uint32(MENU_SELECT), uint32(MENU_ACTIVATE)}) {
        SCOPED_TRACE(button);
        m_menus.opened.clear();
        m_title.Start();
        // Idle ticks use up the delay again after each Start, so the press below lands on the
        // first tick that listens.
        for (int32 tick = 0; tick < DelayTicks(); tick++) TickWith(0);
        TickWith(button);
        EXPECT_EQ(m_menus.opened, std::vector<std::string>{"qelUIMainMenuInstance"});
        EXPECT_TRUE(qelTitleScreen::MenuOpen());

        // Other buttons open nothing more.
        TickWith(MENU_BACK | MENU_DOWN | MENU_SELECT_RELEASE);
        EXPECT_EQ(m_menus.opened.size(), 1u);

        // Starts at 1 for the tick just run with the menu open; the loop adds the other 29. The
        // bound of 100 ends it if the logo never hides.
        int32 ticksToHide = 1;
        while (qelTitleScreen::LogoAlpha() > 0.0f && ticksToHide < 100) {
            TickWith(0);
            ticksToHide++;
        }
        EXPECT_EQ(ticksToHide, 30);

        m_menus.CloseAll();
        TickWith(0);
        EXPECT_FALSE(qelTitleScreen::MenuOpen());
        // One tick after closing, the logo has climbed from 0 to one thirtieth. Thirty more would
        // make 31/30, so the exact 1 below also shows the cap.
        EXPECT_NEAR(qelTitleScreen::LogoAlpha(), 1.0f / 30.0f, 1e-6f);
        for (int32 tick = 0; tick < 30; tick++) TickWith(0);
        EXPECT_FLOAT_EQ(qelTitleScreen::LogoAlpha(), 1.0f);
    }
}

TEST_P(TitleScreen, ThePromptPulsesFromFullAtTheStart) {
    EXPECT_FLOAT_EQ(Title_PulseAlpha(0), 255.0f);
    // The cosine's period is 200 times 2 pi, about 1257 ms: 314 is near half brightness, 628 near
    // dark and 1257 near full again.
    for (int32 ms : {314, 628, 1000, 1257, 90000}) {
        const double expected = (std::cos(ms / 200.0) * 0.5 + 0.5) * 255.0;
        EXPECT_NEAR(Title_PulseAlpha(ms), expected, 0.01) << ms;
    }
    EXPECT_LT(Title_PulseAlpha(628), 0.01f);
}

TEST_P(TitleScreen, TexturesStayHeldAfterStopUntilReleased) {
    std::filesystem::create_directories(m_baseDir.Path() / "gfx");
    for (const char* name : {"gfx/sorvan2Logo.png", "gfx/titleback.png"}) {
        // 2 x 2 RGBA: a filter byte and two texels per row.
        const std::vector<uint8> png = CraftedPNG(2, 2, 8, 6, false, std::vector<uint8>(18, 200));
        std::ofstream(m_baseDir.Path() / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    }
    m_title.Start();
    m_title.Stop();
    ASSERT_NE(qelTitleScreen::Logo(), nullptr);
    ASSERT_NE(qelTitleScreen::Background(), nullptr);
    qelTitleScreen::ReleaseTextures();
    EXPECT_EQ(qelTitleScreen::Logo(), nullptr);
    EXPECT_EQ(qelTitleScreen::Background(), nullptr);
}

}  // namespace titleScreenTest

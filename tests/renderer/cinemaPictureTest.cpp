// What a playing cinema draws over the frame, read back from the window:
// its letterbox bars at 2:1 and at the window's own ratio, an invisible
// full-window quad without fade keys, and a skip darkening the picture.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/cinema/cinemaPlayerLocal.h"
#include "renderer/batchedVertices.h"
#include "renderer/renderResources.h"
#include "rendererGL.h"
#include "support/standInGame.h"
#include "system/input.h"

using namespace gltest;
using namespace rendertest;

namespace {

class CinemaPictureGL : public RendererGLTest {
protected:
    void SetUp() override {
        RendererGLTest::SetUp();
        m_game->m_gameState = GAMESTATE_PLAY;
    }
    void TearDown() override {
        g_batchedVertices.Reset();
        g_pRenderResources->Shutdown();
    }
    // A loose cinema file in the test's base folder, then started.
    void Start(const std::string& text) {
        std::filesystem::create_directories(m_baseDir.Path() / "cinemas");
        std::ofstream(m_baseDir.Path() / "cinemas" / "p.txt") << text << "\n";
        m_player.StopCinema();
        m_player.StartCinema("cinemas/p.txt");
        ASSERT_TRUE(m_player.Playing());
    }
    std::vector<uint8> Drawn() {
        Clear(0.0f, 0.0f, 1.0f);
        m_player.Draw();
        return ReadViewport();
    }
    // Rows [from, to) of the read-back (bottom row first) all in the colour.
    static bool Rows(const std::vector<uint8>& pixels, int from, int to, Pixel colour) {
        for (int y = from; y < to; y++) {
            for (int x = 0; x < TestGLWindow::WIDTH; x += 7) {
                if (At(pixels, TestGLWindow::WIDTH, x, y) != colour) return false;
            }
        }
        return true;
    }

    ScopedGame<> m_game;
    qelCinemaPlayerLocal m_player;
};
INSTANTIATE_TEST_SUITE_P(Emulated, CinemaPictureGL, testing::Values(false), ModeName);

// A path of 4 seconds, so that the clock stays inside it.
const std::string PATH = "data = { paths = { { pathPoints : 0 = { { 0 0 0 } 0 { 10 0 0 } 4 } } } }";

TEST_P(CinemaPictureGL, LetterboxBarsAtTwoToOneAndNoneAtTheWindowsRatio) {
    constexpr int H = TestGLWindow::HEIGHT;
    constexpr int BAR = (H - TestGLWindow::WIDTH / 2) / 2;  // 20 rows on 320 x 240
    Start("letterboxRatio = 2.0\n" + PATH);
    std::vector<uint8> pixels = Drawn();
    EXPECT_TRUE(Rows(pixels, 0, BAR, BLACK));
    EXPECT_TRUE(Rows(pixels, H - BAR, H, BLACK));
    EXPECT_TRUE(Rows(pixels, BAR, H - BAR, BLUE)) << "no fade keys: the full-window quad is invisible";

    Start("letterboxRatio = 1.3333334\n" + PATH);
    pixels = Drawn();
    EXPECT_TRUE(Rows(pixels, 0, H, BLUE)) << "the window's own ratio: no bars";
}

TEST_P(CinemaPictureGL, ASkipDarkensThePictureByItsTime) {
    Start("bSkippable = 1\n" + PATH);
    while (m_player.AllowSkipDelay() > 0.0f) m_player.Tick();
    ASSERT_TRUE(m_player.TrySkip(qelInputEvent{IEV_KEYDOWN, 32}));
    for (int i = 0; i < 30; i++) m_player.Tick();
    const float skip = m_player.SkipTime();
    ASSERT_GT(skip, 0.4f);
    const Pixel centre = At(Drawn(), TestGLWindow::WIDTH, TestGLWindow::WIDTH / 2, TestGLWindow::HEIGHT / 2);
    const int expected = static_cast<int>(255.0f * (1.0f - static_cast<float>(static_cast<int>(skip * 255.0f)) / 255.0f));
    EXPECT_NEAR(centre[2], expected, 2);
    EXPECT_EQ(centre[0], 0);
}

}  // namespace

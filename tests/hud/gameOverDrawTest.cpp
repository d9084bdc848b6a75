// The game-over screen drawn into a real window and read back: black over
// everything with the picture in the middle of the 640 x 480 canvas, fading
// in over the first second.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/gameModes/gameMode.h"
#include "renderer/renderResources.h"
#include "renderer/rendererGL.h"
#include "support/craftedPNG.h"
#include "support/standInGame.h"

using namespace gltest;
using namespace rendertest;

namespace gameOverDrawTest {

// 64 x 32 in the canvas: half that in the 320 x 240 window, centred.
constexpr int PICTURE_WIDTH = 64;
constexpr int PICTURE_HEIGHT = 32;

class GameOverDrawGL : public RendererGLTest {
protected:
    void SetUp() override {
        RendererGLTest::SetUp();
        std::vector<uint8> raw;
        for (int y = 0; y < PICTURE_HEIGHT; y++) {
            raw.push_back(0);  // no filter
            raw.insert(raw.end(), static_cast<size_t>(PICTURE_WIDTH) * 3, 255);
        }
        const std::vector<uint8> png = CraftedPNG(PICTURE_WIDTH, PICTURE_HEIGHT, 8, 2, false, raw);
        m_baseDir.Write(qelGameModeSP::GAME_OVER_PICTURE, std::string(png.begin(), png.end()));
    }
    void TearDown() override {
        m_mode.m_gameOverImage.Release();
        g_pRenderResources->Shutdown();
    }

    // The window cleared grey, the mode drawn over it; one channel of the
    // pixel at window column x, row y from the top.
    std::vector<uint8> DrawAndRead() {
        Clear(0.5f, 0.5f, 0.5f);
        m_mode.Draw();
        return ReadViewport();
    }
    static int At(const std::vector<uint8>& pixels, int x, int y) {
        const int row = TestGLWindow::HEIGHT - 1 - y;
        return pixels[static_cast<size_t>((row * TestGLWindow::WIDTH + x) * 4)];
    }

    ScopedGame<> m_game;
    qelGameModeSP m_mode;
};

TEST_P(GameOverDrawGL, ThePictureFadesInOverBlackInTheMiddle) {
    m_mode.Init();
    EXPECT_EQ(m_mode.m_gameOverImage.Get(), nullptr) << "Init takes no picture: the renderer may not be up yet";
    const int w = TestGLWindow::WIDTH;
    const int h = TestGLWindow::HEIGHT;
    const int left = w / 2 - PICTURE_WIDTH / 4;
    const int top = h / 2 - PICTURE_HEIGHT / 4;
    const int right = left + PICTURE_WIDTH / 2;
    const int bottom = top + PICTURE_HEIGHT / 2;

    const std::vector<uint8> playing = DrawAndRead();
    EXPECT_NEAR(At(playing, w / 2, h / 2), 128, 2) << "no game over: nothing drawn";
    m_mode.m_bGameOver = true;
    const std::vector<uint8> atStart = DrawAndRead();
    EXPECT_NEAR(At(atStart, w / 2, h / 2), 128, 2) << "nothing before the first tick";

    struct row_t {
        float time;
        int middle;
    };
    // White at alpha = time (at most 1) x 255 over black.
    const row_t rows[] = {{1.0f / 60.0f, 4}, {0.5f, 127}, {1.0f, 255}, {5.0f, 255}};
    for (const row_t& row : rows) {
        m_mode.m_gameOverTime = row.time;
        const std::vector<uint8> pixels = DrawAndRead();
        EXPECT_NEAR(At(pixels, w / 2, h / 2), row.middle, 2) << row.time;
        EXPECT_NEAR(At(pixels, left + 1, top + 1), row.middle, 2) << row.time;
        EXPECT_NEAR(At(pixels, right - 2, bottom - 2), row.middle, 2) << row.time;
        for (int corner : {0, 1}) {
            EXPECT_EQ(At(pixels, corner * (w - 1), corner * (h - 1)), 0) << "black around, " << row.time;
        }
        EXPECT_EQ(At(pixels, left - 2, h / 2), 0) << row.time;
        EXPECT_EQ(At(pixels, right + 1, h / 2), 0) << row.time;
        EXPECT_EQ(At(pixels, w / 2, top - 2), 0) << row.time;
        EXPECT_EQ(At(pixels, w / 2, bottom + 1), 0) << row.time;
    }
}

INSTANTIATE_TEST_SUITE_P(Emulated, GameOverDrawGL, testing::Values(false), ModeName);

}  // namespace gameOverDrawTest
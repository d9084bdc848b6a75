// What the play loop and the loading screen put on screen, read back from a
// real OpenGL frame: the fade over the level's first frames, and the loading
// picture with "Loading" over it. The pictures go to test-output/.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/pakFile.h"
#include "game/playLoop/playLoop.h"
#include "game/sorvanGame.h"
#include "renderer/image.h"
#include "renderer/renderFont.h"
#include "renderer/renderResources.h"
#include "renderer/scene/renderWorld.h"
#include "renderer/texture.h"
#include "rhi/rhi.h"
#include "rhi/rhiState.h"
#include "support/gameRecorders.h"
#include "support/glContext.h"
#include "support/playRecorders.h"
#include "support/standInGame.h"

namespace {

using recorders::Log;

class ScreenSystem : public GLTestSystem {
public:
    int32 VideoWidth() const override { return TestGLWindow::WIDTH; }
    int32 VideoHeight() const override { return TestGLWindow::HEIGHT; }
};

// A level that is all white.
class WhiteWorld : public qelRenderWorld {
public:
    void Draw(qelPlayer&) override {
        qelRHI::cState->SetClearColor(1.0f, 1.0f, 1.0f, 1.0f);
        qelRHI::cState->Clear(7);
    }
};

class WhitePlayLoop : public qelPlayLoop {
protected:
    qelRenderWorld* CreateRenderWorld() override { return new WhiteWorld; }
};

// The loading screen's second is the test's.
class ClockedGame : public StandInGame {
public:
    int32 CurrentSecond() override { return second; }
    int32 second = 0;
};

void SavePicture(const qelImage& image, const char* name) {
    std::filesystem::create_directories("test-output");
    image.WritePNGFile((std::string("test-output/") + name).c_str());
}

class PlayScreenTest : public GLContextTest {
protected:
    PlayScreenTest() : m_cinema(m_log), m_network(m_log), m_scene(m_log) {}
    void SetUp() override {
        GLContextTest::SetUp();
        g_pPakFile->Init();
        g_pPakFile->LoadZipFile(QEL_GAME_PACKAGE, false);
        g_pRenderResources->Init();
    }
    void TearDown() override {
        qelSorvanGame::ReleaseLoadingBackground();
        qelFont::Clear();
        m_game->RemoveAllGameObjects();
        g_pRenderResources->Shutdown();
        g_pPakFile->Shutdown();
    }
    // The loading screen presents its frame: it is read from the front buffer.
    static void Capture(qelImage& image, bool presented = false) {
        if (presented) qelRHI::cState->SetReadBuffer(RTB_FRONT);
        image.CaptureBackBuffer(false);
        if (presented) qelRHI::cState->SetReadBuffer(RTB_BACK);
    }
    static int Red(qelImage& image, int x, int y) { return image.Pixel(x, y)[0]; }

    ScreenSystem m_screenSystem;
    Log m_log;
    ScopedGame<ClockedGame> m_game;
    recorders::CinemaRecorder m_cinema;
    recorders::NetworkRecorder m_network;
    recorders::SceneRecorder m_scene;
};

TEST_F(PlayScreenTest, TheLevelFadesInFromBlackToMidGreyAfterThirtyUpdatingTicks) {
    m_game->m_gameState = GS_LEVEL;
    m_game->m_pGameModeObject = qelSharedPtr<qelGameMode>(new recorders::PlayMode(m_log));
    WhitePlayLoop loop;
    loop.Start();
    loop.Draw();
    qelImage first;
    Capture(first);
    SavePicture(first, "playloop_fade_start.png");
    EXPECT_EQ(Red(first, 160, 120), 0) << "the first frame is black";

    for (int tick = 0; tick < qelPlayLoop::SETTLE_TICKS + 1 + 30; tick++) loop.Tick();
    loop.Draw();
    qelImage half;
    Capture(half);
    SavePicture(half, "playloop_fade_half.png");
    EXPECT_NEAR(Red(half, 160, 120), 128, 2) << "white under half black";
    loop.Stop();
}

TEST_F(PlayScreenTest, TheLoadingScreenPicksItsPictureByTheSecondAndKeepsIt) {
    const char* expected[] = {"gfx/loadback.png", "gfx/loadback2.png", "gfx/loadback3.png"};
    for (int second : {0, 4, 59}) {
        qelSorvanGame::ReleaseLoadingBackground();
        m_game->second = second;
        m_game->DrawLoadingScreen();
        ASSERT_NE(qelSorvanGame::LoadingBackground(), nullptr);
        EXPECT_STREQ(qelSorvanGame::LoadingBackground()->GetName(), expected[second % 3]) << second;
    }
    const qelTexture* kept = qelSorvanGame::LoadingBackground();
    m_game->second = 1;
    m_game->DrawLoadingScreen();
    EXPECT_EQ(qelSorvanGame::LoadingBackground(), kept) << "a second call keeps the first picture";
}

TEST_F(PlayScreenTest, TheLoadingScreenWritesLoadingInWhiteOverABlackShadowAtTheCentre) {
    m_game->second = 0;
    m_game->DrawLoadingScreen();
    qelImage frame;
    Capture(frame, true);
    SavePicture(frame, "loading_screen.png");
    int white = 0;
    int black = 0;
    for (int y = 100; y < 140; y++) {
        for (int x = 110; x < 210; x++) {
            const uint8* p = frame.Pixel(x, y);
            white += p[0] > 240 && p[1] > 240 && p[2] > 240;
            black += p[0] < 6 && p[1] < 6 && p[2] < 6;
        }
    }
    EXPECT_GT(white, 20) << "the text";
    EXPECT_GT(black, 5) << "its shadow";
    const uint8* corner = frame.Pixel(4, 4);
    EXPECT_GT(corner[0] + corner[1] + corner[2], 30) << "the picture, not black, away from the text";
}

}  // namespace

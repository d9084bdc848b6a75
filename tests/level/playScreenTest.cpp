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
#include "renderer/matrixStack.h"
#include "renderer/render.h"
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

namespace playScreenTest {

using recorders::Log;

// Without a window to present to, a presented frame stays in the back
// buffer, where the test reads it.
class ScreenSystem : public GLTestSystem {
public:
    ScreenSystem() {
        windowWidth = TestGLWindow::WIDTH;
        windowHeight = TestGLWindow::HEIGHT;
    }
    int32 VideoWidth() const override { return TestGLWindow::WIDTH; }
    int32 VideoHeight() const override { return TestGLWindow::HEIGHT; }
    SDL_Window* GetWindow() override { return presents ? GLTestSystem::GetWindow() : nullptr; }
    bool presents = true;
};

// A level that is all white. Like a real frame it leaves the default
// program bound, which the fade's quad draws with.
class WhiteWorld : public qelRenderWorld {
public:
    void Draw(qelPlayer&) override {
        qelRHI::cState->SetClearColor(1.0f, 1.0f, 1.0f, 1.0f);
        qelRHI::cState->Clear(7);
        qelRHI::cShaderManager->BindDefaultShader();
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
        qelRender::InitUniformBlocks();
        g_pMatrixStack->Init();
        g_pRenderResources->Init();
    }
    void TearDown() override {
        qelSorvanGame::ReleaseLoadingBackground();
        qelFont::Clear();
        m_game->RemoveAllGameObjects();
        g_pRenderResources->Shutdown();
        g_pPakFile->Shutdown();
    }
    static void Capture(qelImage& image) { image.CaptureBackBuffer(false); }
    static int Red(qelImage& image, int x, int y) { return image.Pixel(x, y)[0]; }

    ScreenSystem m_screenSystem;
    Log m_log;
    ScopedGame<ClockedGame> m_game;
    recorders::CinemaRecorder m_cinema;
    SessionInRole m_network;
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
    m_screenSystem.presents = false;
    m_game->DrawLoadingScreen();
    m_screenSystem.presents = true;
    qelImage frame;
    Capture(frame);
    SavePicture(frame, "loading_screen.png");
    // The capture holds the bottom row first; the text's row is the middle.
    auto sum = [&frame](int x, int y) {
        const uint8* p = frame.Pixel(x, y);
        return p[0] + p[1] + p[2];
    };
    const int background = sum(20, 120);
    EXPECT_GT(background, 60) << "the picture, not a black screen";
    // "bigfont" is 19 rows a line, here under ten window pixels: the filtered
    // glyphs are light grey rather than pure white, far above the dark picture.
    auto light = [&frame](int x, int y) {
        const uint8* p = frame.Pixel(x, y);
        return p[0] > 150 && p[1] > 150 && p[2] > 150;
    };
    int white = 0;
    int shadow = 0;
    for (int y = 100; y < 140; y++) {
        for (int x = 110; x < 210; x++) {
            white += light(x, y);
            shadow += 5 * sum(x, y) < 4 * background;
        }
    }
    EXPECT_GT(white, 20) << "the text";
    // The shadow lies half a window pixel below and right of the text at this
    // size, so how many pixels it darkens depends on where the glyphs' edges
    // fall within the pixels; some show it is drawn, where the picture alone
    // has none a fifth darker than itself.
    EXPECT_GT(shadow, 5) << "its shadow, a fifth darker than the picture at least";
}

}  // namespace playScreenTest
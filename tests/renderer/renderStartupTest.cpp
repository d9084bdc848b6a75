// The renderer's start-up and shutdown order, watched through spies put in
// place of the movie player, the game object, the render-resources registry
// and the post-processing service, over real GL.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "game/gameLoop.h"
#include "movie/moviePlayer.h"
#include "renderer/postprocess/postProcess.h"
#include "renderer/draw2D.h"
#include "renderer/image.h"
#include "renderer/render.h"
#include "renderer/renderResources.h"
#include "renderer/rendererGL.h"
#include "support/scopedCvar.h"

using namespace gltest;
using namespace rendertest;

namespace {

std::vector<std::string> g_calls;

class SpyMovie : public qelMoviePlayer {
public:
    void Play(const char* name) override { g_calls.push_back(std::string("movie ") + name); }
};

class SpyGame : public qelGameLocal {
public:
    void Init() override {}
    void Start() override {}
    void Stop() override {}
    void Draw() override {}
    void Tick() override {}
    void PrintInfo(FILE*) override {}
    bool ProcessInput(const qelInputEvent&) override { return false; }
    void DrawLoadingScreen() override { g_calls.push_back("loading screen"); }
};

// Forwards to the real registry and notes its start and end.
class SpyResources : public qelRenderResources {
public:
    explicit SpyResources(qelRenderResources* real) : m_real(real) {}
    void Init() override {
        g_calls.push_back("registry init");
        m_real->Init();
    }
    void Clear() override { m_real->Clear(); }
    void Shutdown() override {
        g_calls.push_back("registry shutdown");
        m_real->Shutdown();
    }
    void Restart() override { m_real->Restart(); }
    qelTexture* LoadTextureFromFile(const char* name, uint32 wrap, uint32 filter) override {
        return m_real->LoadTextureFromFile(name, wrap, filter);
    }
    qelTexture* CreateTexture(const qelImage& image, const char* name, uint32 wrap, uint32 filter) override {
        return m_real->CreateTexture(image, name, wrap, filter);
    }
    qelTexture* CreateEmptyTexture(const char* name, int32 width, int32 height, rhiDataFormat_t dataFormat,
                                   rhiPixelFormat_t pixelFormat, uint32 wrap, uint32 filter) override {
        return m_real->CreateEmptyTexture(name, width, height, dataFormat, pixelFormat, wrap, filter);
    }
    qelStaticMesh* LoadStaticMesh(const char* name, rhiBufferUsage_t usage, bool fromDisk) override {
        return m_real->LoadStaticMesh(name, usage, fromDisk);
    }
    qelSkinnedMesh* LoadSkinnedMesh(const char* name, bool fromDisk) override {
        return m_real->LoadSkinnedMesh(name, fromDisk);
    }
    int32 NumResources() const override { return m_real->NumResources(); }

private:
    qelRenderResources* m_real;
};

class SpyPostProcess : public qelRenderPostProcess {
public:
    void Init() override {
        g_calls.push_back("postprocess init");
        RenderPostProcessLocal().Init();
    }
    void Shutdown() override {
        g_calls.push_back("postprocess shutdown");
        RenderPostProcessLocal().Shutdown();
    }
    void Reload() override { RenderPostProcessLocal().Reload(); }
};

struct StartupCase {
    const char* name;
    bool skipSwitch;
    const char* showIntro;
    bool played;
};

class RenderStartupGL : public RendererGLTest {
protected:
    void SetUp() override {
        RendererGLTest::SetUp();
        g_calls.clear();
        m_savedMovie = std::exchange(g_pMoviePlayer, &m_movie);
        m_savedGame = std::exchange(qelGame::cLocal, &m_game);
        m_savedResources = std::exchange(g_pRenderResources, &m_resources);
        m_savedPostProcess = std::exchange(g_pRenderPostProcess, &m_postProcess);
    }
    void TearDown() override {
        g_pMoviePlayer = m_savedMovie;
        qelGame::cLocal = m_savedGame;
        g_pRenderResources = m_savedResources;
        g_pRenderPostProcess = m_savedPostProcess;
        m_system.SetArgs(0, nullptr);
    }

    SpyMovie m_movie;
    SpyGame m_game;
    SpyResources m_resources{g_pRenderResources};
    SpyPostProcess m_postProcess;
    qelMoviePlayer* m_savedMovie = nullptr;
    qelGameLocal* m_savedGame = nullptr;
    qelRenderResources* m_savedResources = nullptr;
    qelRenderPostProcess* m_savedPostProcess = nullptr;
};

TEST_P(RenderStartupGL, MoviePlaysBeforeTheLoadingScreenUnlessLeftOut) {
    const StartupCase cases[] = {
        {"switch over cvar 1", true, "1", false},
        {"switch over cvar 0", true, "0", false},
        {"no switch, cvar 1", false, "1", true},
        {"no switch, cvar 0", false, "0", false},
    };
    for (const StartupCase& c : cases) {
        g_calls.clear();
        char program[] = "sorvan";
        char skip[] = "-skipintromovies";
        char* argv[] = {program, skip};
        m_system.SetArgs(c.skipSwitch ? 2 : 1, argv);
        ScopedCvar intro(g_showintromovie, c.showIntro);
        qelRender::Init();
        std::vector<std::string> expected = {"loading screen", "registry init", "postprocess init"};
        if (c.played) expected.insert(expected.begin(), "movie movies/Ostrand.avi");
        EXPECT_EQ(g_calls, expected) << c.name;

        g_calls.clear();
        m_system.messages.clear();
        qelRender::Shutdown();
        EXPECT_EQ(g_calls, (std::vector<std::string>{"postprocess shutdown", "registry shutdown"})) << c.name;
        ASSERT_FALSE(m_system.messages.empty());
        EXPECT_EQ(m_system.messages.front().text, "Shutting down renderer\n");
    }
}

TEST_P(RenderStartupGL, RestartKeepsFileTexturesDrawing) {
    qelImage image(2, 2);
    for (int i = 0; i < 4; i++) image.m_pData[i * 4] = 200, image.m_pData[i * 4 + 3] = 255;
    std::filesystem::create_directories(m_baseDir.Path() / "textures");
    FILE* file = std::fopen(m_baseDir.File("textures/red.png").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    png_structp png = qelImage::CreatePNGWriteStruct();
    ASSERT_TRUE(image.WritePNG(file, png));
    qelImage::DestroyPNGWriteStruct(png);
    std::fclose(file);

    ScopedCvar intro(g_showintromovie, "0");
    qelRender::Init();
    qelTexture* red = g_pRenderResources->LoadTextureFromFile("textures/red.png", RTW_CLAMP, RTF_NEAREST);

    m_system.messages.clear();
    qelRender::Restart();
    ASSERT_FALSE(m_system.messages.empty());
    EXPECT_EQ(m_system.messages.front().text, "Restarting renderer\n");
    EXPECT_NE(RenderPostProcessLocal().Head()->Next()->Program(), nullptr);


    Clear(0.0f, 0.0f, 0.0f);
    qelRHI::cShaderManager->BindDefaultShader();
    Draw_SetOrtho2D(0.0f, 0.0f, static_cast<float>(W), static_cast<float>(H));
    Draw_Texture(red->m_pTexture.Get(), 0.0f, 0.0f, {255, 255, 255, 255}, static_cast<float>(W),
                 static_cast<float>(H));
    const std::vector<uint8> pixels = ReadViewport();
    const int centre = ((H / 2) * W + W / 2) * 4;
    EXPECT_NEAR(pixels[centre], 200, 2);
    EXPECT_EQ(pixels[centre + 1], 0);
    qelRender::Shutdown();
}

INSTANTIATE_TEST_SUITE_P(Emulated, RenderStartupGL, testing::Values(false), ModeName);

}  // namespace

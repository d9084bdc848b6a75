// The renderer's start-up and shutdown order, watched through spies put in
// place of the matrix stack's first reader, the movie player, the game
// object, the render-resources registry and the post-processing service,
// over real GL. Materials, lens flares and sprites are seen by the textures
// they ask the registry for.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/assertDumps.h"
#include "support/standInGame.h"
#include "movie/moviePlayer.h"
#include "renderer/postprocess/postProcess.h"
#include "renderer/debugText.h"
#include "renderer/draw2D.h"
#include "renderer/image.h"
#include "renderer/material.h"
#include "renderer/matrixStack.h"
#include "renderer/render.h"
#include "renderer/renderFont.h"
#include "renderer/renderResources.h"
#include "renderer/sprite.h"
#include "renderer/statsLine.h"
#include "renderer/forwardingResources.h"
#include "renderer/rendererGL.h"
#include "support/scopedCvar.h"

using namespace gltest;
using namespace rendertest;

namespace renderStartupTest {

std::vector<std::string> g_calls;
bool g_bMatrixStackSeen = false;

// The matrix stack is reset before anything that draws: the first spy to run
// notes that its tops are identity again (the test leaves them scaled).
void Note(const std::string& call) {
    if (!g_bMatrixStackSeen) {
        g_bMatrixStackSeen = true;
        const qelMatrix identity;
        if (*g_pMatrixStack->Top(MM_MODELVIEW) == identity && *g_pMatrixStack->Top(MM_PROJECTION) == identity) {
            g_calls.push_back("matrix stack");
        }
    }
    g_calls.push_back(call);
}

// Which start-up step asked for a texture: the built-in materials ask for the
// built-in textures, the lens flares for their flare's file, the default
// sprite, made last, for the default texture once more, and the passes for
// their lookup textures.
std::string TextureCaller(const char* name) {
    if (std::find(g_calls.begin(), g_calls.end(), "postprocess init") != g_calls.end()) return "postprocess init";
    if (std::strncmp(name, "textures/flare", 14) == 0) return "lens flares";
    const bool flaresDone = std::find(g_calls.begin(), g_calls.end(), "lens flares") != g_calls.end();
    if (flaresDone && std::strcmp(name, TEXTURE_DEFAULT) == 0) return "sprites";
    return "materials";
}

class SpyMovie : public qelMoviePlayer {
public:
    void Play(const char* name) override { Note(std::string("movie ") + name); }
};

class SpyGame : public StandInGame {
public:
    void DrawLoadingScreen() override { Note("loading screen"); }
};

// Forwards to the real registry and notes its start and end.
class SpyResources : public ForwardingResources {
public:
    using ForwardingResources::ForwardingResources;
    void Init() override {
        Note("registry init");
        m_real->Init();
    }
    void Shutdown() override {
        g_calls.push_back("registry shutdown");
        m_real->Shutdown();
    }
    qelTexture* LoadTextureFromFile(const char* name, uint32 wrap, uint32 filter) override {
        const std::string caller = TextureCaller(name);
        if (g_calls.empty() || g_calls.back() != caller) Note(caller);
        return m_real->LoadTextureFromFile(name, wrap, filter);
    }
};

class SpyPostProcess : public qelRenderPostProcess {
public:
    void Init() override {
        Note("postprocess init");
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
    int run = 0;
    for (const StartupCase& c : cases) {
        // A lens flare of its own for each run: definitions read once stay
        // read for the program's life.
        const std::string flare = "flare" + std::to_string(run++);
        m_baseDir.Write("lensflares/" + flare + ".qlf",
                        "numlensflares 1\n{ scale 1 material \"materials/spy/" + flare + "\" }\n");
        m_baseDir.Write("materials/spy.qmat", "material " + flare + " { sampler \"diffuse\" 0 \"textures/" + flare +
                                                  ".png\" { } }\n");
        qelMatrix scaled;
        scaled.m[0] = 2.0f;
        g_pMatrixStack->Load(MM_MODELVIEW, scaled);
        g_pMatrixStack->Load(MM_PROJECTION, scaled);
        g_bMatrixStackSeen = false;
        g_calls.clear();
        char program[] = "sorvan";
        char skip[] = "-skipintromovies";
        char* argv[] = {program, skip};
        m_system.SetArgs(c.skipSwitch ? 2 : 1, argv);
        ScopedCvar intro(g_showintromovie, c.showIntro);
        qelRender::Init();
        std::vector<std::string> expected = {"matrix stack",  "loading screen", "registry init",   "materials",
                                             "lens flares",   "sprites",        "postprocess init"};
        if (c.played) expected.insert(expected.begin() + 1, "movie movies/Ostrand.avi");
        EXPECT_EQ(g_calls, expected) << c.name;

        qelFont::Get("confont");  // registered, though the folder has no such font
        ASSERT_GT(Font_Table().Count(), 0u);
        g_calls.clear();
        m_system.messages.clear();
        qelRender::Shutdown();
        EXPECT_EQ(g_calls, (std::vector<std::string>{"postprocess shutdown", "registry shutdown"})) << c.name;
        EXPECT_EQ(Font_Table().Count(), 0u) << c.name;
        ASSERT_FALSE(m_system.messages.empty());
        EXPECT_EQ(m_system.messages.front().text, "Shutting down renderer\n");
    }
}

void WriteSolidPNG(const std::string& path, uint8 r, uint8 g, uint8 b) {
    qelImage image(2, 2);
    for (int i = 0; i < 4; i++) {
        uint8* pixel = image.m_pData + i * 4;
        pixel[0] = r, pixel[1] = g, pixel[2] = b, pixel[3] = 255;
    }
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_TRUE(image.WritePNGFile(path.c_str()));
}

constexpr const char* DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

TEST_P(RenderStartupGL, RestartKeepsEveryKindOfTextureDrawing) {
    WriteSolidPNG(m_baseDir.File("textures/red.png"), 200, 0, 0);
    WriteSolidPNG(m_baseDir.File("textures/green.png"), 0, 180, 0);
    WriteSolidPNG(m_baseDir.File("textures/blue.png"), 0, 0, 160);
    m_baseDir.Write("materials/restart.qmat", "material grass { sampler \"diffuse\" 0 \"textures/green.png\" { } }\n");
    m_baseDir.Write("sprites/restart_sprite.txt", "texture \"textures/blue.png\"\nsprite 0 0 0 2 2\n");
    std::ifstream ttf(DEJAVU, std::ios::binary);
    if (ttf) {
        std::stringstream bytes;
        bytes << ttf.rdbuf();
        m_baseDir.Write("fonts/DejaVuSans.ttf", bytes.str());
    }

    ScopedCvar intro(g_showintromovie, "0");
    qelRender::Init();
    qelRefCountPtr<qelMaterial> grass;
    ASSERT_TRUE(g_materialManager.LoadMaterial(grass, "materials/restart/grass"));
    qelSprite* sprite = qelSprite::Get("sprites/restart_sprite.txt");
    qelFont* font = ttf ? qelFont::AllocTrueType("fonts/DejaVuSans.ttf", 48.0f, false, 2) : nullptr;

    // On one context the old texture objects would still draw: black them
    // out, as a lost context would, so that only what the restart uploads
    // again can show.
    qelTexture* blackened[] = {g_pRenderResources->LoadTextureFromFile("textures/red.png", RTW_CLAMP, RTF_NEAREST),
                               g_pRenderResources->LoadTextureFromFile(TEXTURE_WHITE, RTW_CLAMP, RTF_NEAREST),
                               grass->SamplerTexture(0, -1), sprite->m_texture.Get(),
                               font ? font->m_pTexture.Get() : nullptr};
    for (qelTexture* texture : blackened) {
        if (!texture) continue;
        qelRHI2DTexture* gpu = texture->m_pTexture->Get2DTexture();
        ASSERT_NE(gpu, nullptr) << texture->GetName();
        const std::vector<uint8> zeros(static_cast<size_t>(gpu->m_width) * gpu->m_height * 4, 0);
        gpu->Upload(zeros.data(), 0, 0, gpu->m_width, gpu->m_height);
    }

    m_system.messages.clear();
    qelRender::Restart();
    ASSERT_FALSE(m_system.messages.empty());
    EXPECT_EQ(m_system.messages.front().text, "Restarting renderer\n");
    EXPECT_NE(RenderPostProcessLocal().Head()->Next()->Program(), nullptr);

    const struct {
        const char* what;
        qelTexture* texture;
        uint8 rgb[3];
    } rows[] = {
        {"file texture", g_pRenderResources->LoadTextureFromFile("textures/red.png", RTW_CLAMP, RTF_NEAREST),
         {200, 0, 0}},
        {"built-in texture", g_pRenderResources->LoadTextureFromFile(TEXTURE_WHITE, RTW_CLAMP, RTF_NEAREST),
         {255, 255, 255}},
        {"material", grass->SamplerTexture(0, -1), {0, 180, 0}},
        {"sprite", sprite->m_texture.Get(), {0, 0, 160}},
    };
    const int centre = ((H / 2) * W + W / 2) * 4;
    Draw_SetOrtho2D(0.0f, 0.0f, static_cast<float>(W), static_cast<float>(H));
    for (const auto& row : rows) {
        Clear(0.0f, 0.0f, 0.0f);
        qelRHI::cShaderManager->BindDefaultShader();
        ASSERT_TRUE(row.texture->m_pTexture.IsValid()) << row.what;
        Draw_Texture(row.texture->m_pTexture.Get(), 0.0f, 0.0f, {255, 255, 255, 255}, static_cast<float>(W),
                     static_cast<float>(H));
        const std::vector<uint8> pixels = ReadViewport();
        for (int c = 0; c < 3; c++) EXPECT_NEAR(pixels[centre + c], row.rgb[c], 2) << row.what << " channel " << c;
    }
    if (font) {
        Clear(0.0f, 0.0f, 0.0f);
        qelRHI::cShaderManager->BindDefaultShader();
        qelFont::DrawString(font, "HH", 10.0f, 10.0f, 1.0f, false, {255, 255, 255, 255}, {255, 255, 255, 255});
        const std::vector<uint8> pixels = ReadViewport();
        int lit = 0;
        for (size_t i = 0; i < pixels.size(); i += 4) lit += pixels[i] > 128;
        EXPECT_GT(lit, 100) << "the font's glyphs draw after the restart";
    }
    grass.Release();
    qelFont::Clear();
    qelRender::Shutdown();
}

INSTANTIATE_TEST_SUITE_P(Emulated, RenderStartupGL, testing::Values(false), ModeName);

// Debug text in a fresh process (a child, so that no earlier test has started
// the renderer) with the rendering interface up and the registry started and
// shut down, as a level test's program leaves them: the renderer's own start
// has not run, yet the statistics line draws without a failed check. It
// draws again once the renderer has started, shut down and started, and each
// time leaves one entry on every stack.
class DebugTextGL : public GLContextTest {};

std::string StackDepths() {
    std::string depths;
    for (int32 mode = 0; mode < MM_COUNT; mode++) depths += std::to_string(g_matrixStackLocal.m_stacks[mode].Count());
    return depths;
}

TEST_F(DebugTextGL, DrawsBeforeTheRenderersStartAndAfterItsRestart) {
    EXPECT_EXIT(
        {
            StandInGame game;
            qelGame::cLocal = &game;
            ScopedCvar intro(g_showintromovie, "0");
            qelRender::InitUniformBlocks();
            g_pRenderResources->Init();
            g_pRenderResources->Shutdown();
            const float top = g_statsLineY;
            Draw_DebugText("Before the start", "%d", 1);
            const std::string before = StackDepths();
            qelRender::Init();
            qelRender::Shutdown();
            qelRender::Init();
            Draw_DebugText("After a restart", "%d", 2);
            const std::string after = StackDepths();
            qelRender::Shutdown();
            const float lines = (g_statsLineY - top) / STATS_LINE_STEP;
            const size_t failedChecks = AssertConditionsIn(m_baseDir).size();
            std::fprintf(stderr, "depths %s %s, %g lines, %zu failed checks\n", before.c_str(), after.c_str(), lines,
                         failedChecks);
            std::_Exit(before == "111" && after == "111" && lines == 2.0f && failedChecks == 0 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace renderStartupTest
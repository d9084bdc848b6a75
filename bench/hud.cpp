// The HUD's frame for one view holding eight message lines, sixteen log
// lines, eight obituaries and two bars, against the same strings and quads
// drawn straight through the font and batch calls. Real OpenGL in the
// tests' hidden window with the built package's fonts; both wait for the GPU.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "core/pakFile.h"
#include "game/hud/sorvanHud.h"
#include "game/player/player.h"
#include "renderer/canvas.h"
#include "renderer/render.h"
#include "renderer/renderFont.h"
#include "renderer/renderResources.h"
#include "rhi/opengl/glFunctions.h"
#include "rhi/rhi.h"
#include "support/glContext.h"
#include "support/idleCinemaPlayer.h"
#include "support/standInGame.h"

namespace {

// One HUD fixture, built on first use, serves both benchmarks. It opens the GL context, puts the
// font and package in place, fills the HUD with lines and bars and ages it by a fixed number of
// ticks, setting its ready flag last. Each benchmark fetches the fixture, skips with an error if
// that flag is false, and otherwise draws in a loop. The direct version depends on the fixture
// too, because it borrows the HUD's small font and bar frame texture. Both report the same item
// count, so their rates can be compared.
constexpr const char* DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int32 MESSAGES = 8;
constexpr int32 LOG_LINES = 16;
constexpr int32 OBITUARIES = 8;
constexpr qelColor4b RED{255, 60, 60, 255};

// A file that cannot be opened gives an empty string, which is how the HudBench constructor
// detects a missing font.
std::string ReadFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class HudBench {
public:
    static HudBench& Get() {
        static HudBench bench;
        return bench;
    }
    // Stays false when the constructor returns early, so callers must test it before touching hud.
    bool ready = false;
    qelSorvanHud hud;

private:
    // Members initialise in declaration order: m_cinema exists before its address goes into
    // g_pCinemaPlayer, and m_game is constructed after the swap. Keep that order when adding
    // members.
    HudBench() : m_pSavedCinema(std::exchange(g_pCinemaPlayer, &m_cinema)) {
        if (!OpenBenchGLContext(m_dir)) return;
        qelRender::InitUniformBlocks();
        qelRender::Init();
        g_pRenderResources->Init();
        const std::string face = ReadFile(DEJAVU);
        if (face.empty()) return;
        // Written before the package system and the HUD initialise, so the file is on disk before
        // either could look for it.
        m_dir.Write("ui/zerothre.ttf", face);
        g_pPakFile->Init();
        g_pPakFile->LoadZipFile(QEL_GAME_PACKAGE, false);
        m_game->SetLocalPlayer(0, 0);
        m_game->SetLocalPlayerActive(0, true);
        m_game->GetPlayer(0)->m_viewport = {0, 0, TestGLWindow::WIDTH, TestGLWindow::HEIGHT};
        hud.Init();
        hud.Reset();
        for (int32 i = 0; i < MESSAGES; i++) hud.Message(m_game->GetPlayer(0), "THE HUD HOLDS A LINE", 100000);
        for (int32 i = 0; i < LOG_LINES; i++) hud.AddMessage(qelStr("A line of the message log"), RED);
        for (int32 i = 0; i < OBITUARIES; i++) hud.Notify(qelStr("Killer"), qelStr("Victim"), 0, RED);
        hud.ShowBar(0, RED, 150);
        hud.ShowBar(1, RED, 1000);
        // Past every fade-in, before the obituaries' and the log's end.
        for (int32 i = 0; i < 80; i++) hud.Tick();
        ready = true;
    }
    GLTestSystem m_system;
    TempDir m_dir;
    IdleCinemaPlayer m_cinema;
    qelCinemaPlayer* m_pSavedCinema;
    ScopedGame<> m_game;
};

void BM_HudDraw(benchmark::State& state) {
    HudBench& bench = HudBench::Get();
    if (!bench.ready) return state.SkipWithError("no GL context, fonts or package");
    // No Tick is called in the loop, so the lines do not age by ticks from one iteration to the
    // next.
    for (auto _ : state) {
        bench.hud.Draw();
        // Without this the timing would cover little more than queuing the GL commands.
        qglFinish();
    }
    // 8 + 16 + 8 + 2 = 34 items an iteration; an obituary counts as one although it takes two
    // strings and a quad.
    state.SetItemsProcessed(state.iterations() * (MESSAGES + LOG_LINES + OBITUARIES + 2));
}
BENCHMARK(BM_HudDraw)->Unit(benchmark::kMicrosecond);

// The same strings and quads, each call made directly.
void BM_SameStringsAndQuadsDirectly(benchmark::State& state) {
    HudBench& bench = HudBench::Get();
    if (!bench.ready) return state.SkipWithError("no GL context, fonts or package");
    qelFont* big = qelFont::Get("bigfont");
    qelFont* small = bench.hud.m_pTrueTypeFont;
    qelTexture* white = g_pRenderResources->LoadTextureFromFile(TEXTURE_WHITE, RTW_CLAMP, RTF_NEAREST);
    qelTexture* frame = bench.hud.m_pBarFrame.Get();
    const qelColor4b pale{200, 200, 138, 255};
    const qelColor4b brown{86, 71, 47, 255};
    const qelColor4b black{0, 0, 0, 255};
    for (auto _ : state) {
        // The state is set inside the loop so that its cost is part of every timed frame.
        qelRHI::cState->SetViewport2();
        Draw_SetVirtualCanvas(false, 640.0f, 480.0f);
        qelRHI::cShaderManager->BindDefaultShader();
        qelRHI::cState->SetBlend(true);
        qelRHI::cState->SetBlendFunc(RBF_SRC_ALPHA, RBF_ONE_MINUS_SRC_ALPHA, RBF_ZERO, RBF_ZERO);
        for (int32 i = 0; i < MESSAGES; i++) {
            // On the 640 x 480 canvas x = 320 is the middle; the rows run from y = 320 to 320 + 20
            // * 7 = 460.
            qelFont::DrawStringShadowed(big, "THE HUD HOLDS A LINE", 320.0f, 320.0f + 20.0f * i, 1.0f, true, 0.5f, 0.5f,
                                        brown, pale, black, black);
        }
        for (int32 i = 0; i < 2; i++) {
            Draw_Texture(white, 260.0f, 36.0f + 20.0f * i, RED, 100.0f, 16.0f);
            // The frame starts 4 units left of and above the fill. It may be null, and then only
            // the fill is drawn.
            if (frame) Draw_Texture(frame, 256.0f, 32.0f + 20.0f * i, qelColor4b{255, 255, 255, 255}, 128.0f, 24.0f);
        }
        for (int32 i = 0; i < OBITUARIES; i++) {
            qelFont::DrawStringShadowed(small, "Victim", 560.0f, 8.0f + 12.0f * i, 0.75f, false, 0.5f, 0.5f, RED, RED,
                                        black, black);
            Draw_Texture(white, 520.0f, 8.0f + 12.0f * i, qelColor4b{255, 255, 255, 255}, 24.0f, 12.0f);
            qelFont::DrawStringShadowed(small, "Killer", 470.0f, 8.0f + 12.0f * i, 0.75f, false, 0.5f, 0.5f, RED, RED,
                                        black, black);
        }
        // Sixteen rows 12 units apart, the last at 8 + 12 * 15 = 188.
        for (int32 i = 0; i < LOG_LINES; i++) {
            qelFont::DrawStringShadowed(small, "A line of the message log", 8.0f, 8.0f + 12.0f * i, 0.75f, false, 0.5f,
                                        0.5f, RED, RED, black, black);
        }
        qglFinish();
    }
    state.SetItemsProcessed(state.iterations() * (MESSAGES + LOG_LINES + OBITUARIES + 2));
}
BENCHMARK(BM_SameStringsAndQuadsDirectly)->Unit(benchmark::kMicrosecond);

}  // namespace

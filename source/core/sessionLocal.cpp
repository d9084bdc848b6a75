#include "core/sessionLocal.h"

#include <cmath>
#include <cstdio>

#include "core/actions.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/jobTask.h"
#include "core/memHeap.h"
#include "game/gameLoop.h"
#include "network/network.h"
#include "renderer/draw2D.h"
#include "renderer/image.h"
#include "renderer/render.h"
#include "renderer/renderResources.h"
#include "renderer/renderTargetCache.h"
#include "rhi/rhi.h"
#include "social/socialManager.h"
#include "system/input.h"
#include "system/music.h"
#include "system/sound.h"
#include "system/system.h"
#include "system/timer.h"
#include "tools/progress/heldBuilds.h"
#include "ui/ui.h"

qelCvar cl_maxfps("cl_maxfps", "60", "Game render FPS", CVF_INT | CVF_SAVED, 10, 60);
qelCvar cl_maxlatetics("cl_maxlatetics", "16", "Maximum number of late gametics to run", CVF_INT | CVF_SAVED, 1, 60);

namespace {

constexpr int32 CURSOR_BLINK_MS = 350;

double CounterSpanMs(uint64 from, uint64 to) {
    uint64 frequency = g_pTimer->GetPerformanceFrequency();
    if (frequency == 0) return 0.0;
    return static_cast<double>(to - from) * 1000.0 / static_cast<double>(frequency);
}

}  // namespace

void qelSessionLocal::Run() {
    LoadCursor();
    qelGame::cLocal->Start();
    HeldBuilds_InterfaceUp();
    BeginLoop();
    for (;;) RunPass();
}

void qelSessionLocal::StopGame() { qelGame::cLocal->Stop(); }

void qelSessionLocal::BeginLoop() {
    m_previousCounter = g_pTimer->GetPerformanceCounter();
    m_accumulatorMs = 0.0;
    m_ticsToRun = 0;
}

// A value set from the console takes effect, clamped, on the next pass. The
// clamp is the engine's, not the player's: the configuration keeps the value
// the player gave.
void qelSessionLocal::ClampMaxFps() {
    int32 maxFps = cl_maxfps.GetInt();
    if (maxFps > 60) {
        cl_maxfps.SetForThisStart("60");
    } else if (maxFps < 0) {
        cl_maxfps.SetForThisStart("60");
    } else if (maxFps < 10) {
        cl_maxfps.SetForThisStart("10");
    }
}

bool qelSessionLocal::RunPass() {
    g_pSocialManager->Update();
    uint64 now = g_pTimer->GetPerformanceCounter();
    m_accumulatorMs += CounterSpanMs(m_previousCounter, now);
    ClampMaxFps();
    // The frame limiter spins on the counter so frames start accurately.
    if (m_accumulatorMs < 1000.0 / static_cast<double>(cl_maxfps.GetInt())) {
        m_previousCounter = now;
        return false;
    }
    RunFrame(m_accumulatorMs);
    m_previousCounter = now;
    return true;
}

void qelSessionLocal::RunFrame(double elapsedMs) {
    m_frameTime = elapsedMs / 1000.0;
    if (m_frameTime < 0.0) m_frameTime = 0.0;
    if (m_frameTime > 1.0) m_frameTime = 1.0;
    m_fps = static_cast<int32>(std::ceil(static_cast<float>(1000.0 / (m_frameTime * 1000.0))));
    m_time += static_cast<int32>(elapsedMs);
    m_accumulatorMs = 0.0;

    // The pose tasks of the last tick read actors unlocked: they end before
    // the network or a console command may change one.
    JobTask_WaitAndFree();
    g_pNetwork->RunFrame();
    do {
        JobTask_WaitAndFree();
        ProcessEvents();
        Tick();
        m_tics++;
        m_ticsToRun--;
    } while (m_ticsToRun > 0);
    Draw();

    if (m_bSkipLateTics) {
        m_bSkipLateTics = false;
        m_ticsToRun = 1;
    } else {
        m_ticsToRun = GetTics();
    }
    QEL_PURGE(g_tagAuto);
    g_pSound->UpdateListener();
    SetMusicVolume();
}

int32 qelSessionLocal::GetTics() {
    uint64 now = g_pTimer->GetPerformanceCounter();
    double elapsedMs = CounterSpanMs(m_ticsPreviousCounter, now);
    double count = 0.0;
    if (m_frameTime * 1000.0 <= TICK_MS) {
        m_ticsFraction = 0.0;
    } else {
        const double ticks = elapsedMs / TICK_MS;
        count = std::trunc(ticks);
        m_ticsFraction += ticks - count;
        if (m_ticsFraction < 0.0) {
            m_ticsFraction = 0.0;
        } else if (m_ticsFraction >= 1.0) {
            m_ticsFraction -= 1.0;
            count += 1.0;
        }
    }
    m_ticsPreviousCounter = g_pTimer->GetPerformanceCounter();
    // Limited while still a double: the first measurement spans the counter's
    // whole past (the machine's uptime), more ticks than an int32 holds.
    const double maxLate = cl_maxlatetics.GetInt();
    if (count > maxLate) count = maxLate;
    if (count < 0.0) count = 0.0;
    return static_cast<int32>(count);
}

void qelSessionLocal::ProcessEvents() {
    g_pInput->PollInput();
    qelInputEvent event;
    while (g_pInput->m_events.Pop(event)) {
        // A button release is never the console's: it would swallow the end
        // of a click that began in the game.
        if (event.type != IEV_MOUSEUP && g_console.ProcessInput(event)) continue;
        if (UI_ProcessEvent(event)) continue;
        qelGame::cLocal->ProcessInput(event);
    }
    // The releases of keys let go in another window never arrive: whatever
    // was held is let go here, by the game, the console and the interface
    // alike, or it would act or repeat for ever.
    if (g_pInput->m_bFocusLost) {
        g_pInput->m_bFocusLost = false;
        qelActions::ClearStates();
        g_console.ClearKeyRepeat();
        UI_ReleaseHeldKeys();
    }
}

void qelSessionLocal::Tick() {
    if (g_console.IsShown()) {
        g_console.Update();
        if (g_console.m_blinkDeadline < m_time) {
            g_console.m_bBlinkOn = !g_console.m_bBlinkOn;
            g_console.m_blinkDeadline = m_time + CURSOR_BLINK_MS;
        }
    }
    qelGame::cLocal->Tick();
    UI_Update();
}

void qelSessionLocal::Draw() {
    if (qelRHI::cState) qelRHI::cState->Clear(RBB_COLOR | RBB_DEPTH | RBB_STENCIL);
    qelGame::cLocal->Draw();
    UI_Draw();
    g_console.Draw();
    qelRender::DrawBrightness();
    qelHeap::DrawStats();
    g_pNetwork->DrawStats();
    DrawRHIStats();
    DrawCursor();
    qelRenderTargetCache::PurgeTextures();
    qelRenderTargetCache::PurgeRenderTargets();
    if (qelRHI::cState) {
        qelRHI::cState->SwapBuffers();
        qelRHI::cState->PipelineSync();
    }
    m_frames++;
    g_pStatsOverlay->Reset();
}

void qelSessionLocal::SetMusicVolume() {
    float volume = snd_musicvolume.GetFloat();
    if (volume != g_pMusic->GetVolume()) g_pMusic->SetVolume(volume);
}

// ---- screenshots, bug reports and the cursor: they draw and capture the
// frame through the renderer and the game ----

qelCvar cl_bugreportsavebackbuffer("cl_bugreportsavebackbuffer", "0",
                                   "Read pixels from the back buffer instead of front when reporting bugs",
                                   CVF_BOOL | CVF_SAVED, 0, 1);

namespace {

constexpr int32 MAX_SCREENSHOTS = 1000;
constexpr const char* CURSOR_IMAGE = "gfx/cursor.png";
constexpr qelColor4b CURSOR_COLOR = {255, 255, 255, 255};

// Writes the picture and closes the file. A picture that could not be
// written is reported and its file removed, so that no empty or cut PNG is
// left behind (an empty one would also take a screenshot name for good).
bool FinishPicture(const qelImage& image, FILE* file, const qelStr& path) {
    const bool written = image.WritePNG(file);
    const bool closed = std::fclose(file) == 0;
    if (written && closed) return true;
    std::remove(path.c_str());
    g_pSystem->Warning("Unable to write %s\n", path.c_str());
    return false;
}

// The next free "shot%03d.png" opened for writing; null when every name is
// taken or the free one cannot be written.
FILE* OpenNextScreenshot(qelStr& path) {
    for (int32 i = 0; i < MAX_SCREENSHOTS; i++) {
        path = qelStr::MakeBasePath(qelStr::Format("shot%03d.png", i));
        // A name that opens for reading exists (a folder opens too).
        if (FILE* existing = std::fopen(path.c_str(), "rb")) {
            std::fclose(existing);
            continue;
        }
        return std::fopen(path.c_str(), "wb");
    }
    return nullptr;
}

}  // namespace

void qelSessionLocal::Screenshot() {
    qelStr path;
    FILE* file = OpenNextScreenshot(path);
    if (!file) return;
    qelImage image;
    image.CaptureBackBuffer(false);
    if (FinishPicture(image, file, path)) g_pSystem->Printf("Saved Screenshot %s\n", path.c_str());
}

void qelSessionLocal::BugReport(const char* title) {
    // Every caller gets the command's check: the title names files.
    if (!IsValidBugTitle(title)) return;
    const qelStr textPath = qelStr::MakeBasePath(qelStr::Format("%s.txt", title));
    FILE* textFile = std::fopen(textPath.c_str(), "w");
    if (!textFile) {
        g_pSystem->Warning("Unable to open %s\n", textPath.c_str());
        return;
    }
    qelGame::cLocal->PrintInfo(textFile);

    // One frame of the game alone, without console or overlays.
    qelRHIState* state = qelRHI::cState;
    if (state) state->Clear(RBB_COLOR | RBB_DEPTH | RBB_STENCIL);
    qelGame::cLocal->Draw();
    if (state) state->SwapBuffers();

    const bool fromFront = !cl_bugreportsavebackbuffer.GetBool();
    if (state) state->SetReadBuffer(fromFront ? RTB_FRONT : RTB_BACK);
    const qelStr picturePath = qelStr::MakeBasePath(qelStr::Format("%s.png", title));
    FILE* pictureFile = std::fopen(picturePath.c_str(), "wb");
    qelImage image;
    image.CaptureBackBuffer(true);
    if (state && fromFront) state->SetReadBuffer(RTB_BACK);

    // The text report stands on its own; a picture that failed is reported.
    if (pictureFile) {
        FinishPicture(image, pictureFile, picturePath);
    } else {
        g_pSystem->Warning("Unable to open %s\n", picturePath.c_str());
    }
    std::fclose(textFile);
    g_pSystem->Printf("Wrote %s\n", textPath.c_str());
}

void qelSessionLocal::LoadCursor() {
    qelRHITexture* cursor = g_pRenderResources->LoadTextureFromFile(CURSOR_IMAGE, RTW_CLAMP, RTF_NEAREST)->m_pTexture.Get();
    m_pCursor = cursor;
    m_pDefaultCursor = cursor;
    m_bUIActive = true;
}

bool qelSessionLocal::PointerShown() const {
    if (!m_bUIActive) return false;
    // A controller driving an open menu hides the pointer, unless the
    // editor wants it shown.
    return !(g_pInput->LastInputFromController() && UI_HasOpenWindow() && !g_bPointerAlwaysShown);
}

void qelSessionLocal::DrawCursor() {
    if (!PointerShown()) return;
    if (!qelRHI::cState || !m_pCursor.IsValid()) return;

    int32 width = 0;
    int32 height = 0;
    g_pSystem->GetWindowSize(width, height);
    Draw_SetOrtho2D(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height));
    if (qelRHIShader* shader = qelRHI::cShaderManager->DefaultShader()) shader->Bind();
    qelRHI::cState->SetBlend(true);
    qelRHI::cState->SetBlendFunc(RBF_SRC_ALPHA, RBF_ONE_MINUS_SRC_ALPHA, RBF_ZERO, RBF_ZERO);
    Draw_Texture(m_pCursor.Get(), static_cast<float>(g_pInput->m_mouseX - m_cursorHotX),
                 static_cast<float>(g_pInput->m_mouseY - m_cursorHotY), CURSOR_COLOR, 0.0f, 0.0f);
}

static qelSessionLocal s_session;
qelSession* g_pSession = &s_session;

// Whether the pointer is drawn, for a developer or a test that cannot tell a
// drawn pointer from the system's in a picture.
static void PointerState_f() { g_pSystem->Printf("pointer: %s\n", s_session.PointerShown() ? "shown" : "hidden"); }
static qelCommand s_pointerStateCommand("pointerstate", PointerState_f);

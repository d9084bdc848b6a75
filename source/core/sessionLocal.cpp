#include "core/sessionLocal.h"

#include <cmath>

#include "core/actions.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/memHeap.h"
#include "game/gameLoop.h"
#include "network/network.h"
#include "renderer/render.h"
#include "renderer/renderTargetCache.h"
#include "rhi/rhi.h"
#include "social/socialManager.h"
#include "system/input.h"
#include "system/music.h"
#include "system/sound.h"
#include "system/timer.h"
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
    BeginLoop();
    for (;;) RunPass();
}

void qelSessionLocal::StopGame() { qelGame::cLocal->Stop(); }

void qelSessionLocal::BeginLoop() {
    m_previousCounter = g_pTimer->GetPerformanceCounter();
    m_accumulatorMs = 0.0;
    m_ticsToRun = 0;
}

// A value set from the console takes effect, clamped, on the next pass.
void qelSessionLocal::ClampMaxFps() {
    int32 maxFps = cl_maxfps.GetInt();
    if (maxFps > 60) {
        cl_maxfps.Set("60");
    } else if (maxFps < 0) {
        cl_maxfps.Set("60");
    } else if (maxFps < 10) {
        cl_maxfps.Set("10");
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

    g_pNetwork->RunFrame();
    do {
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
    // was held is let go here, or it would act or repeat for ever.
    if (g_pInput->m_bFocusLost) {
        g_pInput->m_bFocusLost = false;
        qelActions::ClearStates();
        g_console.ClearKeyRepeat();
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

static qelSessionLocal s_session;
qelSession* g_pSession = &s_session;

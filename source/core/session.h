#pragma once
// The session: the engine's heartbeat. Run is the main loop: the game ticks 60
// times a second and frames are drawn no more often than cl_maxfps allows.

#include "core/types.h"
#include "framework/refCount.h"
#include "rhi/rhiResources.h"

class qelBlockArchive;

class qelSession {
public:
    virtual ~qelSession();

    [[noreturn]] virtual void Run() = 0;
    virtual void StopGame() = 0;
    virtual void Screenshot() = 0;
    virtual void BugReport(const char* title) = 0;
    virtual void SetCursor(qelRHITexture* texture, int32 hotX, int32 hotY) = 0;
    virtual void RestoreCursor() = 0;
    virtual void SaveState(qelBlockArchive& archive) = 0;
    virtual bool LoadState(qelBlockArchive& archive) = 0;

    // Read across the engine; only the session writes the clock and counters.
    int32 m_fps = 0;
    int32 m_time = 0;  // session clock in whole milliseconds
    int32 m_reserved = 0;
    double m_frameTime = 0.0;  // seconds, 0..1
    int32 m_tics = 0;
    bool m_bUIActive = false;
    bool m_bSkipLateTics = false;  // the next frame runs exactly one tick
    int32 m_cursorHotX = 0;
    int32 m_cursorHotY = 0;
    int32 m_frames = 0;
    bool m_bShowRHIStats = false;
    qelRefCountPtr<qelRHITexture> m_pCursor;  // drawn over the user interface
    qelRefCountPtr<qelRHITexture> m_pDefaultCursor;
};

extern qelSession* g_pSession;

constexpr double TICK_MS = 1000.0 / 60.0;
// The tick in the single precision the per-frame scales of the motion blurs
// and the sound shaders' delays are computed in.
constexpr float TICK_MS_F = 16.666668f;

#pragma once

#include "core/session.h"
#include "core/statsOverlay.h"
#include "framework/array.h"
#include "framework/kstring.h"

class qelCvar;
class qelRHIContext;
class qelRHIState;
extern qelCvar cl_maxfps;
extern qelCvar cl_maxlatetics;
extern qelCvar cl_bugreportsavebackbuffer;


class qelSessionLocal : public qelSession {
public:
    [[noreturn]] void Run() override;
    void StopGame() override;
    void Screenshot() override;
    void BugReport(const char* title) override;
    void SetCursor(qelRHITexture* texture, int32 hotX, int32 hotY) override;
    void RestoreCursor() override;
    void SaveState(qelBlockArchive& archive) override;
    bool LoadState(qelBlockArchive& archive) override;

    // Session services besides the loop (the cursor, the statrhi overlay).
    void LoadCursor();
    void DrawCursor();
    // Whether the engine draws its pointer: while the UI is active, unless a
    // controller drives an open menu.
    bool PointerShown() const;
    void DrawRHIStats();
    // The statrhi overlay's rows for the state's counters and lists and the
    // context's video memory.
    static void RHIStatsLines(qelRHIState& state, qelRHIContext& context, qelArray<qelStatsLine>& lines);
    // A bug report's title names its files: it may not leave the base
    // folder or hold control characters.
    static bool IsValidBugTitle(const char* title);

    // The loop, in pieces a test can drive with a fake performance counter.
    void BeginLoop();
    // One pass of the loop; true when it drew a frame.
    bool RunPass();
    // Ticks the next frame runs (0 is raised to one tick by the frame itself).
    int32 GetTics();
    void ProcessEvents();
    void Tick();
    void Draw();

    int32 TicsToRun() const { return m_ticsToRun; }

private:
    void ClampMaxFps();
    void RunFrame(double elapsedMs);
    void SetMusicVolume();

    double m_accumulatorMs = 0.0;
    int32 m_ticsToRun = 0;
    uint64 m_previousCounter = 0;

    uint64 m_ticsPreviousCounter = 0;
    double m_ticsFraction = 0.0;
};

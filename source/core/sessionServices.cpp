// The session's services besides its loop that need nothing above the
// rendering interface: the screenshot and bug report commands, the mouse
// cursor's texture, the session's timing state in save games and the statrhi
// overlay with the rendering interface's counters.


#include <cstdio>
#include <cstring>
#include <utility>

#include "core/blockArchive.h"
#include "core/cmd.h"
#include "core/cvar.h"
#include "core/sessionLocal.h"
#include "rhi/rhi.h"
#include "system/system.h"

namespace {

void Screenshot_f() { g_pSession->Screenshot(); }

void BugIt_f() {
    if (Cmd_Argc() != 2 || !qelSessionLocal::IsValidBugTitle(Cmd_Argv(1))) {
        g_pSystem->Printf("bugit <title for the bug to report>\n");
        return;
    }
    g_pSession->BugReport(Cmd_Argv(1));
}

void StatRHI_f() { g_pSession->m_bShowRHIStats = !g_pSession->m_bShowRHIStats; }

qelCommand s_screenshotCommand("screenshot", Screenshot_f);
qelCommand s_bugItCommand("bugit", BugIt_f);
qelCommand s_statRHICommand("statrhi", StatRHI_f);

void AddStatsLine(qelArray<qelStatsLine>& lines, const char* label, const char* value) {
    lines.Push(qelStatsLine{label, qelStr(value)});
}

}  // namespace

bool qelSessionLocal::IsValidBugTitle(const char* title) {
    if (!title || !*title) return false;
    if (std::strstr(title, "..")) return false;
    for (const char* c = title; *c; c++) {
        const auto byte = static_cast<unsigned char>(*c);
        if (byte < 0x20 || byte == 0x7F || byte == '/' || byte == '\\') return false;
    }
    return true;
}

void qelSessionLocal::SetCursor(qelRHITexture* texture, int32 hotX, int32 hotY) {
    m_pCursor = texture;
    m_cursorHotX = hotX;
    m_cursorHotY = hotY;
}

void qelSessionLocal::RestoreCursor() {
    m_pCursor = m_pDefaultCursor;
    m_cursorHotX = 0;
    m_cursorHotY = 0;
}

void qelSessionLocal::SaveState(qelBlockArchive& archive) {
    qelBlockArchive state(qelBlockArchive::NEW);
    state.Write(m_time);
    state.Write(m_reserved);
    state.Write(m_frameTime);
    state.Write(m_tics);
    state.Write(m_frames);
    archive.AddArchive(state);
}

bool qelSessionLocal::LoadState(qelBlockArchive& archive) {
    // Read into a copy: a damaged state leaves the running clock alone.
    int32 time = 0;
    int32 reserved = 0;
    double frameTime = 0.0;
    int32 tics = 0;
    int32 frames = 0;
    const bool read = archive.ReadNext(time) && archive.ReadNext(reserved) && archive.ReadNext(frameTime) &&
                      archive.ReadNext(tics) && archive.ReadNext(frames);
    // A failed read has failed the archive, which says why.
    if (!read) {
        g_pSystem->Warning("qelSession::LoadState: the session state is damaged: %s\n", archive.GetError());
        return false;
    }
    m_time = time;
    m_reserved = reserved;
    m_frameTime = frameTime;
    m_tics = tics;
    m_frames = frames;
    return true;
}

// The global session outlives the rendering interface at exit: its cursor
// textures are left to the process.
qelSession::~qelSession() {
    if (this != g_pSession) return;
    static auto* s_pAbandoned = new qelRefCountPtr<qelRHITexture>[2];
    s_pAbandoned[0] = std::move(m_pCursor);
    s_pAbandoned[1] = std::move(m_pDefaultCursor);
}

void qelSessionLocal::RHIStatsLines(qelRHIState& state, qelRHIContext& context, qelArray<qelStatsLine>& lines) {
    AddStatsLine(lines, "State Changes", qelStr::Format("%i", state.m_stateChanges));
    AddStatsLine(lines, "Texture Binds", qelStr::Format("%i", state.m_textureBinds));
    AddStatsLine(lines, "Buffer Binds", qelStr::Format("%i", state.m_bufferBinds));
    AddStatsLine(lines, "Draw Calls", qelStr::Format("%i", state.m_drawCalls));
    AddStatsLine(lines, nullptr, "");
    AddStatsLine(lines, "Alloc Textures", qelStr::Format("%i", state.m_textures.Count()));
    AddStatsLine(lines, "Alloc Vertex Buffers", qelStr::Format("%i", state.m_vertexBuffers.Count()));
    AddStatsLine(lines, "Alloc Index Buffers", qelStr::Format("%i", state.m_indexBuffers.Count()));
    AddStatsLine(lines, "Alloc Render Targets", qelStr::Format("%i", state.m_renderTargets.Count()));
    AddStatsLine(lines, "Alloc Queries", qelStr::Format("%i", state.m_occlusionQueries.Count()));
    AddStatsLine(lines, nullptr, "");
    qelRHIVideoMemory memory;
    context.GetFreeVideoMemory(memory);
    AddStatsLine(lines, "Dedicated Memory", qelStr::Format("%imb", static_cast<int32>(memory.dedicated >> 20)));
    AddStatsLine(lines, "Available Memory", qelStr::Format("%imb", static_cast<int32>(memory.currentAvailable >> 20)));
    AddStatsLine(lines, nullptr, "");
}

void qelSessionLocal::DrawRHIStats() {
    if (!m_bShowRHIStats || !qelRHI::cState || !qelRHI::cCtx) return;
    qelArray<qelStatsLine> lines;
    RHIStatsLines(*qelRHI::cState, *qelRHI::cCtx, lines);
    for (const qelStatsLine& line : lines) g_pStatsOverlay->DrawLine(line);
}

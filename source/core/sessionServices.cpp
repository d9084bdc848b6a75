// The session's services besides its loop: screenshots, bug reports, the
// mouse cursor, the session's timing state in save games and the statrhi
// overlay with the rendering interface's counters.


#include <cstdio>
#include <cstring>
#include <utility>

#include "core/blockArchive.h"
#include "core/cmd.h"
#include "core/cvar.h"
#include "core/sessionLocal.h"
#include "game/gameLoop.h"
#include "renderer/draw2D.h"
#include "renderer/image.h"
#include "renderer/renderResources.h"
#include "rhi/rhi.h"
#include "system/input.h"
#include "system/system.h"
#include "ui/ui.h"

qelCvar cl_bugreportsavebackbuffer("cl_bugreportsavebackbuffer", "0",
                                   "Read pixels from the back buffer instead of front when reporting bugs",
                                   CVF_BOOL | CVF_SAVED, 0, 1);

namespace {

constexpr int32 MAX_SCREENSHOTS = 1000;
constexpr const char* CURSOR_IMAGE = "gfx/cursor.png";
constexpr qelColor4b CURSOR_COLOR = {255, 255, 255, 255};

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

void qelSessionLocal::LoadCursor() {
    qelRHITexture* cursor = g_pRenderResources->LoadTextureFromFile(CURSOR_IMAGE, RTW_CLAMP, RTF_NEAREST)->m_pTexture.Get();
    m_pCursor = cursor;
    m_pDefaultCursor = cursor;
    m_bUIActive = true;
}

void qelSessionLocal::DrawCursor() {
    if (!m_bUIActive) return;
    // A controller driving an open menu hides the pointer, unless the
    // editor wants it shown.
    if (g_pInput->LastInputFromController() && UI_HasOpenWindow() && !g_bPointerAlwaysShown) return;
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

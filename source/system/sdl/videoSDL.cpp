// The system object's video side: window, OpenGL context, swap interval and
// the display modes offered to the options menus.

#include <SDL2/SDL.h>

#include <cstdlib>
#include <cstring>

#include "core/cmd.h"
#include "core/cvar.h"
#include "core/version.h"
#include "framework/array.h"
#include "framework/kstring.h"
#include "rhi/rhi.h"
#include "system/input.h"
#include "system/sdl/systemSDL.h"

namespace {

// SetSwapInterval may write 0 back into v_vsync when it refuses a value. It accepts 0 without a
// further write, so a callback set off by that write ends there.
void VSync_Changed(qelCvar* cvar) { g_pSystem->SetSwapInterval(cvar->GetInt()); }

bool RendersWithOpenGL();

}  // namespace

qelCvar v_width("v_width", "1024", "Video resoultion width", CVF_INT | CVF_SAVED);
qelCvar v_height("v_height", "768", "Video resolution height", CVF_INT | CVF_SAVED);
qelCvar v_windowed("v_windowed", "0", "Set either windowed or fullscreen mode", CVF_BOOL | CVF_SAVED);
qelCvar v_borderless("v_borderless", "0", "Hide window border for non-fullscreen mode", CVF_BOOL | CVF_SAVED);
qelCvar v_refresh("v_refresh", "60", "Video refresh rate (fullscreen only)", CVF_INT | CVF_SAVED);
qelCvar v_vsync("v_vsync", "1", "Vertical sync (0 = off, 1 = on, -1 = adaptive)", CVF_INT | CVF_SAVED, VSync_Changed);
qelCvar v_depthsize("v_depthsize", "24", "Set video depth size", CVF_INT | CVF_SAVED);
qelCvar v_stencilsize("v_stencilsize", "8", "Set video stencil size", CVF_INT | CVF_SAVED);
qelCvar v_buffersize("v_buffersize", "32", "Set video color buffer size", CVF_INT | CVF_SAVED);
qelCvar v_displaymonitor("v_displaymonitor", "0", "Set index for which monitor to display", CVF_INT | CVF_SAVED);
// An index into the list that GetDisplayModes builds, read by ApplyPendingDisplayMode; a negative
// value means that no mode is pending.
qelCvar v_displayrestart("v_displayrestart", "-1", "Internal use only - do not modify", CVF_INT);

namespace {

bool RendersWithOpenGL() { return std::strcmp(r_rhirenderfamily.GetValue(), "opengl") == 0; }

// CheckParam answers 0 for a missing option, since index 0 is the program itself. With the
// arguments "game -width 1280" the option is at 1 and the count is 3, so argument 2 is read and
// gives 1280. An option at the very end, or one followed by text that is no number, also gives 0.
int32 NumberAfterParam(const char* name) {
    int32 index = g_pSystem->CheckParam(name);
    if (index == 0 || index + 1 >= g_pSystem->ArgCount()) return 0;
    return std::atoi(g_pSystem->ArgValues()[index + 1]);
}

void System_ListResolutions_f() {
    qelArray<qelDisplayMode> modes;
    g_pSystem->GetDisplayModes(modes);
    g_pSystem->CPrintf(COLOR_NAME, "\nAvailable Resolutions:\n");
    for (uint32 i = 0; i < modes.Length(); i++) {
        g_pSystem->CPrintf(COLOR_HEADER, "%ix%i (%i)\n", modes[i].width, modes[i].height, modes[i].refresh);
    }
}

qelCommand s_listResolutionsCommand("listresolutions", System_ListResolutions_f);

}  // namespace

// The order matters: the display count limits the monitor index, first-run defaults must be in the
// variables before they are read, and the buffer sizes must be valid before PrepareWindowFlags
// hands them to SDL. The display mode and the OpenGL context both need the finished window.
void qelSystemSDL::InitVideo() {
    m_numDisplays = SDL_GetNumVideoDisplays();
    SetupFirstTimeResolutionSetting();
    bool windowed = false;
    ReadVideoSettings(windowed);
    m_bWindowed = windowed;
    ValidateBufferSizes();
    CreateMainWindow(PrepareWindowFlags(windowed));
    if (!m_bWindowed) SetFullscreenMode();
    Printf("Available video displays: %i\n", m_numDisplays);
    Printf("Display monitor: %s\n", SDL_GetDisplayName(m_displayIndex));
    if (RendersWithOpenGL()) CreateGLContext();
    SDL_DisableScreenSaver();
    // Computed only now because CreateMainWindow may have replaced the requested size with its
    // windowed fallback.
    m_aspectRatio = static_cast<float>(m_width) / static_cast<float>(m_height);
    m_inversePixelCount = 1.0f / static_cast<float>(m_width * m_height);
    g_pInput->UpdateGrab();
    g_pInput->PumpEvents();
    Printf("Video Initialized\n");
}

// Variables are read first and the command line second, so the command line wins. Its values go
// into the members and the windowed result only, leaving the saved variables as they were.
void qelSystemSDL::ReadVideoSettings(bool& windowed) {
    windowed = v_windowed.GetInt() > 0;
    m_width = v_width.GetInt();
    m_height = v_height.GetInt();
    m_displayIndex = v_displaymonitor.GetInt();
    // With 2 displays a setting of 5 becomes 1. If no display was reported the index becomes 0
    // rather than -1.
    if (m_displayIndex >= m_numDisplays) m_displayIndex = m_numDisplays - 1 < 0 ? 0 : m_numDisplays - 1;
    if (m_displayIndex < 0) m_displayIndex = 0;

    if (CheckParam("-window")) windowed = true;
    // Tested after -window, so -fullscreen prevails when both are given.
    if (CheckParam("-fullscreen")) windowed = false;
    int32 width = NumberAfterParam("-width");
    int32 height = NumberAfterParam("-height");
    // The size is replaced only as a pair; -width without -height changes nothing.
    if (width != 0 && height != 0) {
        m_width = width;
        m_height = height;
    }
}

// Replaces unsupported sizes in the variables themselves, since PrepareWindowFlags reads them from
// there: a depth of 32 becomes 24, and a stencil size other than 8 becomes 8.
void qelSystemSDL::ValidateBufferSizes() {
    int32 depth = v_depthsize.GetInt();
    if (depth != 8 && depth != 16 && depth != 24) v_depthsize.Set("24");
    if (v_stencilsize.GetInt() != 8) v_stencilsize.Set("8");
    int32 buffer = v_buffersize.GetInt();
    if (buffer != 8 && buffer != 16 && buffer != 24 && buffer != 32) v_buffersize.Set("32");
}

uint32 qelSystemSDL::PrepareWindowFlags(bool windowed) {
    uint32 flags = SDL_WINDOW_SHOWN | SDL_WINDOW_INPUT_FOCUS | SDL_WINDOW_MOUSE_FOCUS;
    if (!windowed) flags |= SDL_WINDOW_FULLSCREEN;
    if (v_borderless.GetInt() > 0) flags |= SDL_WINDOW_BORDERLESS;
    // SDL takes these attributes into account when it creates the window and the context, so they
    // must be set before CreateMainWindow runs.
    if (RendersWithOpenGL()) {
        // No version is asked for: that gives the compatibility context the
        // renderer's client-memory draws need.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_ACCUM_RED_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_ACCUM_GREEN_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_ACCUM_BLUE_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_ACCUM_ALPHA_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_BUFFER_SIZE, v_buffersize.GetInt());
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, v_depthsize.GetInt());
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, v_stencilsize.GetInt());
        flags |= SDL_WINDOW_OPENGL;
    }
    return flags;
}

void qelSystemSDL::CreateMainWindow(uint32 flags) {
    SDL_DisplayMode desktop = {};
    SDL_GetCurrentDisplayMode(m_displayIndex, &desktop);
    qelStr title(qelStr::Format("%s - Version Date: %s", qelVersion::GAME_TITLE, qelVersion::GAME_VERSION_DATE));
    int position = SDL_WINDOWPOS_CENTERED_DISPLAY(m_displayIndex);
    m_pWindow = SDL_CreateWindow(title.c_str(), position, position, m_width, m_height, flags);
    // Only a failed fullscreen request gets a second try; a window that was already meant to be
    // windowed goes straight to the fatal error below.
    if (!m_pWindow && (flags & SDL_WINDOW_FULLSCREEN)) {
        Warning("qelSystem::InitVideo: Unable to set fullscreen; trying windowed mode...\n");
        v_windowed.Set("1");
        // Leaves 64 pixels of the desktop height free and derives a 4:3 width. The division comes
        // first and truncates: a 1080-line desktop gives a height of 1016, then 338 * 4 = 1352 for
        // the width.
        m_height = desktop.h - 64;
        m_width = (m_height / 3) * 4;
        m_pWindow = SDL_CreateWindow(title.c_str(), position, position, m_width, m_height,
                                     flags & ~static_cast<uint32>(SDL_WINDOW_FULLSCREEN));
    }
    if (!m_pWindow) Error("qelSystem::InitVideo: Failed to create window");
}

// Window creation took only a width and height, so the refresh rate reaches SDL here. It must run
// after CreateMainWindow, whose window it changes.
void qelSystemSDL::SetFullscreenMode() {
    SDL_DisplayMode wanted = {};
    wanted.w = m_width;
    wanted.h = m_height;
    wanted.refresh_rate = v_refresh.GetInt();
    SDL_DisplayMode closest = {};
    // Without a close mode the request itself is used.
    SDL_DisplayMode* mode = SDL_GetClosestDisplayMode(m_displayIndex, &wanted, &closest) ? &closest : &wanted;
    if (SDL_SetWindowDisplayMode(m_pWindow, mode) != 0) {
        Error("qelSystem::InitVideo: Failed to set display mode (%s)", SDL_GetError());
    }
}

void qelSystemSDL::CreateGLContext() {
    m_glContext = SDL_GL_CreateContext(m_pWindow);
    if (!m_glContext) {
        qelStr reason(SDL_GetError());
        // That text is the system's message for "no error", which would be misleading as the
        // reason for a failure.
        if (reason.Contains("The operation completed successfully")) reason = "An unknown error occurred";
        Error("qelSystem::InitVideo: Failed to create opengl context (%s)", reason.c_str());
    }
    SDL_GL_MakeCurrent(m_pWindow, m_glContext);
    // Changes to v_vsync before this point had no effect, as SetSwapInterval returns early without
    // a context; the current value is applied now.
    SetSwapInterval(v_vsync.GetInt());
}

// A missing qelengine.cfg counts as the first run: size and refresh rate are taken from the
// desktop of display 0, matching the monitor index set here. If the desktop mode can't be read,
// the other settings keep their values.
void qelSystemSDL::SetupFirstTimeResolutionSetting() {
    if (FileExists("qelengine.cfg")) return;
    v_displaymonitor.Set("0");
    SDL_DisplayMode desktop = {};
    if (SDL_GetDesktopDisplayMode(0, &desktop) != 0) {
        Warning("qelSystemSDL::SetupFirstTimeResolutionSetting: %s\n", SDL_GetError());
        return;
    }
    v_width.Set(qelStr::Format("%i", desktop.w));
    v_height.Set(qelStr::Format("%i", desktop.h));
    v_refresh.Set(qelStr::Format("%i", desktop.refresh_rate));
    // With several displays the first run uses a borderless window of the desktop's size instead
    // of fullscreen.
    if (SDL_GetNumVideoDisplays() > 1) {
        v_windowed.Set("1");
        v_borderless.Set("1");
    }
}

void qelSystemSDL::SetSwapInterval(int32 interval) {
    if (!m_glContext) return;
    // Values outside -1 to 1 turn synchronisation off, so 5 is treated as 0.
    int32 used = (interval < -1 || interval > 1) ? 0 : interval;
    // A driver may refuse adaptive mode (-1) or plain synchronisation (1); either way the fallback
    // is 0, not the other mode.
    if (SDL_GL_SetSwapInterval(used) == -1 && used != 0) {
        used = 0;
        SDL_GL_SetSwapInterval(0);
    }
    // Keeps the variable in step with what was really requested from the driver.
    if (used != interval) v_vsync.Set("0");
}

void qelSystemSDL::GetDisplayModes(qelArray<qelDisplayMode>& modes) {
    // SDL lists the largest modes first, so walking backwards offers the smallest first. Indices
    // in v_displayrestart depend on this order.
    for (int i = SDL_GetNumDisplayModes(m_displayIndex) - 1; i >= 0; i--) {
        SDL_DisplayMode mode = {};
        if (SDL_GetDisplayMode(m_displayIndex, i, &mode) != 0) continue;
        // SDL can report the same size and rate once per pixel format; those repeats are dropped.
        // Entries already in the caller's array count as known too, as it is not emptied first.
        bool known = false;
        for (uint32 j = 0; j < modes.Length() && !known; j++) {
            known = modes[j].width == mode.w && modes[j].height == mode.h && modes[j].refresh == mode.refresh_rate;
        }
        if (!known) {
            modes.Push(qelDisplayMode{mode.w, mode.h, mode.refresh_rate,
                                      static_cast<float>(mode.w) / static_cast<float>(mode.h)});
        }
    }
}

// Copies the chosen mode into the variables and leaves the window alone; ReadVideoSettings and
// SetFullscreenMode pick the values up when they run.
void qelSystemSDL::ApplyPendingDisplayMode() {
    int32 index = v_displayrestart.GetInt();
    if (index < 0) return;
    qelArray<qelDisplayMode> modes;
    GetDisplayModes(modes);
    // Negative values have already returned, so the cast can't turn one into a huge index.
    if (static_cast<uint32>(index) >= modes.Length()) return;
    v_width.Set(qelStr::Format("%i", modes[index].width));
    v_height.Set(qelStr::Format("%i", modes[index].height));
    v_refresh.Set(qelStr::Format("%i", modes[index].refresh));
}

/*
 * Runs the life of the program on SDL. Main starts the subsystems in a fixed order, runs the
 * session and turns an escaping exception into a fatal error; Shutdown takes everything down and
 * ends the process. The remaining methods mostly pass requests on to SDL, and those that need the
 * main window first check that it exists. The strings SDL allocates for the base path and the
 * clipboard are kept in members, which decide how long the returned pointers stay valid.
 */
#include "system/sdl/systemSDL.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <exception>

#include "core/classRegistry.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/memHeap.h"
#include "core/pakFile.h"
#include "core/session.h"
#include "core/unsavedWork.h"
#include "framework/kstring.h"
#include "game/gameLoop.h"
#include "renderer/render.h"
#include "rhi/rhi.h"
#include "social/socialManager.h"
#include "system/input.h"
#include "system/music.h"
#include "system/parallelJobManager.h"
#include "system/sound.h"
#include "system/timer.h"
#include "tools/progress/buildProgress.h"
#include "tools/progress/heldBuilds.h"
#include "ui/ui.h"

// Both are initialized at compile time, so constructors of static objects in other files can
// already use g_pSystem.
constinit qelSystemSDL g_systemSDL;
constinit qelSystem* g_pSystem = &g_systemSDL;

namespace {

void System_Quit_f() {
    // Nothing is shut down while the unsaved work check holds the command back.
    if (!UnsavedWork_HoldsCommand()) g_pSystem->Shutdown();
}
void System_TestError_f() {
    if (Cmd_Argc() > 1) {
        g_pSystem->Error("%s", Cmd_Argv(1));
    }
    g_pSystem->Error("Test error");
}
void System_ListRuntimeClasses_f() { g_classRegistry.List(); }

qelCommand s_quitCommand("quit", System_Quit_f);
qelCommand s_restartCommand("restart", nullptr);
qelCommand s_testErrorCommand("testerror", System_TestError_f);

}  // namespace

void qelSystemSDL::Main(int argc, char** argv) {
    // Error does not return, so after an exception the process ends there with a failure status
    // and the orderly Shutdown is not run.
    try {
        StartUp(argc, argv);
        g_pSession->Run();
    } catch (const std::exception& e) {
        Error("Standard exception caught in qelSystem::Main: %s\n", e.what());
    } catch (...) {
        Error("Unknown exception caught in qelSystem::Main\n");
    }
}

void qelSystemSDL::StartUp(int argc, char** argv) {
    SetArgs(argc, argv);
    // The configuration files run before the interface exists: builds they
    // ask for wait until the game has started.
    HeldBuilds_HoldFromNow();
    // The logs open before the first subsystem starts, so that start-up messages reach the files,
    // and the lines logged earlier are repeated at once to stand at the head.
    m_pStdout = std::freopen("stdout.txt", "wt", stdout);
    m_pStderr = std::freopen("stderr.txt", "wt", stderr);
    RepeatEarlyLog();
    Init();
    ShowSplash();
    g_pTimer->Init();
    g_pMusic->Init();
    g_pSound->Init();
    Cvar_Init();
    Cmd_AddCommand("listRuntimeClasses", System_ListRuntimeClasses_f);
    Printf("Runtime Object Initialized\n");
    g_pPakFile->Init();
    qelGame::cLocal->Init();
    g_pInput->Init();
    g_pParallelJobManager->Init();
    // The window and its OpenGL context are made before the rendering layers start. The splash
    // stays up until the interface is ready.
    InitVideo();
    qelRHI::Init();
    qelRender::InitUniformBlocks();
    g_console.Init();
    UI_Init();
    HideSplash();
    Printf("Running game session\n");
}

void qelSystemSDL::Init() {
    // Only video is started here; the music player starts the audio subsystem itself.
    if (SDL_Init(SDL_INIT_VIDEO) != 0) Error("Failed to initialize SDL");
    SDL_ShowCursor(SDL_DISABLE);
    Printf("SDL Initialized\n");
}

// The splash is optional: a missing path, picture or window simply ends the method, and start-up
// goes on without it.
void qelSystemSDL::ShowSplash() {
    const char* base = GetBasePath();
    if (!base) return;
    // SDL's base path ends with a separator, so none is added: "/opt/game/" gives
    // "/opt/game/splash/splash.bmp".
    qelStr path(qelStr::Format("%ssplash/splash.bmp", base));
    // The 1 makes SDL close the file stream, also when loading fails.
    SDL_Surface* picture = SDL_LoadBMP_RW(SDL_RWFromFile(path.c_str(), "rb"), 1);
    if (!picture) return;
    m_pSplashWindow = SDL_CreateWindow(nullptr, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, picture->w,
                                       picture->h, SDL_WINDOW_SHOWN | SDL_WINDOW_BORDERLESS);
    if (!m_pSplashWindow) {
        SDL_FreeSurface(picture);
        return;
    }
    // This surface belongs to the window and must not be freed separately.
    SDL_Surface* windowSurface = SDL_GetWindowSurface(m_pSplashWindow);
    if (windowSurface) {
        // The picture is converted to the window's pixel format first, because a scaled blit works
        // best between equal formats. The converted copy is kept until HideSplash, while the
        // loaded one is freed below.
        m_pSplashSurface = SDL_ConvertSurface(picture, windowSurface->format, 0);
        SDL_Rect whole = {0, 0, windowSurface->w, windowSurface->h};
        if (m_pSplashSurface) SDL_BlitScaled(m_pSplashSurface, nullptr, windowSurface, &whole);
        SDL_UpdateWindowSurface(m_pSplashWindow);
    }
    SDL_FreeSurface(picture);
}

void qelSystemSDL::HideSplash() {
    if (!m_pSplashWindow) return;
    // The surface may be null when the conversion failed, which SDL_FreeSurface accepts.
    SDL_FreeSurface(m_pSplashSurface);
    SDL_DestroyWindow(m_pSplashWindow);
    m_pSplashSurface = nullptr;
    m_pSplashWindow = nullptr;
}

void qelSystemSDL::Shutdown() {
    // A build's worker and its jobs use the heap, the job threads and files
    // that the steps below take away: it ends first, leaving no half file.
    qelBuildProgress::StopAll();
    SetQuitting(true);
    ApplyPendingDisplayMode();
    qelGame::cLocal->Stop();
    g_pParallelJobManager->Shutdown();
    g_pMusic->Shutdown();
    g_pSound->Shutdown();
    qelRender::Shutdown();
    g_pPakFile->Shutdown();
    Cvar_Shutdown();
    g_pInput->Shutdown();
    QEL_PURGE(g_tagStatic);
    QEL_PURGE(g_tagObject);
    SDL_QuitSubSystem(SDL_INIT_TIMER);
    SDL_free(m_pBasePath);
    m_pBasePath = nullptr;
    // The context goes before the window it was made for. Clearing both pointers turns later
    // window calls, such as SwapBuffers, into no-ops.
    if (m_glContext) SDL_GL_DeleteContext(m_glContext);
    m_glContext = nullptr;
    if (m_pWindow) SDL_DestroyWindow(m_pWindow);
    m_pWindow = nullptr;
    Printf("Shutting down SDL\n");
    SDL_Quit();
    g_pSocialManager->Shutdown();
    // The logs are flushed after the other shutdown steps, so that their messages are included.
    CloseLogs();
    // Unlike the _Exit in Error, this runs the destructors of static objects and the exit
    // handlers.
    std::exit(m_exitCode);
}

void qelSystemSDL::SwapBuffers() {
    if (m_pWindow && m_glContext) SDL_GL_SwapWindow(m_pWindow);
}

// Only flushes and forgets the handles. The C streams themselves stay open, so output printed
// afterwards still goes where they point.
void qelSystemSDL::CloseLogs() {
    std::fflush(stdout);
    std::fflush(stderr);
    m_pStdout = m_pStderr = nullptr;
}

uint32 qelSystemSDL::GetWindowFlags() { return m_pWindow ? SDL_GetWindowFlags(m_pWindow) : 0; }

const char* qelSystemSDL::GetWindowTitle() { return m_pWindow ? SDL_GetWindowTitle(m_pWindow) : nullptr; }

void qelSystemSDL::SetWindowTitle(const char* text) {
    if (m_pWindow) SDL_SetWindowTitle(m_pWindow, text);
}

void qelSystemSDL::SetWindowGrab(bool grab) {
    if (m_pWindow) SDL_SetWindowGrab(m_pWindow, grab ? SDL_TRUE : SDL_FALSE);
}

void qelSystemSDL::WarpMouse() {
    // The middle of the video size, rounded down: 1280 by 720 gives 640, 360.
    if (m_pWindow) SDL_WarpMouseInWindow(m_pWindow, m_width / 2, m_height / 2);
}

void* qelSystemSDL::GetProcAddress(const char* name) { return SDL_GL_GetProcAddress(name); }

// SDL allocates the path, so it is asked for once and kept until Shutdown frees it. A failed
// request leaves null and is tried again on the next call.
const char* qelSystemSDL::GetBasePath() {
    if (!m_pBasePath) m_pBasePath = SDL_GetBasePath();
    return m_pBasePath;
}

// SDL hands over a copy that must be freed: the last one is kept until the next call.
const char* qelSystemSDL::GetClipboardText() {
    SDL_free(m_pClipboardText);
    m_pClipboardText = SDL_GetClipboardText();
    return m_pClipboardText;
}

void qelSystemSDL::SetClipboardText(const char* text) { SDL_SetClipboardText(text); }

void* qelSystemSDL::LoadObject(const char* file) { return SDL_LoadObject(file); }

void* qelSystemSDL::LoadFunction(void* library, const char* name) { return SDL_LoadFunction(library, name); }

void qelSystemSDL::UnloadObject(void* library) { SDL_UnloadObject(library); }

// The fields are copied raw from the C calendar: months run from 0 to 11 and years count from
// 1900, so March is 2 and the year 2000 is 100.
void qelSystemSDL::GetDateString(qelDateRecord& date) {
    std::time_t now = std::time(nullptr);
    std::tm local = {};
    localtime_r(&now, &local);
    date.seconds = local.tm_sec;
    date.minutes = local.tm_min;
    date.hours = local.tm_hour;
    date.day = local.tm_mday;
    date.month = local.tm_mon;
    date.year = local.tm_year;
    if (date.pText) {
        // With three-letter names the text takes 24 characters, a newline and the terminator, 26
        // bytes in all.
        char text[32];
        std::strftime(text, sizeof(text), "%a %b %e %H:%M:%S %Y\n", &local);
        *date.pText = text;
    }
}

const char* qelSystemSDL::GetDisplayName(int32 index) {
    if (index < 0 || index >= m_numDisplays) return nullptr;
    return SDL_GetDisplayName(index);
}

// A debugger stops here; without one or a handler, the signal ends the process.
void qelSystemSDL::DebugBreak() { std::raise(SIGTRAP); }

int32 qelSystemSDL::GetCPUCount() { return SDL_GetCPUCount(); }

void* qelSystemSDL::GetWindowPtr() {
    SDL_SysWMinfo info;
    // SDL reads the version from the structure to learn which layout the caller was built with, so
    // it must be filled in before the query.
    SDL_VERSION(&info.version);
    if (!m_pWindow || !SDL_GetWindowWMInfo(m_pWindow, &info)) {
        Error("qelSystem::GetWindowPtr: Unable to obtain window information\n");
    }
    // The X11 window is a number, returned in the shape of a pointer and not to be dereferenced.
    // Under other window systems the result is null.
    if (info.subsystem == SDL_SYSWM_X11) return reinterpret_cast<void*>(info.info.x11.window);
    return nullptr;
}

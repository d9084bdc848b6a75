#include "system/sdl/systemSDL.h"

#include <SDL2/SDL.h>

#include <cstdlib>

#include "core/memHeap.h"

constinit qelSystemSDL g_systemSDL;
constinit qelSystem* g_pSystem = &g_systemSDL;

void qelSystemSDL::Main(int argc, char** argv) { SetArgs(argc, argv); }

void qelSystemSDL::Init() {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) Error("Failed to initialize SDL");
    SDL_ShowCursor(SDL_DISABLE);
    Printf("SDL Initialized\n");
}

void qelSystemSDL::Shutdown() {
    m_bQuitting = true;
    QEL_PURGE(g_tagStatic);
    QEL_PURGE(g_tagObject);
    Printf("Shutting down SDL\n");
    SDL_Quit();
    CloseLogs();
    std::exit(m_exitCode);
}

void qelSystemSDL::SwapBuffers() {
    if (m_pWindow && m_glContext) SDL_GL_SwapWindow(m_pWindow);
}

void qelSystemSDL::CloseLogs() {
    std::fflush(stdout);
    std::fflush(stderr);
    if (m_pStdout) std::fclose(m_pStdout);
    if (m_pStderr) std::fclose(m_pStderr);
    m_pStdout = m_pStderr = nullptr;
}

#include "support/glContext.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "core/cvar.h"
#include "rhi/rhi.h"
#include "support/buildPaths.h"
#include "support/scopedEnv.h"
#include "support/tempDir.h"
#include "system/sdl/messageBox.h"

namespace {

SDL_Window* s_pWindow = nullptr;
SDL_GLContext s_context = nullptr;
std::string s_lastError;

bool Fail(const char* what) {
    s_lastError = std::string(what) + ": " + SDL_GetError() + " (GL tests need a display: run them under xvfb-run)";
    return false;
}

}  // namespace

SDL_Window* GLTestSystem::GetWindow() { return s_pWindow; }

void* GLTestSystem::GetProcAddress(const char* name) { return SDL_GL_GetProcAddress(name); }

void* GLTestSystem::LoadObject(const char* file) { return SDL_LoadObject(file); }

void* GLTestSystem::LoadFunction(void* library, const char* name) { return SDL_LoadFunction(library, name); }

void GLTestSystem::UnloadObject(void* library) { SDL_UnloadObject(library); }

void GLTestSystem::SwapBuffers() {
    if (s_pWindow) SDL_GL_SwapWindow(s_pWindow);
}

void GLTestSystem::Error(const char* format, ...) {
    char text[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    std::fprintf(stderr, "Error - %s\n", text);
    std::fflush(stderr);
    std::_Exit(1);
}

int32 GLTestSystem::ShowMessageBox(const qelMessageBoxDesc& desc) { return Sys_RunMessageBox(desc, s_pWindow); }

bool TestGLWindow::Open() {
    if (s_context) return true;
    // Mesa's software rasterizer starts two threads a processor with its
    // screen (its binners and its compute pool), and its shader cache one
    // that writes the cache to disk; it ends them only when the display
    // closes, which the shared window never does. The leak check at the
    // program's exit then stops them all, and a fault in stopping one turns
    // a program whose cases passed red. Without them it draws on this
    // thread, to the same pixels. Only the window's driver is told: a game
    // that a test starts keeps its threads. A value set by hand wins.
    const char* threads = std::getenv("LP_NUM_THREADS");
    const ScopedEnv rasterizerOnThisThread("LP_NUM_THREADS", threads ? threads : "0");
    const char* cacheOff = std::getenv("MESA_SHADER_CACHE_DISABLE");
    const ScopedEnv noCacheWriter("MESA_SHADER_CACHE_DISABLE", cacheOff ? cacheOff : "true");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return Fail("SDL video");
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    s_pWindow = SDL_CreateWindow("rhi test", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, WIDTH, HEIGHT,
                                 SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!s_pWindow) return Fail("window");
    s_context = SDL_GL_CreateContext(s_pWindow);
    if (!s_context) return Fail("OpenGL context");
    SDL_GL_MakeCurrent(s_pWindow, s_context);
    return true;
}

SDL_Window* TestGLWindow::Window() { return s_pWindow; }

const std::string& TestGLWindow::LastError() { return s_lastError; }

GLContextTest::GLContextTest(uniformMode_t mode)
    : m_uniformMode(mode),
      m_savedBasePath(qf_basepath.GetValue()),
      m_savedDeveloper(developer.GetValue()),
      m_savedUniformBuffers(r_gl_useUniformBuffers.GetValue()) {
    qf_basepath.Set(m_baseDir.Path().c_str());
    developer.Set("1");
    for (const char* program : {"progs/default.shader", "progs/uniformBlocks.inc"}) {
        m_baseDir.Write(program, ReadDataFile(program));
    }
    if (mode == UNIFORM_BUFFERS) {
        m_baseDir.Write("qelengine.cfg", "");
        r_gl_useUniformBuffers.Set("1");
    }
}

GLContextTest::~GLContextTest() {
    qf_basepath.Set(m_savedBasePath.c_str());
    developer.Set(m_savedDeveloper.c_str());
    r_gl_useUniformBuffers.Set(m_savedUniformBuffers.c_str());
}

void GLContextTest::SetUp() {
    ASSERT_TRUE(TestGLWindow::Open()) << TestGLWindow::LastError();
    qelRHI::Init();
}

std::string ReadGameDataFile(const std::string& name) {
    return ReadWholeFile(std::string(QEL_DATA_DIR) + "/" + name);
}

bool OpenBenchGLContext(TempDir& dir) {
    if (!TestGLWindow::Open()) return false;
    qf_basepath.Set(dir.Path().c_str());
    developer.Set("1");
    for (const char* program : {"progs/default.shader", "progs/uniformBlocks.inc"}) {
        dir.Write(program, ReadGameDataFile(program));
    }
    qelRHI::Init();
    return true;
}

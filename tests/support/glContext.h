#pragma once
// A real OpenGL context for tests: one small hidden window for the whole test
// program, made the way the system object makes the game's (core profile
// asked for without a version, which Mesa answers with its compatibility
// context). Needs a display: run the tests under xvfb-run.

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "support/recordingSystem.h"
#include "support/tempDir.h"

// Records messages like RecordingSystem and answers for the test window: its
// OpenGL library, entry points, swaps and message boxes. Error prints
// "Error - <message>" to stderr and ends the process with status 1, as the
// real system does.
class GLTestSystem : public RecordingSystem {
public:
    SDL_Window* GetWindow() override;
    void* GetProcAddress(const char* name) override;
    void* LoadObject(const char* file) override;
    void* LoadFunction(void* library, const char* name) override;
    void UnloadObject(void* library) override;
    void SwapBuffers() override;
    [[noreturn]] void Error(const char* format, ...) override;
    // Answered by QEL_MESSAGEBOX_ANSWER, as the game's system object does.
    int32 ShowMessageBox(const qelMessageBoxDesc& desc) override;
};

class TestGLWindow {
public:
    static constexpr int WIDTH = 320;
    static constexpr int HEIGHT = 240;

    // Makes the window and its context on the first call; false when that
    // fails (the reason is in LastError).
    static bool Open();
    static SDL_Window* Window();
    static const std::string& LastError();
};

// The game's data file (under data/) as text, "" when it is missing.
std::string ReadGameDataFile(const std::string& name);

// For benchmarks: opens the window, makes the folder the base path with the
// game's default shader in it as a loose file (developer mode on) and brings
// the rendering interface up; false when the window does not open.
bool OpenBenchGLContext(TempDir& dir);

// Opens the window, installs a GLTestSystem with its base path in a fresh
// temporary folder and brings the rendering interface up. The game's default
// shader is there as a loose file (developer mode is on for the test).
//
// Uniform blocks are emulated unless the test asks for real uniform buffers:
// then the folder holds a user configuration, so the first-run rule of the
// context does not turn them off.
class GLContextTest : public testing::Test {
protected:
    enum uniformMode_t { EMULATED_UNIFORM_BLOCKS, UNIFORM_BUFFERS };

    explicit GLContextTest(uniformMode_t mode = EMULATED_UNIFORM_BLOCKS);
    ~GLContextTest() override;
    void SetUp() override;

    static std::string ReadDataFile(const std::string& name) { return ReadGameDataFile(name); }

    GLTestSystem m_system;
    TempDir m_baseDir;
    uniformMode_t m_uniformMode;

private:
    std::string m_savedBasePath;
    std::string m_savedDeveloper;
    std::string m_savedUniformBuffers;
};

/*
 * Declares the one object through which the engine reaches the window, the logs, message boxes and
 * other services of the platform. Main drives the private start-up steps, and Shutdown releases
 * what they left in the members. The public calls work on the same members, where a null window or
 * context means that it does not exist.
 */
#pragma once
// The system object over SDL2.

#include <cstdio>

#include "system/system.h"

// Declared here so that users of this header need not include SDL. The typedef repeats SDL's own,
// which C++ allows as long as both are identical.
struct SDL_Surface;
typedef void* SDL_GLContext;

class qelSystemSDL : public qelSystem {
public:
    // Must stay constexpr, because the global object is constinit. A member whose initial value
    // needs code at run time would stop that from compiling.
    constexpr qelSystemSDL() = default;

    void Main(int argc, char** argv) override;
    void Init() override;
    // Ends in std::exit, so callers must not expect to continue.
    [[noreturn]] void Shutdown() override;
    void SwapBuffers() override;
    void Reserved0() override {}

    // The positions count the hidden object pointer as 1: the format is argument 2 and its values
    // start at 3. CPrintf takes a color first, which moves both up by one.
    void Log(const char* format, ...) override QEL_PRINTF(2, 3);
    void Printf(const char* format, ...) override QEL_PRINTF(2, 3);
    void CPrintf(const qelColor4b& color, const char* format, ...) override QEL_PRINTF(3, 4);
    void Warning(const char* format, ...) override QEL_PRINTF(2, 3);
    void VWarning(const char* format, va_list args) override;
    void DPrintf(const char* format, ...) override QEL_PRINTF(2, 3);
    // Callers rely on this not returning: GetWindowPtr goes on to read data that is only filled in
    // on success.
    [[noreturn]] void Error(const char* format, ...) override QEL_PRINTF(2, 3);
    int32 Info(const char* format, ...) override QEL_PRINTF(2, 3);
    int32 ShowMessageBox(const qelMessageBoxDesc& desc) override;

    void SetSwapInterval(int32 interval) override;
    uint32 GetWindowFlags() override;
    const char* GetWindowTitle() override;
    void SetWindowTitle(const char* text) override;
    void SetWindowGrab(bool grab) override;
    void WarpMouse() override;
    void* GetProcAddress(const char* name) override;
    const char* GetBasePath() override;
    const char* GetClipboardText() override;
    void SetClipboardText(const char* text) override;
    void GetDisplayModes(qelArray<qelDisplayMode>& modes) override;
    void* LoadObject(const char* file) override;
    void* LoadFunction(void* library, const char* name) override;
    void UnloadObject(void* library) override;
    void GetDateString(qelDateRecord& date) override;
    const char* GetDisplayName(int32 index) override;
    int32 GetDisplayCount() override { return m_numDisplays; }
    void DebugBreak() override;
    int32 GetCPUCount() override;
    void* GetWindowPtr() override;
    SDL_Window* GetWindow() override { return m_pWindow; }

    // Video: the window and its OpenGL context from the v_* cvars and the
    // command line.
    void InitVideo();
    void SetupFirstTimeResolutionSetting();
    void ApplyPendingDisplayMode();

    int32 VideoWidth() const override { return m_width; }
    int32 VideoHeight() const override { return m_height; }

private:
    void StartUp(int argc, char** argv);
    void ShowSplash();
    void HideSplash();
    void PrintColored(const qelColor4b& color, const char* format, va_list args);
    void CloseLogs();
    // What was logged before "stdout.txt" opened (the online service signs
    // in first) written at its head, once it is open.
    void RepeatEarlyLog();
    void ReadVideoSettings(bool& windowed);
    void ValidateBufferSizes();
    uint32 PrepareWindowFlags(bool windowed);
    void CreateMainWindow(uint32 flags);
    void SetFullscreenMode();
    void CreateGLContext();

    int32 m_width = 0;
    int32 m_height = 0;
    int32 m_numDisplays = 0;
    int32 m_displayIndex = 0;
    float m_aspectRatio = 0.0f;
    float m_inversePixelCount = 0.0f;
    bool m_bWindowed = false;
    // Allocated by SDL on the first GetBasePath; pointers handed out before are invalid after
    // Shutdown.
    char* m_pBasePath = nullptr;
    // The copy last handed out. The next GetClipboardText frees it, so a caller who needs the text
    // longer must copy it.
    char* m_pClipboardText = nullptr;
    SDL_Window* m_pWindow = nullptr;
    SDL_GLContext m_glContext = nullptr;
    // Set only while the splash is up, and separate from the main window.
    SDL_Window* m_pSplashWindow = nullptr;
    // Can be null while the splash window exists, if the picture could not be converted.
    SDL_Surface* m_pSplashSurface = nullptr;
    // Null before the log opens, if opening failed, and after CloseLogs. In the second case early
    // lines go on being kept.
    FILE* m_pStdout = nullptr;
    // Set once "stdout.txt" has opened; from then on nothing is kept to repeat.
    bool m_bLogOpened = false;
    FILE* m_pStderr = nullptr;
};

extern qelSystemSDL g_systemSDL;

#pragma once
// The system object: the platform layer's root. It starts, runs and stops the
// program and carries every message of the engine (prints, warnings,
// developer prints, the fatal error and message boxes).

#include <cstdarg>

#include "core/types.h"

class qelStr;
struct SDL_Window;

struct qelMessageBoxButton {
    int32 flags;  // SDL_MESSAGEBOX_BUTTON_* defaults for Return and Escape
    int32 id;
    const char* text;
};

struct qelMessageBoxDesc {
    static constexpr int MAX_BUTTONS = 8;
    int32 flags;  // SDL_MESSAGEBOX_ERROR / WARNING / INFORMATION
    const char* title;
    const char* message;
    int32 numButtons;
    qelMessageBoxButton buttons[MAX_BUTTONS];
};

struct qelDateRecord {
    int32 seconds;
    int32 minutes;
    int32 hours;
    int32 day;    // of the month
    int32 month;  // 0-11
    int32 year;   // years since 1900
    qelStr* pText;  // asctime text followed by a newline (filled when not null)
};

struct qelDisplayMode {
    int32 width;
    int32 height;
    int32 refresh;
    float aspect;  // width / height
};

template <typename T>
class qelArray;

#if defined(__GNUC__)
#define QEL_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define QEL_PRINTF(fmt, args)
#endif

class qelSystem {
public:
    virtual ~qelSystem() = default;

    virtual void Main(int argc, char** argv) = 0;
    virtual void Init() = 0;
    [[noreturn]] virtual void Shutdown() = 0;
    virtual void SwapBuffers() = 0;
    virtual void Reserved0() = 0;
    virtual void Reserved1() {}
    virtual void SetSwapInterval(int32 interval) {}
    virtual uint32 GetWindowFlags() { return 0; }
    virtual const char* GetWindowTitle() { return nullptr; }
    virtual void SetWindowTitle(const char* text) {}
    virtual void SetWindowGrab(bool grab) {}
    virtual void WarpMouse() {}
    virtual void* GetProcAddress(const char* name) { return nullptr; }
    virtual int32 CheckParam(const char* name);
    virtual const char* GetBasePath() { return nullptr; }
    virtual void Log(const char* format, ...) QEL_PRINTF(2, 3) {}
    virtual void Printf(const char* format, ...) QEL_PRINTF(2, 3) {}
    virtual void CPrintf(const qelColor4b& color, const char* format, ...) QEL_PRINTF(3, 4) {}
    virtual void Warning(const char* format, ...) QEL_PRINTF(2, 3) {}
    virtual void VWarning(const char* format, va_list args) {}
    virtual void DPrintf(const char* format, ...) QEL_PRINTF(2, 3) {}
    [[noreturn]] virtual void Error(const char* format, ...) QEL_PRINTF(2, 3);
    virtual int32 Info(const char* format, ...) QEL_PRINTF(2, 3) { return -1; }
    virtual int32 ShowMessageBox(const qelMessageBoxDesc& desc) { return -1; }
    virtual bool FileExists(const char* name);
    virtual bool ExecConfig(const char* name);
    virtual void WriteConfig(const char* name);
    virtual const char* GetClipboardText() { return nullptr; }
    virtual void SetClipboardText(const char* text) {}
    virtual void GetDisplayModes(qelArray<qelDisplayMode>& modes) {}
    virtual void* LoadObject(const char* file) { return nullptr; }
    virtual void* LoadFunction(void* library, const char* name) { return nullptr; }
    virtual void UnloadObject(void* library) {}
    virtual void GetDateString(qelDateRecord& date) {}
    virtual const char* GetDisplayName(int32 index) { return nullptr; }
    // The displays found when the video started; 0 before.
    virtual int32 GetDisplayCount() { return 0; }
    virtual void DebugBreak() {}
    virtual int32 GetCPUCount() { return 0; }
    virtual void* GetWindowPtr() { return nullptr; }
    virtual SDL_Window* GetWindow() { return nullptr; }

    // The window's size in pixels; 0 by 0 without a window.
    virtual void GetWindowSize(int32& width, int32& height);
    // The size the video was set up with; 0 before.
    virtual int32 VideoWidth() const { return 0; }
    virtual int32 VideoHeight() const { return 0; }

    bool IsQuitting() const { return Sys_IsQuitting(); }
    void SetQuitting(bool quitting) { s_bQuitting = quitting; }
    // The same flag for the destructors of static objects, which may run
    // after the system object itself is gone.
    static bool Sys_IsQuitting() { return s_bQuitting; }

    // The exit status that Shutdown ends the process with: 0 for an orderly
    // quit, non-zero once something has failed (a refused assertion).
    void SetExitCode(int code) { m_exitCode = code; }
    int ExitCode() const { return m_exitCode; }

    int32 ArgCount() const { return m_argc; }
    char** ArgValues() const { return m_argv; }
    void SetArgs(int argc, char** argv) {
        m_argc = argc;
        m_argv = argv;
    }

protected:
    static inline constinit bool s_bQuitting = false;
    int m_exitCode = 0;
    int32 m_argc = 0;
    char** m_argv = nullptr;
};

extern qelSystem* g_pSystem;

// Print colours shared by every message.
constexpr qelColor4b COLOR_PRINT = {255, 255, 255, 255};
constexpr qelColor4b COLOR_WARNING = {255, 255, 0, 255};
constexpr qelColor4b COLOR_DEVELOPER = {224, 224, 224, 255};
constexpr qelColor4b COLOR_HEADER = {0, 255, 0, 255};
constexpr qelColor4b COLOR_NAME = {0, 255, 255, 255};

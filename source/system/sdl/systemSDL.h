#pragma once
// The system object over SDL2.

#include <cstdio>

#include "system/system.h"

struct SDL_Surface;
typedef void* SDL_GLContext;

class qelSystemSDL : public qelSystem {
public:
    constexpr qelSystemSDL() = default;

    void Main(int argc, char** argv) override;
    void Init() override;
    [[noreturn]] void Shutdown() override;
    void SwapBuffers() override;
    void Reserved0() override {}

    void Log(const char* format, ...) override QEL_PRINTF(2, 3);
    void Printf(const char* format, ...) override QEL_PRINTF(2, 3);
    void CPrintf(const qelColor4b& color, const char* format, ...) override QEL_PRINTF(3, 4);
    void Warning(const char* format, ...) override QEL_PRINTF(2, 3);
    void VWarning(const char* format, va_list args) override;
    void DPrintf(const char* format, ...) override QEL_PRINTF(2, 3);
    [[noreturn]] void Error(const char* format, ...) override QEL_PRINTF(2, 3);
    int32 Info(const char* format, ...) override QEL_PRINTF(2, 3);
    int32 ShowMessageBox(const qelMessageBoxDesc& desc) override;

    SDL_Window* GetWindow() override { return m_pWindow; }

private:
    void PrintColored(const qelColor4b& color, const char* format, va_list args);
    void CloseLogs();

    SDL_Window* m_pWindow = nullptr;
    SDL_GLContext m_glContext = nullptr;
    FILE* m_pStdout = nullptr;
    FILE* m_pStderr = nullptr;
};

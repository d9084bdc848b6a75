// Printing, the fatal error and message boxes of the SDL system object.

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "core/console.h"
#include "core/cvarSystem.h"
#include "system/sdl/messageBox.h"
#include "system/sdl/systemSDL.h"

namespace {

constexpr int MESSAGE_BUFFER_SIZE = 4096;
constexpr int LOG_LINE_SIZE = 3584;
constexpr size_t EARLY_LOG_SIZE = 16384;

// One buffer serves every message: a message's text lives until the next one.
char s_message[MESSAGE_BUFFER_SIZE];

// Where a box's text is cut: the whole goes to the log.
constexpr char CUT_NOTE[] = "...\n(cut here: the whole text is in stdout.txt)";

// A text longer than the buffer whole, for the log; empty when it fitted.
std::string s_wholeMessage;

void FormatMessage(const char* format, va_list args) {
    std::vsnprintf(s_message, sizeof(s_message), format, args);
    s_message[MESSAGE_BUFFER_SIZE - 1] = '\0';
}

// The text of an error or a question: one that does not fit is cut after
// its last whole line that leaves room for the note saying where the whole
// is (a compiler's report of many errors would otherwise stop mid-line).
void FormatBoxMessage(const char* format, va_list args) {
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(s_message, sizeof(s_message), format, args);
    s_message[MESSAGE_BUFFER_SIZE - 1] = '\0';
    s_wholeMessage.clear();
    if (length >= MESSAGE_BUFFER_SIZE) {
        s_wholeMessage.resize(static_cast<size_t>(length) + 1);
        std::vsnprintf(s_wholeMessage.data(), s_wholeMessage.size(), format, again);
        s_wholeMessage.resize(static_cast<size_t>(length));
        size_t cut = MESSAGE_BUFFER_SIZE - sizeof(CUT_NOTE);
        const char* lineEnd = static_cast<const char*>(memrchr(s_message, '\n', cut));
        if (lineEnd) cut = static_cast<size_t>(lineEnd - s_message) + 1;
        std::memcpy(s_message + cut, CUT_NOTE, sizeof(CUT_NOTE));
    }
    va_end(again);
}

// The lines logged before "stdout.txt" opened, as they were printed; what
// does not fit is left to the terminal alone.
char s_earlyLog[EARLY_LOG_SIZE];
size_t s_earlyLogLength = 0;

void KeepEarly(const char* text) {
    const size_t length = std::min(std::strlen(text), EARLY_LOG_SIZE - 1 - s_earlyLogLength);
    std::memcpy(s_earlyLog + s_earlyLogLength, text, length);
    s_earlyLogLength += length;
    s_earlyLog[s_earlyLogLength] = '\0';
}

bool DeveloperMode() { return std::atoi(Cvar_VariableString("developer")) > 0; }

// Errors, questions and boxes also go to "stderr.txt", each with its prefix.
// A message that was cut goes to the log whole, past the log's line size.
void ReportToStderr(qelSystem& system, const char* prefix, const char* text) {
    std::fprintf(stderr, "%s - %s\n", prefix, text);
    std::fflush(stderr);
    if (s_wholeMessage.empty()) {
        system.Log("%s", text);
        return;
    }
    system.Log("%s (whole):\n", prefix);
    std::fputs(s_wholeMessage.c_str(), stdout);
    std::fputs("\n", stdout);
    std::fflush(stdout);
}

}  // namespace

void qelSystemSDL::Log(const char* format, ...) {
    char line[LOG_LINE_SIZE];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);

    std::time_t now = std::time(nullptr);
    std::tm local = {};
    localtime_r(&now, &local);
    char stamped[LOG_LINE_SIZE + 16];
    std::snprintf(stamped, sizeof(stamped), "%02d:%02d:%02d: %s", local.tm_hour, local.tm_min, local.tm_sec, line);
    std::fputs(stamped, stdout);
    std::fflush(stdout);
    if (!m_bLogOpened) KeepEarly(stamped);
}

void qelSystemSDL::RepeatEarlyLog() {
    if (!m_pStdout) return;
    m_bLogOpened = true;
    std::fputs(s_earlyLog, stdout);
    std::fflush(stdout);
    s_earlyLogLength = 0;
    s_earlyLog[0] = '\0';
}

void qelSystemSDL::PrintColored(const qelColor4b& color, const char* format, va_list args) {
    FormatMessage(format, args);
    g_console.Print(color, s_message);
    Log("%s", s_message);
}

void qelSystemSDL::Printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    PrintColored(COLOR_PRINT, format, args);
    va_end(args);
}

void qelSystemSDL::CPrintf(const qelColor4b& color, const char* format, ...) {
    va_list args;
    va_start(args, format);
    PrintColored(color, format, args);
    va_end(args);
}

void qelSystemSDL::Warning(const char* format, ...) {
    va_list args;
    va_start(args, format);
    VWarning(format, args);
    va_end(args);
}

void qelSystemSDL::VWarning(const char* format, va_list args) { PrintColored(COLOR_WARNING, format, args); }

void qelSystemSDL::DPrintf(const char* format, ...) {
    if (!DeveloperMode()) return;
    va_list args;
    va_start(args, format);
    PrintColored(COLOR_DEVELOPER, format, args);
    va_end(args);
}

void qelSystemSDL::Error(const char* format, ...) {
    va_list args;
    va_start(args, format);
    FormatBoxMessage(format, args);
    va_end(args);

    ReportToStderr(*this, "Error", s_message);
    if (m_pWindow) SDL_SetWindowGrab(m_pWindow, SDL_FALSE);

    qelMessageBoxDesc desc = {};
    desc.flags = SDL_MESSAGEBOX_ERROR;
    desc.title = "Error";
    desc.message = s_message;
    desc.numButtons = 1;
    desc.buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 0, "OK"};
    Sys_RunMessageBox(desc, m_pWindow);

    CloseLogs();
    // A fatal error is a failure: the exit status says so.
    std::_Exit(1);
}

int32 qelSystemSDL::Info(const char* format, ...) {
    va_list args;
    va_start(args, format);
    FormatBoxMessage(format, args);
    va_end(args);

    ReportToStderr(*this, "Info", s_message);

    qelMessageBoxDesc desc = {};
    desc.flags = SDL_MESSAGEBOX_INFORMATION;
    desc.title = "Info";
    desc.message = s_message;
    desc.numButtons = 2;
    desc.buttons[0] = {0, 1, "No"};
    desc.buttons[1] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 0, "Yes"};
    return Sys_RunMessageBox(desc, nullptr);
}

int32 qelSystemSDL::ShowMessageBox(const qelMessageBoxDesc& desc) {
    s_wholeMessage.clear();
    ReportToStderr(*this, "ShowMessageBox", desc.message);
    return Sys_RunMessageBox(desc, nullptr);
}

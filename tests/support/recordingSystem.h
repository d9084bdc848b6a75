#pragma once
// A system object that records every message instead of printing it, with
// the kind and colour of each; installed as g_pSystem for its scope.

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/kstring.h"
#include "system/system.h"

class RecordingSystem : public qelSystem {
public:
    enum Kind { PRINT, WARNING };

    struct Message {
        Kind kind;
        qelColor4b color;
        std::string text;
    };

    RecordingSystem() : m_pPrevious(g_pSystem) { g_pSystem = this; }

    // The date text answered when set (a test's fixed clock); else none.
    // The seconds are the test's too.
    void GetDateString(qelDateRecord& date) override {
        if (date.pText && !dateText.empty()) *date.pText = dateText.c_str();
        date.seconds = dateSeconds;
    }
    std::string dateText;
    int32 dateSeconds = 0;
    ~RecordingSystem() override { g_pSystem = m_pPrevious; }

    void Main(int, char**) override {}
    void Init() override {}
    [[noreturn]] void Shutdown() override { std::abort(); }
    void SwapBuffers() override {}
    void Reserved0() override {}

    void Printf(const char* format, ...) override {
        va_list args;
        va_start(args, format);
        Record(PRINT, COLOR_PRINT, format, args);
        va_end(args);
    }
    void CPrintf(const qelColor4b& color, const char* format, ...) override {
        va_list args;
        va_start(args, format);
        Record(PRINT, color, format, args);
        va_end(args);
    }
    void Warning(const char* format, ...) override {
        va_list args;
        va_start(args, format);
        VWarning(format, args);
        va_end(args);
    }
    void VWarning(const char* format, va_list args) override { Record(WARNING, COLOR_WARNING, format, args); }
    // Developer lines are kept apart, so the other messages read the same
    // whether or not the developer mode would show them.
    void DPrintf(const char* format, ...) override {
        char text[4096];
        va_list args;
        va_start(args, format);
        vsnprintf(text, sizeof(text), format, args);
        va_end(args);
        developerLines.push_back(text);
    }
    std::vector<std::string> developerLines;
    // Lines written to the log alone (not the console), kept apart as well.
    void Log(const char* format, ...) override {
        char text[4096];
        va_list args;
        va_start(args, format);
        vsnprintf(text, sizeof(text), format, args);
        va_end(args);
        logLines.push_back(text);
    }
    std::vector<std::string> logLines;

    // Every message's text joined, in order.
    std::string All() const {
        std::string all;
        for (const Message& m : messages) all += m.text;
        return all;
    }
    std::vector<std::string> Warnings() const {
        std::vector<std::string> warnings;
        for (const Message& m : messages) {
            if (m.kind == WARNING) warnings.push_back(m.text);
        }
        return warnings;
    }
    void Forget() { messages.clear(); }

    // A window size of the test's choosing instead of the real window's.
    void GetWindowSize(int32& width, int32& height) override {
        if (windowWidth < 0) return qelSystem::GetWindowSize(width, height);
        width = windowWidth;
        height = windowHeight;
    }
    int32 windowWidth = -1;
    int32 windowHeight = -1;

    // The clipboard's text while set; the platform offers none otherwise.
    const char* GetClipboardText() override { return offersClipboard ? clipboardText.c_str() : nullptr; }
    std::string clipboardText;
    bool offersClipboard = false;

    std::vector<Message> messages;

private:
    void Record(Kind kind, const qelColor4b& color, const char* format, va_list args) {
        char text[4096];
        std::vsnprintf(text, sizeof(text), format, args);
        messages.push_back({kind, color, text});
    }

    qelSystem* m_pPrevious;
};

inline bool SameColor(const qelColor4b& a, const qelColor4b& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

// Prints a fatal error before ending, as the game's system object does, so
// that death tests can match the message.
class PrintingErrors : public RecordingSystem {
public:
    [[noreturn]] void Error(const char* format, ...) override {
        va_list args;
        va_start(args, format);
        std::vfprintf(stderr, format, args);
        va_end(args);
        std::_Exit(1);
    }
};

#pragma once
// The system object of the build tools: messages go to standard error with
// the tool's name in front, warnings are counted, and an error (a parser
// error among them) ends the tool with status 1. No window, no message box.

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "system/system.h"

class qelToolSystem : public qelSystem {
public:
    explicit qelToolSystem(const char* name) : m_name(name) {}

    void Main(int, char**) override {}
    void Init() override {}
    [[noreturn]] void Shutdown() override { std::exit(1); }
    void SwapBuffers() override {}
    void Reserved0() override {}
    void Warning(const char* format, ...) override {
        va_list args;
        va_start(args, format);
        VWarning(format, args);
        va_end(args);
    }
    void VWarning(const char* format, va_list args) override {
        std::fprintf(stderr, "%s: warning: ", m_name);
        std::vfprintf(stderr, format, args);
        m_warnings++;
    }
    [[noreturn]] void Error(const char* format, ...) override {
        va_list args;
        va_start(args, format);
        std::fprintf(stderr, "%s: error: ", m_name);
        std::vfprintf(stderr, format, args);
        std::fputc('\n', stderr);
        va_end(args);
        std::exit(1);
    }
    int32 ShowMessageBox(const qelMessageBoxDesc& desc) override {
        std::fprintf(stderr, "%s: %s\n", m_name, desc.message);
        return -1;
    }

    int32 m_warnings = 0;

private:
    const char* m_name;
};

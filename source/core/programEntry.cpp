/*
 * Runs the program's body and turns a false result from the crash filter, or an exception that
 * escapes, into one fatal message.
 */
#include "core/programEntry.h"

#include <cstdio>
#include <exception>

namespace {

constexpr size_t MESSAGE_SIZE = 1024;

}  // namespace

int Sys_ProgramEntry(int argc, char** argv, qelProgramBody body, qelFatalReport fatal) {
    try {
        if (!Sys_RunUnderCrashFilter(body, argc, argv)) fatal("Exception caught in main: see CRASHLOG.TXT for info\n");
    } catch (const std::exception& e) {
        char message[MESSAGE_SIZE];
        // An exception text too long for the buffer is cut, still terminated.
        std::snprintf(message, sizeof(message), "Standard exception caught in main: %s\n", e.what());
        fatal(message);
    } catch (...) {
        fatal("Unknown exception caught in main\n");
    }
    return 0;
}

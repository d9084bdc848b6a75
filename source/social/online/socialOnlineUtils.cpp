/*
 * Writes the service log and turns the service's errors into text. A print opens the file when
 * none is open, trying the working folder and then the folders the environment names. The open
 * file and its path are set together and reset together on closing. The report functions pass
 * their line to the print, which sends it to the file, if one opened, and to the console.
 */
#include "social/online/socialOnlineUtils.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

#include "system/system.h"

namespace {

FILE* s_logFile = nullptr;
std::string s_logPath;

const char* const ERROR_TYPE_TEXTS[] = {"Unauthorized access", "Invalid argument", "Invalid state", "Runtime error"};

// A folder named by a setting, with the separator the value does not end in
// already (a value that uses back-slashes only is taken as it is written).
std::string LogPathIn(const char* folder) {
    const std::string value = folder;
    size_t separator = value.rfind('/');
    if (separator == std::string::npos) separator = value.rfind('\\');
    // "/tmp/" has its separator at 4, the last index, so nothing is added; "/tmp" has it at 0 and
    // gets a "/".
    const bool endsInSeparator = separator != std::string::npos && separator == value.size() - 1;
    return value + (endsInSeparator ? "" : "/") + ONLINE_LOG_NAME;
}

bool OpenAt(const std::string& path) {
    s_logFile = std::fopen(path.c_str(), "w");
    if (!s_logFile) return false;
    s_logPath = path;
    return true;
}

void OpenLog() {
    if (OpenAt(ONLINE_LOG_NAME)) return;
    for (const char* setting : {"TMPDIR", "TEMP"}) {
        const char* folder = std::getenv(setting);
        if (folder && *folder && OpenAt(LogPathIn(folder))) return;
    }
}

}  // namespace

void qelOnlineLogPrint(const char* format, ...) {
    if (!s_logFile) OpenLog();
    va_list args;
    va_start(args, format);
    if (s_logFile) {
        va_list copy;
        // Formatting uses up an argument list, so the file gets a copy and the console the
        // original.
        va_copy(copy, args);
        std::vfprintf(s_logFile, format, copy);
        va_end(copy);
        std::fflush(s_logFile);
    }
    g_pSystem->VWarning(format, args);
    va_end(args);
}

const char* qelOnlineLogPath() { return s_logPath.c_str(); }

void qelOnlineLogClose() {
    if (s_logFile) std::fclose(s_logFile);
    s_logFile = nullptr;
    s_logPath.clear();
}

std::string qelOnlineErrorReason(const qelOnline::Error& error) {
    std::string reason = error.GetMessage();
    const std::string named = std::string(error.GetName()) + ": ";
    // With the name "Init", "Init: no network" becomes "no network"; the same words further inside
    // the message stay.
    if (reason.rfind(named, 0) == 0) reason.erase(0, named.size());
    if (!reason.empty()) return reason;
    const int32 type = error.GetType();
    // Type 1 gives "Invalid argument"; -1 or 4 gives "Unknown".
    return type >= 0 && type < static_cast<int32>(std::size(ERROR_TYPE_TEXTS)) ? ERROR_TYPE_TEXTS[type] : "Unknown";
}

void qelOnlineReportError(const qelOnline::Error& error, const char* file, int line) {
    qelOnlineLogPrint("Online service exception caught at %s:%d (%s): %s\n", file, line, error.GetName(),
                      qelOnlineErrorReason(error).c_str());
}

void qelOnlineReportUnknown(const char* file, int line) {
    qelOnlineLogPrint("Unknown exception caught at %s:%d\n", file, line);
}

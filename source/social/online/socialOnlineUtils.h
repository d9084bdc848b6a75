#pragma once
// The service log, "qelMirelOnline.log", and the guard every call into the
// online service goes through: the service's own errors and any other
// exception are written to the log with the place of the call, and the
// caller goes on with its failure value. There is no guard against
// processor faults: such a fault reaches the engine's crash log.

#include <source_location>
#include <string>

#include "core/types.h"
#include "social/online/qelOnline.h"
#include "system/system.h"

constexpr const char* ONLINE_LOG_NAME = "qelMirelOnline.log";

// Writes the text to the service log (opened on first use, in the working
// folder, else in TMPDIR, else in TEMP; tried again at every print while
// none opens) and to the console as a warning.
void qelOnlineLogPrint(const char* format, ...) QEL_PRINTF(1, 2);
// The path of the open service log; "" while none is open.
const char* qelOnlineLogPath();
// Closes the service log; the next print opens (and empties) it anew.
void qelOnlineLogClose();

// What went wrong, as a player may read it: the error's message without the
// operation's name before it (the report names the operation already), or
// the error type's text when the message says nothing.
std::string qelOnlineErrorReason(const qelOnline::Error& error);
void qelOnlineReportError(const qelOnline::Error& error, const char* file, int line);
void qelOnlineReportUnknown(const char* file, int line);

// Runs the call; an exception it throws is reported with the caller's place
// (and its reason kept in `reason`, when given) and makes the answer false.
template <typename CALL>
bool qelOnlineGuardedWithReason(CALL call, std::string* reason,
                                const std::source_location& where = std::source_location::current()) {
    try {
        call();
        return true;
    } catch (const qelOnline::Error& error) {
        qelOnlineReportError(error, where.file_name(), static_cast<int>(where.line()));
        if (reason) *reason = qelOnlineErrorReason(error);
    } catch (...) {
        qelOnlineReportUnknown(where.file_name(), static_cast<int>(where.line()));
        if (reason) *reason = "an unknown exception";
    }
    return false;
}

template <typename CALL>
bool qelOnlineGuarded(CALL call, const std::source_location& where = std::source_location::current()) {
    return qelOnlineGuardedWithReason(call, nullptr, where);
}

// Deletes a listener of the service (its unregistering is a service call
// too) and leaves the pointer null.
template <typename LISTENER>
void qelOnlineRelease(LISTENER*& listener, const std::source_location& where = std::source_location::current()) {
    if (!listener) return;
    LISTENER* released = listener;
    listener = nullptr;
    qelOnlineGuarded([released] { delete released; }, where);
}

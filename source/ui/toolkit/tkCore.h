#pragma once
// The toolkit core's start-up and its process-wide services: the flags it
// was started with, the clock it reads through a time-operations record, the
// last error text, the fatal-error hook and the configuration object.

#include "core/types.h"

class qelTkObject;

// Start-up flags. Only software timers exist (timers run from
// qelTkProcessTimeouts), so the timer flag is accepted and changes nothing.
constexpr uint32 QEL_TK_VERBOSE = 0x01;
constexpr uint32 QEL_TK_SOFT_TIMERS = 0x04;

// The clock: ticks in milliseconds and a delay. Init and destroy may be null.
struct qelTkTimeOps {
    const char* name;
    void (*init)();
    void (*destroy)();
    uint32 (*ticks)();
    void (*delay)(uint32 milliseconds);
};

// Names of the configuration object's variables.
constexpr const char* QEL_TK_CONFIG_FONT_SIZE = "font.size";
constexpr const char* QEL_TK_CONFIG_KEY_DELAY = "kbd.delay";    // ms before a held key repeats
constexpr const char* QEL_TK_CONFIG_KEY_REPEAT = "kbd.repeat";  // ms between repeats
constexpr int32 QEL_TK_DEFAULT_FONT_SIZE = 14;
constexpr int32 QEL_TK_DEFAULT_KEY_DELAY = 250;
constexpr int32 QEL_TK_DEFAULT_KEY_REPEAT = 35;

// False (with the error text) when the core runs already or the
// configuration object cannot be made. The program name may be null.
bool qelTkInitCore(const char* programName, uint32 flags);
// Destroys the configuration object and forgets the clock; every object the
// caller made must be gone by then.
void qelTkDestroyCore();
bool qelTkCoreRunning();
uint32 qelTkCoreFlags();

// Null puts the default steady clock back. The old record's destroy and the
// new one's init run.
void qelTkSetTimeOps(const qelTkTimeOps* ops);
const qelTkTimeOps& qelTkGetTimeOps();
uint32 qelTkGetTicks();
void qelTkDelay(uint32 milliseconds);

// The last failure's text ("Out of memory", ...).
void qelTkSetError(const char* format, ...) __attribute__((format(printf, 1, 2)));
const char* qelTkGetError();

// What a failure that cannot be reported to a caller does. Without a hook the
// message goes to the standard error and the process aborts.
using qelTkFatalFn = void (*)(const char* message);
void qelTkSetFatalCallback(qelTkFatalFn callback);
[[noreturn]] void qelTkFatal(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The configuration object, with the variables named above (null while the
// core is not running).
qelTkObject* qelTkConfig();

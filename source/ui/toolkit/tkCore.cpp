/*
 * Starts and stops what the whole toolkit shares: the two core classes, the config object, the
 * clock, and the error and fatal reporting. qelTkInitCore registers the classes before it makes
 * the config object from one of them; qelTkDestroyCore frees text states, fonts and style sheets
 * first, then the config object, and unregisters the classes last. Clock and error calls work
 * outside that span too, because their variables are set at compile time.
 */
#include "ui/toolkit/tkCore.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "framework/kstring.h"
#include "ui/toolkit/tkClass.h"
#include "ui/toolkit/tkFont.h"
#include "ui/toolkit/tkObject.h"
#include "ui/toolkit/tkStyle.h"
#include "ui/toolkit/tkText.h"

namespace {

constexpr int32 ERROR_TEXT_SIZE = 512;

qelTkClass s_configClass = {"AG_Config", sizeof(qelTkObject), nullptr, nullptr, nullptr, nullptr, nullptr,
                            {}, {}, nullptr};

constinit bool s_bRunning = false;
constinit uint32 s_flags = 0;
constinit char s_errorText[ERROR_TEXT_SIZE] = {};
constinit qelTkFatalFn s_fatalCallback = nullptr;
constinit qelTkObject* s_pConfig = nullptr;

// The default clock: a steady clock counted from the first reading.
uint32 SteadyTicks() {
    // Set by the first call, so counting starts near 0 there. The 32-bit count wraps after about
    // 49.7 days; an unsigned difference of two readings stays right across one wrap.
    static const auto start = std::chrono::steady_clock::now();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    return static_cast<uint32>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

void SteadyDelay(uint32 milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

constexpr qelTkTimeOps STEADY_TIME_OPS = {"steady", nullptr, nullptr, SteadyTicks, SteadyDelay};
// Never null, so the clock functions below call through it without a test.
constinit const qelTkTimeOps* s_pTimeOps = &STEADY_TIME_OPS;

bool MakeConfig() {
    s_pConfig = QEL_TK_OBJECT_NEW(nullptr, "config", s_configClass);
    if (!s_pConfig) return false;
    qelTkVariables& vars = s_pConfig->Vars();
    // Stops at the first value that can't be stored; the half-filled object is then destroyed and
    // the pointer cleared, so a later start begins afresh.
    if (vars.SetInt(QEL_TK_CONFIG_FONT_SIZE, QEL_TK_DEFAULT_FONT_SIZE) &&
        vars.SetInt(QEL_TK_CONFIG_KEY_DELAY, QEL_TK_DEFAULT_KEY_DELAY) &&
        vars.SetInt(QEL_TK_CONFIG_KEY_REPEAT, QEL_TK_DEFAULT_KEY_REPEAT)) {
        return true;
    }
    s_pConfig->Destroy();
    s_pConfig = nullptr;
    return false;
}

}  // namespace

bool qelTkInitCore(const char* /*programName*/, uint32 flags) {
    if (s_bRunning) {
        qelTkSetError("The toolkit core runs already");
        return false;
    }
    if (!qelTkRegisterClass(&g_tkObjectClass)) return false;
    if (!qelTkRegisterClass(&s_configClass) || !MakeConfig()) {
        // Also reached when the config class itself failed to register; unregistering a class that
        // isn't listed does nothing.
        qelTkUnregisterClass(&s_configClass);
        qelTkUnregisterClass(&g_tkObjectClass);
        return false;
    }
    // Stored only on success, so an error during start-up is kept as text but not printed.
    s_flags = flags;
    s_bRunning = true;
    return true;
}

void qelTkDestroyCore() {
    if (!s_bRunning) return;
    qelTkResetTextStates();
    qelTkFreeFonts();
    qelTkFreeStyleSheets();
    // Destroyed while its class is still registered.
    s_pConfig->Destroy();
    s_pConfig = nullptr;
    // Goes back to the steady clock and runs the destroy hook of the clock that was set.
    qelTkSetTimeOps(nullptr);
    qelTkUnregisterClass(&s_configClass);
    qelTkUnregisterClass(&g_tkObjectClass);
    s_flags = 0;
    s_bRunning = false;
}

bool qelTkCoreRunning() { return s_bRunning; }

uint32 qelTkCoreFlags() { return s_flags; }

void qelTkSetTimeOps(const qelTkTimeOps* ops) {
    const qelTkTimeOps* next = ops ? ops : &STEADY_TIME_OPS;
    // The old clock ends before the new one starts, and the pointer is switched before init, so an
    // init that reads the ticks gets its own clock. The record is kept by pointer and must outlive
    // its use.
    if (s_pTimeOps->destroy) s_pTimeOps->destroy();
    s_pTimeOps = next;
    if (s_pTimeOps->init) s_pTimeOps->init();
}

const qelTkTimeOps& qelTkGetTimeOps() { return *s_pTimeOps; }

uint32 qelTkGetTicks() { return s_pTimeOps->ticks(); }

void qelTkDelay(uint32 milliseconds) { s_pTimeOps->delay(milliseconds); }

void qelTkSetError(const char* format, ...) {
    va_list values;
    va_start(values, format);
    // One buffer serves all errors: a pointer from qelTkGetError shows the latest text, not the
    // one it was fetched for.
    qelStr::VSNPrintf(s_errorText, sizeof(s_errorText), format, values);
    va_end(values);
    if (s_flags & QEL_TK_VERBOSE) std::fprintf(stderr, "toolkit: %s\n", s_errorText);
}

const char* qelTkGetError() { return s_errorText; }

void qelTkSetFatalCallback(qelTkFatalFn callback) { s_fatalCallback = callback; }

void qelTkFatal(const char* format, ...) {
    // A buffer of its own leaves the last error text intact for the callback to read.
    char message[ERROR_TEXT_SIZE];
    va_list values;
    va_start(values, format);
    qelStr::VSNPrintf(message, sizeof(message), format, values);
    va_end(values);
    if (s_fatalCallback) s_fatalCallback(message);
    std::fprintf(stderr, "toolkit: fatal: %s\n", message);
    // Control doesn't come back to the caller, even if the callback returns.
    std::abort();
}

qelTkObject* qelTkConfig() { return s_pConfig; }

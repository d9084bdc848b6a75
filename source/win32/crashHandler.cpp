#include "win32/crashHandler.h"

#include <pthread.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "win32/crashLog.h"

namespace {

constexpr int FAULT_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP};
// Room for the handler's formatting, the unwinder and dladdr.
constexpr size_t MIN_ALT_STACK_SIZE = 64 * 1024;
// A frame that overflows may step over a small guard before it touches memory.
constexpr uintptr_t MIN_GUARD_SPAN = 64 * 1024;
constexpr char FAULT_MESSAGE[] = "Exception caught in main: see CRASHLOG.TXT for info\n";
constexpr char ERROR_PREFIX[] = "Error - ";
constexpr long SECONDS_PER_DAY = 24 * 60 * 60;

struct qelThreadCrashState {
    bool prepared;
    void* altStack;
    size_t altStackSize;
    stack_t previousAltStack;
    uintptr_t stackLow;
    uintptr_t stackHigh;
    uintptr_t guardSpan;
};

// Plain data only, so that the handler reads it without running any
// thread-local initialisation.
__attribute__((tls_model("initial-exec"))) thread_local qelThreadCrashState t_crash;

std::atomic<bool> s_installed{false};
// Local time's offset from UTC, read when the handler is installed: the
// handler itself may not ask for the time zone.
long s_utcOffsetSeconds = 0;
std::atomic<bool> s_entered{false};
sigjmp_buf s_entryJump;
pthread_t s_entryThread;
volatile sig_atomic_t s_entryArmed = 0;

void ReadStackBounds(qelThreadCrashState& state) {
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) return;
    void* low = nullptr;
    size_t size = 0;
    size_t guard = 0;
    if (pthread_attr_getstack(&attributes, &low, &size) == 0) {
        state.stackLow = reinterpret_cast<uintptr_t>(low);
        state.stackHigh = state.stackLow + size;
    }
    pthread_attr_getguardsize(&attributes, &guard);
    state.guardSpan = guard > MIN_GUARD_SPAN ? guard : MIN_GUARD_SPAN;
    pthread_attr_destroy(&attributes);
}

bool InGuardArea(uintptr_t address) {
    if (!t_crash.prepared || t_crash.stackLow == 0) return false;
    return address < t_crash.stackLow && address >= t_crash.stackLow - t_crash.guardSpan;
}

// The handler steps aside: the signal's default action ends the process.
void LeaveToDefaultAction(int signal) {
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigaction(signal, &action, nullptr);
    raise(signal);
}

// Appends to the buffer; only calls a signal handler may make.
size_t Append(char* buffer, size_t used, const char* text, size_t length) {
    memcpy(buffer + used, text, length);
    return used + length;
}

void WriteAll(int fd, const char* text, size_t length) {
    while (length > 0) {
        const ssize_t written = write(fd, text, length);
        if (written <= 0) return;
        text += written;
        length -= static_cast<size_t>(written);
    }
}

// A fault off the main thread never reaches the system object's fatal error:
// its two lines are written here, the log's as the system object writes its
// lines ("HH:MM:SS: " and the text).
void ReportFaultOffTheMainThread() {
    char line[128];
    size_t used = Append(line, 0, ERROR_PREFIX, sizeof(ERROR_PREFIX) - 1);
    used = Append(line, used, FAULT_MESSAGE, sizeof(FAULT_MESSAGE) - 1);
    WriteAll(STDERR_FILENO, line, used);

    timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    long second = (static_cast<long>(now.tv_sec) + s_utcOffsetSeconds) % SECONDS_PER_DAY;
    if (second < 0) second += SECONDS_PER_DAY;
    const long fields[3] = {second / 3600, second / 60 % 60, second % 60};
    used = 0;
    for (long field : fields) {
        const char digits[3] = {static_cast<char>('0' + field / 10), static_cast<char>('0' + field % 10), ':'};
        used = Append(line, used, digits, sizeof(digits));
    }
    used = Append(line, used, " ", 1);
    used = Append(line, used, FAULT_MESSAGE, sizeof(FAULT_MESSAGE) - 1);
    WriteAll(STDOUT_FILENO, line, used);
}

void OnFault(int signal, siginfo_t* info, void* rawContext) {
    if (!Sys_CrashFilter(signal, info, static_cast<const ucontext_t*>(rawContext))) {
        LeaveToDefaultAction(signal);
        return;
    }
    if (s_entryArmed && pthread_equal(pthread_self(), s_entryThread)) siglongjmp(s_entryJump, 1);
    // Any other thread cannot reach the entry code: it reports and ends here.
    ReportFaultOffTheMainThread();
    _exit(1);
}

size_t AltStackSize() {
    const long wanted = sysconf(_SC_SIGSTKSZ) * 4;
    return wanted > static_cast<long>(MIN_ALT_STACK_SIZE) ? static_cast<size_t>(wanted) : MIN_ALT_STACK_SIZE;
}

}  // namespace

int Sys_CrashFilter(int signal, const siginfo_t* info, const ucontext_t* context) {
    if (s_entered.exchange(true)) return 0;
    const uintptr_t address = reinterpret_cast<uintptr_t>(info->si_addr);
    qelCrashRecord record = {};
    record.code = Crash_ExceptionCode(signal, info->si_code, signal == SIGSEGV && InGuardArea(address));
    record.faultAddress = address;
    record.context = context;
    record.stackTop = t_crash.stackHigh;
    return Crash_WriteLog(record) ? 1 : 0;
}

void Sys_PrepareThreadForCrash() {
    if (t_crash.prepared) return;
    qelThreadCrashState state = {};
    ReadStackBounds(state);
    state.altStackSize = AltStackSize();
    state.altStack = mmap(nullptr, state.altStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (state.altStack == MAP_FAILED) return;
    stack_t stack = {};
    stack.ss_sp = state.altStack;
    stack.ss_size = state.altStackSize;
    if (sigaltstack(&stack, &state.previousAltStack) != 0) {
        munmap(state.altStack, state.altStackSize);
        return;
    }
    state.prepared = true;
    t_crash = state;
}

void Sys_ReleaseThreadCrashStack() {
    if (!t_crash.prepared) return;
    // Whatever stack the thread had before (a sanitizer's, say) comes back.
    stack_t previous = t_crash.previousAltStack;
    previous.ss_flags &= SS_DISABLE;
    sigaltstack(&previous, nullptr);
    munmap(t_crash.altStack, t_crash.altStackSize);
    t_crash = {};
}

void Sys_InstallCrashHandler() {
    if (s_installed.exchange(true)) return;
    const time_t now = time(nullptr);
    tm local = {};
    if (localtime_r(&now, &local)) s_utcOffsetSeconds = local.tm_gmtoff;
    Crash_PrepareLog();
    Sys_PrepareThreadForCrash();

    struct sigaction action = {};
    action.sa_sigaction = OnFault;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    // A second fault while the log is written meets a blocked signal, which
    // the kernel answers with the default action.
    sigemptyset(&action.sa_mask);
    for (int signal : FAULT_SIGNALS) sigaddset(&action.sa_mask, signal);
    for (int signal : FAULT_SIGNALS) sigaction(signal, &action, nullptr);
}

bool Sys_RunUnderCrashFilter(qelProgramBody body, int argc, char** argv) {
    Sys_InstallCrashHandler();
    s_entryThread = pthread_self();
    if (sigsetjmp(s_entryJump, 1) != 0) {
        s_entryArmed = 0;
        return false;
    }
    s_entryArmed = 1;
    body(argc, argv);
    s_entryArmed = 0;
    return true;
}

// The crash-test program: the program's entry code and the fault handler on
// their own, faulting as its one argument says. Like the game it writes
// "stdout.txt" and "stderr.txt" in its working folder, and the handler writes
// "CRASHLOG.TXT" beside the executable. Before it faults it writes the address
// range of the function that faults to "fault_function.txt".

#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

#include "core/programEntry.h"
#include "win32/crashLog.h"

// Exported (the program links with -rdynamic), so that dladdr finds their sizes.
extern "C" {

volatile int g_crashTestNever = -1;

__attribute__((noinline)) void CrashTest_NullWrite() {
    volatile int* volatile target = nullptr;
    *target = 1;
}

__attribute__((noinline)) int CrashTest_NullRead() {
    volatile int* volatile source = nullptr;
    return *source;
}

__attribute__((noinline)) int CrashTest_DivideByZero() {
    // Both volatile: 1 / x is folded into a comparison that never divides.
    volatile int numerator = 100;
    volatile int zero = 0;
    return numerator / zero;
}

__attribute__((noinline)) void CrashTest_Trap() { __builtin_trap(); }

__attribute__((noinline)) void CrashTest_Breakpoint() { __asm__ volatile("int3"); }

__attribute__((noinline)) int CrashTest_Recurse(int depth) {
    volatile char frame[256];
    frame[0] = static_cast<char>(depth);
    if (depth == g_crashTestNever) return 0;
    // Using the frame after the call keeps it from becoming a jump.
    return CrashTest_Recurse(depth + 1) + frame[0];
}

}  // extern "C"

namespace {

void DescribeFunction(const void* function) {
    Dl_info info = {};
    void* entry = nullptr;
    if (!dladdr1(function, &info, &entry, RTLD_DL_SYMENT) || !entry) return;
    const ElfW(Sym)* symbol = static_cast<const ElfW(Sym)*>(entry);
    FILE* out = std::fopen("fault_function.txt", "w");
    if (!out) return;
    const unsigned long long start = reinterpret_cast<uintptr_t>(info.dli_saddr);
    std::fprintf(out, "%016llx %016llx\n", start, start + symbol->st_size);
    std::fclose(out);
}

void FaultInsideHandler() { CrashTest_NullWrite(); }

void RunMode(const char* mode) {
    if (std::strcmp(mode, "null-write") == 0) {
        DescribeFunction(reinterpret_cast<const void*>(CrashTest_NullWrite));
        CrashTest_NullWrite();
    } else if (std::strcmp(mode, "null-read") == 0) {
        DescribeFunction(reinterpret_cast<const void*>(CrashTest_NullRead));
        CrashTest_NullRead();
    } else if (std::strcmp(mode, "divide-by-zero") == 0) {
        DescribeFunction(reinterpret_cast<const void*>(CrashTest_DivideByZero));
        CrashTest_DivideByZero();
    } else if (std::strcmp(mode, "trap") == 0) {
        DescribeFunction(reinterpret_cast<const void*>(CrashTest_Trap));
        CrashTest_Trap();
    } else if (std::strcmp(mode, "breakpoint") == 0) {
        DescribeFunction(reinterpret_cast<const void*>(CrashTest_Breakpoint));
        CrashTest_Breakpoint();
    } else if (std::strcmp(mode, "recursion") == 0) {
        DescribeFunction(reinterpret_cast<const void*>(CrashTest_Recurse));
        CrashTest_Recurse(0);
    } else if (std::strcmp(mode, "worker") == 0) {
        DescribeFunction(reinterpret_cast<const void*>(CrashTest_NullWrite));
        std::thread worker([] {
            Sys_PrepareThreadForCrash();
            CrashTest_NullWrite();
            Sys_ReleaseThreadCrashStack();
        });
        worker.join();
    } else if (std::strcmp(mode, "worker-recursion") == 0) {
        DescribeFunction(reinterpret_cast<const void*>(CrashTest_Recurse));
        std::thread worker([] {
            Sys_PrepareThreadForCrash();
            CrashTest_Recurse(0);
            Sys_ReleaseThreadCrashStack();
        });
        worker.join();
    } else if (std::strcmp(mode, "fault-in-handler") == 0) {
        Crash_SetLogHook(FaultInsideHandler);
        CrashTest_NullWrite();
    }
}

void RunCrashTest(int argc, char** argv) {
    RunMode(argc > 1 ? argv[1] : "");
    std::printf("returned\n");
}

// As the game's fatal error: the message to standard error, and to the log
// after the time of day; a failing status.
[[noreturn]] void ReportFatal(const char* message) {
    std::fprintf(stderr, "Error - %s\n", message);
    std::fflush(stderr);
    const std::time_t now = std::time(nullptr);
    std::tm local = {};
    localtime_r(&now, &local);
    std::printf("%02d:%02d:%02d: %s", local.tm_hour, local.tm_min, local.tm_sec, message);
    std::fflush(stdout);
    std::_Exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::freopen("stdout.txt", "w", stdout) || !std::freopen("stderr.txt", "w", stderr)) return 2;
    return Sys_ProgramEntry(argc, argv, RunCrashTest, ReportFatal);
}

#pragma once
// The crash log: "CRASHLOG.TXT" beside the executable, written from inside the
// fault handler. Everything that allocates is prepared beforehand
// (Crash_PrepareLog); writing the log only formats into a fixed buffer and
// hands it to the file with write().

#include <signal.h>
#include <stddef.h>
#include <stdint.h>
#include <time.h>
#include <ucontext.h>

// Codes the log names faults by, and the text each is called by.
constexpr uint32_t CRASH_ACCESS_VIOLATION = 0xC0000005;
constexpr uint32_t CRASH_IN_PAGE_ERROR = 0xC0000006;
constexpr uint32_t CRASH_DATATYPE_MISALIGNMENT = 0x80000002;
constexpr uint32_t CRASH_BREAKPOINT = 0x80000003;
constexpr uint32_t CRASH_ILLEGAL_INSTRUCTION = 0xC000001D;
constexpr uint32_t CRASH_PRIVILEGED_INSTRUCTION = 0xC0000096;
constexpr uint32_t CRASH_STACK_OVERFLOW = 0xC00000FD;

// The fault as the handler saw it.
struct qelCrashRecord {
    uint32_t code;
    uintptr_t faultAddress;      // the address an access fault touched
    const ucontext_t* context;   // the processor state at the fault
    uintptr_t stackTop;          // the faulting thread's highest stack address, 0 when unknown
};

// Paths, names and system facts the log needs, and one warm-up of the
// backtrace machinery (its first call loads the unwinder).
void Crash_PrepareLog();

// Writes the whole log; false when the file cannot be created.
bool Crash_WriteLog(const qelCrashRecord& record);

// Called part-way through writing the log (after the first lines reach the
// file), so that a test can fault inside the handler.
void Crash_SetLogHook(void (*hook)());

// The code for a fault signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP) with
// its si_code; inGuardArea tells a stack overflow from other access faults.
uint32_t Crash_ExceptionCode(int signal, int signalCode, bool inGuardArea);

// "an Access Violation" and the like; "an Unknown" for codes not in the table.
const char* Crash_ExceptionName(uint32_t code);

// Bytes rounded up to whole megabytes.
uint64_t Crash_BytesToMB(uint64_t bytes);

// "month/day/year hh:mm:ss" with the seconds rounded down to even, as the
// two-second clock of file times keeps them.
void Crash_FormatTime(const struct tm& local, char* out, size_t size);

#pragma once
// The fault handler around the program's main: SIGSEGV, SIGBUS, SIGFPE, SIGILL
// and SIGTRAP write "CRASHLOG.TXT" and end the program with a fatal error.
// SIGABRT (the runtime's assertion), SIGINT and SIGTERM (SDL's quit request)
// keep their own handling.

#include <signal.h>
#include <ucontext.h>

using qelProgramBody = void (*)(int argc, char** argv);

// Installs the handlers once and prepares everything the log needs that
// allocates. Called on the main thread.
void Sys_InstallCrashHandler();

// Runs the body with the handler installed; false when a fault on this thread
// was logged, in which case the body's frames were left behind.
bool Sys_RunUnderCrashFilter(qelProgramBody body, int argc, char** argv);

// Writes the log for a fault on the calling thread: 1 when it did, 0 when it
// already ran (a later fault, or a fault while writing) or the log cannot be
// created, and the signal's default action is to end the process.
int Sys_CrashFilter(int signal, const siginfo_t* info, const ucontext_t* context);

// Every engine thread calls these at its start and end: an alternate signal
// stack lets the handler run when the thread's own stack has overflowed, and
// the thread's stack bounds tell that overflow from other faults.
void Sys_PrepareThreadForCrash();
void Sys_ReleaseThreadCrashStack();

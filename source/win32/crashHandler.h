#pragma once
// The fault handler around the program's main: SIGSEGV, SIGBUS, SIGFPE, SIGILL
// and SIGTRAP write "CRASHLOG.TXT" and end the program with a fatal error.
// SIGABRT (the runtime's assertion), SIGINT and SIGTERM (SDL's quit request)
// keep their own handling.

using qelProgramBody = void (*)(int argc, char** argv);

// Installs the handlers once and prepares everything the log needs that
// allocates. Called on the main thread.
void Sys_InstallCrashHandler();

// Runs the body with the handler installed; false when a fault on this thread
// was logged, in which case the body's frames were left behind.
bool Sys_RunUnderCrashFilter(qelProgramBody body, int argc, char** argv);

// Every engine thread calls these at its start and end: an alternate signal
// stack lets the handler run when the thread's own stack has overflowed, and
// the thread's stack bounds tell that overflow from other faults.
void Sys_PrepareThreadForCrash();
void Sys_ReleaseThreadCrashStack();

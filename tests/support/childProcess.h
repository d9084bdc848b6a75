#pragma once
// Programs a test starts (the game, its X server) as children that never
// outlive the test program: each is told to end when the test program dies,
// whether a test failed, the run was interrupted or ctest killed it.

#include <sys/types.h>

#include <string>
#include <vector>

struct ChildProgram {
    std::vector<std::string> args;  // the program first
    // "NAME=value" lines that replace or add to the test program's own.
    std::vector<std::string> environment;
    std::string folder;  // the working folder, or "" for the test program's
    std::string output;  // a file for stdout and stderr, or "" to share the test program's
    int keepFd = -1;     // a descriptor the child keeps open
};

// The program's full path from PATH, or "" when it is not installed.
std::string FindProgram(const std::string& name);

// The child's process id, or 0 when it could not be started.
pid_t StartChild(const ChildProgram& program);

// Collects the child's status once it has ended; never waits.
bool ChildEnded(pid_t pid, int& status);

// Sends SIGTERM and waits up to graceMs for the end, then kills it; the
// status it ended with.
int StopChild(pid_t pid, int graceMs);

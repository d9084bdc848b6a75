/*
 * Starts programs with fork and execve and later collects or ends them. StartChild prepares the
 * argument and environment arrays in the parent, and RunChild sets up the child's side and
 * replaces its image. The returned pid goes to ChildEnded or StopChild; once either has reaped the
 * child, the pid must not be used again, as the system may give it to another process.
 */
#include "support/childProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

extern char** environ;

namespace {

std::string NameOf(const std::string& assignment) { return assignment.substr(0, assignment.find('=')); }

// The test program's environment with the program's own lines in place of
// those of the same name.
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& overrides) {
    std::vector<std::string> merged;
    for (char** line = environ; *line; line++) {
        const std::string name = NameOf(*line);
        bool replaced = false;
        // Whole names are compared, so an override of "PATH=x" leaves "PATHS=y" in place.
        for (const std::string& own : overrides) replaced = replaced || NameOf(own) == name;
        if (!replaced) merged.emplace_back(*line);
    }
    merged.insert(merged.end(), overrides.begin(), overrides.end());
    return merged;
}

// The pointers lead into the strings themselves, so texts must outlive them unchanged; execve
// needs the closing null.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Between fork and exec only async-signal-safe calls: everything was
// prepared before the fork.
[[noreturn]] void RunChild(const ChildProgram& program, pid_t parent, char** argv, char** envp) {
    // SIGTERM when the test program ends; it may have ended already.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // A parent that died before the prctl call sends no signal any more, but the child then has a
    // new parent.
    if (getppid() != parent) _exit(127);
    // Clearing the descriptor's flags removes close-on-exec, so it survives execve.
    if (program.keepFd >= 0) fcntl(program.keepFd, F_SETFD, 0);
    if (!program.folder.empty() && chdir(program.folder.c_str()) != 0) _exit(127);
    if (!program.output.empty()) {
        const int out = open(program.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0) _exit(127);
        // Both streams share one file offset, so neither overwrites the other's output.
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
        close(out);
    }
    execve(argv[0], argv, envp);
    // Reached only when execve fails; _exit leaves the exit handlers and buffered output copied
    // from the parent alone.
    _exit(127);
}

}  // namespace

std::string FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "/usr/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::filesystem::path candidate = std::filesystem::path(folder) / name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return "";
}

pid_t StartChild(const ChildProgram& program) {
    std::vector<std::string> args = program.args;
    std::vector<std::string> environment = MergedEnvironment(program.environment);
    std::vector<char*> argv = Pointers(args);
    std::vector<char*> envp = Pointers(environment);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    // A failed exec still yields a pid here and shows later as exit status 127.
    if (pid == 0) RunChild(program, parent, argv.data(), envp.data());
    return pid > 0 ? pid : 0;
}

bool ChildEnded(pid_t pid, int& status) { return pid > 0 && waitpid(pid, &status, WNOHANG) == pid; }

int StopChild(pid_t pid, int graceMs) {
    int status = 0;
    // kill with 0 or a negative pid would signal whole process groups.
    if (pid <= 0) return status;
    kill(pid, SIGTERM);
    // A grace of 50 ms checks at about 0, 20 and 40 ms and kills at about 60.
    for (int waited = 0; waited < graceMs; waited += 20) {
        if (ChildEnded(pid, status)) return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return status;
}

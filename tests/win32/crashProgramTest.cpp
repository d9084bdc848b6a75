// The crash-test program faults in each way a game can, and leaves its
// "CRASHLOG.TXT" beside it in a temporary folder.

#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/neededTools.h"
#include "support/tempDir.h"
#include "support/textPattern.h"

extern char** environ;

namespace crashProgramTest {

const char* const CAUGHT_LINE = "Error - Exception caught in main: see CRASHLOG.TXT for info\n";
const char* const END_LINE = "\r\n===== [end of CRASHLOG.TXT] =====\r\n";

// The game's log names the crash log too, at the time of day of the fault,
// whichever thread faulted.
void ExpectLogLineNamingTheCrashLog(const std::string& log) {
    PatternMatch line;
    ASSERT_TRUE(ContainsPattern(
        log, "(^|\n)([0-9]{2}):([0-9]{2}):([0-9]{2}): Exception caught in main: see CRASHLOG\\.TXT for info\n", &line))
        << log;
    const long logged =
        std::stol(line.groups[2]) * 3600 + std::stol(line.groups[3]) * 60 + std::stol(line.groups[4]);
    const std::time_t now = std::time(nullptr);
    std::tm local = {};
    localtime_r(&now, &local);
    const long today = local.tm_hour * 3600L + local.tm_min * 60L + local.tm_sec;
    const long apart = (today - logged + 86400) % 86400;
    EXPECT_LE(apart, 60) << log;
}

struct CrashRun {
    int status = -1;
    std::string log;
    std::string stdoutText;
    std::string stderrText;
    unsigned long long functionStart = 0;
    unsigned long long functionEnd = 0;
    std::filesystem::path exe;
};

// Starts a copy of the program in the folder, working there; 0 when it did not start.
pid_t StartCopy(const TempDir& dir, const char* program, const std::filesystem::path& copy,
                std::vector<std::string> args) {
    std::filesystem::copy_file(program, copy);
    args.insert(args.begin(), copy.string());
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    // Faults ended by their signal must not leave core files behind.
    rlimit previousCore;
    getrlimit(RLIMIT_CORE, &previousCore);
    rlimit noCore = {0, previousCore.rlim_max};
    setrlimit(RLIMIT_CORE, &noCore);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir.Path().c_str());
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = 0;
    posix_spawn_file_actions_destroy(&actions);
    setrlimit(RLIMIT_CORE, &previousCore);
    return pid;
}

// The wait status once the program has ended (killed after 30 s).
int WaitForEnd(pid_t pid) {
    int status = -1;
    for (int i = 0; i < 600; i++) {
        if (waitpid(pid, &status, WNOHANG) == pid) return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return status;
}

// Runs a copy of the crash-test program in the folder and waits for it.
CrashRun RunCrashTest(const TempDir& dir, const char* mode) {
    CrashRun run;
    run.exe = dir.Path() / "crashtest";
    const pid_t pid = StartCopy(dir, QEL_CRASHTEST_EXE, run.exe, {mode});
    if (pid == 0) return run;
    run.status = WaitForEnd(pid);
    run.log = dir.Read("CRASHLOG.TXT");
    run.stdoutText = dir.Read("stdout.txt");
    run.stderrText = dir.Read("stderr.txt");
    std::sscanf(dir.Read("fault_function.txt").c_str(), "%llx %llx", &run.functionStart, &run.functionEnd);
    return run;
}

std::string Section(const std::string& log, const std::string& title) {
    std::size_t start = log.find(title);
    if (start == std::string::npos) return "";
    start += title.size();
    return log.substr(start, log.find("\r\n\r\n", start) - start);
}

struct CrashCase {
    const char* mode;
    const char* firstLine;
    const char* accessLine;  // null when the fault has none
};

void PrintTo(const CrashCase& c, std::ostream* os) { *os << c.mode; }

const CrashCase CRASH_CASES[] = {
    {"null-write", "crashtest caused an Access Violation Exception (0xc0000005)",
     "Access violation at 0000000000000000. The memory could not be written.\r\n"},
    {"null-read", "crashtest caused an Access Violation Exception (0xc0000005)",
     "Access violation at 0000000000000000. The memory could not be read.\r\n"},
    {"divide-by-zero", "crashtest caused an Integer Divide by Zero Exception (0xc0000094)", nullptr},
    {"trap", "crashtest caused an Illegal Instruction Exception (0xc000001d)", nullptr},
    {"breakpoint", "crashtest caused a Breakpoint Exception (0x80000003)", nullptr},
    {"recursion", "crashtest caused a Stack Overflow Exception (0xc00000fd)", nullptr},
    {"worker", "crashtest caused an Access Violation Exception (0xc0000005)",
     "Access violation at 0000000000000000. The memory could not be written.\r\n"},
    {"worker-recursion", "crashtest caused a Stack Overflow Exception (0xc00000fd)", nullptr},
};

class CrashProgram : public testing::TestWithParam<CrashCase> {};

TEST_P(CrashProgram, LogsTheFaultAndEndsWithTheFatalError) {
    const CrashCase& c = GetParam();
    TempDir dir;
    CrashRun run = RunCrashTest(dir, c.mode);

    ASSERT_TRUE(WIFEXITED(run.status)) << "status " << run.status;
    EXPECT_EQ(WEXITSTATUS(run.status), 1);
    EXPECT_NE(run.stderrText.find(CAUGHT_LINE), std::string::npos) << run.stderrText;
    EXPECT_EQ(run.stdoutText.find("returned"), std::string::npos);
    ExpectLogLineNamingTheCrashLog(run.stdoutText);

    EXPECT_EQ(run.log.rfind(std::string(c.firstLine) + "\r\nin module crashtest at 0033:", 0), 0u) << run.log;
    if (c.accessLine) {
        EXPECT_NE(run.log.find(c.accessLine), std::string::npos);
    } else {
        EXPECT_EQ(run.log.find("Access violation at"), std::string::npos);
    }
    ASSERT_GE(run.log.size(), std::strlen(END_LINE));
    EXPECT_EQ(run.log.substr(run.log.size() - std::strlen(END_LINE)), END_LINE);

    // The walk starts at the faulting instruction, inside the function that faulted.
    PatternMatch where;
    ASSERT_TRUE(ContainsPattern(run.log, "at 0033:([0-9a-f]{16})\r\n", &where));
    const unsigned long long ip = std::stoull(where.groups[1], nullptr, 16);
    std::string backtrace = Section(run.log, "\r\n\r\nBacktrace:\r\n");
    ASSERT_GE(backtrace.size(), 18u) << run.log;
    EXPECT_EQ(std::stoull(backtrace.substr(0, 16), nullptr, 16), ip);
    ASSERT_NE(run.functionStart, 0u);
    EXPECT_GE(ip, run.functionStart);
    EXPECT_LT(ip, run.functionEnd);
}

INSTANTIATE_TEST_SUITE_P(Faults, CrashProgram, testing::ValuesIn(CRASH_CASES));

TEST(CrashProgramLog, NamesTheMachineAndDumpsRegistersCodeAndStack) {
    TempDir dir;
    CrashRun run = RunCrashTest(dir, "null-write");
    const std::string& log = run.log;
    ASSERT_FALSE(log.empty());

    // Every line ends in "\r\n".
    for (std::size_t at = log.find('\n'); at != std::string::npos; at = log.find('\n', at + 1)) {
        ASSERT_TRUE(at > 0 && log[at - 1] == '\r') << "bare line feed at " << at;
    }
    EXPECT_TRUE(ContainsPattern(log, "\r\nError occurred at \\d{1,2}/\\d{1,2}/\\d{4} "
                                     "\\d\\d:\\d\\d:\\d[02468]\\.\r\n"));
    const passwd* user = getpwuid(getuid());
    ASSERT_NE(user, nullptr);
    const std::string exe = std::filesystem::canonical(run.exe).string();
    EXPECT_NE(log.find("\r\n" + exe + ", run by " + user->pw_name + ".\r\n"), std::string::npos) << log;
    EXPECT_TRUE(ContainsPattern(log, "\r\nOperating system: \\d+\\.\\d+\\.\\d+\r\n"));
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    EXPECT_NE(log.find(std::to_string(processors) + (processors >= 2 ? " processors" : " processor") +
                       ", type 8664.\r\n"),
              std::string::npos);
    EXPECT_TRUE(ContainsPattern(log, "\r\n\\d+% memory in use\\.\r\n\\d+ MB physical memory\\.\r\n"
                                     "\\d+ MB physical memory free\\.\r\n\\d+ MB page file\\.\r\n"
                                     "\\d+ MB paging file free\\.\r\n"));

    PatternMatch registers;
    ASSERT_TRUE(ContainsPattern(log, "Rsp: 0x([0-9a-f]{16}) Rbp: 0x[0-9a-f]{16}\r\n", &registers));
    EXPECT_TRUE(ContainsPattern(log, "\r\nContext:\r\nSegCs:        0x00000033"));
    EXPECT_TRUE(ContainsPattern(log, "R15: 0x[0-9a-f]{16} Rip: 0x[0-9a-f]{16}\r\n"));

    // Sixteen readable code bytes at the fault.
    EXPECT_TRUE(ContainsPattern(log, "\r\nBytes at CS:IP:\r\n([0-9a-f]{2} ){16}\r\n"));

    // The stack starts at the stack pointer, four words and their characters a line.
    std::string stack = Section(log, "\r\nStack:\r\n");
    EXPECT_EQ(stack.rfind("0x" + registers.groups[1] + ": ", 0), 0u) << stack;
    EXPECT_TRUE(ContainsPattern(stack, "^0x[0-9a-f]{16}: ([0-9a-f]{16} ){4}[ -~]{32}\r\n"));
    EXPECT_EQ(stack.find("Could not access stack."), std::string::npos);
}

TEST(CrashProgramLog, AFaultInsideTheHandlerIsNotHandledAgain) {
    TempDir dir;
    CrashRun run = RunCrashTest(dir, "fault-in-handler");
    ASSERT_TRUE(WIFSIGNALED(run.status)) << "status " << run.status;
    EXPECT_EQ(WTERMSIG(run.status), SIGSEGV);
    // The first lines reached the file before the second fault; nothing after them did.
    EXPECT_EQ(run.log.rfind("crashtest caused an Access Violation Exception (0xc0000005)\r\n", 0), 0u) << run.log;
    EXPECT_EQ(run.log.find("caused", 20), std::string::npos);
    EXPECT_EQ(run.log.find("end of CRASHLOG.TXT"), std::string::npos);
    EXPECT_EQ(run.stderrText.find("Exception caught in main"), std::string::npos);
}

TEST(CrashProgramLog, ALogThatCannotBeCreatedLeavesTheFaultToTheSystem) {
    TempDir dir;
    std::filesystem::create_directory(dir.Path() / "CRASHLOG.TXT");
    CrashRun run = RunCrashTest(dir, "null-write");
    ASSERT_TRUE(WIFSIGNALED(run.status)) << "status " << run.status;
    EXPECT_EQ(WTERMSIG(run.status), SIGSEGV);
    EXPECT_EQ(run.stderrText.find("Exception caught in main"), std::string::npos);
}

#ifdef QEL_GAME_EXE
TEST(CrashProgramLog, TheGameWritesItsLogAndEndsWithTheFatalError) {
    REQUIRE_OR_SKIP(std::getenv("DISPLAY") ? "" : "an X display (run under xvfb-run)");
    TempDir dir;
    std::filesystem::copy_file(QEL_GAME_PACKAGE, dir.Path() / "game.qpf");
    const std::string trigger = (dir.Path() / "fault-now").string();
    // The fatal error's box is dismissed, as no one is there to answer it.
    // The game faults on its own main thread once the trigger file exists
    // (the preloaded library comes before the sanitizer's runtime).
    const char* asanOptions = std::getenv("ASAN_OPTIONS");
    const std::string savedAsan = asanOptions ? asanOptions : "";
    setenv("ASAN_OPTIONS", (savedAsan + (savedAsan.empty() ? "" : ":") + "verify_asan_link_order=0").c_str(), 1);
    setenv("LD_PRELOAD", QEL_FAULT_PRELOAD, 1);
    setenv("QEL_FAULT_TRIGGER", trigger.c_str(), 1);
    setenv("QEL_MESSAGEBOX_ANSWER", "none", 1);
    const pid_t pid = StartCopy(dir, QEL_GAME_EXE, dir.Path() / "sorvan2", {"-basepath", dir.Path().string(), "-window"});
    setenv("QEL_MESSAGEBOX_ANSWER", "Continue", 1);
    unsetenv("QEL_FAULT_TRIGGER");
    unsetenv("LD_PRELOAD");
    if (asanOptions) {
        setenv("ASAN_OPTIONS", savedAsan.c_str(), 1);
    } else {
        unsetenv("ASAN_OPTIONS");
    }
    ASSERT_NE(pid, 0);
    bool running = false;
    for (int i = 0; i < 1200 && !running; i++) {
        running = dir.Read("stdout.txt").find("Running game session") != std::string::npos;
        if (!running) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::ofstream(trigger).put('1');
    const int status = WaitForEnd(pid);
    ASSERT_TRUE(running) << dir.Read("stdout.txt");

    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string log = dir.Read("CRASHLOG.TXT");
    EXPECT_EQ(log.rfind("sorvan2 caused an Access Violation Exception (0xc0000005)\r\nin module ", 0), 0u) << log;
    EXPECT_NE(log.find(END_LINE), std::string::npos);
    EXPECT_NE(dir.Read("stderr.txt").find(CAUGHT_LINE), std::string::npos);
    ExpectLogLineNamingTheCrashLog(dir.Read("stdout.txt"));
}
#endif

}  // namespace crashProgramTest
#pragma once
// The real game program, started as a player would start it, in a temporary
// base folder; for the tests that drive the whole program. Needs the test
// program's QEL_GAME_EXE and QEL_GAME_PACKAGE.
//
// Each game gets an X server of its own (see privateDisplay.h) when Xvfb is
// installed, so its window is never covered and its keys never go to
// another program; the display's name reaches the game alone, and the
// shell commands that must reach its window (xdotool, import) go through
// RunOnDisplay. The game and its server end with the object, and with the
// test program should that end first.

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/buildPaths.h"
#include "support/childProcess.h"
#include "support/privateDisplay.h"
#include "support/slowMachine.h"
#include "support/tempDir.h"

class RunningGame {
public:
    // The built game.qpf is copied into the base folder unless told otherwise.
    RunningGame(const TempDir& dir, std::vector<std::string> extraArgs, bool withPackage = true) : m_dir(dir) {
        if (withPackage) {
            std::filesystem::copy_file(QEL_GAME_PACKAGE, dir.Path() / "game.qpf",
                                       std::filesystem::copy_options::overwrite_existing);
        }
        std::vector<std::string> args = {QEL_GAME_EXE, "-basepath", dir.Path().string(), "-window"};
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        Start(args);
    }
    ~RunningGame();
    RunningGame(const RunningGame&) = delete;
    RunningGame& operator=(const RunningGame&) = delete;

    bool Spawned() const { return m_pid != 0; }
    const TempDir& Dir() const { return m_dir; }

    // Waits until stdout.txt holds the text or the program has ended.
    bool WaitForLog(const std::string& text);
    // The exit status once the program has ended (-1 when it did not end in
    // time: it is killed then).
    int WaitForExit();
    // How the program ended, for a failure's message: "exit 3", "signal 6
    // (Aborted)", "killed: it did not end in time", "running".
    std::string HowItEnded() const;
    void Terminate();
    pid_t Pid() const { return m_pid; }
    // Collects the program's status once it has ended; never waits.
    bool Ended();

    // The DISPLAY that reaches the game's X server.
    std::string DisplayName() const;
    // Runs the program (one command, no shell words) with DISPLAY naming the
    // game's X server, ended after the slow machine's allowance; its exit
    // status (124 when it was ended).
    int RunOnDisplay(const std::string& command) const;
    // The game's visible window (an X window id), waited for while the game
    // runs; "" when it ended without one or none showed in time.
    const std::string& Window();

    // Whether the console is shown, as the console-key presses sent to the
    // game left it (see consoleTyping.h).
    bool ConsoleShown() const { return m_bConsoleShown; }
    void SetConsoleShown(bool shown) { m_bConsoleShown = shown; }

private:
    void Start(std::vector<std::string> args);

    const TempDir& m_dir;
    std::unique_ptr<PrivateDisplay> m_display;
    std::string m_window;
    pid_t m_pid = 0;
    bool m_bEnded = false;
    int m_status = 0;
    bool m_bKilled = false;
    bool m_bConsoleShown = false;
};


namespace runninggame {

constexpr auto POLL = std::chrono::milliseconds(50);
// A start-up or level load on a slow machine.
constexpr int WAIT_POLLS = static_cast<int>(slowmachine::ALLOWANCE / POLL);
constexpr int TERMINATE_GRACE_MS = 60000;

// The command, ended when it runs past the allowance: xdotool waits without
// end for a window that never takes the focus or a server that never
// answers, which would hold the whole test program up to its time limit
// instead of failing the one case.
inline std::string Bounded(const std::string& command) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(slowmachine::ALLOWANCE).count();
    return "timeout -k 5 " + std::to_string(seconds) + " " + command;
}

// The first line the shell command prints.
inline std::string FirstLineOf(const std::string& command) {
    std::string line;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return line;
    std::array<char, 256> buffer{};
    if (std::fgets(buffer.data(), buffer.size(), pipe)) line = buffer.data();
    pclose(pipe);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line;
}

}  // namespace runninggame

inline void RunningGame::Start(std::vector<std::string> args) {
    ChildProgram program;
    program.args = std::move(args);
    program.folder = m_dir.Path().string();
    // The game never waits at a message box for a person who is not there.
    program.environment = {"QEL_MESSAGEBOX_ANSWER=none"};
    if (PrivateDisplay::CanStart()) {
        m_display = std::make_unique<PrivateDisplay>(m_dir.File("xserver.txt"));
        if (!m_display->Started()) {
            ADD_FAILURE() << "the game's X server did not start: " << m_dir.Read("xserver.txt");
            return;
        }
        program.environment.push_back("DISPLAY=" + m_display->Name());
    }
    m_pid = StartChild(program);
}

inline RunningGame::~RunningGame() {
    // A test that failed half-way leaves nothing running.
    if (Spawned() && !Ended()) StopChild(m_pid, runninggame::TERMINATE_GRACE_MS);
}

inline bool RunningGame::WaitForLog(const std::string& text) {
    for (int i = 0; i < runninggame::WAIT_POLLS; i++) {
        if (m_dir.Read("stdout.txt").find(text) != std::string::npos) return true;
        if (Ended()) return m_dir.Read("stdout.txt").find(text) != std::string::npos;
        std::this_thread::sleep_for(runninggame::POLL);
    }
    return false;
}

inline int RunningGame::WaitForExit() {
    if (!Spawned()) return -1;
    for (int i = 0; i < runninggame::WAIT_POLLS && !Ended(); i++) std::this_thread::sleep_for(runninggame::POLL);
    if (!Ended()) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, &m_status, 0);
        m_bEnded = true;
        m_bKilled = true;
        return -1;
    }
    return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1;
}

inline std::string RunningGame::HowItEnded() const {
    if (!Spawned()) return "never started";
    if (!m_bEnded) return "running";
    if (m_bKilled) return "killed: it did not end in time";
    if (WIFEXITED(m_status)) return "exit " + std::to_string(WEXITSTATUS(m_status));
    if (WIFSIGNALED(m_status)) {
        const int signal = WTERMSIG(m_status);
        return "signal " + std::to_string(signal) + " (" + strsignal(signal) + ")" +
               (WCOREDUMP(m_status) ? ", core dumped" : "");
    }
    return "status " + std::to_string(m_status);
}

inline void RunningGame::Terminate() {
    if (Spawned() && !Ended()) kill(m_pid, SIGTERM);
}

inline bool RunningGame::Ended() {
    if (!Spawned()) return true;
    if (!m_bEnded) m_bEnded = ChildEnded(m_pid, m_status);
    return m_bEnded;
}

inline std::string RunningGame::DisplayName() const {
    if (m_display) return m_display->Name();
    const char* shared = std::getenv("DISPLAY");
    return shared ? shared : "";
}

inline int RunningGame::RunOnDisplay(const std::string& command) const {
    const std::string prefix = m_display ? m_display->ShellPrefix() : "";
    return std::system((prefix + runninggame::Bounded(command)).c_str());
}

inline const std::string& RunningGame::Window() {
    const std::string prefix = m_display ? m_display->ShellPrefix() : "";
    const std::string search =
        prefix + runninggame::Bounded("xdotool search --onlyvisible --pid " + std::to_string(m_pid)) + " 2>/dev/null";
    for (int i = 0; i < runninggame::WAIT_POLLS && m_window.empty() && !Ended(); i++) {
        m_window = runninggame::FirstLineOf(search);
        if (m_window.empty()) std::this_thread::sleep_for(runninggame::POLL);
    }
    return m_window;
}

// Runs the game with the package and that autoexec.cfg until its session
// runs, then ends it; false (with the logs added as a failure) when it never
// got there.
inline bool RunGameSession(const TempDir& dir, const std::string& autoexec) {
    dir.Write("autoexec.cfg", autoexec);
    RunningGame game(dir, {});
    if (!game.Spawned()) return false;
    const bool running = game.WaitForLog("Running game session");
    game.Terminate();
    game.WaitForExit();
    EXPECT_TRUE(running) << dir.Read("stdout.txt") << dir.Read("stderr.txt");
    return running;
}

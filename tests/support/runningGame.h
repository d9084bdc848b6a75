#pragma once
// The real game program, started as a player would start it, in a temporary
// base folder; for the tests that drive the whole program. Needs the test
// program's QEL_GAME_EXE and QEL_GAME_PACKAGE.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/tempDir.h"

extern char** environ;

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
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);

        setenv("QEL_MESSAGEBOX_ANSWER", "none", 1);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, dir.Path().c_str());
        m_spawned = posix_spawn(&m_pid, QEL_GAME_EXE, &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        setenv("QEL_MESSAGEBOX_ANSWER", "Continue", 1);
    }

    bool Spawned() const { return m_spawned; }

    // Waits until stdout.txt holds the text or the program has ended.
    bool WaitForLog(const std::string& text) {
        for (int i = 0; i < 1200; i++) {
            if (m_dir.Read("stdout.txt").find(text) != std::string::npos) return true;
            if (Ended()) return m_dir.Read("stdout.txt").find(text) != std::string::npos;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // The exit status once the program has ended (-1 when it did not end in time).
    int WaitForExit() {
        for (int i = 0; i < 1200 && !Ended(); i++) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!Ended()) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, &m_status, 0);
            return -1;
        }
        return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1;
    }

    void Terminate() { kill(m_pid, SIGTERM); }
    pid_t Pid() const { return m_pid; }

    // A shell line that leaves the program's visible window in $win and
    // fails when there is none. xdotool walks every window of the display and
    // gives up when another program (the tests share one X server) destroys
    // one under its walk, so the search is tried again a few times.
    std::string FindWindowShell() const {
        return "win=; for attempt in 1 2 3 4 5; do win=$(timeout 20 xdotool search --sync --onlyvisible --pid " +
               std::to_string(m_pid) + " 2>/dev/null | head -n 1); [ -n \"$win\" ] && break; sleep 0.3; done; " +
               "[ -n \"$win\" ]";
    }

    // Collects the program's status once it has ended; never waits.
    bool Ended() {
        if (m_bEnded) return true;
        m_bEnded = waitpid(m_pid, &m_status, WNOHANG) == m_pid;
        return m_bEnded;
    }

private:
    const TempDir& m_dir;
    pid_t m_pid = 0;
    bool m_spawned = false;
    bool m_bEnded = false;
    int m_status = 0;
};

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

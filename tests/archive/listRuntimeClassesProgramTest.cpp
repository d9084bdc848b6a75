// "listRuntimeClasses" typed into the real program, through its autoexec.cfg.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/tempDir.h"

extern char** environ;

namespace {

bool WaitForText(const TempDir& dir, pid_t pid, const std::string& text) {
    for (int i = 0; i < 1200; i++) {
        if (dir.Read("stdout.txt").find(text) != std::string::npos) return true;
        if (waitpid(pid, nullptr, WNOHANG) == pid) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

}  // namespace

TEST(ClassRegistryProgram, ListRuntimeClassesPrintsTheRegisteredClasses) {
    TempDir dir;
    const std::filesystem::path package = std::filesystem::path(QEL_GAME_EXE).parent_path() / "game.qpf";
    std::error_code ignored;
    std::filesystem::copy_file(package, dir.Path() / "game.qpf", ignored);
    dir.Write("autoexec.cfg", "listRuntimeClasses\n");

    std::vector<std::string> args = {QEL_GAME_EXE, "-basepath", dir.Path().string(), "-window"};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir.Path().c_str());
    setenv("QEL_MESSAGEBOX_ANSWER", "none", 1);
    pid_t pid = 0;
    const bool spawned = posix_spawn(&pid, QEL_GAME_EXE, &actions, nullptr, argv.data(), environ) == 0;
    setenv("QEL_MESSAGEBOX_ANSWER", "Continue", 1);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_TRUE(spawned);

    const bool running = WaitForText(dir, pid, "Running game session");
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    ASSERT_TRUE(running) << dir.Read("stdout.txt") << dir.Read("stderr.txt");

    // Every message carries a time stamp; the listing's lines follow one another.
    const std::string log = dir.Read("stdout.txt");
    const size_t header = log.find(": -------------- Runtime Classes ---------------\n");
    const size_t object = log.find(": qelObject (no parent) 1\n", header);
    const size_t footer = log.find(": ----------------------------------------------\n\n", object);
    EXPECT_NE(header, std::string::npos) << log;
    EXPECT_NE(object, std::string::npos) << log;
    EXPECT_NE(footer, std::string::npos) << log;
    EXPECT_LT(log.find("Runtime Object Initialized"), header);
}

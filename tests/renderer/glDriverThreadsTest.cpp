// The test window's driver leaves no thread of its own running: the leak
// check at the program's exit stops every thread there is, and one that the
// program never ends can fail a program whose cases all passed.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "rhi/opengl/glFunctions.h"
#include "support/glContext.h"

namespace glDriverThreadsTest {

// The names of this process's threads other than the main one, that our
// engine did not start (its threads are named "qthread_...").
std::string ForeignThreads() {
    std::string found;
    const std::string self = std::to_string(getpid());
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        if (task.path().filename() == self) continue;
        std::ifstream file(task.path() / "comm");
        std::string name;
        std::getline(file, name);
        if (name.rfind("qthread_", 0) == 0) continue;
        found += " " + task.path().filename().string() + ":" + name;
    }
    return found;
}

using GLDriverThreads = GLContextTest;

TEST_F(GLDriverThreads, TheTestWindowDrawsWithoutThreadsOfItsDriver) {
    // A frame drawn and finished: the rasterizer has run.
    qglClearColor(0.25f, 0.5f, 0.75f, 1.0f);
    qglClear(GL_COLOR_BUFFER_BIT);
    qglFinish();
    unsigned char pixel[4] = {};
    qglReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[2], 191) << "the frame was drawn";
    EXPECT_EQ(ForeignThreads(), "") << "threads left running for the leak check at exit";
}

}  // namespace glDriverThreadsTest

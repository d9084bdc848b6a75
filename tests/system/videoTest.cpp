// The main window and its GL context from the video cvars and the command line.
// Each test runs in a process of its own, so the window it opens is its own.

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cmd.h"
#include "core/cvar.h"
#include "framework/array.h"
#include "support/tempDir.h"
#include "system/sdl/systemSDL.h"

namespace videoTest {

// Gives a test its own work folder as qf_basepath and starts SDL video. A test then sets cvars or
// arguments, and calls InitVideo last, as that is where they are turned into a window.
struct Video : testing::Test {
    Video() {
        qf_basepath.Set(work.Dir().Path().c_str());
        SDL_Init(SDL_INIT_VIDEO);
    }
    ~Video() override {
        // argv points into args, and both vectors die with the fixture, so the global system
        // object is given an empty command line first.
        g_systemSDL.SetArgs(0, nullptr);
        qf_basepath.Set(".");
    }

    // Takes the arguments without the program name, which is put in front as word 0.
    void SetArgs(std::vector<std::string> words) {
        args = std::move(words);
        args.insert(args.begin(), "sorvan2");
        // The pointers are collected after the last change to args. An insertion later on could
        // move the strings and leave argv dangling.
        argv.clear();
        for (std::string& arg : args) argv.push_back(arg.data());
        g_systemSDL.SetArgs(static_cast<int>(argv.size()), argv.data());
    }

    // A config file in the work folder, even an empty one, marks a later run. Without it InitVideo
    // takes the desktop resolution and the sizes a test has set would be lost.
    void NotTheFirstRun() { work.Dir().Write("qelengine.cfg", ""); }

    ScopedWorkDir work;
    std::vector<std::string> args;
    std::vector<char*> argv;
};

// The cvar must exist, since the result of Find is used unchecked.
const char* Value(const char* name) { return qelCvar::Find(name)->GetValue(); }

TEST_F(Video, WindowFollowsTheCvarsAndInvalidBufferSizesAreCorrected) {
    NotTheFirstRun();
    Cmd_ExecuteString("seta v_width 320; seta v_height 240; seta v_windowed 1", 0);
    Cmd_ExecuteString("seta v_depthsize 32; seta v_stencilsize 0; seta v_buffersize 30", 0);
    g_systemSDL.InitVideo();
    ASSERT_NE(g_systemSDL.GetWindow(), nullptr);
    int width = 0, height = 0;
    SDL_GetWindowSize(g_systemSDL.GetWindow(), &width, &height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
    // The corrected values are written back to the cvars: depth 32 becomes 24, stencil 0 becomes 8
    // and buffer 30 becomes 32.
    EXPECT_STREQ(Value("v_depthsize"), "24");
    EXPECT_STREQ(Value("v_stencilsize"), "8");
    EXPECT_STREQ(Value("v_buffersize"), "32");
    EXPECT_STREQ(g_systemSDL.GetWindowTitle(), "Sorvan 2 ZT - Version Date: Apr 10 2017");
    EXPECT_NE(g_systemSDL.GetProcAddress("glClear"), nullptr);
}

TEST_F(Video, CommandLineSizeNeedsBothWidthAndHeight) {
    NotTheFirstRun();
    Cmd_ExecuteString("seta v_width 320; seta v_height 240", 0);
    // A width without a height is dropped as a whole: the result is 320x240 and not 800x240.
    SetArgs({"-window", "-width", "800"});
    g_systemSDL.InitVideo();
    EXPECT_EQ(g_systemSDL.VideoWidth(), 320);
    EXPECT_EQ(g_systemSDL.VideoHeight(), 240);
}

TEST_F(Video, CommandLineSizeReplacesTheCvars) {
    NotTheFirstRun();
    // The capitals are deliberate: option names match regardless of case.
    SetArgs({"-WINDOW", "-width", "400", "-height", "300"});
    g_systemSDL.InitVideo();
    EXPECT_EQ(g_systemSDL.VideoWidth(), 400);
    EXPECT_EQ(g_systemSDL.VideoHeight(), 300);
    EXPECT_FALSE(SDL_GetWindowFlags(g_systemSDL.GetWindow()) & SDL_WINDOW_FULLSCREEN);
}

TEST_F(Video, FirstRunTakesTheDesktopResolution) {
    SDL_DisplayMode desktop = {};
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);
    // No config file is written here, which is what makes this a first run.
    SetArgs({"-window"});
    g_systemSDL.InitVideo();
    EXPECT_EQ(qelCvar::Find("v_width")->GetInt(), desktop.w);
    EXPECT_EQ(qelCvar::Find("v_height")->GetInt(), desktop.h);
    EXPECT_STREQ(Value("v_displaymonitor"), "0");
}

TEST_F(Video, RefusedSwapIntervalsFallBackToZero) {
    NotTheFirstRun();
    Cmd_ExecuteString("seta v_width 64; seta v_height 64", 0);
    SetArgs({"-window"});
    // A swap interval belongs to the current GL context, so the window and context must exist
    // before v_vsync changes.
    g_systemSDL.InitVideo();
    Cmd_ExecuteString("seta v_vsync 2", 0);  // the change callback applies it at once
    // The refused 2 must not stay in the cvar, which has to agree with the interval in effect.
    EXPECT_STREQ(Value("v_vsync"), "0");
    EXPECT_EQ(SDL_GL_GetSwapInterval(), 0);
}

TEST_F(Video, ListResolutionsPrintsTheModesOfTheDisplay) {
    NotTheFirstRun();
    SetArgs({"-window"});
    Cmd_ExecuteString("seta v_width 64; seta v_height 64", 0);
    g_systemSDL.InitVideo();
    qelArray<qelDisplayMode> modes;
    g_systemSDL.GetDisplayModes(modes);
    ASSERT_GT(modes.Length(), 0u);
    // Capturing starts after InitVideo, so its output cannot satisfy the searches below.
    testing::internal::CaptureStdout();
    Cmd_ExecuteString("listresolutions", 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Available Resolutions:"), std::string::npos);
    // The expected text comes from the first mode reported, in the form 640x480 (60), so the test
    // does not depend on a particular display.
    std::string first = std::to_string(modes[0].width) + "x" + std::to_string(modes[0].height) + " (" +
                        std::to_string(modes[0].refresh) + ")";
    EXPECT_NE(out.find(first), std::string::npos) << out;
}

}  // namespace videoTest

// Our sounds and strings in the real program: a sound shader of the package
// typed at the title screen's console plays into OpenAL's wave writer, and
// the English strings the pickups and the weapon name are listed.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "support/consoleTyping.h"
#include "support/neededTools.h"
#include "support/quarterScene.h"
#include "support/runningGame.h"
#include "support/scopedEnv.h"
#include "support/slowMachine.h"
#include "support/tempDir.h"
#include "support/waveOutput.h"

namespace demoSoundsProgramTest {

// -20 dBFS.
constexpr float LOUD = 0.1f;
// A hundredth of a second of the mix.
constexpr int LOUD_SAMPLES = 441;

int CountLoud(const std::vector<float>& samples, std::size_t from) {
    int loud = 0;
    for (std::size_t i = from; i < samples.size(); i++) loud += std::fabs(samples[i]) > LOUD;
    return loud;
}

// Waits while the game runs until the mix after the first `from` samples
// holds the loud samples; the wave writer writes the mix as it plays.
bool WaitForLoudMix(RunningGame& game, const std::string& file, std::size_t from) {
    const auto end = std::chrono::steady_clock::now() + slowmachine::ALLOWANCE;
    while (std::chrono::steady_clock::now() < end && !game.Ended()) {
        int rate = 0;
        if (CountLoud(WaveLeftChannel(file, rate), from) >= LOUD_SAMPLES) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

TEST(DemoSoundsProgram, TheBlasterShaderTypedAtTheTitlePlaysAndThePickupStringsAreListed) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    TempDir dir;
    const std::string output = dir.File("mix.wav");
    ScopedEnv conf("ALSOFT_CONF", WriteWaveConfig(dir, output));
    ScopedEnv drivers("ALSOFT_DRIVERS", "wave");
    dir.Write("autoexec.cfg", QUARTER_SCENE_LINE);
    RunningGame game(dir, {"-skipintromovies"});
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(game.WaitForLog("Running game session") && !game.Ended()) << dir.Read("stdout.txt");

    // The title plays nothing through OpenAL: what is loud afterwards is the shader's.
    int rate = 0;
    const std::vector<float> before = WaveLeftChannel(output, rate);
    ASSERT_EQ(CountLoud(before, 0), 0);
    ASSERT_TRUE(TypeConfirmed(game, "testsoundshader sounds/shaders/blaster_fire.qsnd")) << dir.Read("stdout.txt");
    EXPECT_TRUE(WaitForLoudMix(game, output, before.size())) << dir.Read("stdout.txt") << dir.Read("stderr.txt");

    EXPECT_TRUE(TypeAndWaitForLog(game, "dumplocalizedtext 0", ": Bullets\n")) << dir.Read("stdout.txt");
    const std::string log = dir.Read("stdout.txt");
    const std::size_t header = log.find("--- loc_english.txt ---\n");
    ASSERT_NE(header, std::string::npos) << log;
    for (const char* text : {": Health\n", ": Ammunition\n", ": Blaster\n"}) {
        EXPECT_NE(log.find(text, header), std::string::npos) << text << log;
    }
    game.Terminate();
    EXPECT_EQ(game.WaitForExit(), 0) << dir.Read("stderr.txt");
}

}  // namespace demoSoundsProgramTest
// The game's voices and music in the real program on the demo level: a
// script of the base folder asks for unknown ones, and the demo voice plays
// its two parts, one after the other, into OpenAL's wave writer.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/consoleTyping.h"
#include "support/runningGame.h"
#include "support/scopedEnv.h"
#include "support/tempDir.h"
#include "support/waveOutput.h"

namespace {

constexpr const char* SCRIPT =
    "void f(void)\n{\n\tGame.PlayVoice(999);\n\tGame.PlayMusic(7);\n}\n"
    "void demo(void)\n{\n\tGame.PlayVoice(256);\n}\n";

// The demo level hums quietly (under 0.2) all the time; the voice's tones
// lift the mix above this.
constexpr float VOICE_LEVEL = 0.28f;

// The index of the first sample from `from` on above the voice's level; -1 without one.
long FindVoice(const std::vector<float>& samples, std::size_t from) {
    for (std::size_t i = from; i < samples.size(); i++) {
        if (std::fabs(samples[i]) > VOICE_LEVEL) return static_cast<long>(i);
    }
    return -1;
}

// The mix once the voice has started and a further 1.2 seconds are written.
std::vector<float> WaitForVoice(RunningGame& game, const std::string& file, std::size_t from, int& rate, long& start) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::vector<float> samples;
    while (std::chrono::steady_clock::now() < end && !game.Ended()) {
        samples = WaveLeftChannel(file, rate);
        start = FindVoice(samples, from);
        if (start >= 0 && samples.size() > static_cast<std::size_t>(start) + static_cast<std::size_t>(rate) * 6 / 5) {
            return samples;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    start = -1;
    return samples;
}

TEST(GameSoundProgram, UnknownIdsWarnAndTheDemoVoicePlaysBothParts) {
    if (!CanTypeIntoTheGame()) GTEST_SKIP() << "needs an X display (run under xvfb-run) and xdotool";
    TempDir dir;
    const std::string output = dir.File("mix.wav");
    ScopedEnv conf("ALSOFT_CONF", WriteWaveConfig(dir, output));
    ScopedEnv drivers("ALSOFT_DRIVERS", "wave");
    dir.Write("autoexec.cfg", "map levels/demo.map\n");
    dir.Write("voice.txt", SCRIPT);
    RunningGame game(dir, {"-skipintromovies", "-setvar", "developer", "1"});
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(game.WaitForLog("qelWorld::LinkSectorBridges: ") && !game.Ended()) << dir.Read("stdout.txt");
    // The figure walks up and swings at the player, its blow's sound over
    // the voice: it is held still.
    ASSERT_TRUE(TypeConfirmed(game, "freezeobjects")) << dir.Read("stdout.txt");

    ASSERT_TRUE(TypeAndWaitForLog(game, "callfile voice.txt f", "qelSorvanGame::PlayMusic: Unknown ID: (7)"))
        << dir.Read("stdout.txt");
    const std::string log = dir.Read("stdout.txt");
    const size_t voice = log.find("qelSorvanGame::PlayVoice - Unknown voice ID: (999)");
    ASSERT_NE(voice, std::string::npos) << log;
    EXPECT_LT(voice, log.find("qelSorvanGame::PlayMusic: Unknown ID: (7)"));

    int rate = 0;
    const std::size_t before = WaveLeftChannel(output, rate).size();
    ASSERT_TRUE(TypeConfirmed(game, "callfile voice.txt demo")) << dir.Read("stdout.txt");
    long voiceStart = -1;
    const std::vector<float> mix = WaitForVoice(game, output, before, rate, voiceStart);
    ASSERT_GE(voiceStart, 0) << "no voice heard";
    std::filesystem::create_directories("test-output");
    // What was heard, kept for a listener.
    std::filesystem::copy_file(output, "test-output/voice_demo.wav",
                               std::filesystem::copy_options::overwrite_existing);

    // The first half second of the voice is the 440 Hz part, the next the
    // 880 Hz part (with the level's hum below them).
    const std::size_t start = static_cast<std::size_t>(voiceStart);
    const std::size_t half = static_cast<std::size_t>(rate) / 2;
    const std::size_t margin = static_cast<std::size_t>(rate) / 20;
    const std::vector<float> first(mix.begin() + static_cast<std::ptrdiff_t>(start + margin),
                                   mix.begin() + static_cast<std::ptrdiff_t>(start + half - margin));
    const std::vector<float> second(mix.begin() + static_cast<std::ptrdiff_t>(start + half + margin),
                                    mix.begin() + static_cast<std::ptrdiff_t>(start + 2 * half - margin));
    EXPECT_NEAR(MeasureTone(first, rate, 0.1f).Frequency(), 440.0, 20.0);
    EXPECT_NEAR(MeasureTone(second, rate, 0.1f).Frequency(), 880.0, 40.0);
    game.Terminate();
    EXPECT_EQ(game.WaitForExit(), 0) << dir.Read("stderr.txt");
}

}  // namespace

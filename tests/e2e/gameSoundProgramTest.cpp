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
#include "support/neededTools.h"
#include "support/quarterScene.h"
#include "support/runningGame.h"
#include "support/scopedEnv.h"
#include "support/slowMachine.h"
#include "support/tempDir.h"
#include "support/waveOutput.h"

namespace gameSoundProgramTest {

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

// The mix once a part has started at `from` or later and `length` samples
// of it are written; `start` is where the part starts, -1 without one.
std::vector<float> WaitForPart(RunningGame& game, const std::string& file, std::size_t from, std::size_t length,
                               int& rate, long& start) {
    const auto end = std::chrono::steady_clock::now() + slowmachine::ALLOWANCE;
    std::vector<float> samples;
    while (std::chrono::steady_clock::now() < end && !game.Ended()) {
        samples = WaveLeftChannel(file, rate);
        start = FindVoice(samples, from);
        if (start >= 0 && samples.size() > static_cast<std::size_t>(start) + length) return samples;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    start = -1;
    return samples;
}

// The tone of half a second of the mix from `start` on, its edges left out.
double PartFrequency(const std::vector<float>& mix, std::size_t start, int rate) {
    const std::size_t half = static_cast<std::size_t>(rate) / 2;
    const std::size_t margin = static_cast<std::size_t>(rate) / 20;
    const std::vector<float> part(mix.begin() + static_cast<std::ptrdiff_t>(start + margin),
                                  mix.begin() + static_cast<std::ptrdiff_t>(start + half - margin));
    return MeasureTone(part, rate, 0.1f).Frequency();
}

TEST(GameSoundProgram, UnknownIdsWarnAndTheDemoVoicePlaysBothParts) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    TempDir dir;
    const std::string output = dir.File("mix.wav");
    ScopedEnv conf("ALSOFT_CONF", WriteWaveConfig(dir, output));
    ScopedEnv drivers("ALSOFT_DRIVERS", "wave");
    dir.Write("autoexec.cfg", std::string(QUARTER_SCENE_LINE) + "map levels/demo.map\n");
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
    // The voice's parts last half a second each. The second starts on the
    // first frame that finds the first one over, so on a slow machine a
    // little of the level's hum may lie between them.
    ASSERT_GT(rate, 0);
    const std::size_t half = static_cast<std::size_t>(rate) / 2;
    long firstStart = -1;
    WaitForPart(game, output, before, half, rate, firstStart);
    ASSERT_GE(firstStart, 0) << "no voice heard";
    long secondStart = -1;
    const std::vector<float> mix =
        WaitForPart(game, output, static_cast<std::size_t>(firstStart) + half, half, rate, secondStart);
    ASSERT_GE(secondStart, 0) << "no second part heard";
    std::filesystem::create_directories("test-output");
    // What was heard, kept for a listener.
    std::filesystem::copy_file(output, "test-output/voice_demo.wav",
                               std::filesystem::copy_options::overwrite_existing);

    // The first part is the 440 Hz tone, the second the 880 Hz one (with the
    // level's hum below them).
    EXPECT_NEAR(PartFrequency(mix, static_cast<std::size_t>(firstStart), rate), 440.0, 20.0);
    EXPECT_NEAR(PartFrequency(mix, static_cast<std::size_t>(secondStart), rate), 880.0, 40.0);
    game.Terminate();
    EXPECT_EQ(game.WaitForExit(), 0) << dir.Read("stderr.txt");
}

}  // namespace gameSoundProgramTest
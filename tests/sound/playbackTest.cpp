// Sound really reaches the output: OpenAL's wave writer records the mix, and
// a 440 Hz tone started through the sound object must be in it. OpenAL reads
// its configuration once per process, so the playing runs in a child.

#include <stdlib.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "soundFixture.h"

namespace playbackTest {

constexpr uint32_t MIX_RATE = 44100;
constexpr float SILENCE = 0.01f;
constexpr const char* OUTPUT_FOLDER_VARIABLE = "QEL_TEST_WAVE_FOLDER";

std::vector<uint8_t> ReadAll(const std::string& path) {
    const std::string bytes = ReadWholeFile(path);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// The left channel of the 32-bit float stereo data chunk of the written file.
std::vector<float> LeftChannel(const std::vector<uint8_t>& file) {
    std::vector<float> left;
    for (size_t at = 12; at + 8 <= file.size();) {
        uint32_t size = 0;
        std::memcpy(&size, &file[at + 4], 4);
        if (std::memcmp(&file[at], "data", 4) == 0) {
            const size_t end = std::min(file.size(), at + 8 + size_t(size));
            for (size_t frame = at + 8; frame + 8 <= end; frame += 8) {
                float sample = 0.0f;
                std::memcpy(&sample, &file[frame], 4);
                left.push_back(sample);
            }
            break;
        }
        at += 8 + size;
    }
    return left;
}

// Sign changes per second over the stretch between the first and the last
// audible sample, and that stretch's length in seconds.
void MeasureTone(const std::vector<float>& samples, double& crossingsPerSecond, double& seconds) {
    size_t first = 0, last = samples.size();
    while (first < samples.size() && std::fabs(samples[first]) < SILENCE) first++;
    while (last > first && std::fabs(samples[last - 1]) < SILENCE) last--;
    int crossings = 0;
    for (size_t i = first + 1; i < last; i++) crossings += (samples[i - 1] < 0.0f) != (samples[i] < 0.0f);
    seconds = double(last - first) / MIX_RATE;
    crossingsPerSecond = seconds > 0.0 ? crossings / seconds : 0.0;
}

TEST_F(SoundTest, ToneStartedBySoundReachesTheWaveOutput) {
    // The child runs this test again from its start, with a folder of its
    // own: the output goes to the parent's folder, named in the environment.
    const char* parentFolder = getenv(OUTPUT_FOLDER_VARIABLE);
    const std::string folder = parentFolder ? parentFolder : m_dir.Path().string();
    const std::string output = folder + "/mix.wav";
    const std::string config = folder + "/alsoft.conf";
    if (!parentFolder) {
        m_dir.Write("alsoft.conf", "[general]\ndrivers = wave\n[wave]\nfile = " + output + "\n");
        setenv(OUTPUT_FOLDER_VARIABLE, folder.c_str(), 1);
    }
    WriteTone("tone.wav", 1.0);
    EXPECT_EXIT(
        {
            unsetenv("ALSOFT_DRIVERS");
            setenv("ALSOFT_CONF", config.c_str(), 1);
            Start();
            Play("tone.wav", SOUNDFLAG_RELATIVE);
            std::this_thread::sleep_for(std::chrono::milliseconds(1800));
            m_sound.Shutdown();
            std::filesystem::remove_all(m_dir.Path());
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "");
    unsetenv(OUTPUT_FOLDER_VARIABLE);

    double crossingsPerSecond = 0.0, seconds = 0.0;
    MeasureTone(LeftChannel(ReadAll(output)), crossingsPerSecond, seconds);
    EXPECT_NEAR(seconds, 1.0, 0.1);
    EXPECT_NEAR(crossingsPerSecond, 880.0, 20.0);
}

}  // namespace playbackTest
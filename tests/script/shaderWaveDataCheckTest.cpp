// The build's data check reads the WAV file of every packed sound shader: the
// same package with a shader's sound missing, unreadable or in another layout
// fails, naming the shader and the file.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "dataCheckRun.h"
#include "support/tempDir.h"
#include "wavWriter.h"

namespace shaderWaveDataCheckTest {

// Puts sound bytes made in memory into a repacked game package in place of one WAV file, then runs
// the data check on that package. Each case expects the result 1 and a line in check.txt that
// joins the shader's path to the case's message.
constexpr const char* SHADER = "sounds/shaders/blaster_fire.qsnd";
constexpr const char* WAVE = "sounds/demo/blaster_fire.wav";

std::string ToneFile(const WavFormat& format) {
    const std::vector<uint8_t> bytes = WavFileBytes(format, WavTonePCM(format, 440.0, 0.1, 0.5));
    return std::string(bytes.begin(), bytes.end());
}

TEST(ShaderWaveDataCheck, AShadersSoundMissingUnreadableOrInAnotherLayoutFailsTheCheck) {
    // Each layout case below changes just one of these three values, so its message can only come
    // from that one. The cut case keeps 40 bytes, which end inside the 44-byte header of a plain
    // PCM file.
    const std::string good = ToneFile({44100, 1, 16});
    const struct {
        const char* what;
        std::optional<std::string> wave;
        const char* message;
    } cases[] = {
        {"missing", std::nullopt, "the package holds no sounds/demo/blaster_fire.wav"},
        {"not a WAV file", std::string(64, 'x'), "RIFF header not found in sounds/demo/blaster_fire.wav"},
        {"cut short", good.substr(0, 40), "WAV header cut short in sounds/demo/blaster_fire.wav"},
        {"22050 Hz", ToneFile({22050, 1, 16}), "sounds/demo/blaster_fire.wav is 22050 Hz, 16-bit, 1-channel"},
        {"8 bits", ToneFile({44100, 1, 8}), "sounds/demo/blaster_fire.wav is 44100 Hz, 8-bit, 1-channel"},
        {"stereo", ToneFile({44100, 2, 16}), "sounds/demo/blaster_fire.wav is 44100 Hz, 16-bit, 2-channel"},
    };
    for (const auto& c : cases) {
        // A new directory for each case keeps an earlier check.txt from satisfying a later search.
        TempDir dir;
        const std::string package = RepackedGame(dir, WAVE, c.wave);
        EXPECT_EQ(RunDataCheck(dir, package), 1) << c.what << "\n" << dir.Read("check.txt");
        // The shader's path is part of the search, so a message that names only the WAV file does
        // not pass.
        EXPECT_NE(dir.Read("check.txt").find(std::string(SHADER) + ": " + c.message), std::string::npos)
            << c.what << "\n" << dir.Read("check.txt");
    }
}

}  // namespace shaderWaveDataCheckTest

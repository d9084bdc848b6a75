// qelwav: writes a WAV file of a sine tone, of silence or of a recipe.
//
//   qelwav <file.wav> tone <frequency> <seconds> [rate channels bits]
//   qelwav <file.wav> silence <seconds> [rate channels bits]
//   qelwav <recipe> <file.wav>
//
// The defaults are 44100 Hz, one channel, 16 bits; tones are at half of full
// scale. A recipe (read whole, as the build's other description readers are
// called: the description first, then the file to write) mixes layers of
// tones, chords and noise into 44100 Hz, 16 bits, one channel; its syntax is
// in wavRecipe.h, in short:
//
//   # a thud: low noise under a falling tone
//   noise brown 0.4 seed 3 lowpass 300 gain 0.7 envelope 0.005 0 0.3 0 0.05
//   tone 120 0.3 to 60 wave triangle envelope 0.01 0.02 0.2 0.2 0.05
//   chord 220,277,330 1.0 at 0.2 glide 1.5 vibrato 5 0.3
//
// A faulty recipe (an unknown word, a frequency at or above half the rate, a
// negative time or gain, more than 60 s, a value that is not a finite number)
// fails naming its file and line, and writes nothing. The command line's
// tone and silence are checked the same way: a frequency above 0 and under
// half the rate, a length above 0 and at most 60 s, a rate of at most
// 192000 Hz and 1 to 8 channels; a fault is named and the file left as it
// was.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "wavRecipe.h"
#include "wavWriter.h"

namespace {

constexpr double TONE_AMPLITUDE = 0.5;
constexpr unsigned long LARGEST_RATE = 192000;
constexpr unsigned long MOST_CHANNELS = 8;

int Usage() {
    std::fprintf(stderr,
                 "usage: qelwav <file.wav> tone <frequency> <seconds> [rate channels bits]\n"
                 "       qelwav <file.wav> silence <seconds> [rate channels bits]\n"
                 "       qelwav <recipe> <file.wav>\n");
    return 2;
}

// A whole word as a number from 1 to the limit.
bool ReadCount(const char* word, unsigned long limit, unsigned long& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtoul(word, &end, 10);
    return *word != '-' && *end == '\0' && end != word && errno != ERANGE && value >= 1 && value <= limit;
}

bool ReadFormat(int argc, char** argv, int first, WavFormat& format) {
    if (argc == first) return true;
    if (argc != first + 3) return false;
    unsigned long rate = 0;
    unsigned long channels = 0;
    unsigned long bits = 0;
    if (!ReadCount(argv[first], LARGEST_RATE, rate) || !ReadCount(argv[first + 1], MOST_CHANNELS, channels) ||
        !ReadCount(argv[first + 2], 16, bits) || (bits != 8 && bits != 16)) {
        return false;
    }
    format.sampleRate = uint32_t(rate);
    format.channels = uint16_t(channels);
    format.bits = uint16_t(bits);
    return true;
}

// A length above 0 and at most the longest a recipe may make.
bool ReadSeconds(const char* word, double& seconds, std::string& fault) {
    if (!WavParseNumber(word, "length", seconds, fault)) return false;
    if (seconds > 0.0 && seconds <= WAV_RECIPE_LONGEST) return true;
    fault = std::string("length ") + word + " s is not above 0 and at most 60 s";
    return false;
}

int Refuse(const std::string& fault, const char* path) {
    std::fprintf(stderr, "qelwav: %s; %s is left as it was\n", fault.c_str(), path);
    return 1;
}

// Written under a temporary name and renamed into place, so a failed run
// leaves no half-made sound for the build to take as done.
int Save(const std::string& path, const std::vector<uint8_t>& bytes) {
    const std::string temporary = path + ".tmp";
    if (!WavSave(temporary, bytes) || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        std::fprintf(stderr, "qelwav: cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}

int MakeRecipe(const char* recipePath, const char* wavPath) {
    std::ifstream in(recipePath, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "qelwav: cannot read %s\n", recipePath);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    WavRecipe recipe;
    std::string error;
    if (!WavRecipeParse(recipePath, text.str(), recipe, error)) {
        std::fprintf(stderr, "qelwav: %s\n", error.c_str());
        return 1;
    }
    return Save(wavPath, WavRecipeFileBytes(recipe));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3) return MakeRecipe(argv[1], argv[2]);
    if (argc < 4) return Usage();
    const std::string kind = argv[2];
    WavFormat format;
    const bool tone = kind == "tone" && argc >= 5 && ReadFormat(argc, argv, 5, format);
    if (!tone && !(kind == "silence" && ReadFormat(argc, argv, 4, format))) return Usage();
    double seconds = 0.0;
    double frequency = 0.0;
    std::string fault;
    if (tone && !WavParseFrequency(argv[3], "frequency", format.sampleRate, frequency, fault)) {
        return Refuse(fault, argv[1]);
    }
    if (!ReadSeconds(argv[tone ? 4 : 3], seconds, fault)) return Refuse(fault, argv[1]);
    const std::vector<uint8_t> pcm = tone ? WavTonePCM(format, frequency, seconds, TONE_AMPLITUDE)
                                          : WavSilencePCM(format, seconds);
    return Save(argv[1], WavFileBytes(format, pcm));
}

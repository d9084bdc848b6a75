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
// half the rate, a length above 0 and at most 60 s that makes at least one
// sample, a rate of at most 192000 Hz, 1 to 8 channels and 8 or 16 bits; a
// fault is named and the file left as it was. The file is written by the
// rule every tool keeps (system/outputFile.h): never over the recipe, a
// folder or a file the user may not write, and through a temporary renamed
// into place; a refusal or a failed write names the reason.

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "system/outputFile.h"
#include "wavRecipe.h"
#include "wavWriter.h"

namespace {

constexpr double TONE_AMPLITUDE = 0.5;
constexpr unsigned long LARGEST_RATE = 192000;
constexpr unsigned long MOST_CHANNELS = 8;
// RIFF, fmt and data headers: a file of no more holds no sample.
constexpr size_t WAV_HEADER_BYTES = 44;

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

// The rate, channels and bits after the sound's own words, when given;
// false with the fault named.
bool ReadFormat(char** words, WavFormat& format, std::string& fault) {
    unsigned long rate = 0;
    unsigned long channels = 0;
    unsigned long bits = 0;
    if (!ReadCount(words[0], LARGEST_RATE, rate)) {
        fault = std::string("rate \"") + words[0] + "\" is not a whole number from 1 to " +
                std::to_string(LARGEST_RATE);
    } else if (!ReadCount(words[1], MOST_CHANNELS, channels)) {
        fault = std::string("channels \"") + words[1] + "\" is not a whole number from 1 to " +
                std::to_string(MOST_CHANNELS);
    } else if (!ReadCount(words[2], 16, bits) || (bits != 8 && bits != 16)) {
        fault = std::string("bits \"") + words[2] + "\" is neither 8 nor 16";
    } else {
        format.sampleRate = uint32_t(rate);
        format.channels = uint16_t(channels);
        format.bits = uint16_t(bits);
        return true;
    }
    return false;
}

// A length above 0 and at most the longest a recipe may make, of at least
// one sample at the rate.
bool ReadSeconds(const char* word, uint32_t rate, double& seconds, std::string& fault) {
    if (!WavParseNumber(word, "length", seconds, fault)) return false;
    if (seconds <= 0.0 || seconds > WAV_RECIPE_LONGEST) {
        fault = std::string("length ") + word + " s is not above 0 and at most 60 s";
        return false;
    }
    if (std::lround(seconds * rate) >= 1) return true;
    fault = std::string("length ") + word + " s is shorter than one sample at " + std::to_string(rate) + " Hz";
    return false;
}

int Refuse(const std::string& fault, const char* path) {
    std::fprintf(stderr, "qelwav: %s; %s is left as it was\n", fault.c_str(), path);
    return 1;
}

// Written under a temporary name and renamed into place, so a failed run
// leaves no half-made sound for the build to take as done; never over the
// recipe it was made from.
int Save(const char* path, const std::vector<uint8_t>& bytes, const char* recipePath = nullptr) {
    if (recipePath && Sys_SameFile(recipePath, path)) {
        return Refuse("cannot write " + std::string(path) + ": it is the recipe", path);
    }
    const int32 failure = Sys_ReplaceFile(path, [&bytes](const char* written) {
        return Sys_WriteBytes(written, bytes.data(), bytes.size());
    });
    if (failure == 0) return 0;
    return Refuse("cannot write " + std::string(path) + ": " + Sys_FailureText(failure), path);
}

int MakeRecipe(const char* recipePath, const char* wavPath) {
    // An output the rule refuses (a FIFO among them) is named before the
    // recipe is read.
    if (const int32 refusal = Sys_OutputRefusal(wavPath)) {
        return Refuse("cannot write " + std::string(wavPath) + ": " + Sys_FailureText(refusal), wavPath);
    }
    std::string text;
    std::string fault;
    if (!Sys_ReadToolInput(recipePath, "a recipe", text, fault)) return Refuse(fault, wavPath);
    WavRecipe recipe;
    std::string error;
    if (!WavRecipeParse(recipePath, text, recipe, error)) {
        std::fprintf(stderr, "qelwav: %s\n", error.c_str());
        return 1;
    }
    const std::vector<uint8_t> bytes = WavRecipeFileBytes(recipe);
    if (bytes.size() <= WAV_HEADER_BYTES) {
        return Refuse(std::string(recipePath) + ": the recipe makes not one sample", wavPath);
    }
    return Save(wavPath, bytes, recipePath);
}

}  // namespace

// "qelwav o.wav silence" is a sound whose length was forgotten, not a
// recipe o.wav to be made into a file named "silence".
int MissingLength(const std::string& kind, const char* path) {
    const std::string wanted = kind == "tone" ? "a frequency and a length in seconds" : "a length in seconds";
    return Refuse(kind + " needs " + wanted + " (qelwav " + path + " " + kind +
                      (kind == "tone" ? " <frequency>" : "") + " <seconds>)", path);
}

int main(int argc, char** argv) {
    if (argc == 3 && (std::strcmp(argv[2], "tone") == 0 || std::strcmp(argv[2], "silence") == 0)) {
        return MissingLength(argv[2], argv[1]);
    }
    if (argc == 3) return MakeRecipe(argv[1], argv[2]);
    if (argc < 4) return Usage();
    const std::string kind = argv[2];
    const int soundWords = kind == "tone" ? 5 : 4;
    if ((kind != "tone" && kind != "silence") || (argc != soundWords && argc != soundWords + 3)) return Usage();
    WavFormat format;
    std::string fault;
    if (argc == soundWords + 3 && !ReadFormat(argv + soundWords, format, fault)) return Refuse(fault, argv[1]);
    const bool tone = kind == "tone";
    double frequency = 0.0;
    if (tone && !WavParseFrequency(argv[3], "frequency", format.sampleRate, frequency, fault)) {
        return Refuse(fault, argv[1]);
    }
    double seconds = 0.0;
    if (!ReadSeconds(argv[tone ? 4 : 3], format.sampleRate, seconds, fault)) return Refuse(fault, argv[1]);
    const std::vector<uint8_t> pcm = tone ? WavTonePCM(format, frequency, seconds, TONE_AMPLITUDE)
                                          : WavSilencePCM(format, seconds);
    return Save(argv[1], WavFileBytes(format, pcm));
}

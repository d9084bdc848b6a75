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
// fails naming its file and line, and writes nothing.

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

int Usage() {
    std::fprintf(stderr,
                 "usage: qelwav <file.wav> tone <frequency> <seconds> [rate channels bits]\n"
                 "       qelwav <file.wav> silence <seconds> [rate channels bits]\n"
                 "       qelwav <recipe> <file.wav>\n");
    return 2;
}

bool ReadFormat(int argc, char** argv, int first, WavFormat& format) {
    if (argc == first) return true;
    if (argc != first + 3) return false;
    format.sampleRate = uint32_t(std::strtoul(argv[first], nullptr, 10));
    format.channels = uint16_t(std::strtoul(argv[first + 1], nullptr, 10));
    format.bits = uint16_t(std::strtoul(argv[first + 2], nullptr, 10));
    return format.sampleRate > 0 && format.channels > 0 && (format.bits == 8 || format.bits == 16);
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
    std::vector<uint8_t> pcm;
    if (kind == "tone" && argc >= 5 && ReadFormat(argc, argv, 5, format)) {
        pcm = WavTonePCM(format, std::atof(argv[3]), std::atof(argv[4]), TONE_AMPLITUDE);
    } else if (kind == "silence" && ReadFormat(argc, argv, 4, format)) {
        pcm = WavSilencePCM(format, std::atof(argv[3]));
    } else {
        return Usage();
    }
    return Save(argv[1], WavFileBytes(format, pcm));
}

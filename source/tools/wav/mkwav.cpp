// qelwav: writes a WAV file of a sine tone or of silence.
//
//   qelwav <file.wav> tone <frequency> <seconds> [rate channels bits]
//   qelwav <file.wav> silence <seconds> [rate channels bits]
//
// The defaults are 44100 Hz, one channel, 16 bits; tones are at half of full
// scale.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "wavWriter.h"

namespace {

constexpr double TONE_AMPLITUDE = 0.5;

int Usage() {
    std::fprintf(stderr,
                 "usage: qelwav <file.wav> tone <frequency> <seconds> [rate channels bits]\n"
                 "       qelwav <file.wav> silence <seconds> [rate channels bits]\n");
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

}  // namespace

int main(int argc, char** argv) {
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
    if (!WavSave(argv[1], WavFileBytes(format, pcm))) {
        std::fprintf(stderr, "qelwav: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}

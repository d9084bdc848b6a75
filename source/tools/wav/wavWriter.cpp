/*
 * Turns tones, sample lists or silence into PCM bytes, puts a header in front of them and saves
 * the result. The three PCM functions send each value through PutSample, which picks the encoding
 * from the format's bits, and WavFileBytes describes those bytes in the header. The same WavFormat
 * has to go to both steps, as nothing in the bytes themselves records it.
 */
#include "wavWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr uint32_t FMT_CHUNK_SIZE = 16;
constexpr uint16_t FORMAT_PCM = 1;
constexpr uint32_t HEADER_AFTER_RIFF_SIZE = 36;  // the header's bytes after the RIFF size field, up to the data
constexpr double TWO_PI = 6.283185307179586;

// Byte by byte: inserting the four as a range makes GCC 12 warn of an
// overflow into the vector's new storage that cannot happen.
void PutTag(std::vector<uint8_t>& out, const char* tag) {
    for (int i = 0; i < 4; i++) out.push_back(uint8_t(tag[i]));
}

void PutU16(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(uint8_t(value >> shift));
}

// One sample value in -1..1 in the file's encoding; louder values clip at
// full scale, since a wrapped sample would crack from loudest to quietest.
void PutSample(std::vector<uint8_t>& out, uint16_t bits, double value) {
    // Bounds the value before it is scaled, so that lround gets a number that fits a long however
    // loud the input is. The clipping itself is done by the integer clamps below.
    value = std::clamp(value, -2.0, 2.0);
    if (bits == 8) {
        // Unsigned samples rest at 128: 0.0 gives 128, 1.0 gives 255 and -1.0 gives 1, so only
        // louder input reaches 0.
        out.push_back(uint8_t(std::clamp(std::lround(128.0 + value * 127.0), 0l, 255l)));
        return;
    }
    PutU16(out, uint16_t(int16_t(std::clamp(std::lround(value * 32767.0), -32768l, 32767l))));
}

size_t FrameCount(const WavFormat& format, double seconds) { return size_t(std::lround(format.sampleRate * seconds)); }

}  // namespace

std::vector<uint8_t> WavTonePCM(const WavFormat& format, double frequency, double seconds, double amplitude) {
    std::vector<uint8_t> pcm;
    const size_t frames = FrameCount(format, seconds);
    for (size_t i = 0; i < frames; i++) {
        // The phase comes from the frame index and not from a running sum, so rounding errors do
        // not pile up over a long tone.
        const double value = amplitude * std::sin(TWO_PI * frequency * double(i) / format.sampleRate);
        for (uint16_t channel = 0; channel < format.channels; channel++) PutSample(pcm, format.bits, value);
    }
    return pcm;
}

std::vector<uint8_t> WavSamplesPCM(const WavFormat& format, const std::vector<double>& samples) {
    std::vector<uint8_t> pcm;
    for (double value : samples) {
        for (uint16_t channel = 0; channel < format.channels; channel++) PutSample(pcm, format.bits, value);
    }
    return pcm;
}

std::vector<uint8_t> WavSilencePCM(const WavFormat& format, double seconds) {
    std::vector<uint8_t> pcm;
    const size_t samples = FrameCount(format, seconds) * format.channels;
    // Goes through PutSample because silence is the byte 128 in an 8-bit file, not 0.
    for (size_t i = 0; i < samples; i++) PutSample(pcm, format.bits, 0.0);
    return pcm;
}

std::vector<uint8_t> WavFileBytes(const WavFormat& format, const std::vector<uint8_t>& pcm) {
    // Bytes in one frame: 2 channels of 16 bits give 4, and at 44100 Hz a byte rate of 176400.
    const uint16_t blockAlign = uint16_t(format.channels * format.bits / 8);
    std::vector<uint8_t> out;
    PutTag(out, "RIFF");
    PutU32(out, uint32_t(HEADER_AFTER_RIFF_SIZE + pcm.size()));
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    PutU32(out, FMT_CHUNK_SIZE);
    PutU16(out, FORMAT_PCM);
    PutU16(out, format.channels);
    PutU32(out, format.sampleRate);
    PutU32(out, format.sampleRate * blockAlign);
    PutU16(out, blockAlign);
    PutU16(out, format.bits);
    PutTag(out, "data");
    PutU32(out, uint32_t(pcm.size()));
    out.insert(out.end(), pcm.begin(), pcm.end());
    return out;
}

bool WavSave(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first in the test so that the file is closed after a short write too. It also
    // flushes buffered bytes, so it can report a failure that fwrite did not see.
    return std::fclose(file) == 0 && written;
}

/*
 * Points OpenAL's output at a wave file, reads the left channel back and measures the tone in it.
 * The samples and rate that WaveLeftChannel yields are what MeasureTone takes; it counts cycles
 * and audible windows itself and leaves the length of the tone to ToneSeconds. With a rate of 0 or
 * less only the cycles are counted.
 */
#include "support/waveOutput.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

#include "support/tempDir.h"

namespace {

constexpr double WINDOW_SECONDS = 0.01;
constexpr double STRETCH_GAP_SECONDS = 0.002;

// The bytes are taken in the machine's own order, which is the file's on a little-endian one. The
// caller makes sure that all four lie within the file.
uint32_t Read32(const std::vector<uint8_t>& file, size_t at) {
    uint32_t value = 0;
    std::memcpy(&value, &file[at], 4);
    return value;
}

uint16_t Read16(const std::vector<uint8_t>& file, size_t at) {
    uint16_t value = 0;
    std::memcpy(&value, &file[at], 2);
    return value;
}

double ToneSeconds(const std::vector<float>& samples, int rate, float threshold) {
    // At 44100 Hz this is 88 samples: a loud sample 87 after the last one extends the stretch, one
    // 88 after it starts a new one.
    const size_t longestGap = std::max<size_t>(1, static_cast<size_t>(rate * STRETCH_GAP_SECONDS));
    size_t total = 0;
    bool inStretch = false;
    size_t first = 0, last = 0;
    for (size_t i = 0; i < samples.size(); i++) {
        if (std::fabs(samples[i]) <= threshold) continue;
        if (inStretch && i - last < longestGap) {
            last = i;
            continue;
        }
        // Both ends count, so a lone loud sample adds 1.
        if (inStretch) total += last - first + 1;
        inStretch = true;
        first = last = i;
    }
    if (inStretch) total += last - first + 1;
    return double(total) / rate;
}

}  // namespace

std::string WriteWaveConfig(const TempDir& dir, const std::string& output) {
    return dir.Write("alsoft.conf", "[general]\ndrivers = wave\n[wave]\nfile = " + output + "\n");
}

std::vector<float> WaveLeftChannel(const std::string& path, int& rate) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
    std::vector<float> left;
    rate = 0;
    uint16_t channels = 0, bits = 0;
    // The chunks follow the 12-byte RIFF header, each led by a 4-byte name and a 4-byte size.
    for (size_t at = 12; at + 8 <= file.size();) {
        const uint32_t size = Read32(file, at + 4);
        if (std::memcmp(&file[at], "fmt ", 4) == 0 && at + 24 <= file.size()) {
            channels = Read16(file, at + 10);
            rate = static_cast<int>(Read32(file, at + 12));
            bits = Read16(file, at + 22);
        } else if (std::memcmp(&file[at], "data", 4) == 0) {
            const size_t frameBytes = size_t(channels) * bits / 8;
            // The frame size is also 0 when no format chunk came before the data.
            if (frameBytes == 0 || (bits != 16 && bits != 32)) break;
            // A file still being written has no data size yet: it is read to its end.
            const size_t end = size == 0 ? file.size() : std::min(file.size(), at + 8 + size_t(size));
            // A frame starts with its left sample, so 16-bit stereo reads 2 bytes of every 4; an
            // incomplete last frame is dropped.
            for (size_t frame = at + 8; frame + frameBytes <= end; frame += frameBytes) {
                if (bits == 32) {
                    float sample = 0.0f;
                    std::memcpy(&sample, &file[frame], 4);
                    left.push_back(sample);
                } else {
                    left.push_back(static_cast<int16_t>(Read16(file, frame)) / 32768.0f);
                }
            }
            break;
        }
        at += 8 + size;
    }
    return left;
}

ToneMeasure MeasureTone(const std::vector<float>& samples, int rate, float threshold) {
    ToneMeasure measure;
    int swing = 0;  // +1 last above +threshold, -1 below -threshold
    for (float sample : samples) {
        if (sample > threshold) {
            // Samples within the threshold leave the swing alone: at 0.01, the run 0.5, 0.005,
            // -0.5, 0.5 makes one cycle, counted at its last sample.
            if (swing < 0) measure.cycles++;
            swing = 1;
        } else if (sample < -threshold) {
            swing = -1;
        }
    }
    if (rate <= 0) return measure;
    const size_t window = std::max<size_t>(1, static_cast<size_t>(rate * WINDOW_SECONDS));
    int audibleWindows = 0;
    for (size_t start = 0; start < samples.size(); start += window) {
        const size_t end = std::min(samples.size(), start + window);
        for (size_t i = start; i < end; i++) {
            if (std::fabs(samples[i]) > threshold) {
                audibleWindows++;
                break;
            }
        }
    }
    // The window's real length is used because it was cut to whole samples: 220 at 22050 Hz, not
    // 220.5.
    measure.audibleSeconds = audibleWindows * (double(window) / rate);
    measure.toneSeconds = ToneSeconds(samples, rate, threshold);
    return measure;
}

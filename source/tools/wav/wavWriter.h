#pragma once
// Writes canonical WAV files (RIFF, a 16-byte fmt chunk, then the data chunk:
// a 44-byte header) of sine tones and silence, for the game's data and for
// the tests' fixtures.

#include <cstdint>
#include <string>
#include <vector>

struct WavFormat {
    uint32_t sampleRate = 44100;
    uint16_t channels = 1;
    uint16_t bits = 16;  // 8 (unsigned samples) or 16 (signed)
};

// A sine tone of the frequency (Hz) at the amplitude (0-1 of full scale),
// the same on every channel.
std::vector<uint8_t> WavTonePCM(const WavFormat& format, double frequency, double seconds, double amplitude);
// Samples in -1..1 of full scale, the same on every channel; louder ones clip.
std::vector<uint8_t> WavSamplesPCM(const WavFormat& format, const std::vector<double>& samples);
std::vector<uint8_t> WavSilencePCM(const WavFormat& format, double seconds);
// The whole file: the header followed by the samples as given.
std::vector<uint8_t> WavFileBytes(const WavFormat& format, const std::vector<uint8_t>& pcm);
// False when the file cannot be written.
bool WavSave(const std::string& path, const std::vector<uint8_t>& bytes);

#pragma once
// What OpenAL's wave writer recorded: the tests that listen to the mix read
// its file and measure the tone in it.

#include <string>
#include <vector>

class TempDir;

// Writes an OpenAL configuration below the folder that sends the mix to
// `output` through the wave writer; returns the configuration's path.
std::string WriteWaveConfig(const TempDir& dir, const std::string& output);

// The left channel of the file's data chunk as values in -1..1, from 16-bit
// or 32-bit float samples of any channel count; the rate goes to `rate`. A
// file still being written is read as far as it goes.
std::vector<float> WaveLeftChannel(const std::string& path, int& rate);

// A tone in recorded samples. Its cycles are counted as swings from above
// +threshold to below -threshold, so silence, noise under the threshold and
// a gap in the tone add none and lose none; the audible seconds count the
// 10 ms windows that hold a sample above the threshold, so each gap can add
// up to two windows. The tone seconds add up the stretches of tone, each from
// its first sample above the threshold to its last, a stretch going on while
// such samples come less than 2 ms apart (over half a cycle of any tone from
// 250 Hz): a gap adds nothing to them.
struct ToneMeasure {
    int cycles = 0;
    double audibleSeconds = 0.0;
    double toneSeconds = 0.0;
    double Frequency() const { return audibleSeconds > 0.0 ? cycles / audibleSeconds : 0.0; }
};
ToneMeasure MeasureTone(const std::vector<float>& samples, int rate, float threshold = 0.01f);

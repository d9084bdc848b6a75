#pragma once
// Sound recipes: a small text the build reads whole, of layers mixed into one
// channel of 16-bit samples at 44100 Hz. One layer a line, '#' starts a
// comment; the first words of a line are fixed, then optional settings:
//
//   tone <frequency> <seconds> [wave sine|square|triangle] [to <frequency>]
//   chord <frequency>,<frequency>,... <seconds> [wave ...] [glide <factor>]
//   noise white|brown <seconds> [seed <n>] [lowpass <frequency>]
//   silence <seconds>
//
// and on every layer
//
//   [at <seconds>] [gain <0..>] [vibrato <rate Hz> <depth semitones>]
//   [envelope <attack> <hold> <decay> <sustain level> <release>]
//
// A sweep ("to") and a glide (the chord's notes times the factor by its end)
// move the pitch evenly in octaves. The envelope rises over the attack, holds
// full, falls over the decay to the sustain level and fades to nothing over
// the release at the layer's end; without one the layer is flat. The gain is
// 0.5 unless given, so "tone 880 0.15" sounds as the command line's tone. A
// chord's notes share its gain. Noise comes from its seed (1 unless given)
// and nothing else, so every build makes the same bytes; the vibrato of a
// noise layer moves its low-pass cut-off. The sound lasts until the last
// layer ends; the mix clips at full scale.
//
// Refused, naming the file and line: an unknown layer word or setting, a
// frequency at or above half the rate, a negative time, gain or level, a
// sound longer than 60 s and a value that is not a finite number.

#include <cstdint>
#include <string>
#include <vector>

enum class WavWave { Sine, Square, Triangle };
enum class WavLayerKind { Tone, Chord, Noise, Silence };

struct WavEnvelope {
    double attack = 0.0;
    double hold = 0.0;
    double decay = 0.0;
    double sustain = 1.0;
    double release = 0.0;
};

struct WavLayer {
    WavLayerKind kind = WavLayerKind::Silence;
    std::vector<double> frequencies;  // one for a tone, the notes of a chord
    double pitchEnd = 1.0;            // the pitch at the end as a factor of the start
    WavWave wave = WavWave::Sine;
    bool brown = false;
    uint64_t seed = 1;
    double lowPass = 0.0;  // 0: none
    double start = 0.0;
    double seconds = 0.0;
    double gain = 0.5;
    double vibratoRate = 0.0;
    double vibratoDepth = 0.0;  // semitones
    WavEnvelope envelope;
};

struct WavRecipe {
    std::vector<WavLayer> layers;
};

constexpr uint32_t WAV_RECIPE_RATE = 44100;
constexpr double WAV_RECIPE_LONGEST = 60.0;

// A word read whole as a finite number; false with the fault ("<what>
// \"<word>\" is not a finite number") otherwise. The command line's numbers
// are read with the same checks as a recipe's.
bool WavParseNumber(const std::string& word, const char* what, double& value, std::string& fault);
// A frequency above 0 and under half the rate; false with the fault.
bool WavParseFrequency(const std::string& word, const char* what, uint32_t rate, double& value, std::string& fault);

// False with "<name>:<line>: <what is wrong>" in error.
bool WavRecipeParse(const std::string& name, const std::string& text, WavRecipe& recipe, std::string& error);
// The layers mixed, one value a sample, not yet clipped (1 is full scale).
std::vector<double> WavRecipeMix(const WavRecipe& recipe);
// The whole WAV file: 44100 Hz, 16 bits, one channel.
std::vector<uint8_t> WavRecipeFileBytes(const WavRecipe& recipe);

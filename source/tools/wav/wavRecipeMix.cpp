/*
 * Renders a parsed recipe as samples. WavRecipeMix sizes one buffer to the latest layer end, then
 * adds each sounding layer into it from that layer's start. Pitched and noise layers share the
 * pitch factor and the envelope, both worked out from the time since the layer began. Frequencies,
 * cut-offs and times are not checked here; the code relies on the limits the parser keeps.
 */
#include <algorithm>
#include <cmath>

#include "wavRecipe.h"
#include "wavWriter.h"

namespace {

constexpr double TWO_PI = 6.283185307179586;
constexpr double BUTTERWORTH_Q = 0.7071067811865476;
// Brown noise: a leaky sum of white steps, so it wanders without drifting off.
constexpr double BROWN_LEAK = 0.996;
constexpr double BROWN_STEP = 0.08;

size_t SampleCount(double seconds) { return size_t(std::lround(seconds * WAV_RECIPE_RATE)); }

double EnvelopeLevel(const WavLayer& layer, double t) {
    const WavEnvelope& e = layer.envelope;
    double level = e.sustain;
    double phase = t;
    if (phase < e.attack) {
        level = phase / e.attack;
    } else if ((phase -= e.attack) < e.hold) {
        level = 1.0;
    } else if ((phase -= e.hold) < e.decay) {
        level = 1.0 - (1.0 - e.sustain) * phase / e.decay;
    }
    const double untilEnd = layer.seconds - t;
    // The fade scales whatever level the stages gave, so a release longer than the layer cuts its
    // start too: 0.2 s on a 0.1 s layer begins at half that level.
    if (untilEnd < e.release) level *= std::max(0.0, untilEnd) / e.release;
    return level;
}

// The pitch factor at t: the sweep (even in octaves) times the vibrato.
double PitchFactor(const WavLayer& layer, double t) {
    const double along = layer.seconds > 0.0 ? t / layer.seconds : 0.0;
    const double vibrato = layer.vibratoDepth * std::sin(TWO_PI * layer.vibratoRate * t) / 12.0;
    // A sweep from 120 to 60 Hz has pitchEnd 0.5, so halfway the factor is 0.707 and the pitch
    // 84.9 Hz, not 90.
    return std::pow(layer.pitchEnd, along) * std::exp2(vibrato);
}

double WaveValue(WavWave wave, double cycle) {
    const double phase = cycle - std::floor(cycle);
    switch (wave) {
        case WavWave::Square: return phase < 0.5 ? 1.0 : -1.0;
        case WavWave::Triangle: return phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase;
        case WavWave::Sine: break;
    }
    return std::sin(TWO_PI * phase);
}

// splitmix64: the same numbers from a seed on every machine and library.
class NoiseSource {
public:
    explicit NoiseSource(uint64_t seed) : state_(seed) {}
    double Next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        // The top 53 bits fit a double exactly, so -1 can occur and 1 cannot.
        return double(z >> 11) / double(1ull << 52) - 1.0;  // -1..1
    }

private:
    uint64_t state_;
};

// A second-order Butterworth low-pass whose cut-off may move each sample.
class LowPass {
public:
    double Filter(double in, double cutoff) {
        // The cut-off must lie above 0 and under half the rate: from there up alpha is no longer
        // positive and the feedback stops dying away.
        const double w0 = TWO_PI * cutoff / WAV_RECIPE_RATE;
        const double alpha = std::sin(w0) / (2.0 * BUTTERWORTH_Q);
        const double c = std::cos(w0);
        const double a0 = 1.0 + alpha;
        const double b0 = (1.0 - c) / 2.0 / a0, b1 = (1.0 - c) / a0, b2 = b0;
        const double a1 = -2.0 * c / a0, a2 = (1.0 - alpha) / a0;
        const double out = b0 * in + b1 * x1_ + b2 * x2_ - a1 * y1_ - a2 * y2_;
        x2_ = x1_, x1_ = in, y2_ = y1_, y1_ = out;
        return out;
    }

private:
    double x1_ = 0.0, x2_ = 0.0, y1_ = 0.0, y2_ = 0.0;
};

void AddPitched(const WavLayer& layer, double* out, size_t count) {
    // Phase is summed in cycles for each note, because frequency times t would jump whenever the
    // factor changes.
    std::vector<double> cycles(layer.frequencies.size(), 0.0);
    const double share = 1.0 / double(layer.frequencies.size());
    for (size_t i = 0; i < count; i++) {
        const double t = double(i) / WAV_RECIPE_RATE;
        const double factor = PitchFactor(layer, t);
        double value = 0.0;
        for (size_t note = 0; note < cycles.size(); note++) {
            value += WaveValue(layer.wave, cycles[note]) * share;
            cycles[note] += layer.frequencies[note] * factor / WAV_RECIPE_RATE;
        }
        out[i] += value * layer.gain * EnvelopeLevel(layer, t);
    }
}

void AddNoise(const WavLayer& layer, double* out, size_t count) {
    NoiseSource source(layer.seed);
    LowPass filter;
    double brown = 0.0;
    for (size_t i = 0; i < count; i++) {
        const double t = double(i) / WAV_RECIPE_RATE;
        double value = source.Next();
        // Unclamped, the leaky sum could reach 0.08 / 0.004 = 20.
        if (layer.brown) value = brown = std::clamp(brown * BROWN_LEAK + value * BROWN_STEP, -1.0, 1.0);
        if (layer.lowPass > 0.0) value = filter.Filter(value, layer.lowPass * PitchFactor(layer, t));
        out[i] += value * layer.gain * EnvelopeLevel(layer, t);
    }
}

}  // namespace

std::vector<double> WavRecipeMix(const WavRecipe& recipe) {
    size_t total = 0;
    for (const WavLayer& layer : recipe.layers) total = std::max(total, SampleCount(layer.start + layer.seconds));
    std::vector<double> mix(total, 0.0);
    for (const WavLayer& layer : recipe.layers) {
        // Start and length are rounded apart from their sum: 0.6 and 0.6 of a sample round to 1
        // each, but their total 1.2 also to 1, so both are cut to the buffer's end.
        const size_t first = std::min(total, SampleCount(layer.start));
        const size_t count = std::min(total - first, SampleCount(layer.seconds));
        if (layer.kind == WavLayerKind::Noise) {
            AddNoise(layer, mix.data() + first, count);
        } else if (layer.kind != WavLayerKind::Silence) {
            AddPitched(layer, mix.data() + first, count);
        }
    }
    return mix;
}

std::vector<uint8_t> WavRecipeFileBytes(const WavRecipe& recipe) {
    const WavFormat format = {WAV_RECIPE_RATE, 1, 16};
    return WavFileBytes(format, WavSamplesPCM(format, WavRecipeMix(recipe)));
}

/*
 * Turns recipe text into layers, one line at a time, and stops at the first faulty line. A
 * LineReader hands out the line's words and holds its fault, so the readers can run on after a
 * failure and the result is judged once, in ReadLine. The fixed words come first because the
 * settings depend on the layer's kind and first frequency; the limits that combine several
 * settings are checked last, since settings may come in any order. The number parsers at the end
 * also serve callers outside recipes.
 */
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "wavRecipe.h"

namespace {

constexpr double NYQUIST = WAV_RECIPE_RATE / 2.0;

// One line's words, read front to back; the first fault is kept.
class LineReader {
public:
    explicit LineReader(const std::string& line) {
        // A '#' ends the line even inside a word; without one, find gives npos and the whole line
        // is kept. Splitting at white space also drops the '\r' of a Windows line end.
        std::istringstream in(line.substr(0, line.find('#')));
        for (std::string word; in >> word;) words_.push_back(word);
    }

    bool Empty() const { return words_.empty(); }
    bool AtEnd() const { return next_ >= words_.size(); }
    bool Failed() const { return !fault_.empty(); }
    const std::string& Fault() const { return fault_; }

    // Past the end this records a fault and returns an empty word, so callers test Failed()
    // instead of the word.
    std::string Word(const char* what) {
        if (AtEnd()) {
            Fail(std::string("missing ") + what);
            return {};
        }
        return words_[next_++];
    }

    // A finite number of at least zero.
    double Amount(const char* what) {
        const std::string word = Word(what);
        // Also true for a fault from an earlier word; the 0 returned then is of no account, as
        // ReadLine drops the layer.
        if (Failed()) return 0.0;
        double value = 0.0;
        std::string fault;
        if (!WavParseNumber(word, what, value, fault)) {
            Fail(fault);
        } else if (value < 0.0) {
            Fail(std::string(what) + " " + word + " is negative");
        }
        return value;
    }

    double Frequency(const char* what, const std::string& word) {
        double value = 0.0;
        std::string fault;
        if (!WavParseFrequency(word, what, WAV_RECIPE_RATE, value, fault)) Fail(fault);
        return value;
    }
    double Frequency(const char* what) {
        const std::string word = Word(what);
        return Failed() ? 0.0 : Frequency(what, word);
    }

    uint64_t Seed() {
        const std::string word = Word("seed");
        if (Failed()) return 0;
        errno = 0;
        char* end = nullptr;
        const unsigned long long value = std::strtoull(word.c_str(), &end, 10);
        // strtoull takes "-1" and wraps it to the largest value, hence the test for the sign. Zero
        // is a valid seed.
        if (*end != '\0' || word.empty() || word[0] == '-' || errno == ERANGE) {
            Fail("seed \"" + word + "\" is not a whole number");
        }
        return value;
    }

    void Fail(const std::string& fault) {
        // Later faults often follow from the first, so only that one is reported. An empty fault_
        // means success, so a fault needs a text.
        if (fault_.empty()) fault_ = fault;
    }

private:
    std::vector<std::string> words_;
    size_t next_ = 0;
    std::string fault_;
};

WavWave ReadWave(LineReader& line) {
    const std::string word = line.Word("wave");
    if (word == "square") return WavWave::Square;
    if (word == "triangle") return WavWave::Triangle;
    if (word != "sine" && !line.Failed()) line.Fail("unknown wave \"" + word + "\"");
    return WavWave::Sine;
}

// The sustain level has no upper limit: with 2 the decay climbs from 1 to 2 instead of falling.
void ReadEnvelope(LineReader& line, WavEnvelope& envelope) {
    envelope.attack = line.Amount("attack");
    envelope.hold = line.Amount("hold");
    envelope.decay = line.Amount("decay");
    envelope.sustain = line.Amount("sustain");
    envelope.release = line.Amount("release");
}

bool IsPitched(const WavLayer& layer) { return layer.kind == WavLayerKind::Tone || layer.kind == WavLayerKind::Chord; }

// The settings after the layer's fixed words; each belongs to some kinds.
void ReadSetting(LineReader& line, const std::string& key, WavLayer& layer) {
    // A setting given twice keeps the last value. One that belongs to another kind, such as "wave"
    // on noise, falls through to the unknown setting at the end.
    const bool pitched = IsPitched(layer);
    const bool noise = layer.kind == WavLayerKind::Noise;
    const bool sounding = layer.kind != WavLayerKind::Silence;
    if (key == "at") {
        layer.start = line.Amount("start");
    } else if (key == "gain" && sounding) {
        layer.gain = line.Amount("gain");
    } else if (key == "vibrato" && sounding) {
        layer.vibratoRate = line.Amount("vibrato rate");
        layer.vibratoDepth = line.Amount("vibrato depth");
    } else if (key == "envelope" && sounding) {
        ReadEnvelope(line, layer.envelope);
    } else if (key == "wave" && pitched) {
        layer.wave = ReadWave(line);
    } else if (key == "to" && layer.kind == WavLayerKind::Tone) {
        // Stored as a factor of the start: "tone 120 0.3 to 60" gives 0.5. The division relies on
        // ReadLayerStart having accepted a first frequency above 0.
        layer.pitchEnd = line.Frequency("sweep end") / layer.frequencies[0];
    } else if (key == "glide" && layer.kind == WavLayerKind::Chord) {
        layer.pitchEnd = line.Amount("glide");
        // A failed Amount returns 0 as well, but then its own fault is already held and stays.
        if (layer.pitchEnd == 0.0) line.Fail("glide 0 has no pitch");
    } else if (key == "seed" && noise) {
        layer.seed = line.Seed();
    } else if (key == "lowpass" && noise) {
        layer.lowPass = line.Frequency("low-pass cut-off");
    } else {
        line.Fail("unknown setting \"" + key + "\"");
    }
}

void ReadChordNotes(LineReader& line, WavLayer& layer) {
    // The notes must be one word without spaces: in "chord 220, 277 1.0" the 277 is taken as the
    // length and 1.0 as an unknown setting. An empty note, as in "220,,277", is refused as a
    // number.
    std::istringstream notes(line.Word("chord notes"));
    for (std::string note; std::getline(notes, note, ',') && !line.Failed();) {
        layer.frequencies.push_back(line.Frequency("chord note", note));
    }
    if (layer.frequencies.empty() && !line.Failed()) line.Fail("a chord needs notes");
}

// The fixed words that start each kind of layer.
bool ReadLayerStart(LineReader& line, const std::string& word, WavLayer& layer) {
    if (word == "tone") {
        layer.kind = WavLayerKind::Tone;
        layer.frequencies.push_back(line.Frequency("frequency"));
    } else if (word == "chord") {
        layer.kind = WavLayerKind::Chord;
        ReadChordNotes(line, layer);
    } else if (word == "noise") {
        layer.kind = WavLayerKind::Noise;
        const std::string colour = line.Word("noise colour");
        layer.brown = colour == "brown";
        if (colour != "white" && colour != "brown" && !line.Failed()) {
            line.Fail("unknown noise \"" + colour + "\"");
        }
    } else if (word == "silence") {
        layer.kind = WavLayerKind::Silence;
    } else {
        line.Fail("unknown layer \"" + word + "\"");
        return false;
    }
    // Each kind has its length after its own fixed words. Zero is accepted here.
    layer.seconds = line.Amount("length");
    return !line.Failed();
}

// The highest pitch a layer reaches, with its sweep and vibrato at the top.
double HighestPitch(const WavLayer& layer) {
    double highest = 0.0;
    for (double frequency : layer.frequencies) highest = std::max(highest, frequency);
    // A falling sweep is highest at its start, hence the 1.0. The vibrato is taken at its peak:
    // 20000 Hz with a depth of 2 semitones reaches about 22449 Hz and is refused, though 20000
    // alone passes.
    return highest * std::max(1.0, layer.pitchEnd) * std::exp2(layer.vibratoDepth / 12.0);
}

void CheckLayer(LineReader& line, const WavLayer& layer) {
    if (IsPitched(layer) && HighestPitch(layer) >= NYQUIST) {
        line.Fail("the pitch reaches half the rate (22050 Hz) or above");
    }
    // A lowPass of 0 means no filter. The vibrato moves the cut-off too, and the filter's feedback
    // would grow without end above half the rate.
    if (layer.kind == WavLayerKind::Noise && layer.lowPass > 0.0 &&
        layer.lowPass * std::exp2(layer.vibratoDepth / 12.0) >= NYQUIST) {
        line.Fail("the low-pass cut-off reaches half the rate (22050 Hz) or above");
    }
    // Silence counts as well. The limit also bounds the mix buffer, at 60 * 44100 = 2646000
    // samples.
    if (layer.start + layer.seconds > WAV_RECIPE_LONGEST) {
        line.Fail("the sound would last longer than 60 s");
    }
}

bool ReadLine(const std::string& text, WavRecipe& recipe, std::string& fault) {
    LineReader line(text);
    // Blank and comment lines succeed without adding a layer.
    if (line.Empty()) return true;
    WavLayer layer;
    if (ReadLayerStart(line, line.Word("layer"), layer)) {
        while (!line.AtEnd() && !line.Failed()) ReadSetting(line, line.Word("setting"), layer);
    }
    if (!line.Failed()) CheckLayer(line, layer);
    fault = line.Fault();
    if (line.Failed()) return false;
    // Added only once the whole line has passed, so the recipe never holds a half-read layer.
    recipe.layers.push_back(layer);
    return true;
}

}  // namespace

bool WavParseNumber(const std::string& word, const char* what, double& value, std::string& fault) {
    errno = 0;
    char* end = nullptr;
    value = std::strtod(word.c_str(), &end);
    // strtod reads "nan" and "inf" whole, so they need the isfinite test. It does not clear errno
    // itself, which is why that is reset above. The value is written even when the word is
    // refused.
    if (word.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(value)) {
        fault = std::string(what) + " \"" + word + "\" is not a finite number";
        return false;
    }
    return true;
}

// Above zero and under half the sample rate, where the samples can still
// carry it.
bool WavParseFrequency(const std::string& word, const char* what, uint32_t rate, double& value, std::string& fault) {
    if (!WavParseNumber(word, what, value, fault)) return false;
    // Dividing by 2.0 keeps the half of an odd rate: 11025 Hz gives 5512.5.
    const double half = rate / 2.0;
    if (value > 0.0 && value < half) return true;
    char limit[32];
    std::snprintf(limit, sizeof(limit), "%g", half);
    fault = std::string(what) + " " + word + " Hz is not between 0 and half the rate (" + limit + " Hz)";
    return false;
}

bool WavRecipeParse(const std::string& name, const std::string& text, WavRecipe& recipe, std::string& error) {
    // Earlier contents are dropped. After a failure the recipe still holds the layers before the
    // faulty line, so use it only when this returns true.
    recipe = WavRecipe();
    std::istringstream in(text);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        // Blank and comment lines count too, so the number matches the text.
        number++;
        std::string fault;
        if (!ReadLine(line, recipe, fault)) {
            error = name + ":" + std::to_string(number) + ": " + fault;
            return false;
        }
    }
    if (recipe.layers.empty()) {
        error = name + ": holds no layers";
        return false;
    }
    return true;
}

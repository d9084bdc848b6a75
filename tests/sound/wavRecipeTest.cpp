// Sound recipes: what each layer sounds like, measured on the written file's
// samples against figures worked out here; every faulty recipe fails naming
// its file and line, from the library and from the tool.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <functional>

#include "support/tempDir.h"
#include "support/toolProgram.h"
#include "support/writerTemporaries.h"
#include "wavRecipe.h"
#include "wavWriter.h"

namespace wavRecipeTest {

// Turns recipe text into WAV bytes with the library, decodes the samples and measures them by zero
// crossings, spectrum and peak level. The tables pair a recipe with a check of its sound, or a
// faulty recipe with the exact error text, and parameterised tests run one case each. The last two
// tests start the command-line tool as a separate process and compare its output file byte for
// byte with what the library produces. The measuring helpers work at the fixed rate below and
// expect the plain 44-byte header that one of the cases verifies field by field.
constexpr double RATE = 44100.0;
// 12 bytes of RIFF and WAVE tags with the size, 24 of fmt chunk, and 8 of data tag and size.
constexpr size_t HEADER_BYTES = 44;

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a parse
// error the test is marked failed, but the bytes of whatever was parsed are still returned.
std::vector<uint8_t> RecipeBytes(const std::string& text) {
    WavRecipe recipe;
    std::string error;
    EXPECT_TRUE(WavRecipeParse("test.recipe", text, recipe, error)) << error;
    return WavRecipeFileBytes(recipe);
}

// The input must hold at least the header, as the subtraction is unsigned. The bytes are copied
// straight into int16_t, which relies on a little-endian machine like the format itself.
std::vector<int16_t> Samples(const std::vector<uint8_t>& bytes) {
    std::vector<int16_t> samples((bytes.size() - HEADER_BYTES) / 2);
    std::memcpy(samples.data(), bytes.data() + HEADER_BYTES, samples.size() * 2);
    return samples;
}

// Where the wave crosses zero, in samples, placed between the two samples
// around each crossing.
std::vector<double> Crossings(const std::vector<int16_t>& s, size_t first, size_t last) {
    std::vector<double> at;
    for (size_t i = first + 1; i < last; i++) {
        // Zero counts as positive, so a wave that touches zero and rises again adds no crossing.
        // The signs differ here, so the divisor cannot be zero. From -100 to 300 the fraction is
        // -100 / -400 = 0.25, a quarter of the way to the next sample.
        if ((s[i - 1] < 0) != (s[i] < 0)) at.push_back(double(i - 1) + double(s[i - 1]) / double(s[i - 1] - s[i]));
    }
    return at;
}

// Crossings a second over a stretch of samples, from the first to the last.
double CrossingRate(const std::vector<int16_t>& s, size_t first, size_t last) {
    const std::vector<double> at = Crossings(s, first, last);
    EXPECT_GT(at.size(), 2u);
    // A number of crossings encloses one fewer interval: 21 crossings spread over 2205 samples
    // give 20 * 44100 / 2205 = 400 a second. A sine crosses twice a cycle, so that is a 200 Hz
    // tone.
    return double(at.size() - 1) * RATE / (at.back() - at.front());
}

// The share of the energy between two frequencies, by a plain DFT of a stretch.
double EnergyBetween(const std::vector<int16_t>& s, size_t first, size_t count, double low, double high) {
    double total = 0.0, inside = 0.0;
    // Bin 0, the constant offset, is left out, and so are the bins from half the count up, which
    // mirror the lower ones for real samples. The bins are RATE / count apart: 10 Hz for 4410
    // samples, about 21.5 Hz for 2048. The work grows with the square of the count, so stretches
    // should stay short.
    for (size_t k = 1; k < count / 2; k++) {
        std::complex<double> sum = 0.0;
        for (size_t n = 0; n < count; n++) {
            sum += double(s[first + n]) * std::polar(1.0, -2.0 * M_PI * double(k * n) / double(count));
        }
        const double energy = std::norm(sum);
        const double frequency = double(k) * RATE / double(count);
        total += energy;
        if (frequency > low && frequency < high) inside += energy;
    }
    // A silent stretch gives 0 / 0, which is NaN and fails whichever comparison the case makes.
    return inside / total;
}

// The bins stop below half the rate, so RATE as the upper limit excludes nothing.
double EnergyAbove(const std::vector<int16_t>& s, size_t first, size_t count, double frequency) {
    return EnergyBetween(s, first, count, frequency, RATE);
}

// Reads the low byte first. Each byte is widened before its shift, since one of 128 or more
// shifted by 24 would not fit a signed int.
uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t U16At(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

// The check receives the whole file for header tests and the decoded samples for sound tests. It
// returns nothing, so ASSERT can be used inside it, ending only the check.
struct RecipeCase {
    const char* name;
    const char* recipe;
    std::function<void(const std::vector<uint8_t>& bytes, const std::vector<int16_t>& samples)> check;
};

void PrintTo(const RecipeCase& c, std::ostream* out) { *out << c.name; }

const RecipeCase RECIPES[] = {
    {"Sine440CrossesZero880Times", "tone 440 1",
     [](auto&, auto& s) {
         ASSERT_EQ(s.size(), 44100u);
         // 440 cycles cross zero twice each. The tolerance of 2 covers crossings that fall on the
         // very ends of the sound.
         EXPECT_NEAR(double(Crossings(s, 0, s.size()).size()), 880.0, 2.0);
     }},
    {"SweepRisesFrom200To800", "tone 200 2 to 800 gain 0.9",
     [](auto&, auto& s) {
         ASSERT_EQ(s.size(), 88200u);
         // 2205 samples are 0.05 s, during which the pitch already moves. A straight-line rise of
         // 300 Hz a second would average 207.5 Hz here, or 415 crossings, which the tolerance of
         // 20 still admits.
         EXPECT_NEAR(CrossingRate(s, 0, 2205), 400.0, 20.0);
         EXPECT_NEAR(CrossingRate(s, s.size() - 2205, s.size()), 1600.0, 80.0);
     }},
    {"AttackPeaksAtItsEnd", "tone 100 1 wave square envelope 0.1 0 0.1 0.5 0",
     [](auto&, auto& s) {
         // A square wave has the same magnitude throughout, so the envelope alone decides where
         // the peak lies: after the 0.1 s attack, at sample 4410. The strict comparison keeps the
         // first of equal peaks.
         size_t peak = 0;
         for (size_t i = 0; i < s.size(); i++) {
             if (std::abs(int(s[i])) > std::abs(int(s[peak]))) peak = i;
         }
         EXPECT_NEAR(double(peak), 4410.0, 1.0);
     }},
    {"LowPass500LeavesLittleAbove2k", "noise white 1 seed 3 lowpass 500 gain 0.9",
     [](auto&, auto& s) { EXPECT_LT(EnergyAbove(s, 4410, 2048, 2000.0), 0.10); }},
    // The measure itself: unfiltered white noise keeps most of its energy there.
    {"WhiteNoiseIsSpreadEvenly", "noise white 1 seed 3 gain 0.9",
     [](auto&, auto& s) { EXPECT_GT(EnergyAbove(s, 4410, 2048, 2000.0), 0.85); }},
    // A tenth of a second holds whole cycles of both notes: each falls in one bin.
    {"ChordHoldsItsNotesOnly", "chord 300,500 1 gain 0.9",
     [](auto&, auto& s) {
         // With bins 10 Hz apart, 295 to 305 takes in just the bin at 300 Hz. Two notes of equal
         // strength hold half the energy each, so together these two lines leave nearly nothing
         // for other frequencies.
         EXPECT_NEAR(EnergyBetween(s, 4410, 4410, 295.0, 305.0), 0.5, 0.01);
         EXPECT_NEAR(EnergyBetween(s, 4410, 4410, 495.0, 505.0), 0.5, 0.01);
     }},
    // A semitone either way, highest a quarter into each 5 Hz cycle, lowest at three quarters.
    {"VibratoSwingsASemitone", "tone 1000 1 vibrato 5 1",
     [](auto&, auto& s) {
         // A 5 Hz cycle lasts 8820 samples, which puts its quarter at 2205 and its three quarters
         // at 6615. The 440-sample window covers a twentieth of the cycle, where the pitch stays
         // close to its extreme: about 2119 crossings a second at the top and 1888 at the bottom.
         EXPECT_NEAR(CrossingRate(s, 2205 - 220, 2205 + 220), 2000.0 * std::exp2(1.0 / 12.0), 20.0);
         EXPECT_NEAR(CrossingRate(s, 6615 - 220, 6615 + 220), 2000.0 * std::exp2(-1.0 / 12.0), 20.0);
     }},
    {"TwoLoudLayersClipNeverWrap", "tone 100 0.1 wave square gain 0.8\ntone 100 0.1 wave square gain 0.8",
     [](auto&, auto& s) {
         // The two layers add up to 1.6 times full scale, about 52,400. Wrapped into 16 bits that
         // would become roughly -13,100, so requiring each sample to sit at a limit tells clipping
         // from wrapping.
         int highest = 0, lowest = 0;
         for (int16_t v : s) {
             EXPECT_TRUE(v == 32767 || v == -32768) << v;
             highest = std::max(highest, int(v)), lowest = std::min(lowest, int(v));
         }
         // Both limits must be reached, otherwise a constant signal stuck at one of them would
         // pass the loop.
         EXPECT_EQ(highest, 32767);
         EXPECT_EQ(lowest, -32768);
     }},
    {"LaterLayerStartsSilentAndSetsTheLength", "tone 440 0.5 at 0.5",
     [](auto&, auto& s) {
         // The start offset counts towards the length: 0.5 s of silence and 0.5 s of tone make
         // 44100 samples.
         ASSERT_EQ(s.size(), 44100u);
         // ASSERT stops at the first sample that is not silent, where EXPECT could report
         // thousands.
         for (size_t i = 0; i < 22050; i++) ASSERT_EQ(s[i], 0) << i;
         EXPECT_NEAR(double(Crossings(s, 22050, s.size()).size()), 440.0, 2.0);
     }},
    {"ReleaseFadesToNothing", "tone 100 1 wave square envelope 0 0 0 1 0.5",
     [](auto&, auto& s) {
         // The recipe sets no gain, so this also pins the default of 0.5, and 0.5 * 32768 is
         // 16384. The release takes the last half second, samples 22050 to 44100, and falls by
         // about 0.74 a sample, which is why the last sample may still be 1 or 2 away from zero.
         EXPECT_EQ(std::abs(int(s[22050 - 100])), 16384);  // gain 0.5, before the release
         EXPECT_NEAR(std::abs(int(s[33075])), 8192, 2);    // half way through it
         EXPECT_LE(std::abs(int(s.back())), 2);
     }},
    {"CanonicalHeader", "# half a second\nsilence 0.5",
     [](auto& b, auto&) {
         // Half a second is 22050 samples of 2 bytes, 44100 bytes after the header. That this
         // equals the sample rate is a coincidence of the chosen length.
         ASSERT_EQ(b.size(), 44u + 44100u);
         EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
         // The RIFF size leaves out its own tag and size field, 8 bytes, so the header contributes
         // 36 and not 44.
         EXPECT_EQ(U32At(b, 4), 36u + 44100u);
         EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
         EXPECT_EQ(U32At(b, 16), 16u);
         EXPECT_EQ(U16At(b, 20), 1u);      // PCM
         EXPECT_EQ(U16At(b, 22), 1u);      // one channel
         EXPECT_EQ(U32At(b, 24), 44100u);  // rate
         EXPECT_EQ(U32At(b, 28), 88200u);  // bytes a second
         EXPECT_EQ(U16At(b, 32), 2u);      // block
         EXPECT_EQ(U16At(b, 34), 16u);     // bits
         EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
         EXPECT_EQ(U32At(b, 40), 44100u);
     }},
};

class Recipe : public testing::TestWithParam<RecipeCase> {};

TEST_P(Recipe, SoundsAsWritten) {
    const std::vector<uint8_t> bytes = RecipeBytes(GetParam().recipe);
    // Stops before Samples subtracts the header from a file too short to contain it.
    ASSERT_GT(bytes.size(), HEADER_BYTES);
    GetParam().check(bytes, Samples(bytes));
}

// The case names become test name suffixes, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(WavRecipe, Recipe, testing::ValuesIn(RECIPES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WavRecipe, SeedFixesTheNoise) {
    for (const char* colour : {"white", "brown"}) {
        const std::string seven = std::string("noise ") + colour + " 0.5 seed 7";
        const std::vector<uint8_t> first = RecipeBytes(seven);
        // The same text is parsed and rendered a second time within one process, so noise that
        // carried generator state over from the first run would differ here.
        EXPECT_EQ(first, RecipeBytes(seven)) << colour;
        const std::vector<uint8_t> eight = RecipeBytes(std::string("noise ") + colour + " 0.5 seed 8");
        // With equal lengths ensured, the inequality below can only come from the contents and not
        // from a different size.
        ASSERT_EQ(eight.size(), first.size());
        EXPECT_NE(eight, first) << colour;
        // The 44 header bytes are 22 samples' worth, so the vector of zeros has exactly as many
        // entries as the sound has samples.
        EXPECT_NE(Samples(first), std::vector<int16_t>(first.size() / 2 - 22, 0)) << colour << " is silent";
    }
}

// The error is compared for equality, not as a pattern, so a change in a message's wording or
// number format has to be repeated here.
struct BadRecipeCase {
    const char* name;
    const char* recipe;
    const char* error;  // the whole message
};

void PrintTo(const BadRecipeCase& c, std::ostream* out) { *out << c.name; }

const BadRecipeCase BAD_RECIPES[] = {
    {"ToneAtHalfTheRate", "tone 22050 1",
     "bad.recipe:1: frequency 22050 Hz is not between 0 and half the rate (22050 Hz)"},
    {"SweepEndAboveHalfTheRate", "tone 440 1 to 30000",
     "bad.recipe:1: sweep end 30000 Hz is not between 0 and half the rate (22050 Hz)"},
    {"ChordNoteAtHalfTheRate", "# a chord\nchord 440,22050 1",
     "bad.recipe:2: chord note 22050 Hz is not between 0 and half the rate (22050 Hz)"},
    {"GlideAboveHalfTheRate", "chord 440,880 1 glide 30",
     "bad.recipe:1: the pitch reaches half the rate (22050 Hz) or above"},
    {"VibratoAboveHalfTheRate", "tone 21000 1 vibrato 5 1",
     "bad.recipe:1: the pitch reaches half the rate (22050 Hz) or above"},
    {"LowPassAtHalfTheRate", "noise white 1 lowpass 22050",
     "bad.recipe:1: low-pass cut-off 22050 Hz is not between 0 and half the rate (22050 Hz)"},
    {"ZeroFrequency", "tone 0 1", "bad.recipe:1: frequency 0 Hz is not between 0 and half the rate (22050 Hz)"},
    {"NegativeLength", "tone 440 -1", "bad.recipe:1: length -1 is negative"},
    {"NegativeStart", "silence 1\ntone 440 1 at -0.5", "bad.recipe:2: start -0.5 is negative"},
    {"NegativeGain", "tone 440 1 gain -0.5", "bad.recipe:1: gain -0.5 is negative"},
    {"NegativeDecay", "noise brown 1 envelope 0 0 -1 0 0", "bad.recipe:1: decay -1 is negative"},
    {"LongerThanAMinute", "tone 440 61", "bad.recipe:1: the sound would last longer than 60 s"},
    {"EndsAfterAMinute", "tone 440 30\nnoise white 30 at 31", "bad.recipe:2: the sound would last longer than 60 s"},
    {"NotANumber", "tone nan 1", "bad.recipe:1: frequency \"nan\" is not a finite number"},
    {"Infinite", "tone 440 inf", "bad.recipe:1: length \"inf\" is not a finite number"},
    {"Overflowing", "tone 440 1 gain 1e999", "bad.recipe:1: gain \"1e999\" is not a finite number"},
    {"TrailingText", "tone 440 1s", "bad.recipe:1: length \"1s\" is not a finite number"},
    {"UnknownLayer", "tone 440 1\n\nbuzz 440 1", "bad.recipe:3: unknown layer \"buzz\""},
    {"UnknownSetting", "tone 440 1 loud 2", "bad.recipe:1: unknown setting \"loud\""},
    {"SettingOfAnotherLayer", "tone 440 1 seed 2", "bad.recipe:1: unknown setting \"seed\""},
    {"UnknownWave", "tone 440 1 wave saw", "bad.recipe:1: unknown wave \"saw\""},
    {"UnknownNoise", "noise pink 1", "bad.recipe:1: unknown noise \"pink\""},
    {"MissingValue", "tone 440", "bad.recipe:1: missing length"},
    {"ShortEnvelope", "tone 440 1 envelope 0.1 0", "bad.recipe:1: missing decay"},
    {"NegativeSeed", "noise white 1 seed -3", "bad.recipe:1: seed \"-3\" is not a whole number"},
    {"NoLayers", "# nothing here\n\n", "bad.recipe: holds no layers"},
};

class BadRecipe : public testing::TestWithParam<BadRecipeCase> {};

TEST_P(BadRecipe, FailsNamingFileAndLine) {
    WavRecipe recipe;
    std::string error;
    EXPECT_FALSE(WavRecipeParse("bad.recipe", GetParam().recipe, recipe, error));
    // The error is checked even when the parse wrongly succeeds, which then shows up as a second
    // failure with the text that was left.
    EXPECT_EQ(error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(WavRecipe, BadRecipe, testing::ValuesIn(BAD_RECIPES),
                         [](const auto& info) { return std::string(info.param.name); });

// The tool as the build runs it: the recipe's sound, or a message naming the
// file and line and no sound at all.
TEST(WavRecipe, ToolWritesTheRecipeOrFailsNamingTheLine) {
    TempDir dir;
    const std::string good = dir.Write("good.recipe", "# two notes\ntone 440 0.2\ntone 660 0.2 at 0.1\n");
    ASSERT_EQ(RunToolProgram(QEL_WAV_TOOL, dir, good + " " + dir.File("good.wav")), 0) << dir.Read("stderr.txt");
    const std::string written = dir.Read("good.wav");
    // The same layers without the comment line, so equal bytes also show that a comment adds
    // nothing to the sound. The tones overlap from 0.1 to 0.2 s and end at 0.3 s.
    const std::vector<uint8_t> expected = RecipeBytes("tone 440 0.2\ntone 660 0.2 at 0.1");
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), expected);

    // The fault is on the second line, after a valid tone, so the checks below would notice a tool
    // that wrote the first layer before reading the rest.
    const std::string bad = dir.Write("bad.recipe", "tone 440 0.2\nnoise white 0.1 gain -1\n");
    EXPECT_EQ(RunToolProgram(QEL_WAV_TOOL, dir, bad + " " + dir.File("bad.wav")), 1);
    // The message carries the path exactly as it was passed to the tool, and comparing the whole
    // text rules out further output on stderr.
    EXPECT_EQ(dir.Read("stderr.txt"), "qelwav: " + bad + ":2: gain -1 is negative\n");
    EXPECT_FALSE(std::filesystem::exists(dir.File("bad.wav")));
    EXPECT_EQ(WriterTemporaries(dir.Path()), "");
}

// The command line's tone and silence read their numbers with the recipe's
// checks: a sound the tool cannot make is refused and the file stays.
TEST(WavRecipe, ToolRefusesACommandLineSoundItCannotMake) {
    TempDir dir;
    // The old content is deliberately not a WAV, so a tool that opened the file for writing before
    // checking its numbers would be noticed.
    const std::string wav = dir.Write("kept.wav", "the old sound");
    // Numbers appear in the messages as they were typed, such as 1e9. A length of zero is refused
    // here along with negative ones. In "tone 5000 1 8000 1 16" the 8000 is the sample rate: it
    // lowers the limit to 4000 Hz and rules out a tone that would pass at 44100.
    const struct {
        const char* arguments;
        const char* fault;
    } cases[] = {
        {"tone 440 -1", "length -1 s is not above 0 and at most 60 s"},
        {"tone 440 1e9", "length 1e9 s is not above 0 and at most 60 s"},
        {"silence 0", "length 0 s is not above 0 and at most 60 s"},
        {"tone 440 1s", "length \"1s\" is not a finite number"},
        {"silence nan", "length \"nan\" is not a finite number"},
        {"tone 30000 1", "frequency 30000 Hz is not between 0 and half the rate (22050 Hz)"},
        {"tone 5000 1 8000 1 16", "frequency 5000 Hz is not between 0 and half the rate (4000 Hz)"},
        {"tone -440 1", "frequency -440 Hz is not between 0 and half the rate (22050 Hz)"},
        {"tone inf 1", "frequency \"inf\" is not a finite number"},
    };
    for (const auto& c : cases) {
        // Adds the arguments to a failure inside the loop, as the assertions below would otherwise
        // not say which case they belong to.
        SCOPED_TRACE(c.arguments);
        EXPECT_EQ(RunToolProgram(QEL_WAV_TOOL, dir, wav + " " + c.arguments), 1);
        EXPECT_EQ(dir.Read("stderr.txt"), "qelwav: " + std::string(c.fault) + "; " + wav + " is left as it was\n");
        EXPECT_EQ(dir.Read("kept.wav"), "the old sound");
    }
    // The same path is now overwritten by a valid command, which shows that the refusals above
    // came from the arguments and not from a file the tool cannot replace.
    ASSERT_EQ(RunToolProgram(QEL_WAV_TOOL, dir, wav + " tone 440 0.1"), 0) << dir.Read("stderr.txt");
    // The default format and the amplitude of 0.5 must match what the tool uses when the command
    // names neither, or the byte comparison fails.
    const WavFormat format;
    const std::vector<uint8_t> expected = WavFileBytes(format, WavTonePCM(format, 440.0, 0.1, 0.5));
    const std::string written = dir.Read("kept.wav");
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), expected);
}

}  // namespace wavRecipeTest

// WAV files: every malformed header is fatal with a message naming the file,
// in the order the header is checked; the layouts OpenAL takes play as they
// are; German voices come from their own folder when they exist.

#include <functional>

#include "core/memHeap.h"
#include "soundFixture.h"

namespace wavFileTest {

// Builds one well-formed mono WAV in memory and damages single header fields of fresh copies, so
// that each failure can be traced to the bytes that were changed. The damaged copies are written
// to disk and played through the fixture's sound object in a child process, because the expected
// outcome is exit code 1. The remaining tests play intact files and compare what OpenAL, the cache
// and the heap counters report with the figures that went in. Files have to be written before they
// are played, and buffer queries need the device that Start opens.
constexpr WavFormat MONO16 = {22050, 1, 16};

std::vector<uint8_t> GoodWav() { return WavFileBytes(MONO16, WavTonePCM(MONO16, 440.0, 0.1, 0.5)); }

// Writes the value low byte first, the order WAV uses, so 0xFFFFFFF0 is stored as F0 FF FF FF. It
// overwrites in place and never grows the vector: offset + 4 must not exceed its size.
void PutU32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; i++) bytes[offset + i] = uint8_t(value >> (8 * i));
}

// The name serves three times: as the file's stem, as the test's suffix and, in many cases, inside
// the expected message. It must therefore be unique and hold only letters, digits or underscores.
struct BadWavCase {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
    const char* message;  // a regular expression
};

void PrintTo(const BadWavCase& c, std::ostream* out) { *out << c.name; }

// Offsets into the 44-byte header: tags at 0, 8, 12 and 36, fmt chunk size at 16, channels at 22,
// bits at 34, data size at 40. Cases with several damages pin the order of the checks: with the
// data tag and the chunk size both wrong, the tag is reported. In "wrapping", 0xFFFFFFF0 + 44
// would come to only 28 in 32 bits, so a bounds check done that way would accept it. In
// "halfframe", 3 bytes fit in the file but are not a multiple of the 2-byte frame, so the failure
// comes later, when the buffer is created.
const BadWavCase BAD_WAVS[] = {
    {"riff", [](auto& b) { b[0] = 'X'; }, "qelWavFile::Allocate: RIFF header not found in riff\\.wav"},
    {"wave", [](auto& b) { b[8] = 'X'; }, "qelWavFile::Allocate: WAVE header not found in wave\\.wav"},
    {"fmt", [](auto& b) { b[12] = 'X'; }, "qelWavFile::Allocate: fmt header not found in fmt\\.wav"},
    {"data", [](auto& b) { b[36] = 'X'; }, "qelWavFile::Allocate: data header not found in data\\.wav"},
    {"alltags", [](auto& b) { b[0] = b[8] = b[12] = b[36] = 'X'; }, "RIFF header not found in alltags\\.wav"},
    {"waveanddata", [](auto& b) { b[8] = b[36] = 'X'; }, "WAVE header not found in waveanddata\\.wav"},
    {"fmtdata", [](auto& b) { b[12] = b[36] = 'X'; }, "fmt header not found in fmtdata\\.wav"},
    {"fmt18", [](auto& b) { b[16] = 18; }, "qelWavFile::Allocate: WAV chunk size must be 16 \\(fmt18\\.wav\\)"},
    {"dataandsize", [](auto& b) { b[36] = 'X', b[16] = 18; }, "data header not found in dataandsize\\.wav"},
    {"channels3", [](auto& b) { b[22] = 3; }, "Snd_GetWaveFormat: Unsupported number of channels - 3"},
    {"bits24", [](auto& b) { b[34] = 24; }, "Snd_GetWaveFormat: Unknown bits format - 24"},
    {"short", [](auto& b) { b.resize(40); }, "qelWavFile::Allocate: WAV header cut short in short\\.wav"},
    {"headeronly", [](auto& b) { b.resize(20); }, "WAV header cut short in headeronly\\.wav"},
    {"oversized", [](auto& b) { PutU32(b, 40, uint32_t(b.size())); },
     "qelWavFile::Allocate: WAV data runs past the end of oversized\\.wav"},
    {"wrapping", [](auto& b) { PutU32(b, 40, 0xFFFFFFF0u); }, "WAV data runs past the end of wrapping\\.wav"},
    {"halfframe", [](auto& b) { PutU32(b, 40, 3); },
     "qelWavFile::Allocate: failed to create buffer for halfframe\\.wav"},
};

class BadWav : public SoundTest, public testing::WithParamInterface<BadWavCase> {};

TEST_P(BadWav, IsFatalWithItsMessage) {
    const BadWavCase& c = GetParam();
    std::vector<uint8_t> bytes = GoodWav();
    c.damage(bytes);
    const std::string name = std::string(c.name) + ".wav";
    WriteWav(name, bytes);
    Start();
    // EXPECT_EXIT runs Play in a child process, so the fatal exit leaves the test program alive.
    // The ".*" absorbs whatever precedes the message, which is why some cases can leave out the
    // function's name.
    EXPECT_EXIT(Play(name.c_str()), testing::ExitedWithCode(1), std::string("Error - .*") + c.message);
}

INSTANTIATE_TEST_SUITE_P(Header, BadWav, testing::ValuesIn(BAD_WAVS),
                         [](const testing::TestParamInfo<BadWavCase>& info) { return std::string(info.param.name); });

TEST_F(SoundTest, LayoutsPlayAsTheyAre) {
    Start();
    for (const WavFormat format : {WavFormat{11025, 2, 8}, WavFormat{22050, 1, 8}, WavFormat{44100, 2, 16}}) {
        // Each layout gets its own file name, such as layout2x8.wav, because loaded files are
        // cached by name and a shared one would return the first layout again.
        const std::string name =
            "layout" + std::to_string(format.channels) + "x" + std::to_string(format.bits) + ".wav";
        WriteTone(name, 0.25, format);
        // Looping keeps the quarter-second sound from ending before its state is read below.
        const int32 index = Play(name.c_str(), SOUNDFLAG_LOOPING);
        ASSERT_NE(index, -1) << name;
        const qelWavFile* wav = m_sound.Source(index).wav;
        ASSERT_NE(wav, nullptr);
        ALint channels = 0, bits = 0, frequency = 0;
        alGetBufferi(wav->buffer, AL_CHANNELS, &channels);
        alGetBufferi(wav->buffer, AL_BITS, &bits);
        alGetBufferi(wav->buffer, AL_FREQUENCY, &frequency);
        EXPECT_EQ(channels, format.channels) << name;
        EXPECT_EQ(bits, format.bits) << name;
        EXPECT_EQ(frequency, int(format.sampleRate)) << name;
        EXPECT_EQ(State(index), AL_PLAYING) << name;
    }
}

TEST_F(SoundTest, LoadedFilesAreCachedUnderTheirName) {
    Start();
    WriteTone("blip.wav", 0.25);
    const int32 first = Play("blip.wav", SOUNDFLAG_LOOPING);
    const int32 second = Play("blip.wav", SOUNDFLAG_LOOPING);
    // Comparing the pointers, not the contents, shows that both sources share one loaded file.
    EXPECT_EQ(m_sound.Source(first).wav, m_sound.Source(second).wav);
    EXPECT_EQ(m_sound.FindWav("blip.wav"), m_sound.Source(first).wav);
    EXPECT_EQ(m_sound.FindWav("BLIP.wav"), nullptr) << "names are matched exactly";
    EXPECT_EQ(Play("missing.wav"), -1);
}

TEST_F(SoundTest, FilesAndCacheEntriesLiveInTheSoundTagUntilShutdown) {
    // Taken before anything is loaded, so the later comparison shows that loading leaves no block
    // behind in the file tag.
    const int32 fileBlocks = qelHeap::BlockCount(g_tagFile);
    Start();
    WriteTone("a.wav", 0.05);
    WriteTone("b.wav", 0.05);
    Play("a.wav");
    Play("b.wav");
    // A repeat must come from the cache: a second load of a.wav would raise the count below from 4
    // to 6.
    Play("a.wav");
    EXPECT_EQ(qelHeap::BlockCount(g_tagSound), 4) << "two file images and two cache entries";
    EXPECT_EQ(qelHeap::BlockCount(g_tagFile), fileBlocks);
    m_sound.Shutdown();
    EXPECT_EQ(qelHeap::BlockCount(g_tagSound), 0);
    EXPECT_EQ(m_sound.FindWav("a.wav"), nullptr);
}

TEST_F(SoundTest, VoiceLanguageReadsTheGermanFolderFirst) {
    // Mono plain files and stereo German ones tell which one was read.
    WriteTone("voices/hello.wav", 0.25, WavFormat{22050, 1, 16});
    WriteTone("localized/de/voices/hello.wav", 0.25, WavFormat{22050, 2, 16});
    // This one has no German counterpart, so it exercises the fallback to the plain folder.
    WriteTone("voices/bye.wav", 0.25, WavFormat{22050, 1, 16});
    Start();
    struct Case {
        const char* language;
        const char* sound;
        const char* expectedFile;
    };
    // Only "1" selects the German folder. The third case asks for hello.wav again after its German
    // version was loaded, so the cache must not answer a plain request with the German file.
    const Case cases[] = {
        {"1", "voices/hello.wav", "localized/de/voices/hello.wav"},
        {"1", "voices/bye.wav", "voices/bye.wav"},
        {"0", "voices/hello.wav", "voices/hello.wav"},
        {"2", "voices/hello.wav", "voices/hello.wav"},
    };
    for (const Case& c : cases) {
        ScopedCvar language(snd_voicelanguage, c.language);
        const int32 index = Play(c.sound, SOUNDFLAG_VOICE | SOUNDFLAG_LOOPING);
        ASSERT_NE(index, -1) << c.language << " " << c.sound;
        // The name kept with the loaded file is the path that was really read, not the one asked
        // for.
        EXPECT_STREQ(m_sound.Source(index).wav->name.c_str(), c.expectedFile) << c.language << " " << c.sound;
    }
    ScopedCvar language(snd_voicelanguage, "1");
    EXPECT_EQ(Play("voices/none.wav"), -1);
}

TEST_F(SoundTest, RawSamplesMakeABufferOfTheirLayout) {
    Start();
    const WavFormat stereo8 = {8000, 2, 8};
    const std::vector<uint8_t> pcm = WavTonePCM(stereo8, 440.0, 0.1, 0.5);
    qelWavFile wav;
    // The layout's figures follow from 8000 Hz, 2 channels and 1 byte a sample: a frame is 2
    // bytes, a second 16000 bytes, and the tenth of a second made here 1600 bytes.
    wav.AllocateRaw(pcm.data(), 8000, 2, 8, uint32_t(pcm.size()));
    EXPECT_EQ(wav.formatTag, 1);
    EXPECT_EQ(wav.byteRate, 16000u);
    EXPECT_EQ(wav.blockAlign, 2);
    ALint size = 0;
    alGetBufferi(wav.buffer, AL_SIZE, &size);
    EXPECT_EQ(size, int(pcm.size()));
    // This object is a local that never went through Play, so the test deletes its buffer itself,
    // while the context is still open.
    alDeleteBuffers(1, &wav.buffer);
}

}  // namespace wavFileTest

// Music over the real SDL_mixer: tracks made by ffmpeg at test time, played
// on the disk driver (whose output file shows what was mixed) or the dummy one.

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "core/cmd.h"
#include "core/cvar.h"
#include "core/memHeap.h"
#include "framework/kstring.h"
#include "support/recordingSystem.h"
#include "support/scopedCvar.h"
#include "support/scopedEnv.h"
#include "support/tempDir.h"
#include "system/sdl/musicSDL.h"

namespace musicTest {

// How many of this process's open files are the given one.
int OpenCount(const std::string& path) {
    int count = 0;
    // Every entry in this Linux folder is a symlink from a descriptor to its open file, so a file
    // opened twice counts twice. The target is compared as text, which means the path must be
    // given absolute, as the kernel reports it.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        // The error_code overload returns an empty path instead of throwing, so a descriptor that
        // cannot be read simply does not match.
        if (std::filesystem::read_symlink(entry.path(), error) == path) count++;
    }
    return count;
}

class MusicTest : public testing::Test {
protected:
    // Samples below this magnitude, about 0.9% of the 16-bit full scale, count as silence at the
    // ends of the mix.
    static constexpr int SILENCE = 300;

    // The environment and cvars are in place before a test calls Start, since SDL picks its audio
    // driver when the audio is opened.
    MusicTest()
        : m_driver("SDL_AUDIODRIVER", "disk"),
          m_diskFile("SDL_DISKAUDIOFILE", m_dir.File("mix.raw")),
          m_basePath(qf_basepath, (m_dir.Path().string() + "/").c_str()),
          m_volume(snd_musicvolume, "1.0") {}
    // Runs while the folder, environment and cvars still exist. Tests that shut the player down
    // themselves reach this as a second Shutdown.
    ~MusicTest() override { m_music.Shutdown(); }

    void Start() {
        m_music.Init();
        // A failed ASSERT returns from Start alone; the calling test goes on.
        ASSERT_TRUE(m_music.IsInitialized());
    }

    // A tone track of the given seconds below the base path, made by ffmpeg.
    std::string MakeTrack(const std::string& name, double seconds) {
        // Any subfolder in the name must already exist, because ffmpeg does not create it.
        const std::string path = m_dir.File(name);
        const std::string command = "ffmpeg -loglevel error -y -f lavfi -i sine=frequency=440:duration=" +
                                    std::to_string(seconds) + " -c:a libvorbis '" + path + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return path;
    }

    // Sign changes of the left channel per second between the first and the
    // last audible sample of the disk driver's 16-bit stereo output, and the
    // number of samples in that stretch.
    void MeasureMix(double& crossingsPerSecond, int& audible) {
        std::ifstream in(m_dir.File("mix.raw"), std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
        // One stereo frame is four bytes, left sample first, so the copy takes the first two bytes
        // of each frame. An incomplete frame at the end is dropped by the division.
        std::vector<int16_t> left(bytes.size() / 4);
        for (size_t i = 0; i < left.size(); i++) std::memcpy(&left[i], &bytes[i * 4], 2);
        // The stretch is half-open, [first, last). An empty or wholly silent file ends with first
        // equal to last, giving 0 audible samples and a rate of 0.
        size_t first = 0, last = left.size();
        while (first < last && std::abs(left[first]) < SILENCE) first++;
        while (last > first && std::abs(left[last - 1]) < SILENCE) last--;
        int crossings = 0;
        // A sine changes sign twice per cycle, so a 440 Hz tone gives about 880 crossings per
        // second. Zero counts as positive.
        for (size_t i = first + 1; i < last; i++) crossings += (left[i - 1] < 0) != (left[i] < 0);
        audible = int(last - first);
        crossingsPerSecond = audible ? crossings / (double(audible) / qelMusicSDL::FREQUENCY) : 0.0;
    }

    // Members are built in this order: the folder must come first because the initializers after
    // it use its path.
    TempDir m_dir;
    ScopedEnv m_driver;
    ScopedEnv m_diskFile;
    ScopedCvar m_basePath;
    ScopedCvar m_volume;
    qelMusicSDL m_music;
};

TEST_F(MusicTest, MixerOpensAsAsked) {
    Start();
    int frequency = 0, channels = 0;
    Uint16 format = 0;
    // The return value is how often the device has been opened, so 1 also shows it was opened just
    // once.
    ASSERT_EQ(Mix_QuerySpec(&frequency, &format, &channels), 1);
    EXPECT_EQ(frequency, 44100);
    EXPECT_EQ(format, AUDIO_S16LSB);
    EXPECT_EQ(channels, 2);
}

TEST_F(MusicTest, TestMusicPlaysAFileBelowTheBasePath) {
    MakeTrack("theme.ogg", 2.0);
    qelMusic* previous = g_pMusic;
    // The console command acts on the global player, so the fixture's own stands in for it until
    // the command has run.
    g_pMusic = &m_music;
    Start();
    Cmd_ExecuteString("testmusic theme.ogg", 0);
    g_pMusic = previous;
    EXPECT_TRUE(m_music.IsPlaying());
    // The mix is written in real time: 600 ms is roughly 26000 frames, well above the 4096 asked
    // for below.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    // Closing the device finishes the output file, so this has to come before the measurement.
    m_music.Shutdown();

    double crossingsPerSecond = 0.0;
    int audible = 0;
    MeasureMix(crossingsPerSecond, audible);
    EXPECT_GT(audible, 4096) << "the mix holds the track";
    EXPECT_NEAR(crossingsPerSecond, 880.0, 40.0);
}

// "-basepath DIR" (the way the game is started) leaves no separator at the
// end of the base path; a name with or without a leading one still joins it.
TEST_F(MusicTest, NamesJoinABasePathWithoutTrailingSeparator) {
    // Created first because MakeTrack only writes into existing folders.
    std::filesystem::create_directories(m_dir.Path() / "music");
    MakeTrack("music/tone.ogg", 1.0);
    // Replaces the fixture's value, which ends in a slash, until the end of this test.
    ScopedCvar basePath(qf_basepath, m_dir.Path().string().c_str());
    qelMusic* previous = g_pMusic;
    g_pMusic = &m_music;
    RecordingSystem messages;
    Start();
    for (const char* name : {"music/tone.ogg", "/music/tone.ogg"}) {
        Cmd_ExecuteString(qelStr::Format("testmusic %s", name), 0);
        EXPECT_TRUE(m_music.IsPlaying()) << name;
        // Without this, the second name could pass on the track the first one started.
        m_music.Stop();
    }
    g_pMusic = previous;
    EXPECT_TRUE(messages.Warnings().empty()) << messages.All();
}

TEST_F(MusicTest, TestMusicWantsExactlyOneName) {
    RecordingSystem messages;
    Start();
    Cmd_ExecuteString("testmusic", 0);
    Cmd_ExecuteString("testmusic a.ogg b.ogg", 0);
    // The match is on the whole log, so it also requires that Start printed nothing.
    EXPECT_EQ(messages.All(), "testmusic <file>\ntestmusic <file>\n");
    EXPECT_FALSE(m_music.IsPlaying());
}

TEST_F(MusicTest, PlayingAgainStopsTheFirstTrack) {
    const std::string first = MakeTrack("first.ogg", 2.0);
    const std::string second = MakeTrack("second.ogg", 2.0);
    Start();
    EXPECT_FALSE(m_music.IsPlaying());
    ASSERT_EQ(m_music.Play("first.ogg", true), 1);
    EXPECT_TRUE(m_music.IsPlaying());
    EXPECT_EQ(OpenCount(first), 1);
    // Pausing first lets the checks below show that a new Play also clears the paused state.
    m_music.Pause();
    ASSERT_EQ(m_music.Play("second.ogg", false), 1);
    EXPECT_EQ(OpenCount(first), 0) << "the first track's file is closed";
    EXPECT_EQ(OpenCount(second), 1);
    EXPECT_TRUE(m_music.IsPlaying());
    EXPECT_FALSE(m_music.IsPaused());
    m_music.Stop();
    EXPECT_FALSE(m_music.IsPlaying());
    EXPECT_EQ(OpenCount(second), 0);
}

TEST_F(MusicTest, PauseAndResume) {
    MakeTrack("theme.ogg", 2.0);
    Start();
    m_music.Resume();
    EXPECT_FALSE(m_music.IsPaused()) << "resume without a track";
    ASSERT_EQ(m_music.Play("theme.ogg", true), 1);
    m_music.Resume();
    EXPECT_FALSE(m_music.IsPaused()) << "resume without a pause";
    EXPECT_TRUE(m_music.IsPlaying());
    m_music.Pause();
    m_music.Pause();
    EXPECT_TRUE(m_music.IsPaused());
    m_music.Resume();
    EXPECT_FALSE(m_music.IsPaused()) << "one resume undoes both pauses";
    EXPECT_TRUE(m_music.IsPlaying());
}

TEST_F(MusicTest, VolumeScalesToTheMixerRange) {
    MakeTrack("theme.ogg", 1.0);
    Start();
    struct Case {
        const char* cvar;
        int mixer;
    };
    // SDL_mixer volumes run from 0 to 128, so 0.25 becomes 0.25 * 128 = 32.
    for (const Case c : {Case{"0.5", 64}, Case{"1.0", 128}, Case{"0", 0}, Case{"0.25", 32}}) {
        ScopedCvar volume(snd_musicvolume, c.cvar);
        ASSERT_EQ(m_music.Play("theme.ogg", false), 1);
        // An argument of -1 asks for the volume without changing it.
        EXPECT_EQ(Mix_VolumeMusic(-1), c.mixer) << c.cvar;
        EXPECT_FLOAT_EQ(m_music.GetVolume(), snd_musicvolume.GetFloat());
    }
    m_music.SetVolume(0.5f);
    EXPECT_EQ(Mix_VolumeMusic(-1), 64);
}

TEST_F(MusicTest, MissingFileWarnsAndPlaysNothing) {
    RecordingSystem messages;
    Start();
    EXPECT_EQ(m_music.Play("nothere.ogg", true), 0);
    ASSERT_EQ(messages.Warnings().size(), 1u);
    EXPECT_EQ(messages.Warnings()[0], "qelMusicSDL::Play: Couldn't open " + m_dir.File("nothere.ogg") + "\n");
    EXPECT_FALSE(m_music.IsPlaying());
}

TEST_F(MusicTest, TrackFromMemoryPlaysAndIsOwned) {
    const std::string path = MakeTrack("theme.ogg", 1.0);
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    Start();
    // The player takes ownership and frees the buffer, so it must come from the engine heap and
    // not from the vector.
    void* buffer = QEL_MALLOC(bytes.size(), g_tagSound);
    std::memcpy(buffer, bytes.data(), bytes.size());
    EXPECT_EQ(m_music.PlayMemory(buffer, int32(bytes.size()), false), 1);
    EXPECT_TRUE(m_music.IsPlaying());
    EXPECT_EQ(m_music.PlayMemory(nullptr, 0, false), -1);

    // Recording starts after the null call, so the single warning counted below belongs to the
    // junk buffer.
    RecordingSystem messages;
    void* junk = QEL_CALLOC(64, g_tagSound);
    EXPECT_EQ(m_music.PlayMemory(junk, 64, false), 0);
    EXPECT_EQ(messages.Warnings().size(), 1u);
    EXPECT_EQ(qelHeap::BlockCount(g_tagSound), 0) << "both buffers were freed by the player";
}

// No fixture here: Init is never called, and Play answers -1, unlike the 0 for a file that cannot
// be opened.
TEST(MusicClosed, OperationsWithoutTheMixerDoNothing) {
    qelMusicSDL music;
    EXPECT_EQ(music.Play("theme.ogg", true), -1);
    EXPECT_FALSE(music.IsPlaying());
    music.SetVolume(0.5f);
    EXPECT_EQ(music.GetVolume(), 0.0f);
}

}  // namespace musicTest

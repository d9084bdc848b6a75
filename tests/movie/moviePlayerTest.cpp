// The movie player end to end on real parts: movies made by the ffmpeg
// program in the test's base folder, real FFmpeg decoding, real GL under
// Xvfb in a 1280x720 window, and the real OpenAL stream (null output).
// A scripted input object puts events into the engine's event ring while
// the player's loop polls.

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "movie/moviePlayerFFMpeg.h"
#include "renderer/batchedVertices.h"
#include "renderer/renderFont.h"
#include "renderer/rendererGL.h"
#include "renderer/renderResources.h"
#include "renderer/statsLine.h"
#include "support/hostileMovies.h"
#include "support/scopedCvar.h"
#include "support/waveOutput.h"
#include "system/al/soundOAL.h"
#include "system/input.h"

using namespace gltest;
using namespace rendertest;

namespace moviePlayerTest {

constexpr int WINDOW_WIDTH = 1280;
constexpr int WINDOW_HEIGHT = 720;
constexpr Pixel MOVIE_RED = {238, 14, 13, 255};
// Names OpenAL's configuration for the child of the wave-output test.
constexpr const char* WAVE_CONFIG_VARIABLE = "QEL_TEST_MOVIE_WAVE_CONFIG";

// Reads the back buffer back before it is presented, at every swap up to the
// chosen one, so a slow build that draws fewer frames keeps its last.
class CapturingSystem : public GLTestSystem {
public:
    void SwapBuffers() override {
        swaps++;
        if (swaps <= captureAt) {
            pixels.resize(static_cast<size_t>(WINDOW_WIDTH * WINDOW_HEIGHT * 4));
            void* data = pixels.data();
            g_rhiStateGL.ReadPixels(&data, true);
        }
        GLTestSystem::SwapBuffers();
    }
    // Colour only: the window's alpha is not part of what is shown.
    Pixel At(int x, int y) const {
        Pixel pixel = gltest::At(pixels, WINDOW_WIDTH, x, WINDOW_HEIGHT - 1 - y);
        pixel[3] = 255;
        return pixel;
    }

    int swaps = 0;
    int captureAt = -1;
    std::vector<uint8> pixels;
};

// Pushes the events scheduled for a poll into the ring when that poll comes.
class ScriptedInput : public qelInput {
public:
    void PollInput() override {
        polls++;
        auto range = script.equal_range(polls);
        for (auto it = range.first; it != range.second; ++it) m_events.Push(it->second);
    }
    void At(int poll, int32 type, int32 code) {
        qelInputEvent event;
        event.type = type;
        event.code = code;
        script.insert({poll, event});
    }

    int polls = 0;
    std::multimap<int, qelInputEvent> script;
};

class MoviePlayerGL : public RendererGLTest {
protected:
    void SetUp() override {
        RendererGLTest::SetUp();
        SDL_SetWindowSize(TestGLWindow::Window(), WINDOW_WIDTH, WINDOW_HEIGHT);
        State().SetViewport(0, 0, WINDOW_WIDTH, WINDOW_HEIGHT);
        // OpenAL reads its configuration once per process: the wave-output
        // test's child picks the wave writer before the first device opens.
        if (const char* config = getenv(WAVE_CONFIG_VARIABLE)) {
            unsetenv("ALSOFT_DRIVERS");
            setenv("ALSOFT_CONF", config, 1);
        }
        m_sound.Init();
        ASSERT_TRUE(m_sound.IsInitialized());
        g_pSound = &m_sound;
        g_pMoviePlayer = &m_player;
        g_pInput = &m_input;
        // The test folder holds no console font: the debug lines draw nothing,
        // and the warning of its absence is not this test's.
        qelFont::Get("confont");
        m_capture.messages.clear();
    }
    void TearDown() override {
        g_pInput = m_pInput;
        g_pMoviePlayer = m_pPlayer;
        g_pSound = m_pSound;
        m_player.Close();
        m_sound.Shutdown();
        SDL_SetWindowSize(TestGLWindow::Window(), W, H);
        State().SetViewport(0, 0, W, H);
        g_batchedVertices.Reset();
        qelFont::Clear();
        g_pRenderResources->Shutdown();
    }

    // Runs the ffmpeg program into movies/<name> below the base folder.
    void MakeMovie(const std::string& name, const std::string& arguments) {
        const std::string path = m_baseDir.Path().string() + "/movies/" + name;
        std::filesystem::create_directories(m_baseDir.Path() / "movies");
        const std::string command = "ffmpeg -hide_banner -loglevel error -nostdin -y " + arguments + " " + path;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    // A red picture of the size, with a 440 Hz tone in the sound codec.
    void MakeRedMovie(const std::string& name, double seconds, const std::string& audioCodec = "ac3",
                      const std::string& size = "320x240") {
        const std::string d = std::to_string(seconds);
        MakeMovie(name, "-f lavfi -i color=c=red:s=" + size + ":r=25:d=" + d +
                            " -f lavfi -i sine=frequency=440:sample_rate=44100:duration=" + d +
                            " -c:v mpeg4 -pix_fmt yuv420p -c:a " + audioCodec + " -ac 2");
    }

    double PlaySeconds(const char* name) {
        const auto start = std::chrono::steady_clock::now();
        m_player.Play(name);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    CapturingSystem m_capture;
    qelSoundOAL m_sound;
    qelMoviePlayerFFMpeg m_player;
    ScriptedInput m_input;

private:
    qelSound* m_pSound = g_pSound;
    qelMoviePlayer* m_pPlayer = g_pMoviePlayer;
    qelInput* m_pInput = g_pInput;
};
INSTANTIATE_TEST_SUITE_P(Emulated, MoviePlayerGL, testing::Values(false), ModeName);

TEST_P(MoviePlayerGL, PlaysLetterboxedWithItsSoundUntilTheMovieEnds) {
    MakeRedMovie("red.avi", 2.0);
    m_capture.captureAt = 25;  // about one second in
    g_statsLineY = 0.0f;
    const double seconds = PlaySeconds("movies/red.avi");

    EXPECT_TRUE(m_capture.Warnings().empty()) << m_capture.All();
    EXPECT_GE(seconds, 2.0) << "Play returns once the movie has ended";
    EXPECT_LT(seconds, 8.0);
    EXPECT_NEAR(m_player.DecodedSoundDuration(), 2.0, 0.05);
    EXPECT_FALSE(m_player.IsLoaded());
    EXPECT_FALSE(m_sound.IsStreaming());
    ASSERT_FALSE(m_capture.pixels.empty());
    for (int y : {1, 360, 718}) {
        for (int x : {160, 640, 1119}) EXPECT_EQ(m_capture.At(x, y), MOVIE_RED) << x << "," << y;
        for (int x : {0, 159, 1120, 1279}) EXPECT_EQ(m_capture.At(x, y), BLACK) << x << "," << y;
    }
    // developer is 1 in GL tests: the two debug lines were drawn below 32.
    EXPECT_FLOAT_EQ(g_statsLineY, 32.0f + 2 * STATS_LINE_STEP);
}

// The whole tone reaches the output: as many cycles as FFmpeg decodes from
// the file itself, and as many audible seconds. A stall of the stream on a
// busy machine may leave a gap in the written mix, which loses no cycle.
TEST_P(MoviePlayerGL, TheMoviesWholeSoundReachesTheWaveOutput) {
    const char* parentConfig = getenv(WAVE_CONFIG_VARIABLE);
    const std::string output = m_baseDir.File("mix.wav");
    if (!parentConfig) setenv(WAVE_CONFIG_VARIABLE, WriteWaveConfig(m_baseDir, output).c_str(), 1);
    MakeRedMovie("red.avi", 2.0);
    EXPECT_EXIT(
        {
            m_player.Play("movies/red.avi");
            m_sound.Shutdown();
            std::filesystem::remove_all(m_baseDir.Path());
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "");
    unsetenv(WAVE_CONFIG_VARIABLE);

    MakeMovie("reference.wav", "-i " + m_baseDir.File("movies/red.avi") + " -vn -c:a pcm_f32le");
    int rate = 0, referenceRate = 0;
    const std::vector<float> mix = WaveLeftChannel(output, rate);
    const std::vector<float> decoded = WaveLeftChannel(m_baseDir.File("movies/reference.wav"), referenceRate);
    const ToneMeasure mixed = MeasureTone(mix, rate);
    const ToneMeasure reference = MeasureTone(decoded, referenceRate);
    ASSERT_NEAR(reference.cycles, 880, 10) << "the file holds two seconds of 440 Hz";
    EXPECT_NEAR(mixed.cycles, reference.cycles, 2) << mixed.audibleSeconds << " s written";
    EXPECT_NEAR(mixed.audibleSeconds, reference.audibleSeconds, 0.03);
    EXPECT_NEAR(mixed.Frequency(), 440.0, 10.0);
}

TEST_P(MoviePlayerGL, OtherPixelFormatsAreConvertedFirstAndDeveloperZeroDrawsNoLines) {
    ScopedCvar developerOff(developer, "0");
    MakeMovie("red444.avi",
              "-f lavfi -i color=c=red:s=320x240:r=25:d=1 -f lavfi -i sine=frequency=440:sample_rate=44100:duration=1 "
              "-c:v ffv1 -pix_fmt yuv444p -c:a mp2 -ac 2");
    m_capture.captureAt = 12;
    g_statsLineY = 5.0f;
    PlaySeconds("movies/red444.avi");
    EXPECT_TRUE(m_capture.Warnings().empty()) << m_capture.All();
    ASSERT_FALSE(m_capture.pixels.empty());
    EXPECT_EQ(m_capture.At(640, 360), MOVIE_RED);
    EXPECT_EQ(m_capture.At(100, 360), BLACK);
    EXPECT_FLOAT_EQ(g_statsLineY, 5.0f) << "no debug lines with developer 0";
}

TEST_P(MoviePlayerGL, WithoutASoundStreamTheMovieEndsWithItsVideo) {
    qelSound silent;
    g_pSound = &silent;
    MakeRedMovie("red.avi", 1.0);
    m_capture.captureAt = 12;
    const double seconds = PlaySeconds("movies/red.avi");
    EXPECT_GE(seconds, 1.0);
    EXPECT_LT(seconds, 6.0) << "the movie does not wait for a skip";
    ASSERT_FALSE(m_capture.pixels.empty());
    EXPECT_EQ(m_capture.At(640, 360), MOVIE_RED);
}

TEST_P(MoviePlayerGL, LoadFailuresWarnAndShowNothing) {
    MakeMovie("silent.avi", "-f lavfi -i color=c=red:s=320x240:r=25:d=1 -c:v mpeg4");
    MakeMovie("soundonly.avi", "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=1 -c:a mp2");
    const std::string base = m_baseDir.Path().string();
    struct Case {
        const char* name;
        std::string warning;
    } cases[] = {
        {"movies/missing.avi", "qelMoviePlayerFFMpeg::LoadVideo: Couldn't load " + base + "/movies/missing.avi\n"},
        {"movies/silent.avi", "qelMoviePlayerFFMpeg::SetupCodecContext: Couldn't find stream\n"},
        {"movies/soundonly.avi", "qelMoviePlayerFFMpeg::LoadVideo: Couldn't find video stream\n"},
    };
    for (const Case& c : cases) {
        m_capture.messages.clear();
        PlaySeconds(c.name);
        EXPECT_EQ(m_capture.Warnings(), std::vector<std::string>{c.warning}) << c.name;
        EXPECT_EQ(m_input.polls, 0) << c.name << ": the playing loop never ran";
        EXPECT_EQ(m_capture.swaps, 0) << c.name;
        EXPECT_FALSE(m_sound.IsStreaming()) << c.name;
        EXPECT_FALSE(m_player.IsLoaded());
    }
}

// Movies that would allocate gigabytes, crash or wait for ever end with a
// warning naming the file, and Play returns. A skip press far into the
// script ends a movie that hangs, so such a fault fails the test instead of
// stalling the run.
TEST_P(MoviePlayerGL, HostileMoviesEndWithAWarningNamingTheFile) {
    constexpr int SAFETY_SKIP_POLL = 5000;
    ASSERT_TRUE(MakeHostileMovies(m_baseDir.Path() / "movies"));
    for (const HostileMovie& movie : HostileMovies()) {
        m_capture.messages.clear();
        m_input.polls = 0;
        m_input.script.clear();
        m_input.At(SAFETY_SKIP_POLL, IEV_KEYDOWN, KEY_ESCAPE);
        m_input.At(SAFETY_SKIP_POLL + 1, IEV_KEYUP, KEY_ESCAPE);
        m_player.Play(("movies/" + movie.name).c_str());
        const std::string path = m_baseDir.File("movies/" + movie.name);
        EXPECT_EQ(m_capture.Warnings(), std::vector<std::string>{movie.warningBefore + path + movie.warningAfter});
        EXPECT_LT(m_input.polls, SAFETY_SKIP_POLL) << movie.name << ": the movie ended by itself";
        EXPECT_EQ(m_input.polls > 0, movie.reachesThePlayingLoop) << movie.name;
        EXPECT_FALSE(m_player.IsLoaded()) << movie.name;
        EXPECT_FALSE(m_sound.IsStreaming()) << movie.name;
    }
    // A good movie still plays after them.
    MakeRedMovie("red.avi", 1.0);
    m_capture.messages.clear();
    m_capture.captureAt = 12;
    m_player.Play("movies/red.avi");
    EXPECT_TRUE(m_capture.Warnings().empty()) << m_capture.All();
    ASSERT_FALSE(m_capture.pixels.empty());
    EXPECT_EQ(m_capture.At(640, 360), MOVIE_RED);
}

TEST_P(MoviePlayerGL, PackedPcmSoundIsNeverDecodedAndTheMovieEndsByItself) {
    MakeRedMovie("pcm.avi", 2.0, "pcm_s16le");
    m_capture.captureAt = 1;
    const double seconds = PlaySeconds("movies/pcm.avi");
    EXPECT_DOUBLE_EQ(m_player.DecodedSoundDuration(), 0.0);
    // Playing its length would take 3.1 s with the player's fixed pauses.
    EXPECT_LT(seconds, 3.0) << "ends after a few black frames, not after the movie's length";
    EXPECT_LE(m_capture.swaps, 5);
    ASSERT_FALSE(m_capture.pixels.empty());
    EXPECT_EQ(m_capture.At(640, 360), BLACK);
}

TEST_P(MoviePlayerGL, ASkipPressWaitingBeforePlayLoadsNothing) {
    MakeRedMovie("red.avi", 1.0);
    for (int32 type : {IEV_KEYDOWN, IEV_GAMEPADDOWN}) {
        m_input.m_events.Push({IEV_KEYDOWN, 'a'});
        m_input.m_events.Push({type, KEY_ESCAPE});
        m_input.m_events.Push({IEV_KEYDOWN, 'b'});
        const double seconds = PlaySeconds("movies/red.avi");
        EXPECT_LT(seconds, 1.0) << "none of the pauses of a load";
        EXPECT_EQ(m_player.Width(), 0) << "the file was not opened";
        EXPECT_EQ(m_capture.swaps, 0);
        EXPECT_EQ(m_input.polls, 0);
        EXPECT_FALSE(m_player.SkipLatched()) << "the press before a load does not latch";
        qelInputEvent left;
        ASSERT_TRUE(m_input.m_events.Pop(left)) << "the events behind the press stay";
        EXPECT_EQ(left.code, 'b');
        EXPECT_FALSE(m_input.m_events.Pop(left));
    }
}

TEST_P(MoviePlayerGL, TheSkipLatchCarriesIntoTheNextMovieUntilAKeyIsReleased) {
    // Each movie lasts three seconds unless skipped (4.1 s with the player's
    // fixed pauses); every one after the first starts its sound on a source
    // the skip has stopped.
    MakeRedMovie("red.avi", 3.0);
    struct Step {
        int poll;
        int32 type;
        int32 code;
    };
    struct Movie {
        const char* what;
        std::vector<Step> script;
        int skippedAtPoll;
    } movies[] = {
        {"a key skips", {{3, IEV_KEYDOWN, KEY_ESCAPE}}, 3},
        {"the held key's next press is ignored until a release",
         {{2, IEV_KEYDOWN, KEY_ESCAPE}, {4, IEV_KEYUP, KEY_ESCAPE}, {6, IEV_KEYDOWN, KEY_SPACE}},
         6},
        {"a controller button skips", {{2, IEV_KEYUP, KEY_SPACE}, {3, IEV_GAMEPADDOWN, 0}}, 3},
        {"its release does not clear the latch",
         {{2, IEV_GAMEPADUP, 0}, {3, IEV_KEYDOWN, KEY_ENTER}, {5, IEV_KEYUP, 'x'}, {7, IEV_KEYDOWN, KEY_ENTER}},
         7},
    };
    for (const Movie& movie : movies) {
        m_input.polls = 0;
        m_input.script.clear();
        for (const Step& step : movie.script) m_input.At(step.poll, step.type, step.code);
        // The player polls the input once a frame until the movie ends: no
        // poll after the skipping one shows the skip ended it, however long
        // a busy machine took over those frames.
        PlaySeconds("movies/red.avi");
        EXPECT_EQ(m_input.polls, movie.skippedAtPoll) << movie.what;
        EXPECT_TRUE(m_player.SkipLatched()) << movie.what;
    }
}

// The stream thread may ask between movies: no movie open gives no chunk,
// and is not the end of a movie's sound.
TEST(MoviePlayer, WithoutAMovieThereIsNoChunkAndNoEnd) {
    qelMoviePlayerFFMpeg player;
    bool end = true;
    EXPECT_EQ(player.GetAudioChunk(end), nullptr);
    EXPECT_FALSE(end);
    EXPECT_TRUE(player.IsFinished()) << "no sound of a movie has been timed";
}

}  // namespace moviePlayerTest
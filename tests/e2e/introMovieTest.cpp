// The intro movie at start-up: played from movies/ below the base path before
// the session runs, left out by "-skipintromovies" or g_showintromovie 0, and
// a warning (start-up goes on) when the file is missing.

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/hostileMovies.h"
#include "support/runningGame.h"
#include "support/scopedEnv.h"
#include "support/tempDir.h"
#include "support/waveOutput.h"
#include "support/textPattern.h"

namespace introMovieTest {

constexpr const char* LOAD_WARNING = "qelMoviePlayerFFMpeg::LoadVideo: Couldn't load";
constexpr const char* ANY_MOVIE_WARNING = "qelMoviePlayerFFMpeg::";

// BROKEN is a file that is no movie: opening it warns, so a case that leaves
// the movie out shows that it never tried by the absence of that warning.
enum class MovieFile { NONE, BUILT, BROKEN };

TEST(IntroMovie, PlaysBeforeTheSessionUnlessLeftOut) {
    const std::filesystem::path builtMovie =
        std::filesystem::path(QEL_GAME_PACKAGE).parent_path() / "movies/Ostrand.avi";
    ASSERT_TRUE(std::filesystem::exists(builtMovie)) << builtMovie;
    struct Case {
        const char* what;
        MovieFile movie;
        std::vector<std::string> args;
        bool warned;
    } cases[] = {
        {"the built movie plays", MovieFile::BUILT, {}, false},
        {"a missing movie warns", MovieFile::NONE, {}, true},
        {"a broken movie warns", MovieFile::BROKEN, {}, true},
        {"-skipintromovies", MovieFile::BROKEN, {"-skipintromovies"}, false},
        {"g_showintromovie 0", MovieFile::BROKEN, {"g_showintromovie", "0"}, false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        if (c.movie == MovieFile::BUILT) {
            std::filesystem::create_directories(dir.Path() / "movies");
            std::filesystem::copy_file(builtMovie, dir.Path() / "movies/Ostrand.avi");
        } else if (c.movie == MovieFile::BROKEN) {
            dir.Write("movies/Ostrand.avi", "not a movie\n");
        }
        // Developer mode prints how long each start-up step took; the cases
        // add "-setvar" pairs or flags behind its pair.
        std::vector<std::string> args = {"-setvar", "developer", "1"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunningGame game(dir, args);
        ASSERT_TRUE(game.Spawned()) << c.what;
        ASSERT_TRUE(game.WaitForLog("qelRender::Init(): ")) << c.what << dir.Read("stdout.txt");
        game.Terminate();
        EXPECT_EQ(game.WaitForExit(), 0) << c.what << dir.Read("stderr.txt");
        const std::string log = dir.Read("stdout.txt");
        if (c.warned) {
            EXPECT_NE(log.find(LOAD_WARNING), std::string::npos) << c.what << log;
        } else {
            EXPECT_EQ(log.find(ANY_MOVIE_WARNING), std::string::npos) << c.what << log;
        }
        if (c.movie != MovieFile::BUILT) continue;
        // The built movie lasts four seconds and start-up waits for its end.
        PatternMatch step;
        ASSERT_TRUE(ContainsPattern(log, "qelRender::Init\\(\\): ([0-9.]+)ms", &step)) << log;
        EXPECT_GE(std::stod(step.groups[1]), 4000.0);
    }
}

// Hostile intro movies end with their warning, start-up goes on past the
// renderer's, and the sanitizers report nothing.
TEST(IntroMovie, AHostileMovieWarnsAndStartUpGoesOn) {
    TempDir made;
    ASSERT_TRUE(MakeHostileMovies(made.Path()));
    for (const HostileMovie& movie : HostileMovies()) {
        TempDir dir;
        std::filesystem::create_directories(dir.Path() / "movies");
        std::filesystem::copy_file(made.Path() / movie.name, dir.Path() / "movies/Ostrand.avi");
        RunningGame game(dir, {"-setvar", "developer", "1"});
        ASSERT_TRUE(game.Spawned()) << movie.name;
        EXPECT_TRUE(game.WaitForLog("qelRender::Init(): ")) << movie.name << dir.Read("stdout.txt");
        game.Terminate();
        EXPECT_EQ(game.WaitForExit(), 0) << movie.name << dir.Read("stderr.txt");
        const std::string warning = movie.warningBefore + dir.File("movies/Ostrand.avi") + movie.warningAfter;
        EXPECT_NE(dir.Read("stdout.txt").find(warning), std::string::npos) << movie.name << dir.Read("stdout.txt");
        EXPECT_EQ(dir.Read("stderr.txt").find("runtime error"), std::string::npos) << dir.Read("stderr.txt");
    }
}

// The loudness below which the mix counts as silence, from the loudest sample.
constexpr float SILENCE_OF_PEAK = 0.05f;

ToneMeasure MeasureAgainstPeak(const std::vector<float>& samples, int rate) {
    float peak = 0.0f;
    for (float sample : samples) peak = std::max(peak, std::fabs(sample));
    return MeasureTone(samples, rate, peak * SILENCE_OF_PEAK);
}

// The game with its movie at movies/Ostrand.avi in `dir`, its mix written by
// OpenAL's wave writer to `output` as it plays; developer mode logs the end
// of the renderer's start-up, which is the movie's end.
class ListenedGame {
public:
    ListenedGame(const TempDir& dir, const std::string& output)
        : m_output(output),
          m_conf("ALSOFT_CONF", WriteWaveConfig(dir, output)),
          m_drivers("ALSOFT_DRIVERS", "wave"),
          m_game(dir, {"-setvar", "developer", "1"}) {}

    RunningGame& Game() { return m_game; }

    // True once the mix holds the seconds of audible sound (false when the
    // game ends first).
    bool WaitUntilAudible(double seconds) {
        for (int i = 0; i < 1200 && !m_game.Ended(); i++) {
            int rate = 0;
            const std::vector<float> left = WaveLeftChannel(m_output, rate);
            if (MeasureTone(left, rate).audibleSeconds >= seconds) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

private:
    std::string m_output;
    ScopedEnv m_conf;
    ScopedEnv m_drivers;
    RunningGame m_game;  // started once the environment names the wave writer
};

// The game is stopped for 0.4 s while the intro's chord plays, longer than
// the sound stream's four buffers last: once it goes on, the rest of the
// chord must still be played, to its end. The whole chord is as long in the
// mix as in FFmpeg's own decoding of the movie.
TEST(IntroMovie, ItsWholeSoundReachesTheOutputAfterAStall) {
    const std::filesystem::path builtMovie =
        std::filesystem::path(QEL_GAME_PACKAGE).parent_path() / "movies/Ostrand.avi";
    TempDir dir;
    std::filesystem::create_directories(dir.Path() / "movies");
    std::filesystem::copy_file(builtMovie, dir.Path() / "movies/Ostrand.avi");
    const std::string output = dir.File("mix.wav");
    ListenedGame listened(dir, output);
    RunningGame& game = listened.Game();
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(listened.WaitUntilAudible(1.0)) << "the chord plays" << dir.Read("stdout.txt");
    kill(game.Pid(), SIGSTOP);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    kill(game.Pid(), SIGCONT);
    ASSERT_TRUE(game.WaitForLog("qelRender::Init(): ")) << dir.Read("stdout.txt");
    game.Terminate();
    EXPECT_EQ(game.WaitForExit(), 0) << dir.Read("stderr.txt");

    const std::string reference = dir.File("reference.wav");
    const std::string decode = "ffmpeg -hide_banner -loglevel error -nostdin -y -i " + builtMovie.string() +
                               " -vn -c:a pcm_f32le " + reference;
    ASSERT_EQ(std::system(decode.c_str()), 0) << decode;
    int rate = 0, referenceRate = 0;
    const std::vector<float> mix = WaveLeftChannel(output, rate);
    const std::vector<float> decoded = WaveLeftChannel(reference, referenceRate);
    const ToneMeasure mixed = MeasureAgainstPeak(mix, rate);
    const ToneMeasure chord = MeasureAgainstPeak(decoded, referenceRate);
    ASSERT_GT(chord.audibleSeconds, 3.5) << "the chord fades out from 3.3 s to 4 s";
    EXPECT_NEAR(mixed.audibleSeconds, chord.audibleSeconds, 0.05);
    EXPECT_NEAR(mixed.cycles, chord.cycles, 0.01 * chord.cycles);
}

// A quit request (SIGTERM) while the intro plays ends the game from inside
// the player: it exits with 0, before the renderer's start-up has ended,
// and the sanitizers report nothing.
TEST(IntroMovie, AQuitWhileItPlaysEndsTheGameCleanly) {
    TempDir dir;
    const std::string movie = dir.File("movies/Ostrand.avi");
    std::filesystem::create_directories(dir.Path() / "movies");
    const std::string make = "ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i "
                             "color=c=red:s=320x240:r=25:d=20 -f lavfi -i sine=frequency=440:sample_rate=44100:"
                             "duration=20 -c:v mpeg4 -c:a mp2 -ac 2 " + movie;
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
    ListenedGame listened(dir, dir.File("mix.wav"));
    RunningGame& game = listened.Game();
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(listened.WaitUntilAudible(0.5)) << "the movie plays" << dir.Read("stdout.txt");
    game.Terminate();
    EXPECT_EQ(game.WaitForExit(), 0) << dir.Read("stderr.txt");
    EXPECT_EQ(dir.Read("stdout.txt").find("qelRender::Init(): "), std::string::npos) << "quit during the movie";
    EXPECT_EQ(dir.Read("stderr.txt").find("runtime error"), std::string::npos) << dir.Read("stderr.txt");
}

}  // namespace introMovieTest
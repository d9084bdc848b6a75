// The intro movie at start-up: played from movies/ below the base path before
// the session runs, left out by "-skipintromovies" or g_showintromovie 0, and
// a warning (start-up goes on) when the file is missing.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/runningGame.h"
#include "support/tempDir.h"
#include "support/textPattern.h"

namespace {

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

}  // namespace

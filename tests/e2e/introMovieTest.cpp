// The intro movie at start-up: played from movies/ below the base path before
// the session runs, left out by "-skipintromovies" or g_showintromovie 0, and
// a warning (start-up goes on) when the file is missing.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/runningGame.h"
#include "support/tempDir.h"

namespace {

constexpr const char* LOAD_WARNING = "qelMoviePlayerFFMpeg::LoadVideo: Couldn't load";

TEST(IntroMovie, PlaysBeforeTheSessionUnlessLeftOut) {
    const std::filesystem::path builtMovie =
        std::filesystem::path(QEL_GAME_PACKAGE).parent_path() / "movies/Ostrand.avi";
    ASSERT_TRUE(std::filesystem::exists(builtMovie)) << builtMovie;
    struct Case {
        const char* what;
        bool withMovie;
        std::vector<std::string> args;
        bool warned;
    } cases[] = {
        {"the built movie plays", true, {}, false},  // first: the others are compared with it
        {"a missing movie warns", false, {}, true},
        {"-skipintromovies", true, {"-skipintromovies"}, false},
        {"g_showintromovie 0", true, {"g_showintromovie", "0"}, false},
    };
    std::vector<double> stepMs;
    for (const Case& c : cases) {
        TempDir dir;
        if (c.withMovie) {
            std::filesystem::create_directories(dir.Path() / "movies");
            std::filesystem::copy_file(builtMovie, dir.Path() / "movies/Ostrand.avi");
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
        EXPECT_EQ(log.find(LOAD_WARNING) != std::string::npos, c.warned) << c.what << log;
        std::smatch step;
        ASSERT_TRUE(std::regex_search(log, step, std::regex("qelRender::Init\\(\\): ([0-9.]+)ms"))) << c.what << log;
        stepMs.push_back(std::stod(step[1]));
    }
    // The movie lasts four seconds. The other cases' start-up time depends on
    // the machine, so each is compared with the played case, not a fixed bound.
    const double playedMs = stepMs[0];
    EXPECT_GE(playedMs, 4000.0);
    for (size_t i = 1; i < stepMs.size(); i++) {
        EXPECT_LT(stepMs[i], playedMs - 3000.0) << cases[i].what << " took " << stepMs[i] << " ms against "
                                               << playedMs << " ms with the movie";
    }
}

}  // namespace

// The renderer in the real program: its start-up is timed in developer mode,
// every shader program it asks for is found, and the pictures the package
// must hold (the mouse pointer, the anti-aliasing's lookup tables), its
// settings are listed once each and it shuts down when the program quits.

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "support/runningGame.h"
#include "support/tempDir.h"
#include "support/textPattern.h"

namespace rendererStartupTest {

// The setting names that "listvars" printed: the lines after its heading up
// to the first line that is not a bare name.
std::map<std::string, int> ListedSettings(const std::string& log) {
    std::map<std::string, int> counts;
    std::istringstream lines(log.substr(log.find("Available cvars:")));
    std::string line;
    std::getline(lines, line);
    PatternMatch match;
    while (std::getline(lines, line) && MatchesWhole(line, "^[0-9:]+: ([A-Za-z0-9_]+)$", &match)) counts[match.groups[1]]++;
    return counts;
}

TEST(RendererStartup, TimedWithEveryProgramFoundAndShutDownAtQuit) {
    TempDir dir;
    dir.Write("autoexec.cfg", "listvars\n");
    RunningGame game(dir, {"-skipintromovies", "-setvar", "developer", "1"});
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(game.WaitForLog("qelRender::Init(): ")) << dir.Read("stdout.txt") << dir.Read("stderr.txt");
    game.Terminate();
    EXPECT_EQ(game.WaitForExit(), 0) << dir.Read("stderr.txt");
    const std::string log = dir.Read("stdout.txt");

    PatternMatch step;
    ASSERT_TRUE(ContainsPattern(log, "qelRender::Init\\(\\): [0-9]+\\.[0-9]+ms\n", &step)) << log;
    const size_t shutdown = log.find("Shutting down renderer\n");
    ASSERT_NE(shutdown, std::string::npos) << log;
    EXPECT_GT(shutdown, step.position) << log;
    // A program without its file would be compiled from the default one, with a warning.
    EXPECT_FALSE(ContainsPattern(log, "progs/[A-Za-z_]+\\.shader not found")) << log;
    // A missing picture would be replaced by the default texture, with a note.
    for (const char* picture : {"gfx/cursor.png", "progs/SMAA/smaa_area.png", "progs/SMAA/smaa_search.png"}) {
        EXPECT_EQ(log.find(std::string(picture) + " not found"), std::string::npos) << picture << "\n" << log;
    }
    // Nor may one fail to compile or link.
    EXPECT_EQ(log.find("Compile results for"), std::string::npos) << log;
    EXPECT_EQ(log.find("see log for shader compiler error"), std::string::npos) << log;

    const std::map<std::string, int> listed = ListedSettings(log);
    for (const char* name :
         {"r_brightness", "r_fov", "r_zfarextent", "r_resolutionscale", "r_resolutionscale_showstats",
          "r_useocclusionquery", "r_shadowmapresolutionscale", "r_antialiasmode", "r_ambientOcclusionMode",
          "r_aoDisableBlur", "r_gl_useUniformBuffers", "r_gl_forcePipelineSync", "r_maxocclusionunit",
          "r_rhirenderfamily"}) {
        EXPECT_EQ(listed.count(name), 1u) << name;
    }
    int renderSettings = 0;
    for (const auto& [name, count] : listed) {
        if (name.rfind("r_", 0) != 0) continue;
        renderSettings++;
        EXPECT_EQ(count, 1) << name;
    }
    EXPECT_GE(renderSettings, 40);
}

}  // namespace rendererStartupTest
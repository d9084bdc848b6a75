// The particle files in the real program: "listparticles" prints every type
// identifier up to the highest one of our files, "spawnparticle" without a
// file prints its usage, and a script spawns the sparks by name and reads
// their type back. Three bullets leave their tracers' trails in the pool
// once they are gone, as "stattrail" shows.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/boundLines.h"
#include "support/consoleTyping.h"
#include "support/neededTools.h"
#include "support/overlayRows.h"
#include "support/quarterScene.h"
#include "support/runningGame.h"
#include "support/tempDir.h"

namespace particleProgramTest {

// The lines of the log from the first one holding `first` through the first
// after it holding `last`.
std::vector<std::string> LinesFromTo(const std::string& log, const std::string& first, const std::string& last) {
    std::vector<std::string> lines;
    std::istringstream in(log);
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        if (!inside && line.find(first) != std::string::npos) inside = true;
        if (!inside) continue;
        lines.push_back(line);
        if (line.find(last) != std::string::npos) break;
    }
    return lines;
}

constexpr const char* BULLET = "spawnparticle particles/bullet.particle;";
// Each step is a key bound at the start.
const BoundLines LINES({"listparticles", "spawnparticle", "callfile fx.txt fx",
                        std::string(BULLET) + BULLET + BULLET + "stattrail", "statprint"});

// Runs the bound line and waits until the log holds the text.
bool SendAndWait(RunningGame& game, const std::string& line, const std::string& text) {
    return LINES.Send(game, line) && consoletyping::WaitForLogged(game, text);
}

TEST(ParticleProgram, ListsSpawnsAndReadsTypesBack) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    TempDir dir;
    dir.Write("autoexec.cfg", LINES.Binds() + QUARTER_SCENE_LINE + "map levels/demo.map\n");
    dir.Write("fx.txt",
              "void fx(void)\n{\n"
              "\tqParticle @sparks = ParticleFactory.Spawn(\"particles/sparks.particle\", null, qQuat(), qVec3());\n"
              "\tSys.Print(qStr(\"fx: type \") + sparks.ParticleType());\n}\n");
    RunningGame game(dir, {"-skipintromovies", "-setvar", "developer", "1"});
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(game.WaitForLog("qelWorld::LinkSectorBridges: ") && !game.Ended()) << dir.Read("stdout.txt");

    ASSERT_TRUE(SendAndWait(game, "listparticles", "(typeID: 285)")) << dir.Read("stdout.txt");
    const std::vector<std::string> lines =
        LinesFromTo(dir.Read("stdout.txt"), " (typeID: 0)", "particles/pickup_glow.particle (typeID: 285)");
    ASSERT_EQ(lines.size(), 286u) << dir.Read("stdout.txt");
    EXPECT_NE(lines[0].find(" (typeID: 0)"), std::string::npos);
    EXPECT_NE(lines[1].find("particles/bullet.particle (typeID: 1)"), std::string::npos);
    EXPECT_NE(lines[233].find("particles/gore.particle (typeID: 233)"), std::string::npos);

    ASSERT_TRUE(SendAndWait(game, "spawnparticle", "spawnfx <file>")) << dir.Read("stdout.txt");
    ASSERT_TRUE(SendAndWait(game, "callfile fx.txt fx", "fx: type ")) << dir.Read("stdout.txt");
    EXPECT_NE(dir.Read("stdout.txt").find("fx: type 2\n"), std::string::npos) << dir.Read("stdout.txt");

    ASSERT_TRUE(LINES.Send(game, std::string(BULLET) + BULLET + BULLET + "stattrail")) << dir.Read("stdout.txt");
    const auto bulletsGone = [](const std::string& frame) {
        return overlayrows::Value(frame, "Trail Pool Size:") == 128 && overlayrows::Value(frame, "Free Trail In Pool:") == 3;
    };
    const overlayrows::Ask statPrint = [&game] { return LINES.Send(game, "statprint"); };
    EXPECT_TRUE(overlayrows::WaitForFrame(game, dir, 20, bulletsGone, statPrint)) << dir.Read("stdout.txt");

    game.Terminate();
    EXPECT_EQ(game.WaitForExit(), 0) << dir.Read("stderr.txt");
}

}  // namespace particleProgramTest
// The OBJ tools in the real game program, typed into its console as a modder
// would: an OBJ and MTL under the base path become a static mesh there, and
// the exports land in the game's working folder (the base folder here).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/consoleTyping.h"
#include "support/neededTools.h"
#include "support/runningGame.h"
#include "support/tempDir.h"

namespace objGameTest {

// Cuts the text at line feeds and keeps the lines that begin with start, without their line feed.
// rfind with position 0 can match only at the very beginning, so "v " picks the position lines and
// leaves "vt " and "vn " out. A last line without a line feed is still looked at.
std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& start) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        if (line.rfind(start, 0) == 0) lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

TEST(ObjGame, ConvertsAndExportsInTheGame) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    TempDir base;
    // The two triangles share corners 1/1/1 and 3/3/1, so their six corners come down to four
    // vertices.
    base.Write("models/box.obj",
               "mtllib box.mtl\n"
               "v 0 0 0\nv 2 0 0\nv 2 2 0\nv 0 2 1\n"
               "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\n"
               "usemtl wood\nf 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n");
    base.Write("models/box.mtl", "newmtl wood\nmap_Kd crate.png\n");
    RunningGame game(base, {"-skipintromovies", "-setvar", "developer", "1"});
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(game.WaitForLog("Running game session") && !game.Ended()) << base.Read("stdout.txt");

    ASSERT_TRUE(TypeConfirmed(game, "convertobj models/box.obj materials/props")) << base.Read("stdout.txt");
    // Version, six floats, section count, the 21-letter name with its terminator, triangle count,
    // six 16-bit indices, vertex count, then four vertices of eight floats: 202 bytes.
    EXPECT_EQ(base.Read("models/box.staticmesh").size(), 4 + 24 + 4 + 22 + 4 + 12 + 4 + 4 * 32u);

    ASSERT_TRUE(TypeConfirmed(game, "exportobj models/box.staticmesh"));
    // The export undoes the import's scale of 256, so the OBJ's own numbers come back.
    EXPECT_EQ(LinesStartingWith(base.Read("box.obj"), "v "),
              (std::vector<std::string>{"v 0.000000 0.000000 0.000000", "v 2.000000 0.000000 0.000000",
                                        "v 2.000000 2.000000 0.000000", "v 0.000000 2.000000 1.000000"}));
    // Nothing the test wrote mentions planks.png; the game's own material of that name supplies
    // it.
    EXPECT_NE(base.Read("box.mtl").find("newmtl materials/props/crate\nmap_Kd planks.png\n"), std::string::npos)
        << base.Read("box.mtl");
    // A PNG file's signature alone takes 8 bytes.
    EXPECT_GT(base.Read("planks.png").size(), 8u);

    // The test does not write this mesh, so it asks for a plausible number of vertices and not an
    // exact one.
    ASSERT_TRUE(TypeConfirmed(game, "exportanimobj models/figure.skinnedmesh"));
    EXPECT_GT(LinesStartingWith(base.Read("figure.obj"), "v ").size(), 100u);
    EXPECT_NE(base.Read("figure.mtl").find("newmtl materials/figure/skin\n"), std::string::npos);

    game.Terminate();
    EXPECT_EQ(game.WaitForExit(), 0) << base.Read("stderr.txt");
}

}  // namespace objGameTest

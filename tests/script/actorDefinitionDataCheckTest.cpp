// The actor definition files as the data check reads them: a placeable name
// declared twice in one file fails the check; a repeated name the editor
// does not offer passes.

#include <gtest/gtest.h>

#include <string>

#include "script/dataCheckRun.h"
#include "support/tempDir.h"

namespace actorDefinitionDataCheckTest {

constexpr const char* ENEMIES = "defs/actors/enemies.txt";
constexpr const char* MESSAGE = "the placeable name Figure is declared 2 times";

TEST(ActorDefinitionDataCheck, APlaceableNameDeclaredTwiceInOneFileFails) {
    const struct {
        const char* what;
        const char* second;
        int status;
    } cases[] = {
        {"placeable", "Figure 2001\n{\n\tplaceable\t\"1\"\n}\n", 1},
        {"not placeable", "Figure 2001\n{\n\tplaceable\t\"0\"\n}\n", 0},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string enemies = std::string("Figure 2000\n{\n\tplaceable\t\"1\"\n}\n") + c.second;
        const std::string package = RepackedGame(dir, ENEMIES, enemies);
        EXPECT_EQ(RunDataCheck(dir, package), c.status) << c.what << "\n" << dir.Read("check.txt");
        EXPECT_EQ(dir.Read("check.txt").find(MESSAGE) != std::string::npos, c.status == 1)
            << c.what << "\n" << dir.Read("check.txt");
    }
}

}  // namespace actorDefinitionDataCheckTest
// The trail files as the data check reads them: a package whose tracer has
// too few cross-section points or names a material without a file, or whose
// bullet names a trail the package lacks, fails the check.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "script/dataCheckRun.h"
#include "support/tempDir.h"

namespace trailDataCheckTest {

constexpr const char* TRACER = "trails/tracer.trail";

TEST(TrailDataCheck, BrokenTrailsFailTheCheck) {
    const struct {
        const char* what;
        std::optional<std::string> tracer;
        std::string message;
    } cases[] = {
        {"one point", "trail { edgeTime = 2 edges [1] = { { point1 = { 1 0 0 } } } }",
         "trails/tracer.trail: the cross-section has 1 points; a ribbon needs 2"},
        {"no edge life", "trail { edges [2] = { {} {} } }", "trails/tracer.trail: edgeTime gives the edges no life"},
        {"a material without a file", "trail { edgeTime = 2 material = \"materials/nowhere/tracer\" edges [2] = { {} {} } }",
         "trails/tracer.trail: the material \"materials/nowhere/tracer\" has no file in the package"},
        {"the tracer left out", std::nullopt,
         "particles/bullet.particle: definition 0 names the trail \"trails/tracer.trail\", which is not in the package"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string package = RepackedGame(dir, TRACER, c.tracer);
        EXPECT_EQ(RunDataCheck(dir, package), 1) << c.what << "\n" << dir.Read("check.txt");
        EXPECT_NE(dir.Read("check.txt").find(c.message), std::string::npos) << c.what << "\n" << dir.Read("check.txt");
    }
}

}  // namespace trailDataCheckTest
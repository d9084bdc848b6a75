// A reject table written by "buildreject" as the world reads it: no warning
// on load, and the world's reject answers are the rows the builder made.

#include <gtest/gtest.h>

#include <string>

#include "core/cmd.h"
#include "level/levelTestSupport.h"
#include "tools/rejectFixtures.h"

using namespace leveltest;

namespace {

class RejectWorld : public LevelTest {};

TEST_F(RejectWorld, WorldAnswersFromTheBuiltRows) {
    // The L corridor: the first square sees the corner and the first square
    // north of it (regions up to 21), not the far leg behind the wall.
    const char* name = "levels/corridor.map";
    WriteMap(name, rejectfixture::Squares(rejectfixture::LCorridor(10, 4)));
    Cmd_ExecuteString(("buildreject " + m_baseDir.File(name)).c_str(), 0);
    for (const std::string& warning : m_levelSystem.Warnings()) ADD_FAILURE() << warning;
    ASSERT_TRUE(World().LoadMap(name)) << Messages();
    EXPECT_EQ(Messages(), "");
    ASSERT_NE(World().m_pReject, nullptr);
    const qelRegion* regions = &World().m_regions[0];
    EXPECT_TRUE(World().CheckReject(&regions[0], &regions[0]));
    EXPECT_TRUE(World().CheckReject(&regions[0], &regions[21]));
    EXPECT_FALSE(World().CheckReject(&regions[0], &regions[22]));
    EXPECT_FALSE(World().CheckReject(&regions[0], &regions[27]));
}

}  // namespace

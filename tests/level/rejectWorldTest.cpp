// A reject table made by the reject builder and written as "buildreject"
// writes it, as the world reads it: no warning on load, and the world's
// reject answers are the rows the builder made.

#include <gtest/gtest.h>

#include <string>

#include "game/levelData/mapDisk.h"
#include "level/levelTestSupport.h"
#include "tools/reject/rejectBuilder.h"
#include "tools/rejectFixtures.h"

using namespace leveltest;

namespace rejectWorldTest {

class RejectWorld : public LevelTest {
protected:
    // The builder's rows as the map's block 8.
    void BuildReject(const char* name, const qelMapData& map) {
        rejectfixture::BuildRows(map);
        qelArray<uint8> table;
        Reject_TableBytes(table);
        qelStr error;
        EXPECT_TRUE(MapFile_ReplaceBlock(m_baseDir.File(name).c_str(), mapFile::BLOCK_REJECT, table.Data(),
                                         static_cast<int32>(table.Length()), error))
            << error.c_str();
    }
};

TEST_F(RejectWorld, WorldAnswersFromTheBuiltRows) {
    // The L corridor: the first square sees the corner and the first square
    // north of it (regions up to 21), not the far leg behind the wall.
    const char* name = "levels/corridor.map";
    const qelMapData map = rejectfixture::Squares(rejectfixture::LCorridor(10, 4));
    WriteMap(name, map);
    BuildReject(name, map);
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

}  // namespace rejectWorldTest
// The reject builder's jobs on real job threads: every region's row written
// by its own job while the others read the shared records.

#include <gtest/gtest.h>

#include "jobTestSupport.h"
#include "support/recordingSystem.h"
#include "tools/reject/rejectBuilder.h"
#include "tools/rejectFixtures.h"

namespace rejectJobsTest {

// The builder asks the global manager; the test's manager stands in for it.
class ScopedGlobalManager {
public:
    explicit ScopedGlobalManager(qelParallelJobManager* manager) : m_pPrevious(g_pParallelJobManager) {
        g_pParallelJobManager = manager;
    }
    ~ScopedGlobalManager() { g_pParallelJobManager = m_pPrevious; }

private:
    qelParallelJobManager* m_pPrevious;
};

TEST(RejectJobs, EveryRegionIsFinishedOnTheJobThreads) {
    RecordingSystem recording;
    ScopedJobManager manager(4, "4");
    ScopedGlobalManager global(&manager.Get());
    // The far leg of a long L is hidden from the corridor's first square.
    const qelMapData map = rejectfixture::Squares(rejectfixture::LCorridor(10, 4));
    Reject_PrepareRegions(map);
    g_rejectFinishedRegions = 0;
    qelParallelJobList* list = Reject_AllocJobList();
    Reject_RunJobs(list);
    manager->FreeJobList(list);
    const qelArray<rejectRegion_t>& regions = Reject_Regions();
    ASSERT_EQ(regions.Length(), 28u);
    EXPECT_EQ(g_rejectFinishedRegions.load(), 28);
    for (const rejectRegion_t& region : regions) {
        EXPECT_TRUE(region.row.TestBit(region.index)) << region.index;
    }
    EXPECT_TRUE(regions[0].row.TestBit(21));
    EXPECT_FALSE(regions[0].row.TestBit(22));
    EXPECT_FALSE(regions[0].row.TestBit(27));
}

}  // namespace rejectJobsTest
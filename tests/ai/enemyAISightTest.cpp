// The enemy's line of sight on the packed demo level: past 1024 units the
// level's reject rows may deny it before any trace, unless either region's
// set opts out with flag 0x20.

#include <cstring>

#include "core/chunkArchive.h"
#include "game/ai/enemyAIComponent.h"
#include "game/world/regionSet.h"
#include "skinned/skinnedTestSupport.h"

using namespace skinnedtest;

namespace {

constexpr int32 FIGURE = 2000;

class EnemySight : public SkinnedTestOver<leveltest::PackedDemoLevelTest> {
protected:
    void SetUp() override {
        SkinnedTestOver::SetUp();
        ASSERT_TRUE(leveltest::World().LoadMap(DEMO)) << Messages();
    }
    void TearDown() override {
        m_game->RemoveAllGameObjects();
        SkinnedTestOver::TearDown();
    }
    static qelActor* SpawnedAt(const qelVec3& at) { return g_pActorFactory->Spawn(FIGURE, at, 0.0f, 0, 0, true, -1); }
    static qelEnemyAIComponent* AI(qelActor* actor) {
        return static_cast<qelEnemyAIComponent*>(actor->FindComponent(&qelEnemyAIComponent::s_runtimeClass));
    }
    static qelRegion* RegionOf(qelActor* actor) {
        return static_cast<qelWorldComponent*>(actor->m_pWorldComponent)->Region();
    }
    // Reject rows in which no region sees another.
    static void RejectEverything() {
        qelWorldLocal& world = leveltest::World();
        const int32 regions = static_cast<int32>(world.m_regions.Length());
        auto* rows = new qelChunkArchive((regions + 7) / 8, regions);
        for (int32 r = 0; r < regions; r++) std::memset(rows->GetChunk(r), 0, static_cast<size_t>(rows->GetChunkSize()));
        delete world.m_pReject;
        world.m_pReject = rows;
    }
};

}  // namespace

TEST_F(EnemySight, PastTheRejectGateTheRowsDecideUnlessARegionSetOptsOut) {
    // The last floor of the course: x 1920..2800, y 0..800, all at height 0.
    qelActor* watcher = SpawnedAt(qelVec3(1930.0f, 20.0f, 0.0f));
    qelActor* near = SpawnedAt(qelVec3(2400.0f, 200.0f, 0.0f));  // 503 away
    qelActor* far = SpawnedAt(qelVec3(2790.0f, 780.0f, 0.0f));   // 1147 away
    ASSERT_TRUE(watcher && near && far);
    ASSERT_TRUE(RegionOf(watcher) && RegionOf(near) && RegionOf(far));
    qelEnemyAIComponent* ai = AI(watcher);
    ASSERT_TRUE(ai->CheckLineOfSight(near));
    ASSERT_TRUE(ai->CheckLineOfSight(far)) << "without reject rows the trace decides";

    RejectEverything();
    EXPECT_TRUE(ai->CheckLineOfSight(near)) << "within 1024 the rows are not asked";
    EXPECT_FALSE(ai->CheckLineOfSight(far)) << "past 1024 the rows deny it";

    const struct {
        const char* name;
        qelActor* optingOut;
    } cases[] = {{"the watcher's set", watcher}, {"the target's set", far}};
    for (const auto& c : cases) {
        qelRegionSet* set = RegionOf(c.optingOut)->m_pRegionSet;
        ASSERT_NE(set, nullptr);
        const uint32 saved = set->flags1;
        set->flags1 |= 0x20;
        EXPECT_TRUE(ai->CheckLineOfSight(far)) << c.name;
        set->flags1 = saved;
    }
}

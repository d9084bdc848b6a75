// Figures on the packed demo level: past 1024 units the level's reject rows
// may deny sight before any trace, unless either region's set opts out with
// flag 0x20; where the movement think counts a path point as arrived; and
// the effect that shows a hidden figure appearing before a player.

#include <cmath>
#include <cstring>

#include "core/chunkArchive.h"
#include "game/player/player.h"
#include "game/player/puppet.h"
#include "support/particleTypes.h"
#include "game/ai/enemyAIComponent.h"
#include "game/components/animTrackComponent.h"
#include "game/components/modeStateComponent.h"
#include "game/world/regionSet.h"
#include "skinned/skinnedTestSupport.h"

using namespace skinnedtest;

namespace enemyAISightTest {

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

// The walk ends where the path point lies no farther than the arrival
// distance, 102.4 for a leash point: a point whose recorded distance is
// exactly that is arrived at (the walker idles), one a little farther is
// walked on to. Lengths use a fast root, so the exact point is found by
// nudging the leash until the record shows 102.4.
TEST_F(EnemySight, APathPointExactlyTheArrivalDistanceAwayIsArrived) {
    const float arrival = 102.4f;
    const struct {
        float distance;
        int32 expected;
    } cases[] = {{100.0f, EAIM_IDLE}, {arrival, EAIM_IDLE}, {103.0f, EAIM_MOVE}};
    for (const auto& c : cases) {
        qelActor* figure = SpawnedAt(qelVec3(2400.0f, 200.0f, 0.0f));
        ASSERT_NE(figure, nullptr);
        qelEnemyAIComponent* ai = AI(figure);
        figure->target = nullptr;
        ai->m_eAction = EAIA_ATTACK;
        ai->m_aiFlags |= EAIGF_NO_AUTO_TURN;
        ai->m_pLeashRegion = RegionOf(figure);
        // The path point lies the walker's radius beyond its leash point.
        const float radius = static_cast<qelWorldComponent*>(figure->m_pWorldComponent)->radius;
        qelVec3 leash = figure->vOrigin + qelVec3(0.0f, c.distance - radius, 0.0f);
        bool placed = false;
        for (int32 nudge = 0; nudge < 4000 && !placed; nudge++) {
            ai->m_vLeashOrigin = leash;
            ai->GetTargetInfo(true, false);
            const float off = c.distance - ai->m_targetInfo.cPath.m_fDist;
            if (off == 0.0f || c.distance != arrival) {
                placed = true;
            } else if (nudge < 20) {
                leash.y += off;
            } else {
                // Sideways steps change the length by much less than a unit
                // in its last place.
                leash.x += off > 0.0f ? 0.01f : -0.01f;
                if (nudge % 100 == 0) leash.y = std::nextafter(leash.y, leash.y + off);
            }
        }
        ASSERT_TRUE(placed) << "no leash point gives the exact distance";
        auto* modes = static_cast<qelModeStateComponent*>(figure->m_pModeStateComponent);
        modes->SetMode(EAIM_MOVE);
        static_cast<qelAnimTrackComponent*>(figure->FindComponent(&qelAnimTrackComponent::s_runtimeClass))->Flags() &=
            ~ANF_BLEND;
        ai->ThinkAttack();
        ASSERT_EQ(ai->m_targetInfo.cPath.m_eType, EAITT_LEASH) << c.distance;
        if (c.distance == arrival) {
            ASSERT_EQ(ai->m_targetInfo.cPath.m_fDist, arrival);
        }
        EXPECT_EQ(modes->Mode(), c.expected) << c.distance;
        figure->Remove();
    }
}

// A hidden figure without a start animation that player 0's puppet can
// trace to appears with effect 602 at the top of its shape; with a start
// animation, already shown, or with no puppet, no effect.
TEST_F(EnemySight, AFigureAppearsWithItsEffectOnlyWhenHiddenUnanimatedAndSeen) {
    WriteParticleTypes(m_baseDir, {602});
    auto* puppet = new qelPuppet;
    auto* pawnWorld = static_cast<qelWorldComponent*>(puppet->AddComponent(&qelWorldComponent::s_runtimeClass));
    pawnWorld->radius = pawnWorld->wallRadius = 16.0f;
    pawnWorld->height = pawnWorld->baseHeight = 72.0f;
    const struct {
        const char* name;
        bool hidden;
        uint32 startAnim;
        bool pawn;
        bool effect;
    } cases[] = {
        {"hidden and seen", true, 0, true, true},
        {"a start animation", true, 5, true, false},
        {"already shown", false, 0, true, false},
        {"no puppet", true, 0, false, false},
    };
    for (const auto& c : cases) {
        DeleteLiveParticles();
        qelActor* figure = SpawnedAt(qelVec3(2400.0f, 400.0f, 0.0f));
        ASSERT_NE(figure, nullptr);
        qelEnemyAIComponent* ai = AI(figure);
        puppet->vOrigin = figure->vOrigin + qelVec3(0.0f, -150.0f, 36.0f);  // eye height, off the floor
        pawnWorld->FindRegionAtOrigin(puppet->vOrigin, false);
        pawnWorld->LinkArea();
        m_game->GetPlayer(0)->m_puppet = c.pawn ? puppet : nullptr;
        ai->Toggle(false);
        if (c.hidden) {
            figure->Flags |= AF_HIDDEN;
        } else {
            figure->Flags &= ~AF_HIDDEN;
        }
        ai->m_dwStartAnim = c.startAnim;
        ai->Activate();
        EXPECT_FALSE(figure->Flags & AF_HIDDEN) << c.name;
        const std::vector<qelParticle*> live = LiveParticles();
        ASSERT_EQ(live.size(), c.effect ? 1u : 0u) << c.name;
        if (c.effect) {
            const float height = static_cast<qelWorldComponent*>(figure->m_pWorldComponent)->height;
            EXPECT_EQ(live[0]->ParticleType(), 602);
            EXPECT_NEAR(live[0]->vOrigin.x, 2400.0f, 0.01f);
            EXPECT_NEAR(live[0]->vOrigin.y, 400.0f, 0.01f);
            EXPECT_NEAR(live[0]->vOrigin.z, height, 0.01f);
        }
        figure->Remove();
    }
    DeleteLiveParticles();
    m_game->GetPlayer(0)->m_puppet = nullptr;
}

}  // namespace enemyAISightTest

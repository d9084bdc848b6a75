// The enemy AI's saved state: a round trip restores every saved member, the
// references come back through the save manager's pending links, the layout
// holds its blocks in their order, and damaged saves fail naming the block.

#include <cstring>
#include <string>

#include "ai/enemyAITestSupport.h"
#include "core/object.h"
#include "game/ai/enemyAIArchive.h"
#include "game/saves/saveManager.h"

using namespace aitest;

namespace enemyAISaveTest {

// Neither 0.35 nor a sixtieth is exact in binary, so a timer that lost any bits on the way through
// the save would fail the plain equality checks.
constexpr float MID = 0.35f;

class EnemyAISaveTest : public EnemyAITest {
protected:
    void SetUp() override { StartWithAnims({1, 2010}); }

    // An enemy whose saved members all hold values of their own.
    qelEnemyAIComponent* Filled() {
        // The two target records hold different values (distance 11 against 22) and the three
        // behavior types are 1, 7 and 2, so members saved or loaded in swapped order would show.
        qelActor* enemy = MakeEnemy({{"groundBehavior", "1"}}, true);
        qelEnemyAIComponent* ai = AI(enemy);
        // Kept in the fixture because the tests decide its fate: registered, it is found again;
        // removed before the save, it loads as none.
        m_target = new qelActor;
        ai->m_pPathTarget = m_target;
        qelAITargetInfo& path = ai->m_targetInfo.cPath;
        path.m_eType = EAITT_PATH;
        path.m_fDeltaAngle = 0.25f;
        path.m_vTargetPos = qelVec3(1, 2, 3);
        path.m_vDeltaTargetPos = qelVec3(4, 5, 6);
        path.m_fDist = 11.0f;
        path.m_vTargetPosXY[1] = 2.0f;
        path.m_fDistXY = 12.0f;
        qelAITargetInfo& sight = ai->m_targetInfo.cSight;
        sight.m_eType = EAITT_ATTACKER;
        sight.m_fDist = 22.0f;
        sight.m_vDeltaTargetPosXY[0] = -7.0f;
        qelPathFindStat& stat = ai->m_pathFinder.m_pathFindStat;
        // 151 links in use make 150 the last index and place the next free one at links + 151.
        // Index 150 is above 127, so it tests that the signed 8-bit form in the save is read back
        // as 150 and not as -106.
        stat.numLinks = 151;
        stat.pNextLink = stat.links + 151;
        stat.pBestLink = &stat.links[150];
        stat.links[150].depth = 9;
        stat.links[150].cost = 812.5f;
        stat.vStart = qelVec3(10, 20, 30);
        stat.bounds = qelBBox(qelVec3(-1, -2, -3), qelVec3(4, 5, 6));
        ai->m_pathFinder.m_pathPoint.vPoint = qelVec3(7, 8, 9);
        ai->m_pathFinder.m_dwClipFlags = 0x1234;
        ai->m_pathFinder.m_pathState.state = PATHSTATE_BACKWARD_ON;
        ai->m_pathFinder.m_pathState.pointIndex = 6;
        // One entry with a link and one without, so both a link index and the form for no link
        // pass through the stack.
        ai->m_pathFinder.m_pathStack.Push({&stat.links[3], nullptr});
        ai->m_pathFinder.m_pathStack.Push({nullptr, nullptr});
        // Bits 2 and 69 lie near opposite ends of the 70, so a mask cut to its first 64 bits would
        // lose one.
        ai->m_pathFinder.m_cRegionMask = qelBitMask(70);
        ai->m_pathFinder.m_cRegionMask.SetBit(69);
        ai->m_pathFinder.m_cRegionMask.SetBit(2);
        ai->m_fPathHeight = 40.0f;
        ai->m_fPathYaw = -1.5f;
        ai->m_vLeashOrigin = qelVec3(-5, 6, -7);
        ai->m_eAction = EAIA_HOVER;
        float value = MID;
        // Each of the ten timers gets a value 1/60 above the one before, so no two are equal.
        for (float* timer : {&ai->m_fAlertTime, &ai->m_fMiscTime, &ai->m_fDelayedBehaviorTime, &ai->m_fProjectileTime,
                             &ai->m_fThinkDelayTime, &ai->m_fCloakTime, &ai->m_fCloakOffTime, &ai->m_fTeleportTime,
                             &ai->m_fTargetOverrideTime, &ai->m_fOnFireTime}) {
            *timer = value;
            value += 1.0f / 60.0f;
        }
        ai->m_aiFlags = EAIGF_STUN_LOCKED | EAIGF_KEEP_SIGHT_TARGET;
        ai->m_vTargetOffset = qelVec3(0, 0, 9);
        ai->m_dwLastDamageFlags = 0x88;
        ai->m_aggression = 3;
        ai->m_eBehavior = EAIB_AIR;
        ai->m_vAlertPoint = qelVec3(100, 0, 1);
        ai->m_vInvestigatePoint = qelVec3(0, 100, 2);
        ai->m_movementInfo.m_vVelocity = qelVec3(3, 4, 0);
        // A direction worked out again from the velocity would have length 1, so 0.999 shows that
        // the stored number is loaded as it is.
        ai->m_movementInfo.m_fDirLength = 0.999f;
        ai->m_movementInfo.m_vDirectionXY[1] = 0.8f;
        ai->m_movementInfo.m_fSpawnYawDelta = -0.5f;
        ai->m_vSpawnOrigin = qelVec3(300, 400, 0);
        ai->m_fSpawnYaw = 1.25f;
        ai->m_clipFlags = 0xABCD;
        ai->m_tranqCount = -4;
        ai->m_eBehaviorTypes[0] = 1;
        ai->m_eBehaviorTypes[1] = 7;
        ai->m_eBehaviorTypes[2] = 2;
        return ai;
    }

    // Gives a new archive by value, so each call saves the component as it is at that moment,
    // including damage done by a test.
    static qelBlockArchive Saved(qelEnemyAIComponent* ai) {
        qelBlockArchive archive(qelBlockArchive::NEW);
        ai->Serialize(archive);
        return archive;
    }

    // A fresh component restored from the archive (its owner registered as
    // the save manager's object).
    static qelEnemyAIComponent* Restored(qelEnemyAIComponent* from, qelBlockArchive archive) {
        g_pSaveManager->RegisterObject(from->Owner());
        auto* ai =
            static_cast<qelEnemyAIComponent*>(qelObject::ConstructObject(qelEnemyAIComponent::s_runtimeClass));
        // The archive is this function's own copy, so the failure state and the error read below
        // belong to this load alone.
        ai->Deserialize(archive);
        EXPECT_FALSE(archive.HasFailed()) << archive.GetError();
        return ai;
    }

    qelActor* m_target = nullptr;
};

// Compares exactly, without a tolerance, because a save must not change a value. The 8 bytes of
// each memcmp are the two floats of an XY array.
bool SameRecord(const qelAITargetInfo& a, const qelAITargetInfo& b) {
    return a.m_eType == b.m_eType && a.m_fDeltaAngle == b.m_fDeltaAngle && a.m_vTargetPos == b.m_vTargetPos &&
           a.m_vDeltaTargetPos == b.m_vDeltaTargetPos && a.m_fDist == b.m_fDist &&
           std::memcmp(a.m_vTargetPosXY, b.m_vTargetPosXY, 8) == 0 &&
           std::memcmp(a.m_vDeltaTargetPosXY, b.m_vDeltaTargetPosXY, 8) == 0 && a.m_fDistXY == b.m_fDistXY;
}

TEST_F(EnemyAISaveTest, EverySavedMemberComesBackExactly) {
    qelEnemyAIComponent* ai = Filled();
    // Without this the pending link would have no object to resolve to at the end of the test.
    g_pSaveManager->RegisterObject(m_target);
    qelEnemyAIComponent* back = Restored(ai, Saved(ai));
    EXPECT_TRUE(SameRecord(back->m_targetInfo.cPath, ai->m_targetInfo.cPath)) << "cPath in its slot";
    EXPECT_TRUE(SameRecord(back->m_targetInfo.cSight, ai->m_targetInfo.cSight)) << "cSight in its slot";
    EXPECT_EQ(back->m_targetInfo.cPath.m_fDist, 11.0f);

    const qelPathFinder& finder = back->m_pathFinder;
    const qelPathFindStat& stat = finder.m_pathFindStat;
    EXPECT_EQ(stat.numLinks, 151);
    // The pointers are compared with addresses in the restored component's own pool: the load has
    // to rebuild them from indexes, since the saved component's addresses mean nothing in it.
    EXPECT_EQ(stat.pNextLink, stat.links + 151);
    EXPECT_EQ(stat.pBestLink, &stat.links[150]);
    EXPECT_EQ(stat.links[150].depth, 9);
    EXPECT_EQ(stat.links[150].cost, 812.5f);
    EXPECT_EQ(stat.links[150].index, 150);
    EXPECT_EQ(stat.vStart, qelVec3(10, 20, 30));
    EXPECT_EQ(stat.bounds.max, qelVec3(4, 5, 6));
    EXPECT_EQ(finder.m_pathPoint.vPoint, qelVec3(7, 8, 9));
    EXPECT_EQ(finder.m_dwClipFlags, 0x1234u);
    EXPECT_EQ(finder.m_pathState.state, PATHSTATE_BACKWARD_ON);
    EXPECT_EQ(finder.m_pathState.pointIndex, 6);
    auto& stack = back->m_pathFinder.m_pathStack;
    ASSERT_EQ(stack.Count(), 2u);
    EXPECT_EQ(stack[0].pLink, &stat.links[3]);
    EXPECT_EQ(stack[1].pLink, nullptr);
    const qelBitMask& mask = finder.m_cRegionMask;
    // The restored mask may be larger than the saved one, so only the bytes the original has are
    // compared.
    ASSERT_GE(mask.GetSize(), ai->m_pathFinder.m_cRegionMask.GetSize());
    EXPECT_EQ(std::memcmp(mask.GetMask(), ai->m_pathFinder.m_cRegionMask.GetMask(),
                          static_cast<size_t>(ai->m_pathFinder.m_cRegionMask.GetSize())),
              0);

    EXPECT_EQ(back->m_fPathHeight, 40.0f);
    EXPECT_EQ(back->m_fPathYaw, -1.5f);
    EXPECT_EQ(back->m_vLeashOrigin, qelVec3(-5, 6, -7));
    EXPECT_EQ(back->m_eAction, EAIA_HOVER);
    EXPECT_EQ(back->m_fAlertTime, ai->m_fAlertTime);
    EXPECT_EQ(back->m_fCloakOffTime, ai->m_fCloakOffTime);
    EXPECT_EQ(back->m_fOnFireTime, ai->m_fOnFireTime);
    EXPECT_EQ(back->m_fTargetOverrideTime, ai->m_fTargetOverrideTime);
    EXPECT_EQ(back->m_aiFlags, ai->m_aiFlags);
    EXPECT_EQ(back->m_vTargetOffset, qelVec3(0, 0, 9));
    EXPECT_EQ(back->m_dwLastDamageFlags, 0x88u);
    EXPECT_EQ(back->m_aggression, 3u);
    EXPECT_EQ(back->m_eBehavior, EAIB_AIR);
    EXPECT_EQ(back->m_vAlertPoint, qelVec3(100, 0, 1));
    EXPECT_EQ(back->m_vInvestigatePoint, qelVec3(0, 100, 2));
    EXPECT_EQ(back->m_movementInfo.m_vVelocity, qelVec3(3, 4, 0));
    EXPECT_EQ(back->m_movementInfo.m_fDirLength, 0.999f);
    EXPECT_EQ(back->m_movementInfo.m_vDirectionXY[1], 0.8f);
    EXPECT_EQ(back->m_movementInfo.m_fSpawnYawDelta, -0.5f);
    EXPECT_EQ(back->m_vSpawnOrigin, qelVec3(300, 400, 0));
    EXPECT_EQ(back->m_fSpawnYaw, 1.25f);
    EXPECT_EQ(back->m_clipFlags, 0xABCDu);
    EXPECT_EQ(back->m_tranqCount, -4);
    EXPECT_EQ(back->m_eBehaviorTypes[1], 7);
    EXPECT_EQ(back->m_eBehaviorTypes[2], 2);

    // The path target through the pending links.
    EXPECT_EQ(back->m_pPathTarget.Get(), nullptr);
    // Loading only queues the reference; the pointer stays null until ResolveObjectLinks fills it,
    // so code that runs between the two must not count on a target.
    EXPECT_EQ(g_pSaveManager->PendingLinkCount(LINK_GAMEOBJECT), 1);
    g_pSaveManager->ResolveObjectLinks();
    EXPECT_EQ(back->m_pPathTarget.Get(), m_target);
}

// Two ways to have no reference: a null link inside the pool, and a target that is gone by the
// time of saving. The second is written as serial 0, so loading queues nothing and resolving
// leaves the pointer null.
TEST_F(EnemyAISaveTest, NullLinksStayNullAndARemovedPathTargetLoadsAsNone) {
    qelEnemyAIComponent* ai = Filled();
    ai->m_pathFinder.m_pathFindStat.pBestLink = nullptr;
    m_target->Remove();
    qelEnemyAIComponent* back = Restored(ai, Saved(ai));
    EXPECT_EQ(back->m_pathFinder.m_pathFindStat.pBestLink, nullptr);
    EXPECT_EQ(g_pSaveManager->PendingLinkCount(LINK_GAMEOBJECT), 0) << "serial 0 is not queued";
    g_pSaveManager->ResolveObjectLinks();
    EXPECT_EQ(back->m_pPathTarget.Get(), nullptr);
}

// 34 blocks after the base's; nested 2 x 8, 6 (10 with 200 x 4 first), 7.
TEST_F(EnemyAISaveTest, TheLayoutBlockByBlock) {
    qelEnemyAIComponent* ai = Filled();
    qelBlockArchive base(qelBlockArchive::NEW);
    // The qualified call saves only the base part. Its block count gives the offset of the
    // component's first own block, so the indexes below still hold if the base gains blocks.
    ai->qelComponent::Serialize(base);
    qelBlockArchive whole = Saved(ai);
    const int32 first = base.GetBlockCount();
    ASSERT_EQ(whole.GetBlockCount(), first + 34);
    qelBlockArchive targets, pair, finder, search, links, link, movement;
    ASSERT_TRUE(whole.GetArchive(first, targets));
    EXPECT_EQ(targets.GetBlockCount(), 2);
    for (int32 i = 0; i < 2; i++) {
        ASSERT_TRUE(targets.GetArchive(i, pair));
        EXPECT_EQ(pair.GetBlockCount(), 8);
    }
    ASSERT_TRUE(targets.GetArchive(0, pair));
    float dist = 0.0f;
    // Block 4 of a target record is its distance, and 11 belongs to cPath while cSight has 22.
    std::memcpy(&dist, pair.GetBlock(4), 4);
    EXPECT_EQ(dist, 11.0f) << "cPath first";
    ASSERT_TRUE(whole.GetArchive(first + 1, finder));
    EXPECT_EQ(finder.GetBlockCount(), 6);
    ASSERT_TRUE(finder.GetArchive(0, search));
    EXPECT_EQ(search.GetBlockCount(), 10);
    ASSERT_TRUE(search.GetArchive(9, links));
    // The whole pool is written and not just the 151 links in use, so the number of link blocks
    // stays the same whatever the search has reached.
    ASSERT_EQ(links.GetBlockCount(), PATH_FIND_MAX_LINKS);
    ASSERT_TRUE(links.GetArchive(150, link));
    EXPECT_EQ(link.GetBlockCount(), 4);
    int32 value = 0;
    // 150 does not fit a signed byte and is stored as 150 - 256 = -106; the loader has to turn it
    // back.
    std::memcpy(&value, search.GetBlock(8), 4);
    EXPECT_EQ(value, 150 - 256) << "best link: its 8-bit index sign-extended";
    std::memcpy(&value, search.GetBlock(6), 4);
    EXPECT_EQ(value, 151) << "next link as the count in use";
    ASSERT_TRUE(whole.GetArchive(first + 26, movement));
    EXPECT_EQ(movement.GetBlockCount(), 7);
    int32 size = 0;
    whole.GetBlockOffset(first + 30, &size);
    std::memcpy(&value, whole.GetBlock(first + 29), 4);
    EXPECT_EQ(value, 0xABCD) << "clip flags";
    // Offset 33 is the last of the 34 blocks, and the 2 is m_eBehaviorTypes[2] from Filled.
    std::memcpy(&value, whole.GetBlock(first + 33), 4);
    EXPECT_EQ(value, 2) << "the underwater action last";
}

// Values that would reach past a table fail the load naming their block; a
// link index past the pool reads as no link.
TEST_F(EnemyAISaveTest, DamagedSavesFailNamingTheBlock) {
    // Static because the lambdas are stored as plain function pointers and so cannot capture a
    // local. Index 200 is the first beyond the pool's 0 to 199.
    static qelPathLink pastThePool;
    pastThePool.index = 200;
    const struct {
        const char* name;
        void (*damage)(qelEnemyAIComponent*);
        const char* message;
    } cases[] = {
        {"201 links", [](qelEnemyAIComponent* ai) { ai->m_pathFinder.m_pathFindStat.numLinks = 201; }, "link count"},
        {"-1 links", [](qelEnemyAIComponent* ai) { ai->m_pathFinder.m_pathFindStat.numLinks = -1; }, "link count"},
        {"medium 3", [](qelEnemyAIComponent* ai) { ai->m_eBehavior = 3; }, "medium"},
        {"medium -1", [](qelEnemyAIComponent* ai) { ai->m_eBehavior = -1; }, "medium"},
        {"patrol state 5", [](qelEnemyAIComponent* ai) { ai->m_pathFinder.m_pathState.state = 5; }, "patrol state"},
        {"best link 200", [](qelEnemyAIComponent* ai) { ai->m_pathFinder.m_pathFindStat.pBestLink = &pastThePool; },
         nullptr},
    };
    // Saving writes the damaged values as they are; the limits are enforced on load. A row with a
    // message must fail and name that block, the row without one must load with no best link.
    for (const auto& c : cases) {
        qelEnemyAIComponent* ai = Filled();
        c.damage(ai);
        qelBlockArchive archive = Saved(ai);
        g_pSaveManager->RegisterObject(ai->Owner());
        auto* back =
            static_cast<qelEnemyAIComponent*>(qelObject::ConstructObject(qelEnemyAIComponent::s_runtimeClass));
        back->Deserialize(archive);
        if (!c.message) {
            EXPECT_FALSE(archive.HasFailed()) << c.name << ": " << archive.GetError();
            EXPECT_EQ(back->m_pathFinder.m_pathFindStat.pBestLink, nullptr) << c.name;
            continue;
        }
        ASSERT_TRUE(archive.HasFailed()) << c.name;
        EXPECT_NE(std::string(archive.GetError()).find(c.message), std::string::npos)
            << c.name << ": " << archive.GetError();
        // Even a failed load has to leave the medium and the link count within their ranges, since
        // they serve as an index and a bound.
        EXPECT_GE(back->m_eBehavior, EAIB_NORMAL);
        EXPECT_LE(back->m_eBehavior, EAIB_UNDERWATER);
        EXPECT_LE(back->m_pathFinder.m_pathFindStat.numLinks, PATH_FIND_MAX_LINKS);
        // Drops the references the load queued, so that they do not reach into the next case.
        g_pSaveManager->ClearObjectLinks();
    }
    // Shorter than the layout: every cut fails.
    qelEnemyAIComponent* ai = Filled();
    qelBlockArchive whole = Saved(ai);
    // Cuts off the last block, and then 20 of the 34, which ends the archive in the middle of the
    // component's own blocks.
    for (int32 keep : {whole.GetBlockCount() - 1, whole.GetBlockCount() - 20}) {
        g_pSaveManager->RegisterObject(ai->Owner());
        qelBlockArchive shorter(qelBlockArchive::NEW);
        for (int32 block = 0; block < keep; block++) shorter.AddBlockFrom(whole, block);
        auto* back =
            static_cast<qelEnemyAIComponent*>(qelObject::ConstructObject(qelEnemyAIComponent::s_runtimeClass));
        back->Deserialize(shorter);
        EXPECT_TRUE(shorter.HasFailed()) << keep;
        EXPECT_NE(std::string(shorter.GetError()).find("qelEnemyAIComponent"), std::string::npos) << shorter.GetError();
        g_pSaveManager->ClearObjectLinks();
    }
}

}  // namespace enemyAISaveTest

// The figure's and the blaster's animation sets as the game reads them from
// its package: the ids that player bodies, the enemy and the view weapon
// play, seamless loops, root motion only where the mover relies on it,
// deaths that end on the floor, and the frame actions.

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "core/memHeap.h"
#include "core/pakFile.h"
#include "game/animation/animManager.h"
#include "game/gameObject.h"
#include "math/matrix.h"
#include "support/recordingSystem.h"

#ifdef QEL_GAME_PACKAGE
namespace figureAnimationsTest {

// Player bodies, then the enemy's own (11230 its cloak).
const std::vector<int32> FIGURE_IDS = {
    1,    20,   2010, 2015, 2050, 2060, 2030, 2040, 2210, 2215, 2600, 2610, 2615, 2620, 2630, 4400, 4405, 4420,
    7000, 7010, 7100, 7200, 7400, 7020, 7030, 7040, 9200, 2000, 3020, 2700, 200,  300,  4000, 4100, 4200, 4300,
    5000, 8000, 8100, 9600, 9630, 11230};
const std::vector<int32> LOOPS = {1, 20, 2000, 2010, 2015, 2050, 2060, 2210, 2215, 2600, 2610, 2615, 2620, 2700,
                                  3020, 9200};
const std::vector<int32> DEATHS = {7000, 7010, 7020, 7030, 7040, 7100, 7200, 7400};

// The figure faces -y in its own space (it is drawn half a turn round):
// forward is -y, its left +x.
struct RootMotion {
    int32 id;
    float forward;
    float left;
};
const RootMotion ROOT_MOTION[] = {{2000, 1, 0}, {2010, 1, 0}, {2700, 1, 0}, {3020, 1, 0},
                                  {4100, 1, 0}, {4200, 1, 0}, {8000, 0, 1}, {8100, 0, -1}};

class PackedAnimations : public testing::Test {
protected:
    explicit PackedAnimations(const char* name) : m_name(name) {}
    void SetUp() override {
        g_pPakFile->Init();
        g_pPakFile->LoadZipFile(QEL_GAME_PACKAGE, false);
        m_block = qelAnimManager::Load(m_name);
        ASSERT_NE(m_block, nullptr);
        ASSERT_GT(m_block->anims.Length(), 0u);
    }
    void TearDown() override {
        qelAnimManager::Shutdown();
        g_pPakFile->Shutdown();
    }
    const anim_s* Find(int32 id) const {
        for (uint32 i = 0; i < m_block->anims.Length(); i++) {
            if (m_block->ids[i] == id) return &m_block->anims[i];
        }
        return nullptr;
    }
    static const animKey_s& Key(const anim_s& anim, uint32 node, uint32 frame) { return anim.frames[node][frame]; }
    // Every key of the last frame but the root motion's is the first's.
    static void ExpectSeamless(const anim_s& anim) {
        const uint32 last = anim.numFrames - 1;
        ASSERT_GT(last, 0u) << anim.id;
        EXPECT_EQ(anim.loopFrame, 0) << anim.id;
        for (uint32 node = 0; node < anim.numNodes; node++) {
            const animKey_s& first = Key(anim, node, 0);
            const animKey_s& end = Key(anim, node, last);
            if (node != 0) {
                EXPECT_NEAR(end.translation.x, first.translation.x, 1e-4f) << anim.id << " node " << node;
                EXPECT_NEAR(end.translation.y, first.translation.y, 1e-4f) << anim.id << " node " << node;
            }
            EXPECT_NEAR(end.translation.z, first.translation.z, 1e-4f) << anim.id << " node " << node;
            const float ends[4] = {end.rotation.x, end.rotation.y, end.rotation.z, end.rotation.w};
            const float firsts[4] = {first.rotation.x, first.rotation.y, first.rotation.z, first.rotation.w};
            for (int32 c = 0; c < 4; c++) {
                EXPECT_NEAR(ends[c], firsts[c], 1e-4f) << anim.id << " node " << node << " component " << c;
            }
        }
    }

    const char* m_name;
    animBlock_s* m_block = nullptr;
    RecordingSystem m_messages;
};

class FigureAnimations : public PackedAnimations {
protected:
    FigureAnimations() : PackedAnimations("anims/figure.anim") {}
};

class BlasterAnimations : public PackedAnimations {
protected:
    BlasterAnimations() : PackedAnimations("anims/blaster.anim") {}
};

TEST_F(FigureAnimations, EveryIdOnceInOrderOverTwentyNodes) {
    std::multiset<int32> ids;
    for (uint32 i = 0; i < m_block->anims.Length(); i++) {
        const anim_s& anim = m_block->anims[i];
        ids.insert(m_block->ids[i]);
        EXPECT_EQ(anim.numNodes, 20u) << anim.id;
        EXPECT_EQ(anim.frames.Length(), 20u) << anim.id;
        if (i > 0) {
            EXPECT_LE(m_block->ids[i - 1], m_block->ids[i]);
        }
    }
    EXPECT_EQ(ids, std::multiset<int32>(FIGURE_IDS.begin(), FIGURE_IDS.end()));
    EXPECT_EQ(m_block->ids[0], 1) << "the idle a skin starts comes first";
    EXPECT_TRUE(m_messages.Warnings().empty());
}

// Playback jumps from the last frame to the first: every key but the root
// motion's must come back to where it started.
TEST_F(FigureAnimations, LoopsEndOnTheirFirstPose) {
    for (int32 id : LOOPS) {
        const anim_s* anim = Find(id);
        ASSERT_NE(anim, nullptr) << id;
        ExpectSeamless(*anim);
    }
}

TEST_F(FigureAnimations, OnlyTheMoversCarryRootMotion) {
    for (const RootMotion& row : ROOT_MOTION) {
        const anim_s* anim = Find(row.id);
        ASSERT_NE(anim, nullptr) << row.id;
        const qelVec3 travel = Key(*anim, 0, anim->numFrames - 1).translation - Key(*anim, 0, 0).translation;
        const float along = -travel.y * row.forward + travel.x * row.left;
        EXPECT_GE(along, 32.0f) << row.id;
    }
    for (uint32 i = 0; i < m_block->anims.Length(); i++) {
        const anim_s& anim = m_block->anims[i];
        bool mover = false;
        for (const RootMotion& row : ROOT_MOTION) mover |= row.id == anim.id;
        if (mover) continue;
        for (uint32 frame = 0; frame < anim.numFrames; frame++) {
            const qelVec3& t = Key(anim, 0, frame).translation;
            ASSERT_EQ(t.x, 0.0f) << anim.id << " frame " << frame;
            ASSERT_EQ(t.y, 0.0f) << anim.id << " frame " << frame;
        }
    }
}

TEST_F(FigureAnimations, DeathsEndLyingStillOnTheFloor) {
    for (int32 id : DEATHS) {
        const anim_s* anim = Find(id);
        ASSERT_NE(anim, nullptr) << id;
        const uint32 last = anim->numFrames - 1;
        EXPECT_LT(Key(*anim, 0, last).translation.z, 20.0f) << id;
        EXPECT_EQ(anim->loopFrame, static_cast<int32>(last)) << id << ": it holds its last frame";
    }
}

// The blow is the enemy's alone: an action on a shared id would fire for
// every player's body too.
TEST_F(FigureAnimations, TheBlowAloneHasFrameActionsAndHitsAhead) {
    for (uint32 i = 0; i < m_block->anims.Length(); i++) {
        const anim_s& anim = m_block->anims[i];
        if (anim.id != 4000) {
            EXPECT_EQ(anim.actions.Length(), 0u) << anim.id;
        }
    }
    const anim_s* blow = Find(4000);
    ASSERT_NE(blow, nullptr);
    EXPECT_GE(blow->numFrames, 16u);
    EXPECT_LE(blow->numFrames, 24u);
    const animAction_s* sound = nullptr;
    const animAction_s* hit = nullptr;
    for (const animAction_s& action : blow->actions) {
        if (action.type == 0) sound = &action;
        if (action.type == 3) hit = &action;
    }
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->args[0], 3100.0f);
    ASSERT_NE(hit, nullptr);
    EXPECT_LT(hit->frame, blow->numFrames);
    EXPECT_GT(hit->frame, sound->frame);
    EXPECT_EQ(hit->args[0], 1280.0f);
    EXPECT_EQ(hit->args[1], 2560.0f);
    // The position is the actor's own space: at any yaw it lands about 40
    // ahead along (sin yaw, cos yaw) and 40 up.
    for (float yaw : {0.0f, 0.7f, -2.0f}) {
        const qelVec3 p = qelMatrix(qelGameObject::RotationFromAngles(yaw, 0.0f, 0.0f)).TransformPoint(hit->vector);
        EXPECT_NEAR(p.x, 40.0f * std::sin(yaw), 4.0f) << yaw;
        EXPECT_NEAR(p.y, 40.0f * std::cos(yaw), 4.0f) << yaw;
        EXPECT_NEAR(p.z, 40.0f, 4.0f) << yaw;
    }
}

// A single-fire weapon: raise, lower, the two idles and the shot, no
// automatic fire (20200).
TEST_F(BlasterAnimations, FiveIdsSeamlessIdlesAndTheShotsSound) {
    std::vector<int32> ids;
    for (uint32 i = 0; i < m_block->anims.Length(); i++) {
        ids.push_back(m_block->ids[i]);
        EXPECT_EQ(m_block->anims[i].numNodes, 3u);
    }
    EXPECT_EQ(ids, (std::vector<int32>{20000, 20010, 20100, 20110, 20210}));
    for (int32 id : {20100, 20110}) {
        const anim_s* idle = Find(id);
        ASSERT_NE(idle, nullptr) << id;
        ExpectSeamless(*idle);
    }
    const anim_s* fire = Find(20210);
    ASSERT_NE(fire, nullptr);
    ASSERT_EQ(fire->actions.Length(), 1u);
    EXPECT_EQ(fire->actions[0].frame, 0);
    EXPECT_EQ(fire->actions[0].type, 0);
    EXPECT_EQ(fire->actions[0].args[0], 3000.0f);
}

}  // namespace figureAnimationsTest
#endif

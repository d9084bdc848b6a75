// What a noise reaches: the enemies linked in the actor tree's nodes that
// meet its box, children across a split within 128 units, the stack of
// pending nodes never overrun; and the single-player mode alerting the demo
// level's figure, in a local game only.

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <vector>

#include "game/ai/enemyAIComponent.h"
#include "game/gameModes/gameMode.h"
#include "game/ai/noiseWalk.h"
#include "game/world/areaNode.h"
#include "level/levelTestSupport.h"
#include "support/gameRecorders.h"

using namespace leveltest;

namespace noiseTest {

class HeardActors : public qelNoiseWalk {
public:
    void Hear(qelActor& actor, qelEnemyAIComponent&) override { heard.push_back(&actor); }
    std::vector<qelActor*> heard;
};

const qelBBox EVERYWHERE(qelVec3(-1e6f, -1e6f, -1e6f), qelVec3(1e6f, 1e6f, 1e6f));

// Hand-made trees whose nodes hold actors through links of their own.
class NoiseTreeTest : public testing::Test {
protected:
    ~NoiseTreeTest() override {
        m_links.clear();
        for (qelActor* actor : m_actors) {
            actor->ReleaseComponents();
            delete actor;
        }
    }
    qelAreaNode& Node(int32 axis = -1, float split = 0.0f) {
        qelAreaNode& node = m_nodes.emplace_back();
        node.m_bounds = EVERYWHERE;
        node.m_axis = axis;
        node.m_split = split;
        return node;
    }
    qelActor* ActorIn(qelAreaNode& node, bool enemy = true) {
        auto* actor = qelObject::ConstructObject<qelActor>();
        m_actors.push_back(actor);
        if (enemy) actor->AddComponent(&qelEnemyAIComponent::s_runtimeClass);
        m_links.push_back(std::make_unique<qelAreaLink>(actor));
        m_links.back()->LinkAtHead(node.m_objects, &node);
        return actor;
    }

    std::deque<qelAreaNode> m_nodes;
    std::vector<std::unique_ptr<qelAreaLink>> m_links;
    std::vector<qelActor*> m_actors;
};

TEST_F(NoiseTreeTest, OnlyListeningEnemiesInNodesMeetingTheBoxAreHeard) {
    qelAreaNode& root = Node();
    qelActor* listening = ActorIn(root);
    ActorIn(root, false);  // no enemy AI
    ActorIn(root)->Flags |= AF_HIDDEN;
    ActorIn(root)->Flags |= AF_DEAD;
    ActorIn(root)->bStale = true;  // removed
    HeardActors walk;
    EXPECT_TRUE(walk.Walk(&root, qelBBox(qelVec3(0, 0, 0), qelVec3(10, 10, 10))));
    EXPECT_EQ(walk.heard, std::vector<qelActor*>{listening});

    // A node is tested on x and y only.
    root.m_bounds = qelBBox(qelVec3(0, 0, 500), qelVec3(10, 10, 600));
    walk.heard.clear();
    EXPECT_TRUE(walk.Walk(&root, qelBBox(qelVec3(5, 5, 0), qelVec3(6, 6, 1))));
    EXPECT_EQ(walk.heard.size(), 1u);
    walk.heard.clear();
    EXPECT_TRUE(walk.Walk(&root, qelBBox(qelVec3(11, 5, 550), qelVec3(12, 6, 560))));
    EXPECT_TRUE(walk.heard.empty());
}

TEST_F(NoiseTreeTest, ChildrenAreReachedWithin128UnitsOfTheirSideOfTheSplit) {
    // A split on y at 1000; both children's nodes claim the whole space, so
    // only the margins decide whether the walk goes down.
    qelAreaNode& root = Node(1, 1000.0f);
    root.m_pUpper = &Node();
    root.m_pLower = &Node();
    qelActor* upper = ActorIn(*root.m_pUpper);
    qelActor* lower = ActorIn(*root.m_pLower);
    struct row_t {
        float minY, maxY;
        bool upperHeard, lowerHeard;
    };
    const row_t rows[] = {
        {800.0f, 872.0f, false, true},   // 872 + 128 = 1000 does not pass the split
        {800.0f, 873.0f, true, true},    // 1001 does
        {1128.0f, 1200.0f, true, false}, // 1128 - 128 = 1000 is not under it
        {1127.0f, 1200.0f, true, true},
    };
    for (const row_t& row : rows) {
        HeardActors walk;
        EXPECT_TRUE(walk.Walk(&root, qelBBox(qelVec3(0, row.minY, 0), qelVec3(10, row.maxY, 10))));
        const bool heardUpper = std::find(walk.heard.begin(), walk.heard.end(), upper) != walk.heard.end();
        const bool heardLower = std::find(walk.heard.begin(), walk.heard.end(), lower) != walk.heard.end();
        EXPECT_EQ(heardUpper, row.upperHeard) << row.minY << " " << row.maxY;
        EXPECT_EQ(heardLower, row.lowerHeard) << row.minY << " " << row.maxY;
    }
}

// Each level of the chain leaves its leaf pending while the walk goes down
// the other child: a chain deeper than the stack stops the walk short
// instead of writing past it.
TEST_F(NoiseTreeTest, AChainDeeperThanTheStackStopsTheWalk) {
    for (int32 depth : {qelNoiseWalk::ACTOR_NODES_COUNT - 1, qelNoiseWalk::ACTOR_NODES_COUNT + 50}) {
        m_links.clear();
        m_nodes.clear();
        qelAreaNode* root = &Node(0, 0.0f);
        qelAreaNode* node = root;
        for (int32 level = 1; level < depth; level++) {
            node->m_pUpper = &Node();
            node->m_pLower = &Node(0, 0.0f);
            node = node->m_pLower;
        }
        qelActor* deepest = ActorIn(*node);
        HeardActors walk;
        const bool whole = walk.Walk(root, qelBBox(qelVec3(-1, -1, -1), qelVec3(1, 1, 1)));
        EXPECT_EQ(whole, depth < qelNoiseWalk::ACTOR_NODES_COUNT) << depth;
        EXPECT_EQ(walk.heard.size(), whole ? 1u : 0u) << depth;
        if (whole) {
            EXPECT_EQ(walk.heard[0], deepest);
        }
    }
}

class NoiseDemoTest : public LoadedDemoLevelTest {
protected:
    qelActor* Figure() {
        for (qelActor* actor : Actors()) {
            if (actor->Type == 2000) return actor;
        }
        return nullptr;
    }
};

TEST_F(NoiseDemoTest, TheModeAlertsTheFigureInALocalGameOnly) {
    qelActor* figure = Figure();
    ASSERT_NE(figure, nullptr);
    figure->SpawnComponents();
    auto* world = static_cast<qelWorldComponent*>(figure->m_pWorldComponent);
    ASSERT_NE(world, nullptr);
    world->LinkArea();
    auto* ai = static_cast<qelEnemyAIComponent*>(figure->FindComponent(&qelEnemyAIComponent::s_runtimeClass));
    ASSERT_NE(ai, nullptr);
    auto* mode = static_cast<qelGameModeSP*>(m_game->m_pGameModeObject.Get());
    const qelVec3 near = figure->vOrigin + qelVec3(64.0f, 0.0f, 0.0f);

    recorders::Log log;
    {
        SessionInRole network(log);
        network.SetRole(NETROLE_HOST);
        mode->EmitNoise(1, near, 256.0f);
        EXPECT_EQ(ai->m_fAlertTime, 0.0f) << "a network game has no noises";
    }
    const qelVec3 far = figure->vOrigin + qelVec3(2000.0f, 2000.0f, 0.0f);
    mode->EmitNoise(1, far, 256.0f);
    EXPECT_EQ(ai->m_fAlertTime, 0.0f) << "out of reach";
    mode->EmitNoise(1, near, 256.0f);
    EXPECT_GT(ai->m_fAlertTime, 0.0f);
    EXPECT_EQ(ai->m_vAlertPoint, near);
}

}  // namespace noiseTest
// The path finder over a level made by the map tool: a corridor of
// 40-unit squares (two regions each) along x, 5600 units long, so that a
// goal can lie past the search box or past the link pool.

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "game/ai/enemyAIComponent.h"
#include "game/ai/enemyAITarget.h"
#include "game/ai/pathFinder.h"
#include "game/collision/clipFlags.h"
#include "game/components/worldComponent.h"
#include "game/world/region.h"
#include "skinned/skinnedTestSupport.h"
#include "support/toolProgram.h"

namespace pathFinderTest {

constexpr const char* LEVEL_FILE = "levels/corridor.map";
constexpr int32 SQUARES = 140;
constexpr float SIDE = 40.0f;

std::string Corridor() {
    std::string text = "regionset hall {\n}\n";
    for (int32 i = 0; i <= SQUARES; i++) {
        const int32 x = static_cast<int32>(SIDE) * i;
        text += "point s" + std::to_string(i) + " " + std::to_string(x) + " 0 0\n";
        text += "point n" + std::to_string(i) + " " + std::to_string(x) + " 40 0\n";
    }
    for (int32 i = 0; i < SQUARES; i++) {
        const std::string a = std::to_string(i), b = std::to_string(i + 1);
        text += "rectangle hall s" + a + " s" + b + " n" + b + " n" + a + "\n";
    }
    return text;
}

class PathFinderTest : public skinnedtest::SkinnedTestOver<leveltest::LevelTest> {
protected:
    void SetUp() override {
        SkinnedTestOver::SetUp();
        std::filesystem::create_directories(m_baseDir.Path() / "levels");
        m_tools.Write("corridor.txt", Corridor());
        ASSERT_EQ(RunToolProgram(QEL_MAP_TOOL, m_tools,
                                 m_tools.File("corridor.txt") + " " + m_baseDir.File(LEVEL_FILE) + " " + QEL_DATA_DIR +
                                     " " + QEL_MADE_DATA_DIR),
                  0)
            << m_tools.Read("stderr.txt");
        ASSERT_TRUE(leveltest::World().LoadMap(LEVEL_FILE)) << Messages();
    }
    void TearDown() override {
        m_game->RemoveAllGameObjects();
        SkinnedTestOver::TearDown();
    }

    // A walker of the figure's size standing at x along the corridor's middle.
    qelActor* Walker(float x) {
        auto* actor = new qelActor;
        auto* world = static_cast<qelWorldComponent*>(actor->AddComponent(&qelWorldComponent::s_runtimeClass));
        world->radius = world->wallRadius = 8.0f;
        world->height = world->baseHeight = 72.0f;
        actor->vOrigin = qelVec3(x, 20.0f, 0.0f);
        world->FindRegionAtOrigin(actor->vOrigin, false);
        return actor;
    }
    TempDir m_tools;

    static qelRegion* RegionAt(float x) { return leveltest::World().FindRegionAtPoint(nullptr, qelVec3(x, 20.0f, 0.0f)); }
    // Regions between the walker's and the goal's.
    static int32 Steps(float from, float to) {
        return leveltest::World().RegionIndex(RegionAt(to)) - leveltest::World().RegionIndex(RegionAt(from));
    }
};

TEST_F(PathFinderTest, NearGoalsAreTheNextPointAndFarOnesFail) {
    qelActor* walker = Walker(20.0f);
    ASSERT_NE(static_cast<qelWorldComponent*>(walker->m_pWorldComponent)->Region(), nullptr);
    qelPathFinder finder;
    const struct {
        const char* name;
        float goalX;
        bool found;
    } cases[] = {
        {"same region", 12.0f, true},
        {"two regions on", 50.0f, true},
        {"past the search box", 5590.0f, false},
        {"past the link pool", 4100.0f, false},
    };
    for (const auto& c : cases) {
        const qelVec3 goal(c.goalX, 20.0f, 0.0f);
        EXPECT_EQ(finder.FindPath(walker, goal, RegionAt(c.goalX), CF_CHARACTER), c.found) << c.name;
        EXPECT_EQ(finder.m_pathPoint.vPoint, goal) << c.name << ": the goal stays the point";
        EXPECT_EQ(finder.m_pathPoint.pRegion, RegionAt(c.goalX)) << c.name;
    }
    ASSERT_LE(Steps(20.0f, 50.0f), 2);
    ASSERT_GT(Steps(20.0f, 4100.0f), PATH_FIND_MAX_LINKS / 2) << "the flood needs more links than the pool holds";
}

TEST_F(PathFinderTest, ALongRouteAnswersACentroidAtMostFourStepsPastTheFirst) {
    qelActor* walker = Walker(20.0f);
    qelPathFinder finder;
    const qelVec3 goal(1000.0f, 20.0f, 0.0f);
    ASSERT_TRUE(finder.FindPath(walker, goal, RegionAt(goal.x), CF_CHARACTER));
    qelRegion* next = finder.m_pathPoint.pRegion;
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(finder.m_pathPoint.vPoint, next->Centroid());
    const qelPathLink* best = finder.m_pathFindStat.pBestLink;
    ASSERT_NE(best, nullptr);
    // On the route: the first step, or one of the four after it.
    int32 step = -1;
    const qelPathLink* link = best->pParent;
    for (int32 i = 0; i <= qelPathFinder::MAX_SHORTCUT_STEPS && link; i++, link = link->pParent) {
        if (link->pRegion == next) step = i;
    }
    EXPECT_EQ(step, qelPathFinder::MAX_SHORTCUT_STEPS) << "a straight corridor lets every test move through";
    EXPECT_GT(next->Centroid().x, 20.0f);
}

// A mask read from a save, or sized by another level, is sized anew by this
// world's regions before a search.
TEST_F(PathFinderTest, ARegionMaskOfAnotherSizeIsSizedByThisWorld) {
    qelActor* walker = Walker(20.0f);
    const int32 regions = static_cast<int32>(leveltest::World().m_regions.Length());
    const int32 bytes = ((regions + 63) >> 6) * 8;
    for (int32 size : {1, bytes + 64}) {
        qelPathFinder finder;
        std::vector<uint8> saved(static_cast<size_t>(size), 0xFF);
        finder.m_cRegionMask.Assign(saved.data(), size);
        const qelVec3 goal(1000.0f, 20.0f, 0.0f);
        EXPECT_TRUE(finder.FindPath(walker, goal, RegionAt(goal.x), CF_CHARACTER)) << size;
        EXPECT_EQ(finder.m_cRegionMask.GetSize(), bytes) << size;
    }
}

// Fleeing takes the neighbour whose centroid lies farthest from the threat;
// with no neighbour roomy enough, the walker's own region.
TEST_F(PathFinderTest, FleeingTakesTheFarthestRoomyNeighbourOrStays) {
    qelActor* walker = Walker(100.0f);
    auto* world = static_cast<qelWorldComponent*>(walker->m_pWorldComponent);
    qelRegion* own = world->Region();
    ASSERT_NE(own, nullptr);
    for (float threatX : {-1000.0f, 5000.0f}) {
        const qelVec3 threat(threatX, 20.0f, 0.0f);
        float farthest = -1.0f;
        for (qelRegion* neighbour : own->m_pLinks) {
            if (neighbour) farthest = std::max(farthest, neighbour->Centroid().Distance(threat));
        }
        qelPathFinder finder;
        qelVec3 out;
        qelRegion* away = finder.FindFleeRegion(walker, nullptr, threat, out, CF_CHARACTER);
        ASSERT_NE(away, nullptr) << threatX;
        EXPECT_NE(away, own) << threatX;
        EXPECT_FLOAT_EQ(away->Centroid().Distance(threat), farthest) << threatX;
        EXPECT_GT(away->Centroid().Distance(threat), own->Centroid().Distance(threat)) << threatX;
    }
    world->wallRadius = 200.0f;  // no region of the corridor has that room
    qelPathFinder finder;
    qelVec3 out;
    EXPECT_EQ(finder.FindFleeRegion(walker, nullptr, qelVec3(-1000.0f, 20.0f, 0.0f), out, CF_CHARACTER), own);
}

// Steering toward a point: straight at it when the way is clear; across the
// corridor's wall the first clear probe is along the corridor, 90 degrees to
// the side that the serial number's parity tries first, plus that side's bias.
TEST_F(PathFinderTest, TheAvoidanceAngleIsTheDirectOneOrTheFirstClearSide) {
    // Two walkers apart, one of each serial parity.
    int32 parities = 0;
    for (float x : {1000.0f, 2000.0f}) {
        qelActor* walker = Walker(x);
        parities |= 1 << (walker->objID % 2);
        walker->yaw = 0.0f;  // facing +y, across the corridor
        auto* ai = static_cast<qelEnemyAIComponent*>(walker->AddComponent(&qelEnemyAIComponent::s_runtimeClass));
        ai->m_clipFlags = CF_CHARACTER;
        const qelVec3 clear(x + 10.0f, 30.0f, 0.0f);
        EXPECT_EQ(ai->GetAvoidanceAngle(clear, 4.0f), walker->GetDeltaFromPoint(clear));
        const float side = walker->objID % 2 == 0 ? -1.0f : 1.0f;
        EXPECT_FLOAT_EQ(ai->GetAvoidanceAngle(qelVec3(x, 400.0f, 0.0f), 4.0f),
                        side * (1.5707964f + 0.0045692613f))
            << "serial " << walker->objID;
    }
    EXPECT_EQ(parities, 3) << "both sides tried first";
}

// The closest-actor filters over the level's actor tree: the nearest cover
// or leader in the owner's move box, never the owner itself nor a removed
// actor; nothing to throw while no actor has the class.
TEST_F(PathFinderTest, TheCoverAndLeaderSearchesAnswerTheNearestOtherLiveActor) {
    qelActor* owner = Walker(1000.0f);
    owner->Type = 1615;  // cover itself, yet never its own answer
    auto* ownWorld = static_cast<qelWorldComponent*>(owner->m_pWorldComponent);
    ownWorld->LinkArea();
    const auto place = [this](float x, int32 type) {
        qelActor* actor = Walker(x);
        actor->Type = type;
        static_cast<qelWorldComponent*>(actor->m_pWorldComponent)->LinkArea();
        return actor;
    };
    qelActor* removed = place(1020.0f, 1615);
    qelActor* cover = place(1050.0f, 1615);
    place(1090.0f, 1615);
    qelActor* leader = place(960.0f, 0);
    auto* leaderAI = static_cast<qelEnemyAIComponent*>(leader->AddComponent(&qelEnemyAIComponent::s_runtimeClass));
    qelActor* follower = place(1010.0f, 0);
    static_cast<qelEnemyAIComponent*>(follower->AddComponent(&qelEnemyAIComponent::s_runtimeClass))->m_dwCommonFlags =
        EAICF_FOLLOWER;
    const qelBBox& box = ownWorld->GetMoveBounds(qelVec3(0.0f, 0.0f, 0.0f), true, true);

    EXPECT_EQ(qelFindCover::Find(box, owner), removed);
    removed->Remove();
    EXPECT_EQ(qelFindCover::Find(box, owner), cover) << "the removed one is skipped";
    EXPECT_EQ(qelFindLeader::Find(box, owner), nullptr) << "no leader flag yet";
    leaderAI->m_dwCommonFlags = EAICF_LEADER;
    EXPECT_EQ(qelFindLeader::Find(box, owner), leader);
    EXPECT_EQ(qelFindThrowable::Find(box, owner), nullptr);
}

// Cover is taken behind the cover as seen from the attacker, the owner's
// radius + the cover's radius + 51.2 past its centre.
TEST_F(PathFinderTest, TheCoverPositionLiesBehindTheCoverFromTheAttacker) {
    qelActor* owner = Walker(1000.0f);
    auto* ai = static_cast<qelEnemyAIComponent*>(owner->AddComponent(&qelEnemyAIComponent::s_runtimeClass));
    qelActor* cover = Walker(2010.0f);
    static_cast<qelWorldComponent*>(cover->m_pWorldComponent)->radius = 10.0f;
    qelActor* attacker = Walker(1500.0f);
    qelVec3 point;
    qelRegion* region = nullptr;
    ai->GetCoverPosition(cover, attacker, point, &region);
    const float behind = 2010.0f + 8.0f + 10.0f + 51.2f;
    EXPECT_NEAR(point.x, behind, 0.01f);
    EXPECT_NEAR(point.y, 20.0f, 0.01f);
    EXPECT_EQ(region, RegionAt(behind));
    // From the other side it lies before the cover.
    attacker->vOrigin.x = 2500.0f;
    ai->GetCoverPosition(cover, attacker, point, &region);
    EXPECT_NEAR(point.x, 2010.0f - 8.0f - 10.0f - 51.2f, 0.01f);
    // Without an attacker: at the cover itself.
    ai->GetCoverPosition(cover, nullptr, point, &region);
    EXPECT_NEAR(point.x, 2010.0f, 0.01f);
    EXPECT_EQ(region, RegionAt(2010.0f));
}

// The path target search offers a throwable, a leader and cover before the
// players, and of two at the same distance keeps the first offered.
TEST_F(PathFinderTest, ALeaderIsOfferedBeforeCoverAtTheSameDistance) {
    qelActor* owner = Walker(1000.0f);
    auto* ownWorld = static_cast<qelWorldComponent*>(owner->m_pWorldComponent);
    ownWorld->LinkArea();
    auto* ai = static_cast<qelEnemyAIComponent*>(owner->AddComponent(&qelEnemyAIComponent::s_runtimeClass));
    ai->m_clipFlags = CF_CHARACTER;
    ai->m_eAction = EAIA_ATTACK;
    ai->m_dwCommonFlags = EAICF_FOLLOWER;
    ai->m_wTakeCoverAnimFlags = 1;
    qelActor* cover = Walker(1040.0f);
    cover->Type = 1615;
    static_cast<qelWorldComponent*>(cover->m_pWorldComponent)->LinkArea();
    qelActor* leader = Walker(960.0f);
    static_cast<qelWorldComponent*>(leader->m_pWorldComponent)->LinkArea();
    auto* leaderAI = static_cast<qelEnemyAIComponent*>(leader->AddComponent(&qelEnemyAIComponent::s_runtimeClass));
    leaderAI->m_dwCommonFlags = EAICF_LEADER;

    EXPECT_EQ(ai->FindTarget(false, true), leader);
    leaderAI->m_dwCommonFlags = 0;
    EXPECT_EQ(ai->FindTarget(false, true), cover) << "a leader no more";
    EXPECT_EQ(ai->FindTarget(true, false), nullptr) << "cover is no sight target";
}

// A link listed by one side only is never crossed, whichever way the walk
// goes. The corridor's squares meet at x = 480: the regions either side of
// that edge are cut so that only the east one lists the west one.
TEST_F(PathFinderTest, AOneSidedLinkIsNeverCrossed) {
    qelRegion* west = RegionAt(479.5f);
    qelRegion* east = RegionAt(480.5f);
    ASSERT_NE(west, east);
    const qelVec3 farEast(1000.0f, 20.0f, 0.0f), farWest(20.0f, 20.0f, 0.0f);
    const auto walks = [&](bool eastward) {
        qelPathFinder finder;
        const qelVec3& goal = eastward ? farEast : farWest;
        return finder.FindPath(Walker(eastward ? farWest.x : farEast.x), goal, RegionAt(goal.x), CF_CHARACTER);
    };
    ASSERT_TRUE(walks(true)) << "linked both ways";
    ASSERT_TRUE(walks(false)) << "linked both ways";
    bool cut = false;
    for (qelRegion*& link : west->m_pLinks) {
        if (link == east) {
            link = nullptr;
            cut = true;
        }
    }
    ASSERT_TRUE(cut) << "the regions either side of x = 480 are neighbours";
    ASSERT_NE(std::find(std::begin(east->m_pLinks), std::end(east->m_pLinks), west), std::end(east->m_pLinks));

    EXPECT_FALSE(walks(true)) << "eastward";
    EXPECT_FALSE(walks(false)) << "westward, though the east region still lists the west one";
}

// The flood runs from the goal both ways along the corridor, a link a
// region: a start d regions from the goal is reached as link 2d. Each
// square's left-edge triangle is region 2k of the chain and its right-edge
// one 2k + 1, so a walker at x = 1 is 100 regions from x = 2001 (link 200,
// the last of the pool) and 101 from x = 2039.
TEST_F(PathFinderTest, TheLinkPoolReachesExactlyTwoHundredLinks) {
    const struct {
        float goalX;
        bool found;
    } cases[] = {{2001.0f, true}, {2039.0f, false}};
    for (const auto& c : cases) {
        qelPathFinder finder;
        const qelVec3 goal(c.goalX, 20.0f, 0.0f);
        EXPECT_EQ(finder.FindPath(Walker(1.0f), goal, RegionAt(c.goalX), CF_CHARACTER), c.found) << c.goalX;
        if (c.found) {
            EXPECT_EQ(finder.m_pathFindStat.numLinks, PATH_FIND_MAX_LINKS) << c.goalX;
        }
    }
}

}  // namespace pathFinderTest

// The world component on the tile level: the flags and water levels of each
// region set, the water, region and damage events, region membership and
// its release, the region lookups, the ground test, "regionID", the area
// link, the tilt, the information lines and the save blocks.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/classRegistry.h"
#include "framework/dict.h"
#include "game/components/staticMeshComponent.h"
#include "game/saves/saveManager.h"
#include "math/mathlib.h"
#include "world/worldComponentSupport.h"

using namespace worldtest;
using leveltest::World;

namespace worldComponentTest {

// The mask keeps bits 4 to 11 of the flags. The comparison under it is exact, so a case expecting
// 0 also proves that no other region bit was set.
constexpr uint16 REGION_BITS = 0x0FF0;
const float FACING = qelMath::PI * 0.5f;  // the steep tile rises along +x

// z is the height of the owner's origin at the lower triangle's sample point, 150 of 200 along the
// tile. On a rising tile the floor there is three quarters of farZ: 75 on the slope (100) and 300
// on the steep tile (400).
struct FlagCase {
    const char* name;
    int32 tile;
    float z;
    float yaw;
    uint16 bits;
    int32 waterLevel;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name on a failure
// instead of the raw bytes of the struct.
void PrintTo(const FlagCase& c, std::ostream* os) { *os << c.name; }

// The level fixture's SetUp runs for each parameter, so no case sees the flags or actors of
// another.
class RegionFlags : public TileLevel, public testing::WithParamInterface<FlagCase> {};

TEST_P(RegionFlags, EachSetGivesItsBitsAndWaterLevel) {
    const FlagCase& c = GetParam();
    // Place sets the region without firing events and without looking at the height, so the tick
    // below works from exactly the region and z of the case.
    qelActor* actor = Place(InLower(c.tile, c.z), Lower(c.tile), c.yaw);
    qelWorldComponent* world = WorldOf(*actor);
    world->Tick();
    EXPECT_EQ(world->m_flags & REGION_BITS, c.bits);
    // WaterLevel() is not the stored m_waterLevel. On the too shallow tile it gives 3 here, while
    // the stored level stays 0 at the same spot.
    EXPECT_EQ(world->WaterLevel(), c.waterLevel);
}

// The default cylinder is 10.24 high; deep water's surface is at 0, its
// floor at -128, so its waterline test uses 0 - 5.12.
INSTANTIATE_TEST_SUITE_P(
    Sets, RegionFlags,
    testing::Values(FlagCase{"floor", T_FLOOR, 0, 0, 0, 0},
                    FlagCase{"gentle slope", T_SLOPE, 75, 0, 0, 0},
                    FlagCase{"steep wall facing the owner", T_STEEP, 300, FACING, WCF_AT_CLIMBING_SURFACE, 0},
                    FlagCase{"steep wall facing away", T_STEEP, 300, -FACING, 0, 0},
                    FlagCase{"crawl on the ground", T_CRAWL, 0, 0, WCF_ON_CROUCH, 0},
                    FlagCase{"crawl in the air", T_CRAWL, 10, 0, 0, 0},
                    FlagCase{"crawl entrance", T_CRAWL_ENTRANCE, 0.5f, 0, WCF_ON_CROUCH_ENTEREXIT, 0},
                    FlagCase{"deep water, on its floor", T_DEEP, -128, 0, WCF_UNDER_WATER, 3},
                    FlagCase{"deep water, head above", T_DEEP, -3, 0, WCF_ON_WATER, 1},
                    FlagCase{"deep water, wading", T_DEEP, -10, 0, WCF_ON_WATER, 2},
                    FlagCase{"deep water, just under", T_DEEP, -10.24f, 0, WCF_UNDER_WATER, 2},
                    FlagCase{"above deep water", T_DEEP, 10, 0, WCF_ABOVE_WATER, 1},
                    FlagCase{"shallow water", T_SHALLOW, -128, 0, WCF_IN_SHALLOW_WATER, 0},
                    FlagCase{"water too shallow for events", T_TOO_SHALLOW, -20, 0, WCF_UNDER_WATER, 3},
                    FlagCase{"antigravity", T_ANTIGRAVITY, 0, 0, WCF_IN_ANTIGRAVITY, 0}),
    [](const testing::TestParamInfo<FlagCase>& info) {
        // GoogleTest accepts only letters, digits and underscores in a parameterised test's name,
        // so "gentle slope" becomes "gentle_slope". Two cases must not become equal this way,
        // since duplicate names are rejected.
        std::string name = info.param.name;
        // The cast matters because isalnum is undefined for negative values, which a plain char
        // may hold.
        for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

class WorldComponent : public TileLevel {
protected:
    // The tile level fits one leaf of the load's actor tree: this one splits.
    qelAreaNode* SplitActorTree() {
        // The tree made by the level load is dropped and a root over 16384 x 16384 x 2048 is built
        // in its place. Both callers do this before they place an actor, so none of theirs is
        // linked into the old tree, and both check that the root really split.
        qelAreaNodeTree& tree = World().m_actorNodes;
        tree.Reset();
        tree.BuildNode(0, qelBBox(qelVec3(-8192, -8192, -1024), qelVec3(8192, 8192, 1024)), false);
        return tree.Root();
    }
};

// Eight ticks give three events, because only a change of level counts. The three heights above
// the surface are level 1, -10 is level 2 by the wading case and -128 is level 3 by the floor
// case.
TEST_F(WorldComponent, LoweredThroughDeepWaterItFiresExitEnterDiveAndLeavingFiresNothing) {
    qelActor* actor = Place(InLower(T_DEEP, 40), Lower(T_DEEP));
    qelWorldComponent* world = WorldOf(*actor);
    EventLog log;
    log.Listen(world->m_delegates);
    // The steps stay inside one region set, so although events are switched on in SetPosition, no
    // region event mixes with the water events.
    for (float z : {40.0f, 20.0f, 1.0f, -10.0f, -20.0f, -40.0f, -100.0f, -128.0f}) {
        world->SetPosition(InLower(T_DEEP, z), true);
        world->Tick();
    }
    EXPECT_EQ(log.Joined(), "OnWaterExit OnWaterEnter OnWaterDive") << "level 1 against the stored 0 first";
    EXPECT_EQ(world->m_waterLevel, 3);

    log.names.clear();
    // SetPosition looks the region up from the new position, which is what moves the actor from
    // the deep set to the floor set. The exit is announced before the entry.
    world->SetPosition(InLower(T_FLOOR, 0), true);
    world->Tick();
    EXPECT_EQ(log.Joined(), "OnExitRegion OnEnterRegion") << "no water event on leaving";
    EXPECT_EQ(world->m_waterLevel, 3) << "the stored level stays until the next water region";
}

TEST_F(WorldComponent, WaterTooShallowKeepsLevelZeroAndFiresNothing) {
    qelActor* actor = Place(InLower(T_TOO_SHALLOW, -20), Lower(T_TOO_SHALLOW));
    qelWorldComponent* world = WorldOf(*actor);
    EventLog log;
    log.Listen(world->m_delegates);
    world->Tick();
    EXPECT_TRUE(log.names.empty()) << log.Joined();
    EXPECT_EQ(world->m_waterLevel, 0);
    // The surface is at 0 and this tile's floor at -20, hence 20. A pool this shallow leaves the
    // stored level alone even with the owner on its floor.
    EXPECT_FLOAT_EQ(world->WaterDepth(), 20.0f);
}

TEST_F(WorldComponent, WaterQueriesFollowTheSurface) {
    qelActor* actor = Place(InLower(T_DEEP, -100), Lower(T_DEEP));
    qelWorldComponent* world = WorldOf(*actor);
    // The depth runs from the surface to the floor, not to the owner: at -100 the origin is 28
    // above the floor, yet the answer is the full 128.
    EXPECT_FLOAT_EQ(world->WaterDepth(), 128.0f);
    // The clearance is taken at 0.8 of the height above the origin, relative to the surface at 0:
    // -100 + 8.192 = -91.808. Negative means below the surface.
    EXPECT_FLOAT_EQ(world->WaterClearance(), -100.0f + 0.8f * 10.24f);
    EXPECT_TRUE(world->IsSubmerged());
    // The origin is written directly and no tick follows, so IsSubmerged must answer from the
    // current origin and not from a result kept by the last tick. At -100 the top was at -89.76,
    // well under the -5.12 line.
    actor->vOrigin.z = -12.0f;  // top at -1.76, above 0 - 5.12
    EXPECT_FALSE(world->IsSubmerged());
}

// Ticks from the tile next door into the damage tile and counts the hits
// by the ticks after entering.
std::vector<int32> DamageTicks(TileLevel& level, qelActor* actor, int32 tile, float z, EventLog& log) {
    // The actor must already have its world component, as one made by Place has; the pointer is
    // used unchecked.
    qelWorldComponent* world = static_cast<qelWorldComponent*>(actor->m_pWorldComponent);
    world->Tick();  // outside: the entering mark is set
    world->SetPosition(qelVec3(TileX(tile) + 150.0f, 50.0f, z), false);
    // Listening starts after the move, so nothing from the tick outside can enter the log.
    log.ListenForDamage(*actor);
    // Tick 0 is the one that notices the entry and brings no hit. The bound is inclusive, since
    // the fourth hit falls on tick 30 itself.
    for (log.tick = 0; log.tick <= 30; log.tick++) world->Tick();
    (void)level;
    return log.damageTicks;
}

TEST_F(WorldComponent, DamageFallsOnTicksOneTenTwentyThirtyAfterEntering) {
    qelActor* actor = Place(InLower(T_FLOOR, 0), Lower(T_FLOOR));
    EventLog log;
    // The first gap is nine ticks and the later ones ten, so the hits after the first fall on
    // multiples of ten counted from the entry.
    EXPECT_EQ(DamageTicks(*this, actor, T_DAMAGE, 0, log), (std::vector<int32>{1, 10, 20, 30}));
    // The assertion has to stop the test here, as taking element 0 of an empty vector would be
    // undefined.
    ASSERT_FALSE(log.damage.empty());
    const qelDamageInfo& hit = log.damage[0];
    // The amount is the tile's "Arg 1" of 10. The hurt actor is named as both inflictor and
    // target.
    EXPECT_EQ(hit.hits, 10.0f);
    EXPECT_EQ(hit.radius, 2.5f);
    EXPECT_EQ(hit.flags, static_cast<uint32>(DF_NORMAL));
    EXPECT_EQ(hit.inflictor, actor);
    EXPECT_EQ(hit.target, actor);
    EXPECT_EQ(hit.boneID, -1);
    EXPECT_EQ(hit.extra, -1);
}

TEST_F(WorldComponent, NoDamageForAnEnemyWhereTheSetSparesThemNorOffTheGround) {
    qelActor* enemy = Place(InLower(T_FLOOR, 0), Lower(T_FLOOR));
    // The AI component is what makes this actor an enemy for the region. The next actor is a plain
    // one without it and takes all four hits on the same tile.
    enemy->AddComponent(&qelEnemyAIComponent::s_runtimeClass);
    EventLog enemyLog;
    EXPECT_TRUE(DamageTicks(*this, enemy, T_DAMAGE_NO_AI, 0, enemyLog).empty());

    qelActor* player = Place(InLower(T_FLOOR, 0), Lower(T_FLOOR));
    EventLog playerLog;
    EXPECT_EQ(DamageTicks(*this, player, T_DAMAGE_NO_AI, 0, playerLog).size(), 4u) << "it hurts everyone else";

    qelActor* flying = Place(InLower(T_FLOOR, 0), Lower(T_FLOOR));
    EventLog flyingLog;
    // At 20 over the floor the lookup still finds the damage region below, so it is the height
    // alone, past the ground test's 0.5, that keeps the hits away.
    EXPECT_TRUE(DamageTicks(*this, flying, T_DAMAGE, 20, flyingLog).empty());
}

TEST_F(WorldComponent, OnlyAChangeOfRegionSetFiresAndOnlyWithEvents) {
    qelActor* actor = Place(InLower(T_FLOOR, 0), Lower(T_FLOOR));
    qelWorldComponent* world = WorldOf(*actor);
    EventLog log;
    log.Listen(world->m_delegates);
    // The lower and upper triangles of a tile are two regions of one set. Events follow the set,
    // so crossing the diagonal is silent even with events switched on.
    world->SetRegionIndex(Upper(T_FLOOR), true);
    EXPECT_TRUE(log.names.empty()) << "two regions of one set";
    world->SetRegionIndex(Lower(T_CRAWL), true);
    EXPECT_EQ(log.Joined(), "OnExitRegion OnEnterRegion");
    log.names.clear();
    // With events off the region still changes, as the index below shows; only the announcement is
    // left out.
    world->SetRegionIndex(Lower(T_FLOOR), false);
    EXPECT_TRUE(log.names.empty());
    EXPECT_EQ(world->RegionIndex(), Lower(T_FLOOR));
    // A null region has no set to enter, so just the exit is fired and the index becomes -1.
    world->SetRegion(nullptr, true);
    EXPECT_EQ(log.Joined(), "OnExitRegion");
    EXPECT_EQ(world->RegionIndex(), -1);
}

// The wanted link is compared and never followed, so null is allowed. The flag is only ever raised
// here, so a caller must clear it before each walk.
int32 CountMembers(qelRegion& region, const qelAreaLink* wanted, bool& found) {
    int32 count = 0;
    // The members form a ring with the region's own link as its head. The walk ends on coming back
    // to that head, and an empty ring gives 0.
    for (qelAreaLink* link = region.m_members.m_pNext; link != &region.m_members; link = link->m_pNext) {
        found |= link == wanted;
        count++;
    }
    return count;
}

TEST_F(WorldComponent, MembersJoinAtTheTailAndAReleasedComponentIsInNoList) {
    qelActor* first = Place(InLower(T_FLOOR, 0), Lower(T_FLOOR));
    qelActor* second = Place(InLower(T_FLOOR, 0), Lower(T_FLOOR));
    qelRegion& region = *Region(Lower(T_FLOOR));
    // The head's next is the oldest member and its previous the newest, which shows that joining
    // happens at the tail. A link's owner is the actor, not the component.
    ASSERT_EQ(region.m_members.m_pNext, &WorldOf(*first)->m_regionLink);
    ASSERT_EQ(region.m_members.m_pPrev, &WorldOf(*second)->m_regionLink);
    EXPECT_EQ(region.m_members.m_pNext->m_pOwner, first);

    // Out of its region by null: the old list keeps it until it is released.
    qelWorldComponent* world = WorldOf(*first);
    world->SetRegion(nullptr, false);
    bool found = false;
    EXPECT_EQ(CountMembers(region, &world->m_regionLink, found), 2);
    EXPECT_TRUE(found);
    // Filing the component in the actor tree as well gives Release two lists to leave: the tree
    // node's ring and the region's members.
    world->LinkArea();
    ASSERT_TRUE(world->m_areaLink.IsLinked());
    world->Release();
    found = false;
    EXPECT_EQ(CountMembers(region, &world->m_regionLink, found), 1);
    EXPECT_FALSE(found) << "released without a region, it leaves the old list too";
    EXPECT_FALSE(world->m_areaLink.IsLinked());

    // The components are released before the actor is deleted. The count after it walks the ring
    // again, which would run into freed memory if a link had stayed behind.
    first->ReleaseComponents();
    delete first;
    found = false;
    EXPECT_EQ(CountMembers(region, nullptr, found), 1) << "the walk touches no freed link";
    qelAreaNode* root = World().m_actorNodes.Root();
    ASSERT_NE(root, nullptr);
}

TEST_F(WorldComponent, RegionLookupsOnStackedFloors) {
    // Region -1 leaves the component without a region, so the first lookup starts from nothing.
    // The upper floor lies at 200, making 250 the first height tested above both floors.
    qelActor* actor = Place(InLower(T_FLOOR, 250), -1);
    qelWorldComponent* world = WorldOf(*actor);
    EXPECT_TRUE(world->FindRegionAtOrigin(InLower(T_FLOOR, 250), false));
    EXPECT_EQ(world->RegionIndex(), Lower(T_UPPER)) << "the floor nearest below";
    EXPECT_TRUE(world->m_areaLink.IsLinked());

    world->SetPosition(InLower(T_FLOOR, 50), false);
    EXPECT_EQ(world->RegionIndex(), Lower(T_FLOOR)) << "under the upper floor";
    // SetPosition picks the region but does not drop the owner onto its floor, 50 below.
    EXPECT_EQ(actor->vOrigin.z, 50.0f);
    world->SetPosition(InLower(T_FLOOR, 210), false);
    EXPECT_EQ(world->RegionIndex(), Lower(T_UPPER));

    // Far off every region with a region already set: nothing is found.
    EXPECT_FALSE(world->FindRegionAtOrigin(qelVec3(-5000, 100, 0), false));
    EXPECT_EQ(world->RegionIndex(), Lower(T_UPPER));
    // Without one the nearest region is taken.
    // (-5000, 100) lies nearer the centroid (66.7, 133.3) of the upper
    // triangle than (133.3, 66.7) of the lower.
    qelActor* lost = Place(qelVec3(-5000, 100, 0), -1);
    EXPECT_TRUE(WorldOf(*lost)->FindRegionAtOrigin(qelVec3(-5000, 100, 0), false));
    EXPECT_EQ(WorldOf(*lost)->RegionIndex(), Upper(T_FLOOR));
}

TEST_F(WorldComponent, NeitherADeathPitNorASteepRegionIsGroundUnlessWalkingWalls) {
    qelActor* pit = Place(InLower(T_DEATH_PIT, 0), Lower(T_DEATH_PIT));
    WorldOf(*pit)->Tick();
    EXPECT_FALSE(WorldOf(*pit)->OnGround());
    EXPECT_TRUE(WorldOf(*pit)->m_flags & WCF_DEADLY_FLOOR);
    // The flag is set by hand and no tick follows, so OnGround is asked with exactly this flag
    // added to what the last tick left.
    WorldOf(*pit)->m_flags |= WCF_ON_PLATFORM;
    EXPECT_TRUE(WorldOf(*pit)->OnGround()) << "a platform over the pit is ground";

    qelActor* wall = Place(InLower(T_WALL, 0), Lower(T_WALL));
    qelWorldComponent* world = WorldOf(*wall);
    world->Tick();
    EXPECT_FALSE(world->OnGround());
    // Walking on walls turns the same spot into ground. The height limit still holds, as the step
    // to 0.51 over a floor at 0 shows.
    world->m_flags |= WCF_WALKING_WALLS;
    EXPECT_TRUE(world->OnGround());
    wall->vOrigin.z = 0.51f;
    EXPECT_FALSE(world->OnGround()) << "more than 0.5 over the floor";
    // A wall is refused as ground without being deadly; that flag was seen on the pit.
    EXPECT_FALSE(world->m_flags & WCF_DEADLY_FLOOR);
}

TEST_F(WorldComponent, RegionIdAbsentGivesRegionZeroNegativeKeepsAndPastTheCountIsIgnored) {
    qelActor* actor = Place(InLower(T_CRAWL, 0), Lower(T_CRAWL));
    qelWorldComponent* world = WorldOf(*actor);
    qelDict dict;
    // No "regionID" is given, and that is not the same as leaving the region alone: the actor goes
    // from region 6, the crawl tile's lower one, to region 0.
    dict.Set("radius", "24");
    world->LoadProperties(&dict);
    EXPECT_EQ(world->RegionIndex(), 0);
    EXPECT_EQ(world->radius, 24.0f);

    world->SetRegionIndex(Lower(T_CRAWL), false);
    // Fifteen tiles of two regions give the indices 0 to 29, so 30 is the first one past the end
    // and 29, tried below, the last that is taken.
    for (const char* kept : {"-1", "30", "100000"}) {
        qelDict next;
        next.Set("regionID", kept);
        world->LoadProperties(&next);
        EXPECT_EQ(world->RegionIndex(), Lower(T_CRAWL)) << kept;
    }
    qelDict last;
    last.Set("regionID", "29");
    last.Set("height", "40");
    world->LoadProperties(&last);
    EXPECT_EQ(world->RegionIndex(), 29);
    // Loading a height sets the base height along with it, so the two must agree afterwards.
    EXPECT_EQ(world->baseHeight, world->height);
}

TEST_F(WorldComponent, LinkAreaFilesNewestFirstByTheCubeOfTheLargerRadius) {
    qelAreaNode* root = SplitActorTree();
    ASSERT_NE(root, nullptr);
    ASSERT_FALSE(root->IsLeaf());
    // 20 over the root's split: a radius of 10 stays on the upper side, a
    // touch radius of 30 straddles the split.
    qelVec3 at = InLower(T_FLOOR, 0);
    // Measured from the split, a radius of 10 covers 10 to 30 and stays on one side, while 30
    // covers -10 to 50 and must be kept at the root.
    at[root->m_axis] = root->m_split + 20.0f;
    qelActor* small = Place(at, -1);
    WorldOf(*small)->radius = 10.0f;
    WorldOf(*small)->LinkArea();
    EXPECT_NE(WorldOf(*small)->m_areaLink.m_pNode, root);

    qelActor* wide = Place(at, -1);
    WorldOf(*wide)->radius = 10.0f;
    WorldOf(*wide)->touchRadius = 30.0f;
    WorldOf(*wide)->LinkArea();
    EXPECT_EQ(WorldOf(*wide)->m_areaLink.m_pNode, root);

    // Here the body radius itself is the 30, so either radius can be the larger one that decides.
    qelActor* second = Place(at, -1);
    WorldOf(*second)->radius = 30.0f;
    WorldOf(*second)->LinkArea();
    EXPECT_EQ(root->First(), &WorldOf(*second)->m_areaLink) << "at the head of the node's ring";
    EXPECT_EQ(root->First()->m_pNext, &WorldOf(*wide)->m_areaLink);

    qelActor* removed = Place(at, -1);
    // A stale owner is not filed at all. The mark is set by hand with no removal behind it, so it
    // is taken back at the end.
    removed->bStale = true;
    WorldOf(*removed)->LinkArea();
    EXPECT_FALSE(WorldOf(*removed)->m_areaLink.IsLinked());
    removed->bStale = false;
}

TEST_F(WorldComponent, LinkAreaFilesAStaticMeshByItsWorldBox) {
    qelAreaNode* root = SplitActorTree();
    ASSERT_NE(root, nullptr);
    ASSERT_FALSE(root->IsLeaf());
    const int32 axis = root->m_axis;
    qelVec3 at = InLower(T_FLOOR, 0);
    at[axis] = root->m_split + 20.0f;

    // Its cylinder (radius 10) lies on the upper side; the mesh reaches 50
    // back across the split.
    qelActor* crate = Place(at, -1);
    WorldOf(*crate)->radius = 10.0f;
    auto* mesh = static_cast<qelStaticMeshComponent*>(crate->AddComponent(&qelStaticMeshComponent::s_runtimeClass));
    qelBBox box(at - qelVec3(5.0f, 5.0f, 5.0f), at + qelVec3(5.0f, 5.0f, 5.0f));
    // Along the split axis the box now runs from 30 below the split to 25 above it; on the other
    // axes it stays 5 either way.
    box.min[axis] = root->m_split - 30.0f;
    // Bounds() hands out a reference, so a box can be written straight in without loading a mesh.
    mesh->Bounds() = box;
    WorldOf(*crate)->LinkArea();
    EXPECT_EQ(WorldOf(*crate)->m_areaLink.m_pNode, root) << "filed by the mesh's box, which straddles the split";

    // A mesh without a box (none loaded) leaves the cube of the cylinder.
    mesh->Bounds().Clear();
    WorldOf(*crate)->LinkArea();
    EXPECT_NE(WorldOf(*crate)->m_areaLink.m_pNode, root);

    // A box on one side of the split files the owner below the root even
    // when its cylinder straddles it.
    WorldOf(*crate)->radius = 30.0f;
    // From the split the box now spans 10 to 25 and the cylinder -10 to 50. Leaving the root
    // therefore shows that a valid box replaces the cylinder and is not merged with it.
    box.min[axis] = root->m_split + 10.0f;
    mesh->Bounds() = box;
    WorldOf(*crate)->LinkArea();
    EXPECT_NE(WorldOf(*crate)->m_areaLink.m_pNode, root);
}

// The tilt tick by tick against the rule worked in doubles: a = acos of the
// dot with the target, t = 1 - (a - (a / 7.2 + 0.01 degrees) x 0.8) / a, and
// for rotations this close the interpolation is the normalised straight one.
TEST_F(WorldComponent, TheTiltFollowsTheSlopeTickByTick) {
    qelActor* actor = Place(InLower(T_SLOPE, 75), Lower(T_SLOPE));
    qelWorldComponent* world = WorldOf(*actor);
    // The tilt follows the floor only with this flag, so it must be set before the first tick.
    world->m_flags |= WCF_TRACK_GROUND;
    // The slope rises 100 over 200 along x.
    const qelVec3 normal = qelVec3(-1.0f, 0.0f, 2.0f) / std::sqrt(5.0f);
    const qelQuat target = Region(Lower(T_SLOPE))->m_floorPlane.normal.ToQuatFromUp();
    // The model starts as the identity in x, y, z, w order, matching a component that begins
    // upright.
    double model[4] = {0, 0, 0, 1};
    const double goal[4] = {target.x, target.y, target.z, target.w};
    for (int32 tick = 1; tick <= 8; tick++) {
        world->Tick();
        double dot = 0.0;
        for (int32 i = 0; i < 4; i++) dot += model[i] * goal[i];
        // Rounding can lift the dot of two unit quaternions just above 1, where acos gives NaN;
        // the minimum prevents that.
        const double a = std::acos(std::fmin(dot, 1.0));
        ASSERT_GT(dot, 0.7071) << "the straight interpolation holds";
        // On the first tick a is half the slope's 26.57 degrees, about 0.2318, and t comes to
        // about 0.112. The constant part makes t grow as a shrinks, so the tilt arrives instead of
        // creeping for ever; the clamp stops it from overshooting.
        const double t = std::clamp(1.0 - (a - (a / 7.2 + 0.00017453292) * 0.8) / a, 0.0, 1.0);
        double length = 0.0;
        for (int32 i = 0; i < 4; i++) {
            model[i] += (goal[i] - model[i]) * t;
            // A straight step between two unit quaternions comes out shorter than 1, so the length
            // is gathered here and divided out below.
            length += model[i] * model[i];
        }
        for (double& value : model) value /= std::sqrt(length);
        const qelQuat& tilt = world->Tilt();
        // A slope along x turns about y alone, so y and w carry the whole rotation.
        EXPECT_NEAR(tilt.y, model[1], 2e-4) << tick;
        EXPECT_NEAR(tilt.w, model[3], 2e-4) << tick;
        // After a tick the tilt and the current tilt are the same rotation. Just after the level
        // begins they are not: there the tilt is already on the slope while the current one is
        // upright.
        EXPECT_EQ(tilt.Dot(world->TiltCurrent()), tilt.UnitSq());
    }
    for (int32 tick = 0; tick < 200; tick++) world->Tick();
    // Turning the up vector by the settled tilt must give the floor normal, about (-0.447, 0,
    // 0.894).
    const qelVec3 up = qelVec3(0, 0, 1) * world->Tilt();
    EXPECT_NEAR(up.x, normal.x, 2e-3f);
    EXPECT_NEAR(up.z, normal.z, 2e-3f);

    actor->vOrigin.z += 20.0f;  // off the ground the tilt goes back upright
    for (int32 tick = 0; tick < 200; tick++) world->Tick();
    EXPECT_NEAR(world->Tilt().w, 1.0f, 1e-4f);
}

TEST_F(WorldComponent, PrintInfoWritesItsLines) {
    // Region 3 is the upper triangle of the slope, though the actor stands over the floor tile:
    // setting a region by index does not check the position.
    qelActor* actor = Place(InLower(T_FLOOR, 0), 3);
    qelWorldComponent* world = WorldOf(*actor);
    world->radius = 24.0f;
    world->height = 48.0f;
    world->baseHeight = 48.0f;
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    world->PrintInfo(file);
    // The stream was just written, and C requires a repositioning before the same stream may be
    // read.
    std::rewind(file);
    std::string text;
    char line[256];
    while (std::fgets(line, sizeof(line), file)) text += line;
    std::fclose(file);
    // The whole text is compared, so labels, order and number format all count. The wall radius,
    // height offset and dead height are the defaults, as the test sets none of them.
    EXPECT_EQ(text,
              "\n**** qelWorldComponent ****\nactive = 1\nregion = 3\nradius = 24.000000\nwall radius = 10.240000\n"
              "height = 48.000000\nbaseHeight = 48.000000\nheight offset = 0.000000\ndead height = 5.120000\n");
}

TEST_F(WorldComponent, ANegativeRadiusAndHeightTurnPositiveOnTheFirstTick) {
    qelActor* actor = Place(InLower(T_FLOOR, 0), Lower(T_FLOOR));
    qelWorldComponent* world = WorldOf(*actor);
    // A negative size means no collision until the first tick takes the absolute value, so a query
    // made before that tick sees a non-colliding actor.
    world->radius = -24.0f;
    world->height = -3.0f;
    EXPECT_FALSE(world->HasCollision());
    world->Tick();
    EXPECT_EQ(world->radius, 24.0f);
    EXPECT_EQ(world->height, 3.0f);
    EXPECT_TRUE(world->HasCollision());
    // The flag overrides sizes that would otherwise collide.
    world->m_flags |= WCF_NONSOLID;
    EXPECT_FALSE(world->HasCollision());
}

TEST_F(WorldComponent, PostBeginLevelAnnouncesTheRegionFilesTheOwnerAndMakesMarkersNonSolid) {
    qelActor* start = Place(InLower(T_SLOPE, 75), Lower(T_SLOPE));
    // The type decides who becomes non-solid: 100 does, while 1002 below keeps its collision.
    start->Type = 100;
    qelWorldComponent* world = WorldOf(*start);
    world->m_flags |= WCF_TRACK_GROUND;
    // This hooks the component to its owner's events and has to come before the Invoke, which
    // reaches only what is already registered.
    world->SetupCallbacks();
    EventLog log;
    log.Listen(world->m_delegates);
    start->m_events.Invoke("OnPostBeginLevel");
    // Place set the region silently, so this entry is the announcement made at level start, for a
    // region the actor was already in.
    EXPECT_EQ(log.Joined(), "OnEnterRegion");
    EXPECT_TRUE(world->m_flags & WCF_NONSOLID);
    EXPECT_TRUE(world->m_areaLink.IsLinked());
    const qelQuat slope = Region(Lower(T_SLOPE))->m_floorPlane.normal.ToQuatFromUp();
    EXPECT_EQ(world->Tilt().Dot(slope), slope.UnitSq());
    EXPECT_EQ(world->TiltCurrent().w, 1.0f) << "the smoothed tilt starts upright";

    qelActor* crate = Place(InLower(T_FLOOR, 0), Lower(T_FLOOR));
    crate->Type = 1002;
    WorldOf(*crate)->SetupCallbacks();
    crate->m_events.Invoke("OnPostBeginLevel");
    EXPECT_FALSE(WorldOf(*crate)->m_flags & WCF_NONSOLID);
}

TEST_F(WorldComponent, SavedLoadedAndSavedAgainGivesTheSameBytesAndTheRegionWithoutEvents) {
    qelActor* actor = Place(InLower(T_SLOPE, 75), Lower(T_SLOPE));
    qelWorldComponent* world = WorldOf(*actor);
    world->m_flags |= WCF_TRACK_GROUND;
    // These fields get values unlike one another, so one that is lost or swapped on the way
    // through the save would show. The three ticks also leave the tilt partway to the slope.
    world->m_damageTimer = 12.0f;
    world->landingDepth = 3.5f;
    world->m_moveBounds = qelBBox(qelVec3(1, 2, 3), qelVec3(4, 5, 6));
    for (int32 tick = 0; tick < 3; tick++) world->Tick();
    qelBlockArchive first;
    qelActor* restored = SaveAndReload(first);
    ASSERT_NE(restored, nullptr);
    auto* loaded = static_cast<qelWorldComponent*>(restored->m_pWorldComponent);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->RegionIndex(), Lower(T_SLOPE));
    EXPECT_FALSE(loaded->m_regionLink.IsLinked()) << "membership comes back when the level begins";
    EXPECT_EQ(loaded->m_damageTimer, 12.0f);
    EXPECT_EQ(loaded->m_moveBounds.max.z, 6.0f);
    // The second save is taken from the restored actor. It can match because SaveAndReload has
    // cleared the flag that loading sets.
    EXPECT_EQ(Bytes(SaveList()), Bytes(first));
}

TEST_F(WorldComponent, AShortOrMissingSaveBlockFailsTheLoadNamingIt) {
    struct {
        // In the order the component writes them, 0 is the current tilt, 1 the tilt, 3 the move
        // bounds and 13 the region. A block added or moved among these shifts the numbers.
        int32 fromEnd;  // the cut block, counted back from the last
        bool dropLast;
        const char* named;
    } cases[] = {{3, false, "the move bounds block"}, {0, true, "the tilt current block"}, {13, false, "the region block"},
                 {1, false, "the tilt block"}};
    for (const auto& c : cases) {
        qelActor* actor = Place(InLower(T_FLOOR, 0), Lower(T_FLOOR));
        qelBlockArchive fields(qelBlockArchive::NEW);
        actor->m_pWorldComponent->Serialize(fields);
        // When the last block is dropped, the cut is -1, which matches no block, so all the
        // remaining ones are copied whole.
        const int32 cut = c.dropLast ? -1 : fields.GetBlockCount() - 1 - c.fromEnd;
        // The cut save is made from the live actor, so it has to come before the objects are
        // removed.
        qelBlockArchive save = CutSave(*actor, *actor->m_pWorldComponent, cut, c.dropLast);
        m_game->RemoveAllGameObjects();
        // Earlier messages are cleared so that the search below can match only what this load
        // reports. The names are distinct enough for it: "the tilt block" does not occur within
        // "the tilt current block".
        m_levelSystem.Forget();
        EXPECT_FALSE(g_pSaveManager->ReadGameObjects(save)) << c.named;
        EXPECT_NE(m_levelSystem.All().find(c.named), std::string::npos) << m_levelSystem.All();
        qActorIterator it;
        EXPECT_EQ(it.GetNext(), nullptr) << "the half-read actor is gone";
    }
}

}  // namespace worldComponentTest

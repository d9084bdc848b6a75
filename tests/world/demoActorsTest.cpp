// Actors of the packed demo level in their regions: the level start's steps
// on every actor and the list of where each stands (test-output/
// demo_actors.txt); the factory's region legs; the region rule the map
// builder writes as "regionID".

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "game/components/worldComponent.h"
#include "game/levelData/mapBuild.h"
#include "level/levelTestSupport.h"
#include "tools/map/mapBuilder.h"

using namespace leveltest;

namespace demoActorsTest {

// Loads the packed demo level and checks which region each actor with a world component stands in,
// by three routes: the level start's steps, the index stored in the map's component blocks, and
// the factory's spawns. StandsInNearestFloor is the shared yardstick; it works out the answer by a
// plain search over the regions instead of asking the code under test. The last tests leave the
// level aside and feed the region rule and the map builder small hand-made input.
qelWorldComponent* WorldOf(qelActor* actor) { return static_cast<qelWorldComponent*>(actor->m_pWorldComponent); }

// Whether the region holds the point's x, y and, of all regions that do,
// has the floor nearest its z.
::testing::AssertionResult StandsInNearestFloor(const qelVec3& at, int32 index) {
    // The sign is tested before the cast, since -1 as an unsigned index would be far past the end.
    if (index < 0) return ::testing::AssertionFailure() << "no region";
    qelRegion& region = World().m_regions[static_cast<uint32>(index)];
    if (!region.PointInside(at)) return ::testing::AssertionFailure() << "region " << index << " misses x, y";
    const float gap = std::fabs(at.z - region.GetFloorHeight(at));
    // The search includes the region itself, which is harmless because the comparison below is
    // strict. For the same reason regions with equally near floors are each accepted.
    for (uint32 i = 0; i < World().m_regions.Length(); i++) {
        qelRegion& other = World().m_regions[i];
        if (!other.PointInside(at)) continue;
        if (std::fabs(at.z - other.GetFloorHeight(at)) < gap) {
            return ::testing::AssertionFailure() << "region " << i << " has a nearer floor than " << index;
        }
    }
    return ::testing::AssertionSuccess();
}

class DemoActors : public PackedDemoLevelTest {
protected:
    void SetUp() override {
        PackedDemoLevelTest::SetUp();
        // A failed load ends SetUp as a fatal failure, and the test body is then not run.
        ASSERT_TRUE(World().LoadMap(DEMO)) << Messages();
    }
};

TEST_F(DemoActors, EveryActorStartsInTheRegionUnderItAndTheListIsWritten) {
    const std::vector<qelActor*> actors = Actors();
    for (qelActor* actor : actors) actor->SpawnComponents();
    // A second pass, so that each actor has spawned its components before the first handler of the
    // event runs.
    for (qelActor* actor : actors) actor->m_events.Invoke("OnPostBeginLevel");

    std::filesystem::create_directories("test-output");
    std::ofstream out("test-output/demo_actors.txt");
    bool sawStart = false;
    bool sawCrate = false;
    for (qelActor* actor : actors) {
        qelWorldComponent* world = WorldOf(actor);
        if (!world) continue;
        const qelVec3& at = actor->vOrigin;
        // Written ahead of the checks, which do not stop the test, so the list also shows an actor
        // that stands in the wrong region.
        out << actor->Type << ' ' << at.x << ' ' << at.y << ' ' << at.z << ' ' << world->RegionIndex() << '\n';
        EXPECT_TRUE(StandsInNearestFloor(at, world->RegionIndex())) << "type " << actor->Type;
        EXPECT_TRUE(world->m_areaLink.IsLinked()) << "type " << actor->Type;
        // The checks below depend on the type and would pass unseen if the level had no such
        // actor. The two flags make its absence a failure.
        sawStart |= actor->Type == 100;
        sawCrate |= actor->Type == 1002;
        if (actor->Type == 100) {
            EXPECT_TRUE(world->m_flags & WCF_NONSOLID) << "the player start is a marker";
            EXPECT_EQ(world->radius, 16.0f);
        }
        if (actor->Type == 1002) {
            EXPECT_EQ(world->radius, 24.0f) << "the definition's values come through the map";
            EXPECT_EQ(world->height, 48.0f);
            EXPECT_EQ(at.z, 128.0f);
        }
    }
    EXPECT_TRUE(sawStart);
    EXPECT_TRUE(sawCrate);
}

TEST_F(DemoActors, TheMapBlocksOfWorldComponentsCarryTheirRegion) {
    for (const mapActorEntry_t& entry : m_map.actors) {
        for (const mapComponentEntry_t& component : entry.components) {
            if (component.className != "qelWorldComponent") continue;
            std::string region;
            // Properties are a flat list of names and values in turn. Testing i + 1 against the
            // length skips a name without a value and, unlike length - 1, does not wrap around on
            // an empty list.
            for (uint32 i = 0; i + 1 < component.properties.Length(); i += 2) {
                if (component.properties[i] == "regionID") region = component.properties[i + 1].c_str();
            }
            // Has to stop the test here, because std::stoi throws on an empty string.
            ASSERT_FALSE(region.empty()) << "type " << entry.header.type;
            const qelVec3 at(entry.header.origin[0], entry.header.origin[1], entry.header.origin[2]);
            // The stored number is used as an index into the loaded world's regions, so the
            // builder and the loaded level must number them alike.
            EXPECT_TRUE(StandsInNearestFloor(at, std::stoi(region))) << "type " << entry.header.type;
        }
    }
}

TEST_F(DemoActors, SpawnWithARegionIndexPutsTheActorThereAddingAWorldComponent) {
    const qelVec3 start(400, 400, 0);
    // The last argument is the region index, with -1 for none; the flag before it says whether the
    // level is in play.
    qelActor* plain = g_pActorFactory->Spawn(9999, start, 0, 0, 0, false, 5);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(WorldOf(plain), nullptr) << "added for the region";
    EXPECT_EQ(WorldOf(plain)->RegionIndex(), 5);
    // The ring's previous pointer leads to its tail, so the actor just spawned is the last member
    // of region 5.
    EXPECT_EQ(World().m_regions[5].m_members.m_pPrev, &WorldOf(plain)->m_regionLink);

    // The number of regions is the first index past the end. The world component is still added,
    // but it stays in no region.
    qelActor* outside = g_pActorFactory->Spawn(9999, start, 0, 0, 0, false,
                                               static_cast<int16>(World().m_regions.Length()));
    ASSERT_NE(WorldOf(outside), nullptr);
    EXPECT_EQ(WorldOf(outside)->RegionIndex(), -1) << "an index past the regions is ignored";

    // In play and without an index, the factory finds the region from the point itself.
    qelActor* played = g_pActorFactory->Spawn(1002, start, 0, 0, 0, true, -1);
    ASSERT_NE(played, nullptr);
    EXPECT_TRUE(StandsInNearestFloor(start, WorldOf(played)->RegionIndex()));
    EXPECT_TRUE(WorldOf(played)->m_areaLink.IsLinked()) << "its components ran their set-up";

    qelActor* placed = g_pActorFactory->Spawn(1002, start, 0, 0, 0, false, -1);
    EXPECT_EQ(WorldOf(placed)->RegionIndex(), -1) << "outside play the caller places it";
    qelActor* none = g_pActorFactory->Spawn(9999, start, 0, 0, 0, true, -1);
    EXPECT_EQ(WorldOf(none), nullptr) << "no world component is added without an index";
}

TEST_F(DemoActors, SpawnFromListPutsEachActorInARegion) {
    const qelVec3 plateau(1400, 200, 128);
    // The same list is spawned twice at one point: -1 leaves the region to be found, while 7 is
    // taken as given.
    g_pActorFactory->SpawnFromList(0x3, 0, plateau, 0, 0, 0, -1);
    g_pActorFactory->SpawnFromList(0x3, 0, plateau, 0, 0, 0, 7);
    std::vector<int32> regions;
    for (qelActor* actor : Actors()) {
        // The level has a crate of its own, so the y of the spawn point picks out the two spawned
        // here. The checks below rely on Actors() returning them in the order of spawning.
        if (actor->Type == 1002 && actor->vOrigin.y == 200.0f) regions.push_back(WorldOf(actor)->RegionIndex());
    }
    ASSERT_EQ(regions.size(), 2u);
    EXPECT_TRUE(StandsInNearestFloor(plateau, regions[0]));
    EXPECT_EQ(regions[1], 7);
}

// Three triangles: two stacked over (0..100, 0..100) at heights 0 and 50,
// one far off at x 1000.
qelArray<mapTriangle_t> Triangles() {
    // The order of pushing gives the region indices: 0 at height 0, 1 at height 50 and 2 far off.
    qelArray<mapTriangle_t> triangles;
    for (float z : {0.0f, 50.0f}) {
        triangles.Push({{qelVec3(0, 0, z), qelVec3(100, 0, z), qelVec3(0, 100, z)}});
    }
    triangles.Push({{qelVec3(1000, 0, 0), qelVec3(1100, 0, 0), qelVec3(1000, 100, 0)}});
    return triangles;
}

TEST(RegionOfPoint, TheNearerHeightWinsThenTheNearestCentroidAndNoneWithoutRegions) {
    const qelArray<mapTriangle_t> triangles = Triangles();
    // The point lies over both stacked triangles, so height decides: 20 is 20 from the first and
    // 30 from the second.
    EXPECT_EQ(MapBuild_RegionOfPoint(triangles, qelVec3(10, 10, 20)), 0);
    EXPECT_EQ(MapBuild_RegionOfPoint(triangles, qelVec3(10, 10, 30)), 1);
    EXPECT_EQ(MapBuild_RegionOfPoint(triangles, qelVec3(10, 10, 25)), 0) << "a tie keeps the earlier";
    EXPECT_EQ(MapBuild_RegionOfPoint(triangles, qelVec3(10, 10, -500)), 0) << "below both, the nearer";
    // Outside every triangle: centroids (33.3, 33.3, 0), (33.3, 33.3, 50), (1033.3, 33.3, 0).
    EXPECT_EQ(MapBuild_RegionOfPoint(triangles, qelVec3(200, 200, 40)), 1);
    // About 287 from the third centroid against 785 from the first.
    EXPECT_EQ(MapBuild_RegionOfPoint(triangles, qelVec3(800, 200, 0)), 2);
    EXPECT_EQ(MapBuild_RegionOfPoint(qelArray<mapTriangle_t>(), qelVec3(0, 0, 0)), -1);
}

TEST_F(DemoActors, TheMapBuilderWritesMinusOneWithoutRegions) {
    const std::string text = "actor 1002 {\n origin 5 5 5\n}\n";
    qelMapDescription description;
    MapDescription_Parse("bare.txt", text.data(), static_cast<int32>(text.size()), description);
    qelMapBuilder builder;
    qelMapData map;
    ASSERT_TRUE(builder.Build(description, map)) << builder.Error().c_str();
    ASSERT_EQ(map.actors.Length(), 1u);
    std::string all;
    for (const mapComponentEntry_t& component : map.actors[0].components) {
        if (component.className != "qelWorldComponent") continue;
        // A semicolon after each name and value lets one search match a whole pair, so a region of
        // -10 would not pass for -1.
        for (const qelStr& text : component.properties) all += std::string(text.c_str()) + ";";
    }
    EXPECT_NE(all.find("regionID;-1;"), std::string::npos) << all;
    // The text gives only an origin, so the radius must have come from the actor's definition.
    EXPECT_NE(all.find("radius;24;"), std::string::npos) << all;
}

}  // namespace demoActorsTest

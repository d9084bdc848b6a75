// Maps written in code and loaded by the world: which actors spawn on which
// difficulty and mode with which flags and components, which regions become
// bridges, where placements stand, and how the visibility, reject and
// lightmap tables are taken.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "core/object.h"
#include "framework/dict.h"
#include "game/actors/actor.h"
#include "game/components/component.h"
#include "game/levelData/regionFlags.h"
#include "game/saves/saveManager.h"
#include "level/levelTestSupport.h"
#include "map/mapFixtures.h"
#include "meshWriter.h"
#include "zipWriter.h"

using namespace leveltest;

// A component that keeps what LoadProperties hands it.
class LevelTestComponent : public qelComponent {
    QEL_DECLARE_CLASS(LevelTestComponent)
public:
    void LoadProperties(const qelDict* dict) override {
        // Counted before the dictionary is looked at, so a call with a null dictionary shows up in
        // loads too.
        loads++;
        qelStr value;
        // speed stays as it was when there is no dictionary or no such key.
        if (dict && dict->GetString("speed", value)) speed = value.c_str();
    }
    int32 loads = 0;
    std::string speed;
};
// The map names its components by text, so the class has to be defined with the class system
// before a load can make one from "LevelTestComponent".
QEL_DEFINE_CLASS(LevelTestComponent, qelComponent);

namespace levelMapTest {

constexpr const char* MAP = "levels/test.map";

// Counter-clockwise squares of two triangles, side 100, in one region set:
// columns x rows squares from (0, 0).
qelMapData FloorMap(int32 columns, int32 rows) {
    // Keeps the tiny map's grid, sections, actors and region sets and replaces just the points and
    // regions. FloorMap(3, 2) gives 4 x 3 = 12 points and 12 regions; FloorMap(8, 8) gives 81
    // points and 128 regions.
    qelMapData map = mapfixture::TinyMap();
    map.points.Clear();
    map.regions.Clear();
    for (int32 y = 0; y <= rows; y++) {
        for (int32 x = 0; x <= columns; x++) map.points.Push({100.0f * x, 100.0f * y, 0.0f, 128.0f});
    }
    // Points were pushed row by row, so a row is columns + 1 long. With 3 columns, point (1, 1) is
    // 1 * 4 + 1 = 5. Regions store int16 indices, so the floor has to stay within 32,768 points.
    auto point = [columns](int32 x, int32 y) { return static_cast<int16>(y * (columns + 1) + x); };
    for (int32 y = 0; y < rows; y++) {
        for (int32 x = 0; x < columns; x++) {
            // The first square of a floor 3 wide becomes the triangles 0, 1, 5 and 0, 5, 4. Both
            // run counter-clockwise, as a region running clockwise is refused. The links are -1
            // throughout, even across the shared diagonal.
            map.regions.Push(mapfixture::Region(0, point(x, y), point(x + 1, y), point(x + 1, y + 1), -1, -1, -1));
            map.regions.Push(mapfixture::Region(0, point(x, y), point(x + 1, y + 1), point(x, y + 1), -1, -1, -1));
        }
    }
    return map;
}

// A record at unit scale with tid -1 and the given type and flags. The origin is left at the
// structure's default, so tests that care about the place set it themselves.
mapActorEntry_t Actor(int32 type, uint16 mapFlags) {
    mapActorEntry_t actor;
    actor.header.type = type;
    for (float& scale : actor.header.scale) scale = 1.0f;
    actor.header.tid = -1;
    actor.header.mapFlags = mapFlags;
    return actor;
}

class LevelMap : public LevelTest {
protected:
    // Writes to the same path each time, replacing the file of an earlier call, and returns what
    // the world says so that a test can expect a refusal too.
    bool Load(const qelMapData& map) {
        WriteMap(MAP, map);
        return World().LoadMap(MAP);
    }
};

// --- Actors ---------------------------------------------------------------

struct DifficultyCase {
    const char* name;
    uint8 gameMode;
    int8 difficulty;  // -1: no game-mode object
    uint16 mapFlags;
    bool spawned;
};
void PrintTo(const DifficultyCase& c, std::ostream* os) { *os << c.name; }

class ActorDifficulty : public LevelMap, public testing::WithParamInterface<DifficultyCase> {};

// The map is left with a single actor, so the actor count is the answer: 1 when spawned, 0 when
// skipped.
TEST_P(ActorDifficulty, SpawnsWhenItsMapFlagsAllowTheDifficulty) {
    const DifficultyCase& c = GetParam();
    qelMapData map = mapfixture::TinyMap();
    map.actors.Clear();
    *map.actors.PushNew() = Actor(501, c.mapFlags);
    m_game->m_gameMode = c.gameMode;
    // For -1 no difficulty is set at all, which is the case of a game without a game-mode object.
    if (c.difficulty >= 0) SetDifficulty(c.difficulty);
    ASSERT_TRUE(Load(map)) << Messages();
    EXPECT_EQ(Actors().size(), c.spawned ? 1u : 0u);
}

// The bit asked for is 1 shifted by the difficulty: hard is 2 and needs 0x4, so 0x3 is skipped;
// hardcore is 3 and needs 0x8, so 0x7 is skipped. Without a game mode, past difficulty 3, or in
// modes 1 and 5 the bits do not matter, and even flags of 0x0 spawn.
INSTANTIATE_TEST_SUITE_P(
    Table, ActorDifficulty,
    testing::Values(DifficultyCase{"hard_skips_easy_and_normal", 0, 2, 0x3, false},
                    DifficultyCase{"hard_spawns_hard", 0, 2, 0x4, true},
                    DifficultyCase{"easy_spawns_easy", 0, 0, 0x1, true},
                    DifficultyCase{"hardcore_skips_the_others", 0, 3, 0x7, false},
                    DifficultyCase{"no_game_mode_spawns_all", 0, -1, 0x0, true},
                    DifficultyCase{"difficulty_past_hardcore_spawns_all", 0, 4, 0x0, true},
                    DifficultyCase{"deathmatch_spawns_all", 1, 2, 0x3, true},
                    DifficultyCase{"mode_5_spawns_all", 5, 0, 0x0, true}),
    [](const testing::TestParamInfo<DifficultyCase>& info) { return std::string(info.param.name); });

TEST_F(LevelMap, EachMapBitSetsItsActorFlag) {
    const struct {
        uint16 mapBit;
        int32 actorFlag;
    } bits[] = {{0x1, 0x400},   {0x2, 0x800},    {0x4, 0x1000},   {0x8, 0x2000}, {0x10, 0x100},
                {0x20, 0x2},    {0x40, 0x10000}, {0x80, 0x20000}, {0x100, 0x4000}};
    // The union of the nine flags, 0x37D02. Masking with it lets an actor have other flags of its
    // own, while a second flag from this table would still show.
    int32 allFlags = 0;
    for (const auto& bit : bits) allFlags |= bit.actorFlag;
    qelMapData map = mapfixture::TinyMap();
    map.actors.Clear();
    // One actor per bit, in table order, so that actor i can be compared with bits[i] below.
    for (const auto& bit : bits) *map.actors.PushNew() = Actor(502, bit.mapBit);
    m_game->m_gameMode = 1;  // every actor spawns
    ASSERT_TRUE(Load(map)) << Messages();
    const std::vector<qelActor*> actors = Actors();
    // An ASSERT, since the loop indexes bits by the actor's position and a longer list would read
    // past the table.
    ASSERT_EQ(actors.size(), std::size(bits));
    for (size_t i = 0; i < actors.size(); i++) {
        EXPECT_EQ(actors[i]->Flags & allFlags, bits[i].actorFlag) << "map bit " << bits[i].mapBit;
        // The ID is the actor's position in the map's list, counted from zero.
        EXPECT_EQ(actors[i]->actorID, static_cast<int32>(i));
    }
}

TEST_F(LevelMap, AComponentOfTheListGetsItsDictionaryAndTheActorItsRecord) {
    qelMapData map = mapfixture::TinyMap();
    // The tiny map's own actor is changed in place; the values not set here, such as the origin's
    // y of 30 and the type 100, are checked below as they come from the fixture.
    mapActorEntry_t& actor = map.actors[0];
    actor.header.tid = 77;
    actor.header.scale[2] = 2.5f;
    actor.header.yaw = 0.5f;
    mapComponentEntry_t* component = actor.components.PushNew();
    component->className = "LevelTestComponent";
    component->hasProperties = true;
    // Properties are a flat list in which keys and values take turns: speed is 3, name is crate.
    for (const char* text : {"speed", "3", "name", "crate"}) component->properties.Push(text);
    mapComponentEntry_t* bare = actor.components.PushNew();
    bare->className = "LevelTestComponent";  // the same class again: the one component, no dictionary
    SetDifficulty(1);
    ASSERT_TRUE(Load(map)) << Messages();
    const std::vector<qelActor*> actors = Actors();
    ASSERT_EQ(actors.size(), 1u);
    EXPECT_EQ(actors[0]->TID, 77);
    EXPECT_FLOAT_EQ(actors[0]->vScale.z, 2.5f);
    EXPECT_FLOAT_EQ(actors[0]->yaw, 0.5f);
    EXPECT_FLOAT_EQ(actors[0]->vOrigin.y, 30.0f);
    EXPECT_EQ(actors[0]->Type, 100);
    // Two entries of one class end in one component, so a maintainer must not expect a component
    // for each entry of the list.
    ASSERT_EQ(actors[0]->m_pComponents.Length(), 1u);
    auto* loaded = static_cast<LevelTestComponent*>(actors[0]->m_pComponents[0]);
    EXPECT_STREQ(loaded->GetClassName(), "LevelTestComponent");
    // One call in total: the entry without properties neither calls LoadProperties again nor wipes
    // the speed read from the first.
    EXPECT_EQ(loaded->loads, 1);
    EXPECT_EQ(loaded->speed, "3");
}

// --- Bridges --------------------------------------------------------------

struct BridgeCase {
    const char* name;
    bool sharedPoint;
    bool oneWay;
    bool linked;          // the floor links to the bridge across an edge
    float floorCeiling;   // -1: the floor's set has no "Ceiling"
    bool expectBridge;
};
void PrintTo(const BridgeCase& c, std::ostream* os) { *os << c.name; }

// A floor triangle (region 0) and over it a bridge triangle 50 up (region 1).
qelMapData BridgeMap(const BridgeCase& c) {
    qelMapData map = mapfixture::TinyMap();
    map.points.Clear();
    map.regions.Clear();
    map.regionSets.Clear();
    // Without a ceiling the points carry 0, and the floor's set lacks RSF_CEILING, so that 0 must
    // not be taken for a ceiling below the bridge.
    const float ceiling = c.floorCeiling < 0.0f ? 0.0f : c.floorCeiling;
    map.points.Push({0.0f, 0.0f, 0.0f, ceiling});
    map.points.Push({100.0f, 0.0f, 0.0f, ceiling});
    map.points.Push({100.0f, 100.0f, 0.0f, ceiling});
    // The bridge's three corners lie inside the floor triangle, where y does not exceed x, and
    // none of them is a floor point. Overlap is therefore certain, and the other properties decide
    // the result.
    map.points.Push({20.0f, 10.0f, 50.0f, 0.0f});
    map.points.Push({90.0f, 10.0f, 50.0f, 0.0f});
    map.points.Push({90.0f, 80.0f, 50.0f, 0.0f});
    mapRegionSet_t floor = mapfixture::DefaultRegionSet();
    if (c.floorCeiling >= 0.0f) floor.flags = RSF_CEILING;
    mapRegionSet_t bridge = mapfixture::DefaultRegionSet();
    bridge.flags = RSF_BRIDGE;
    if (c.oneWay) bridge.flags3 = RSF3_ONEWAYBRIDGE;
    map.regionSets.Push(floor);
    map.regionSets.Push(bridge);
    // The link is made from the floor's side alone; the bridge has no link back.
    mapRegion_t floorRegion = mapfixture::Region(0, 0, 1, 2, c.linked ? 1 : -1, -1, -1);
    // A region carries its own copy of its set's flags, cut to 16 bits, so both places have to be
    // filled when a region is written by hand.
    floorRegion.flags = static_cast<uint16>(floor.flags);
    // Taking point 0 for the first corner makes the bridge share the floor's corner at (0, 0). The
    // triangle still overlaps the floor and still runs counter-clockwise, so sharing is the reason
    // for the missing link.
    mapRegion_t bridgeRegion = mapfixture::Region(1, c.sharedPoint ? 0 : 3, 4, 5, -1, -1, -1);
    bridgeRegion.flags = static_cast<uint16>(bridge.flags);
    map.regions.Push(floorRegion);
    map.regions.Push(bridgeRegion);
    return map;
}

class Bridges : public LevelMap, public testing::WithParamInterface<BridgeCase> {};

TEST_P(Bridges, AreLinkedOnlyWhereTheRulesAllow) {
    const BridgeCase& c = GetParam();
    // Clears what was recorded before, because the count is looked up by its position among the
    // lines of this load.
    m_levelSystem.developerLines.clear();
    ASSERT_TRUE(Load(BridgeMap(c))) << Messages();
    const qelRegion& floor = World().m_regions[0];
    // Must hold before m_bridges[0] is read in the next check.
    ASSERT_EQ(floor.m_bridges.Length(), c.expectBridge ? 1u : 0u);
    if (c.expectBridge) EXPECT_EQ(floor.m_bridges[0], &World().m_regions[1]);
    EXPECT_EQ(World().m_regions[1].m_bridges.Length(), 0u) << "a bridge is never its own";
    const std::string count = c.expectBridge ? "1" : "0";
    // The bridge count is the third developer line of a load. A step that logs another line
    // earlier would move it and need a new index here.
    EXPECT_EQ(m_levelSystem.developerLines[2], "qelWorld::LinkSectorBridges: " + count + " bridges linked\n");
}

// The bridge is 50 up, so a ceiling of 60 leaves it within the floor's space and a ceiling of 40
// cuts it off.
INSTANTIATE_TEST_SUITE_P(
    Table, Bridges,
    testing::Values(BridgeCase{"overlapping", false, false, false, -1.0f, true},
                    BridgeCase{"shared_point", true, false, false, -1.0f, false},
                    BridgeCase{"one_way", false, true, false, -1.0f, false},
                    BridgeCase{"already_a_link", false, false, true, -1.0f, false},
                    BridgeCase{"ceiling_above_the_bridge", false, false, false, 60.0f, true},
                    BridgeCase{"ceiling_below_the_bridge", false, false, false, 40.0f, false}),
    [](const testing::TestParamInfo<BridgeCase>& info) { return std::string(info.param.name); });

// --- Placements -----------------------------------------------------------

TEST_F(LevelMap, AQuarterTurnOfYawTurnsTheBoundsOfATenByTwentyBox) {
    // Four corners spanning 10 in x, 20 in y and 8 in z. Unequal sides are needed: with a square
    // box a quarter turn would leave the bounds unchanged and prove nothing.
    qelMeshDescription box;
    auto corner = [](float x, float y, float z) { return qelMeshFormat::skinnedVertex_t{{x, y, z}, {0, 0}, {0, 0, 1}, 0, 0}; };
    box.vertices = {corner(-5, -10, 0), corner(5, -10, 0), corner(5, 10, 8), corner(-5, 10, 8)};
    box.sections = {{"materials/box", {0, 1, 2, 0, 2, 3}}};
    // The folder has to exist before the mesh file is written into it.
    std::filesystem::create_directories(m_baseDir.Path() / "models");
    ASSERT_TRUE(WriteMeshFile(box, m_baseDir.File("models/box10x20.staticmesh").c_str()));

    qelMapData map = mapfixture::TinyMap();
    mapPlacementEntry_t& placement = map.sections[0].placements[0];
    placement.meshName = "models/box10x20.staticmesh";
    placement.record.origin = qelVec3(100.0f, 200.0f, 0.0f);
    placement.record.yaw = static_cast<float>(M_PI / 2.0);
    ASSERT_TRUE(Load(map)) << Messages();
    const qelStaticMeshPlacement& loaded = World().m_gridBounds[0].placements[0];
    // Without a loaded mesh the bounds would come from the substitute box of 64, and the numbers
    // below would say nothing about the turn.
    ASSERT_TRUE(loaded.mesh.IsValid());
    // x spans the box's 20, y its 10; each side 0.5 further.
    const float min[3] = {89.5f, 194.5f, -0.5f};
    const float max[3] = {110.5f, 205.5f, 8.5f};
    for (int axis = 0; axis < 3; axis++) {
        // Compared with a tolerance because the sine and cosine of a float quarter turn are not
        // exactly 1 and 0.
        EXPECT_NEAR(loaded.map.boundsMin[axis], min[axis], 1e-3f) << axis;
        EXPECT_NEAR(loaded.map.boundsMax[axis], max[axis], 1e-3f) << axis;
    }
    // The section takes its height from its placement, the half unit of margin included.
    EXPECT_NEAR(World().m_gridBounds[0].bounds.min.z, -0.5f, 1e-3f);
    EXPECT_NEAR(World().m_gridBounds[0].bounds.max.z, 8.5f, 1e-3f);
}

TEST_F(LevelMap, PlacementsWithoutMeshesSectionsWithoutPlacementsAndTheRunningIndex) {
    qelMapData map = mapfixture::TinyMap();
    // Three cells in a row: two placements, none, one.
    map.columns = 3;
    // The corner lists are flat, x then y for each cell, so three cells need six values in each.
    // The cells run from x 0 to 300 in steps of 100.
    map.cellMins.Clear();
    map.cellMaxs.Clear();
    for (int cell = 0; cell < 3; cell++) {
        for (float value : {100.0f * cell, 0.0f}) map.cellMins.Push(value);
        for (float value : {100.0f * cell + 100.0f, 100.0f}) map.cellMaxs.Push(value);
    }
    // A copy keeps the tiny map's mesh name, which has no file here, so both placements fall back
    // to the box of 64.
    mapPlacementEntry_t second = map.sections[0].placements[0];
    second.record.origin = qelVec3(10.0f, 20.0f, 30.0f);
    second.record.scale = qelVec3(2.0f, 1.0f, 1.0f);
    map.sections[0].placements.Push(second);
    // The middle cell gets a section without placements. The section must be there all the same,
    // since a section count unlike the grid's is refused.
    map.sections.PushNew();
    *map.sections.PushNew()->placements.PushNew() = second;
    ASSERT_TRUE(Load(map)) << Messages();

    const qelArray<qelGridSection>& sections = World().m_gridBounds;
    ASSERT_EQ(sections.Length(), 3u);
    const qelStaticMeshPlacement& missing = sections[0].placements[0];
    EXPECT_FALSE(missing.mesh.IsValid());
    // The mesh is missing: the box of 64 either way around the origin (50, 50, 0).
    EXPECT_FLOAT_EQ(missing.map.boundsMin.x, -14.5f);
    EXPECT_FLOAT_EQ(missing.map.boundsMax.y, 114.5f);
    EXPECT_FLOAT_EQ(missing.map.boundsMax.z, 64.5f);
    // The x scale of 2 doubles the box's 64 to 128, while the margin of 0.5 stays unscaled: 10 -
    // 128 - 0.5 = -118.5.
    EXPECT_FLOAT_EQ(sections[0].placements[1].map.boundsMin.x, 10.0f - 128.0f - 0.5f);
    // The index runs through the whole map and does not restart in a cell: 0 and 1 in the first, 2
    // in the third. The visibility rows use it as their bit number.
    EXPECT_EQ(sections[0].placements[0].index, 0);
    EXPECT_EQ(sections[0].placements[1].index, 1);
    EXPECT_EQ(sections[2].placements[0].index, 2);
    EXPECT_EQ(sections[1].placements.Length(), 0u);
    // A section without placements has no height to take, so it gets -1000 to 1000, and its x
    // still comes from the cell's corner.
    EXPECT_FLOAT_EQ(sections[1].bounds.min.z, -1000.0f);
    EXPECT_FLOAT_EQ(sections[1].bounds.max.z, 1000.0f);
    EXPECT_FLOAT_EQ(sections[1].bounds.min.x, 100.0f);
    // The lowest point comes from the first placement at z 0, the highest from the second at z 30,
    // so the bounds have to join both.
    EXPECT_FLOAT_EQ(sections[0].bounds.min.z, -64.5f);
    EXPECT_FLOAT_EQ(sections[0].bounds.max.z, 30.0f + 64.5f);
    // The grid spans every placement: x from -118.5 to 138.5.
    EXPECT_FLOAT_EQ(World().m_gridInfo.min.x, -118.5f);
    // The upper end is 10 + 128 + 0.5. The third cell reaches x 300, yet the grid's box ends at
    // 138.5: it follows the placements, not the cell corners.
    EXPECT_FLOAT_EQ(World().m_gridInfo.max.x, 138.5f);
    // 257 is the width from -118.5 to 138.5.
    EXPECT_FLOAT_EQ(World().m_gridInfo.scale.x, 257.0f / 20480.0f);
    EXPECT_EQ(World().m_gridInfo.blockSize[0], 3);
}

TEST_F(LevelMap, SecretSetsAreNumberedInArgumentSix) {
    qelMapData map = mapfixture::TinyMap();
    map.regionSets.Clear();
    for (uint16 flags3 : {uint16(RSF3_SECRET), uint16(0), uint16(RSF3_SECRET), uint16(RSF3_SECRET)}) {
        mapRegionSet_t set = mapfixture::DefaultRegionSet();
        set.flags3 = flags3;
        // A value that no numbering of four sets can produce, so an argument that was left alone
        // is told from one that was written.
        set.args[5] = 9;
        map.regionSets.Push(set);
    }
    ASSERT_TRUE(Load(map)) << Messages();
    // Secret sets are counted from 0 in list order. The second set is not secret: it keeps its 9
    // and uses up no number, so the third set gets 1.
    const int16 expected[] = {0, 9, 1, 2};
    for (uint32 i = 0; i < 4; i++) EXPECT_EQ(World().m_regionSets[i].args[5], expected[i]) << i;
}

TEST_F(LevelMap, RegionsMarkedInTheSaveStateAreSeenOnTheAutomap) {
    // The save state's marks belong to a map, so the game needs a current map whose file and ID
    // match the level being loaded.
    mapInfo_t* entry = m_game->m_hubInfoList.PushNew()->maps.PushNew();
    entry->levelFile = MAP;
    entry->id = 7;
    m_game->m_pCurrentMap = entry;
    m_game->m_currentMapID = 7;
    g_pSaveManager->ClearMarks();
    ASSERT_TRUE(Load(mapfixture::TinyMap())) << Messages();
    // Marking takes a loaded region, hence the first load. The second load reads the same file
    // again and has to find the mark in the save state, not in the world it replaces.
    g_pSaveManager->MarkRegion(&World().m_regions[1], true);
    ASSERT_TRUE(World().LoadMap(MAP)) << Messages();
    // The save manager and the game's current map are put back so that the mark and the entry do
    // not reach into later tests.
    g_pSaveManager->ClearMarks();
    m_game->m_pCurrentMap = nullptr;
    EXPECT_EQ(World().m_regions[0].m_flags & REGION_AUTOMAP_SEEN, 0);
    EXPECT_NE(World().m_regions[1].m_flags & REGION_AUTOMAP_SEEN, 0);
}

// A floor of 8 x 8 squares under 200 bridge triangles of sizes and places
// from a fixed sequence, some of them linked to the floor or sharing its
// points: the links made must be those of asking every candidate in turn.
TEST_F(LevelMap, BridgeLinksAreThoseOfAskingEveryCandidate) {
    qelMapData map = FloorMap(8, 8);
    mapRegionSet_t bridge = mapfixture::DefaultRegionSet();
    bridge.flags = RSF_BRIDGE;
    map.regionSets.Push(bridge);
    // A fixed seed gives the same map on each run, so a failure can be repeated.
    uint32 seed = 12345u;
    auto next = [&seed](int32 range) {
        // A linear congruential step; unsigned overflow wraps and is wanted. The lowest bits of
        // such a sequence repeat quickly, so the draw uses the bits above the first eight and
        // returns a whole number from 0 to range - 1.
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>((seed >> 8) % static_cast<uint32>(range));
    };
    for (int32 i = 0; i < 200; i++) {
        // Every eleventh starts at a floor point, and shares it.
        const int16 floorPoint = static_cast<int16>(i % 81);
        const bool shares = i % 11 == 0;
        // Free bridges start between -50 and 849, so some hang over the edge of the floor, which
        // ends at 800. A sharing one takes its place from the floor point, so that the drawn
        // corner and the shared corner agree in x and y.
        const float x = shares ? map.points[uint32(floorPoint)].x : next(900) - 50.0f;
        const float y = shares ? map.points[uint32(floorPoint)].y : next(900) - 50.0f;
        // Heights of 40 to 59 keep the bridges above the floor, and sizes of 5 to 154 let one
        // reach from part of a square to several squares.
        const float size = 5.0f + next(150), z = 40.0f + next(20);
        // Read before the three points are pushed. They are pushed for a sharing bridge too, so
        // first + 1 and first + 2 hold in both cases; its own first point just goes unused.
        const int16 first = static_cast<int16>(map.points.Length());
        map.points.Push({x, y, z, z + 100.0f});
        map.points.Push({x + size, y, z, z + 100.0f});
        // The third corner always lies size further in y, so whatever is drawn for x, the triangle
        // runs counter-clockwise and is not refused.
        map.points.Push({x + next(40), y + size, z, z + 100.0f});
        mapRegion_t region = mapfixture::Region(1, shares ? floorPoint : first, static_cast<int16>(first + 1),
                                                static_cast<int16>(first + 2),
                                                i % 7 == 0 ? static_cast<int16>(i % 128) : int16(-1), -1, -1);
        region.flags = RSF_BRIDGE;
        map.regions.Push(region);
    }
    ASSERT_TRUE(Load(map)) << Messages() << (m_levelSystem.Warnings().empty() ? "" : m_levelSystem.Warnings().back());

    qelArray<qelRegion*> candidates;
    for (qelRegion& region : World().m_regions) {
        // Region set 1 is the bridge set added above; the floor's regions are in set 0. Taken in
        // region order, which is the order the links are compared in.
        if (region.m_map.region_id == 1) candidates.Push(&region);
    }
    int32 links = 0;
    for (qelRegion& region : World().m_regions) {
        std::vector<const qelRegion*> expected;
        for (qelRegion* candidate : candidates) {
            // The expected links come from the same rule the loader uses, asked for each pair. The
            // test thus checks that the loader's search skips no pair, not the rule itself, which
            // the Bridges cases cover.
            if (qelWorldLocal::BridgesRegion(region, *candidate)) expected.push_back(candidate);
        }
        std::vector<const qelRegion*> linked(region.m_bridges.begin(), region.m_bridges.end());
        // Compares order as well as content: the links of a region have to come in rising region
        // order.
        EXPECT_EQ(linked, expected) << "region " << World().RegionIndex(&region);
        links += static_cast<int32>(expected.size());
    }
    EXPECT_GT(links, 400) << "the fixture must overlap enough to tell";
    // Searched for instead of read at a fixed position, so other developer lines do not disturb
    // this check.
    EXPECT_NE(std::find(m_levelSystem.developerLines.begin(), m_levelSystem.developerLines.end(),
                        "qelWorld::LinkSectorBridges: " + std::to_string(links) + " bridges linked\n"),
              m_levelSystem.developerLines.end());
}

// Two hundred bridges over one corner would make 39,800 links, more than
// the 64 a region that the level may take: the map is refused, naming it,
// before they are made.
TEST_F(LevelMap, BridgesOverlappingOutOfProportionAreRefusedNamingTheMap) {
    EXPECT_FALSE(Load(mapfixture::StackedBridgeMap(200)));
    EXPECT_EQ(Messages(), "qelWorld::LoadMap - invalid sectors\n");
    const std::vector<std::string> warnings = m_levelSystem.Warnings();
    ASSERT_FALSE(warnings.empty());
    // The limits grow with the level: 200 regions times 64 links is 12,800, and times 1,024 steps
    // is 204,800.
    EXPECT_EQ(warnings.back(),
              "levels/test.map: its 200 bridge regions overlap out of proportion to its 200 regions (more than 12800 "
              "links or 204800 steps)\n");
    // Forty of them link as every pair does.
    ASSERT_TRUE(Load(mapfixture::StackedBridgeMap(40))) << Messages();
    // 40 bridges make 40 x 39 = 1,560 links, under the limit of 40 x 64 = 2,560, so the map loads
    // and each region is linked to the 39 others.
    for (const qelRegion& region : World().m_regions) EXPECT_EQ(region.m_bridges.Length(), 39u);
}

// --- Visibility, reject, lightmaps -------------------------------------------

TEST_F(LevelMap, TablesWithoutRowsLoadSilentlyAndMatchingRowsAreKept) {
    ASSERT_TRUE(Load(mapfixture::TinyMap())) << Messages();
    // Tables left as they are by default mean no table and no warning. A table that gives a row
    // size but no rows is different and warns, as the RowMismatch cases show.
    EXPECT_EQ(World().m_pVisibility, nullptr);
    EXPECT_EQ(World().m_pReject, nullptr);
    for (const std::string& warning : m_levelSystem.Warnings()) ADD_FAILURE() << warning;
    EXPECT_EQ(Messages(), "");

    qelMapData map = mapfixture::TinyMap();
    map.visibility.rowBytes = 8;
    map.visibility.rowCount = 2;
    // Two rows of 8 bytes, one for each region. Row 0 is empty; byte 8 opens row 1, and its lowest
    // bit stands for placement 0. Region 1 therefore sees the placement and region 0 does not.
    for (uint8 byte : {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}) map.visibility.bytes.Push(byte);
    map.reject = map.visibility;
    // In the reject table the bits are regions, and the value 2 is bit 1. The first region asked
    // about picks the row, the second the bit.
    map.reject.bytes[8] = 2;  // region 1 sees region 1 only
    ASSERT_TRUE(Load(map)) << Messages();
    ASSERT_NE(World().m_pVisibility, nullptr);
    ASSERT_NE(World().m_pReject, nullptr);
    const qelStaticMeshPlacement* placement = &World().m_gridBounds[0].placements[0];
    EXPECT_FALSE(World().CheckVisibility(placement, &World().m_regions[0]));
    EXPECT_TRUE(World().CheckVisibility(placement, &World().m_regions[1]));
    EXPECT_FALSE(World().CheckReject(&World().m_regions[1], &World().m_regions[0]));
    EXPECT_TRUE(World().CheckReject(&World().m_regions[1], &World().m_regions[1]));
}

struct MismatchCase {
    const char* name;
    bool visibility;
    int32 rows;
    const char* warning;
};
void PrintTo(const MismatchCase& c, std::ostream* os) { *os << c.name; }

class RowMismatch : public LevelMap, public testing::WithParamInterface<MismatchCase> {};

// Rows of 8 bytes, as many as the case says (none included), for 12 regions.
TEST_P(RowMismatch, RowsUnlikeTheRegionsWarnAndLoadWithoutTheTable) {
    const MismatchCase& c = GetParam();
    // Three by two squares of two triangles make the 12 regions that the warnings name.
    qelMapData map = FloorMap(3, 2);
    // Just the chosen table is filled. The other one keeps its defaults and must add no warning,
    // since the messages are compared as a whole.
    mapBitTable_t& table = c.visibility ? map.visibility : map.reject;
    table.rowBytes = 8;
    table.rowCount = c.rows;
    // As many bytes as the row count claims, and none for 0 rows, so the table agrees with itself
    // and differs from the regions alone.
    for (int i = 0; i < 8 * c.rows; i++) table.bytes.Push(0xFF);
    ASSERT_TRUE(Load(map)) << Messages();
    EXPECT_EQ(World().m_regions.Length(), 12u);
    EXPECT_EQ(World().m_pVisibility, nullptr);
    EXPECT_EQ(World().m_pReject, nullptr);
    EXPECT_EQ(Messages(), c.warning);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RowMismatch,
    testing::Values(
        MismatchCase{"visibility", true, 10, "qelWorldLocal::LoadVisibilitySet: Vis Set / Region # mismatched (10 / 12)\n"},
        MismatchCase{"reject", false, 10, "qelWorldLocal::LoadReject: Rejects / Region # mismatched (10 / 12)\n"},
        MismatchCase{"visibility_without_rows", true, 0,
                     "qelWorldLocal::LoadVisibilitySet: Vis Set / Region # mismatched (0 / 12)\n"},
        MismatchCase{"reject_without_rows", false, 0,
                     "qelWorldLocal::LoadReject: Rejects / Region # mismatched (0 / 12)\n"}),
    [](const testing::TestParamInfo<MismatchCase>& info) { return std::string(info.param.name); });

TEST_F(LevelMap, LightmapSurfacesGetTheirPageAndBuffersAndTheSceneThePages) {
    qelMapData map = mapfixture::TinyMap();
    map.lightmaps.present = true;
    mapLightmapSection_t* section = map.lightmaps.sections.PushNew();
    // The first lookup takes page 1 and the second page 0, so a surface given its own position in
    // place of its page would be noticed.
    for (int32 page : {1, 0}) {
        mapLightmapLookup_t* lookup = section->lookups.PushNew();
        lookup->page = page;
        for (int v = 0; v < 3; v++) lookup->vertices.Push({float(v), 0.0f, 0.0f, 0.5f, 0.5f});
        for (uint16 index : {0, 1, 2}) lookup->indices.Push(index);
    }
    section->lookups[1].indices.Clear();  // no triangles: skipped
    // Each page a short raw deflate stream: the rest of the page stays zero.
    for (int page = 0; page < 2; page++) {
        // The first byte tells the pages apart: 0x01 on page 0 and 0x11 on page 1.
        const uint8 texel[4] = {static_cast<uint8>(0x10 * page + 1), 2, 3, 4};
        const std::string packed = RawDeflate(std::string(reinterpret_cast<const char*>(texel), sizeof(texel)));
        MapData_AppendBytes(*map.lightmaps.compressedPages.PushNew(), packed.data(), static_cast<int32>(packed.size()));
    }
    ASSERT_TRUE(Load(map)) << Messages();
    const qelArray<lightmapSurface_t>& surfaces = World().m_gridBounds[0].lightmapSurfaces;
    // The lookup without triangles still takes its place in the list, with both buffers invalid,
    // so surfaces and lookups keep the same numbering.
    ASSERT_EQ(surfaces.Length(), 2u);
    EXPECT_EQ(surfaces[0].page, 1);
    ASSERT_TRUE(surfaces[0].vertexBuffer.IsValid());
    ASSERT_TRUE(surfaces[0].indexBuffer.IsValid());
    EXPECT_FALSE(surfaces[1].vertexBuffer.IsValid());
    EXPECT_FALSE(surfaces[1].indexBuffer.IsValid());
    const qelArray<qelRefCountPtr<qelRHITexture>>& pages = g_renderSceneLocal.m_lightmapPages;
    ASSERT_EQ(pages.Length(), 2u);
    // Room for a full page of 2048 x 2048 texels at 4 bytes, because ReadBack delivers the whole
    // page and not the four bytes that were packed.
    std::vector<uint8> page1(2048u * 2048u * 4u);
    void* into = page1.data();
    pages[1]->ReadBack(&into);
    EXPECT_EQ(page1[0], 0x11);
    EXPECT_EQ(page1[3], 4);
    // The stream ended after four bytes, so the next texel has to be zero and not left-over
    // memory.
    EXPECT_EQ(page1[4], 0);

    // A map without lightmaps leaves the scene's pages alone.
    const qelRHITexture* kept = pages[1].Get();
    ASSERT_TRUE(Load(mapfixture::TinyMap())) << Messages();
    ASSERT_EQ(pages.Length(), 2u);
    EXPECT_EQ(pages[1].Get(), kept);
    // The surfaces belong to the world and go with the old map, unlike the pages held by the
    // scene.
    EXPECT_EQ(World().m_gridBounds[0].lightmapSurfaces.Length(), 0u);
}

}  // namespace levelMapTest

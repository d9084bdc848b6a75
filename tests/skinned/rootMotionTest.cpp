// Skinned actors on a map made by the map builder: a floor square (0..400 x
// 0..400 at height 0) with a Block square to the north (y 400..600) and no
// region to the east. The walk animation's root steps 8 units a frame along
// its -y, which the owner's half turn sends along +y at yaw 0, toward the
// Block edge. A surface hot point's effects go where the trace toward it
// ends.

#include <string>

#include "game/collision/clipFlags.h"
#include "game/components/movementComponent.h"
#include "game/levelData/regionFlags.h"
#include "game/world/region.h"
#include "skinned/skinnedTestSupport.h"
#include "tools/map/mapBuilder.h"

using namespace skinnedtest;

namespace rootMotionTest {

constexpr const char* MAP = "levels/rootmotion.map";

constexpr const char* DESCRIPTION = R"(
point a 0 0 0
point b 400 0 0
point c 400 400 0
point d 0 400 0
point n1 400 600 0
point n2 0 600 0
regionset floor {
}
regionset block {
 flag "Block"
}
rectangle floor a b c d
rectangle block d c n1 n2
)";

constexpr int32 WALK = 1;
constexpr float STEP = 8.0f;
constexpr float WALL_RADIUS = 20.0f;
// The drawn scale is taken with the fast inverse square root (within 0.2%).
constexpr float SCALE_TOLERANCE = 0.002f;

// Ten frames over three nodes; the root steps STEP along -y and rises 0.5 a
// frame, without turning. One frame a tick at speed 1.
anim_s WalkAnim() {
    anim_s anim = MakeAnim({WALK, 10, 60.0f, 3});
    for (uint32 f = 0; f < 10; f++) {
        anim.frames[0][f].translation = qelVec3(0.0f, -STEP * float(f), 0.5f * float(f));
        anim.yaw[f] = 0.0f;
    }
    return anim;
}

class RootMotionMap : public SkinnedTest {
protected:
    void SetUp() override {
        SkinnedTest::SetUp();
        qelMapDescription description;
        const std::string text = DESCRIPTION;
        MapDescription_Parse("rootmotion.txt", text.data(), static_cast<int32>(text.size()), description);
        qelMapBuilder builder;
        qelMapData map;
        ASSERT_TRUE(builder.Build(description, map)) << builder.Error().c_str();
        WriteMap(MAP, map);
        ASSERT_TRUE(leveltest::World().LoadMap(MAP)) << Messages();
        m_mesh = WriteMesh(ThreeNodes(), "models/three.skinnedmesh");
        m_anims = WriteAnims({WalkAnim()}, "anims/walk.anim");
    }

    static qelRegion* RegionAt(float x, float y) {
        return leveltest::World().FindRegionAtPoint(nullptr, qelVec3(x, y, 1000.0f));
    }
    // A walker at the point, in the region there when asked.
    qelActor* Walker(const qelVec3& origin, bool inRegion, qelActor* premade = nullptr) {
        qelActor* actor = MakeActor(m_mesh, m_anims, true, origin, premade);
        qelWorldComponent* world = World(actor);
        world->radius = WALL_RADIUS;
        world->wallRadius = WALL_RADIUS;
        world->height = 20.0f;
        if (inRegion) world->SetRegion(RegionAt(origin.x, origin.y), false);
        world->LinkArea();
        return actor;
    }
    // A walker whose movement component (added first, as in an actor's
    // definition) has the friction and velocity given.
    qelActor* Body(const qelVec3& origin, bool inRegion, float friction, const qelVec3& velocity) {
        auto* actor = new qelActor;
        actor->AddComponent(&qelMovementComponent::s_runtimeClass);
        Walker(origin, inRegion, actor);
        auto* body = static_cast<qelMovementComponent*>(actor->m_pMovementComponent);
        body->friction = friction;
        body->velocity = velocity;
        return actor;
    }
    static qelWorldComponent* World(qelActor* actor) {
        return static_cast<qelWorldComponent*>(actor->m_pWorldComponent);
    }
    void Walk(qelActor* actor, int32 ticks, int32 flags = ANF_LOOP | ANF_ROOTMOTION) {
        Track(actor)->Set(WALK, 1.0f, flags);
        for (int32 i = 0; i < ticks; i++) GameTick();
    }

    std::string m_mesh;
    std::string m_anims;
};

TEST_F(RootMotionMap, InARegionTheOwnerWalksAsACharacterUntilTheBlockEdgeStopsIt) {
    qelActor* actor = Walker({200, 300, 0}, true);
    qelRegion* floor = World(actor)->Region();
    ASSERT_NE(floor, nullptr);
    Walk(actor, 1);
    EXPECT_NEAR(actor->vOrigin.y, 300.0f + STEP, STEP * SCALE_TOLERANCE) << "one free step along +y";
    EXPECT_NEAR(actor->vOrigin.x, 200.0f, 1e-4f);
    // 30 more steps would carry it to y 548, inside the Block square: the
    // character's wall radius keeps it that far from the edge.
    for (int32 i = 0; i < 30; i++) GameTick();
    EXPECT_LE(actor->vOrigin.y, 400.0f - WALL_RADIUS + 0.1f);
    EXPECT_GT(actor->vOrigin.y, 400.0f - WALL_RADIUS - STEP);
    EXPECT_NEAR(actor->vOrigin.x, 200.0f, 1e-3f);
    EXPECT_EQ(actor->vOrigin.z, 0.0f) << "the root's rise goes to the height offset, not the origin";
    EXPECT_EQ(World(actor)->Region(), floor);
}

TEST_F(RootMotionMap, TheTracksOwnClipFlagsTakeThePlaceOfTheCharacters) {
    // Edges alone, without the wall radius: the centre reaches the edge.
    qelActor* actor = Walker({200, 300, 0}, true);
    Track(actor)->MovementClipFlags() = CF_CLIPEDGES;
    Walk(actor, 31);
    EXPECT_GT(actor->vOrigin.y, 400.0f - STEP);
    EXPECT_LE(actor->vOrigin.y, 400.0f + 0.1f);
    EXPECT_EQ(World(actor)->Region(), RegionAt(200, 390));
}

TEST_F(RootMotionMap, WithoutARegionTheStepIsAddedToTheOriginAndTheOwnerRelinked) {
    // No collision: the step crosses the Block edge, and the owner is then
    // linked into the Block region it stands in.
    qelActor* actor = Walker({200, 396, 0}, false);
    ASSERT_EQ(World(actor)->Region(), nullptr);
    Walk(actor, 1);
    EXPECT_NEAR(actor->vOrigin.y, 396.0f + STEP, STEP * SCALE_TOLERANCE);
    EXPECT_EQ(actor->vOrigin.x, 200.0f);
    EXPECT_EQ(actor->vOrigin.z, 0.0f);
    ASSERT_NE(World(actor)->Region(), nullptr);
    EXPECT_TRUE(World(actor)->Region()->m_flags & RSF_BLOCK) << "relinked into the Block square";
}

TEST_F(RootMotionMap, NoAccumulationLeavesTheOwnerAndItsHeightOffsetInARegion) {
    qelActor* actor = Walker({200, 300, 0}, true);
    qelWorldComponent* world = World(actor);
    world->heightOffset = 7.0f;
    Walk(actor, 5, ANF_LOOP | ANF_ROOTMOTION | ANF_NOACCUMULATION);
    EXPECT_EQ(actor->vOrigin, qelVec3(200, 300, 0));
    EXPECT_EQ(world->heightOffset, 7.0f) << "the root's rise is ignored too";
}

TEST_F(RootMotionMap, TheHeightOffsetFollowsTheRootAndStaysAboveTheMapsFloor) {
    qelActor* actor = Walker({200, 100, 0}, true);
    qelWorldComponent* world = World(actor);
    world->currentHeightOffset = 3.0f;
    // Frame 1: the root's rise 0.5, plus 3, less half the height 20.
    Walk(actor, 1);
    EXPECT_NEAR(world->heightOffset, 0.5f + 3.0f - 10.0f, 0.5f * SCALE_TOLERANCE);
    // Tracking the ground: the map's floor (0) under the owner's feet
    // raises the offset to them.
    world->m_flags |= WCF_TRACK_GROUND;
    GameTick();
    EXPECT_EQ(world->floorHeight, 0.0f);
    EXPECT_NEAR(world->heightOffset, 0.0f, 1e-5f);
}

TEST_F(RootMotionMap, ASurfaceHotPointsEffectsGoWhereTheTraceTowardItEnds) {
    qelMeshDescription mesh = ThreeNodes();
    // Node 0, 150 along its -x: past the map's east border once the half
    // turn sends it along +x. Mask 64, effects 3 and 5.
    mesh.hotPoints = {{{-150, 0, 5}, 64, 0, 3, 5, 0}};
    WriteMesh(mesh, "models/surface.skinnedmesh");
    WriteParticleTypes(m_baseDir, {3, 5});
    qelActor* actor = MakeActor("models/surface.skinnedmesh", "", true, qelVec3(300, 200, 0));
    qelWorldComponent* world = World(actor);
    world->SetRegion(RegionAt(300, 200), false);
    world->LinkArea();
    qelRenderMeshComponent* render = Render(actor);
    render->ToggleHotPoint(6, true);
    GameTick();
    GameTick();
    const renderMeshPose_t& set = render->RenderSet();
    const qelVec3 aim = qelVec3(-150, 0, 5) * (set.nodeMatrices[0] * set.model);
    ASSERT_GT(aim.x, 420.0f) << "the point lies outside every region";
    // The hot point fires on both ticks; each spawn makes one of each type.
    std::vector<int32> types;
    for (const qelParticle* spawn : LiveParticles()) {
        types.push_back(spawn->ParticleType());
        EXPECT_GT(spawn->vOrigin.x, 300.0f);
        EXPECT_LE(spawn->vOrigin.x, 400.0f) << "stopped at the border, short of the point";
        EXPECT_NEAR(spawn->vOrigin.y, aim.y, 0.01f);
        ASSERT_NE(spawn->m_pRegion, nullptr);
        EXPECT_FALSE(spawn->m_pRegion->m_flags & RSF_BLOCK);
        EXPECT_EQ(spawn->m_flags, 1024u);
    }
    std::sort(types.begin(), types.end());
    EXPECT_EQ(types, (std::vector<int32>{3, 3, 5, 5}));
    EXPECT_EQ(actor->vOrigin, qelVec3(300, 200, 0)) << "the trace moves nothing";
}

// The track alone is ticked: a game tick would let the movement component
// damp and spend its velocity first.
TEST_F(RootMotionMap, AnActiveMovementComponentAddsItsVelocityToTheWholeStride) {
    struct Case {
        const char* what;
        bool inRegion;
        bool active;
        int32 flags;
        qelVec3 velocity;
        qelVec3 expected;  // from (200, 300, 0), one frame of the walk
    };
    // At yaw 0 the half turn sends the root's (0, -8) step to (0, +8).
    const Case cases[] = {
        {"in a region, moved as a character", true, true, ANF_LOOP | ANF_ROOTMOTION, {3, 1, 0}, {3, 8 + 1, 0}},
        {"outside every region, added to the origin", false, true, ANF_LOOP | ANF_ROOTMOTION, {-2, 0, 5},
         {-2, 8, 5}},
        {"no accumulation: the velocity alone", true, true, ANF_LOOP | ANF_ROOTMOTION | ANF_NOACCUMULATION, {3, 1, 0},
         {3, 1, 0}},
        {"a switched-off body leaves the stride alone", true, false, ANF_LOOP | ANF_ROOTMOTION, {3, 1, 0}, {0, 8, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qelActor* actor = Body({200, 300, 0}, c.inRegion, 0.25f, c.velocity);
        actor->m_pMovementComponent->m_bActive = c.active;
        Track(actor)->Set(WALK, 1.0f, c.flags);
        Track(actor)->Tick();
        const qelVec3 moved = actor->vOrigin - qelVec3(200, 300, 0);
        EXPECT_NEAR(moved.x, c.expected.x, 1e-4f);
        EXPECT_NEAR(moved.y, c.expected.y, STEP * SCALE_TOLERANCE);
        EXPECT_NEAR(moved.z, c.expected.z, 1e-4f);
        const auto* body = static_cast<qelMovementComponent*>(actor->m_pMovementComponent);
        EXPECT_EQ(body->velocity, c.velocity) << "the stride never becomes the body's velocity";
        actor->Remove();
    }
}

// Whole game ticks, with the movement component damping the body on the
// ground each tick: the walk covers one step a tick whatever the friction.
TEST_F(RootMotionMap, AWalkCoversItsStridesWhateverTheFriction) {
    constexpr int32 TICKS = 20;  // two passes of the ten-frame walk, ending short of the Block edge
    for (const float friction : {0.25f, 0.5f, 0.8f, 1.0f}) {
        SCOPED_TRACE(friction);
        qelActor* actor = Body({200, 50, 0}, true, friction, {0, 0, 0});
        Walk(actor, TICKS);
        const qelVec3 moved = actor->vOrigin - qelVec3(200, 50, 0);
        EXPECT_NEAR(moved.x, 0.0f, 1e-3f);
        EXPECT_NEAR(moved.y, TICKS * STEP, TICKS * STEP * SCALE_TOLERANCE);
        EXPECT_EQ(moved.z, 0.0f);
        actor->Remove();
        GameTick();
    }
}

}  // namespace rootMotionTest

// The demo level's walls keep clear of the view: a puppet walked backwards
// into each wall of the start floor, and into the sides of the crawl
// passage and the doorway's posts, stops with its eye (the render view's
// origin) farther than its radius and the near clip plane from every
// triangle of every placed mesh, so that no wall fills the screen; and one
// climbing the rung wall keeps its eye as far from the rungs all the way up.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "core/cvar.h"
#include "core/jobTask.h"
#include "game/actors/actorFactory.h"
#include "game/collision/cmodel_meshTriangles.h"
#include "game/player/player.h"
#include "game/player/playerInput.h"
#include "game/player/puppet.h"
#include "game/world/gridSection.h"
#include "level/levelTestSupport.h"
#include "renderer/renderView.h"
#include "support/scopedCvar.h"

namespace demoWallsTest {

constexpr int32 PUPPET_TYPE = 20000;
// The puppet's radius and the render view's near clip plane.
constexpr float BODY_RADIUS = 16.0f;
constexpr float NEAR_PLANE = 0.1f;
// Long enough to cross the floor to its edge and press there a while.
constexpr int32 WALK_TICKS = 240;
// Long enough to walk to the rung wall and climb most of its 256.
constexpr int32 CLIMB_TICKS = 1200;

// The closest point of the triangle to p (by its regions: the corners, the
// edges, the face).
qelVec3 ClosestOnTriangle(const qelVec3& p, const qelVec3& a, const qelVec3& b, const qelVec3& c) {
    const qelVec3 ab = b - a, ac = c - a, ap = p - a;
    const float d1 = ab.Dot(ap), d2 = ac.Dot(ap);
    if (d1 <= 0.0f && d2 <= 0.0f) return a;
    const qelVec3 bp = p - b;
    const float d3 = ab.Dot(bp), d4 = ac.Dot(bp);
    if (d3 >= 0.0f && d4 <= d3) return b;
    const float vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f) return a + ab * (d1 / (d1 - d3));
    const qelVec3 cp = p - c;
    const float d5 = ab.Dot(cp), d6 = ac.Dot(cp);
    if (d6 >= 0.0f && d5 <= d6) return c;
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f) return a + ac * (d2 / (d2 - d6));
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0.0f && (d4 - d3) >= 0.0f && (d5 - d6) >= 0.0f) {
        return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    }
    const float denominator = 1.0f / (va + vb + vc);
    return a + ab * (vb * denominator) + ac * (vc * denominator);
}

struct nearest_t {
    float distance = 1e9f;
    std::string mesh;
};

// The nearest triangle of any placed mesh to the point, and its mesh's name.
nearest_t NearestPlacedTriangle(const qelVec3& point) {
    nearest_t nearest;
    for (const qelGridSection& section : g_pWorld->m_gridBounds) {
        for (const qelStaticMeshPlacement& placement : section.placements) {
            if (!placement.mesh.IsValid()) continue;
            const qelStaticMesh& mesh = *placement.mesh;
            for (const qelStaticMesh::section_t& part : mesh.m_sections) {
                CModel_ForEachTriangle(mesh, part, placement.modelMatrix,
                                       [&](const qelVec3& a, const qelVec3& b, const qelVec3& c) {
                                           const float d = point.Distance(ClosestOnTriangle(point, a, b, c));
                                           if (d >= nearest.distance) return;
                                           nearest.distance = d;
                                           nearest.mesh = mesh.GetName();
                                       });
            }
        }
    }
    return nearest;
}

class DemoWalls : public leveltest::PackedDemoLevelTest {
protected:
    void SetUp() override {
        PackedDemoLevelTest::SetUp();
        // Poses at once: no job threads run here.
        m_useTasks.emplace(jobs_useTasks, "0");
        JobTask_WaitAndFree();
        // The postures give the puppet its speeds and its eye height.
        m_game.Game().ParseDefinitionFiles();
        ASSERT_TRUE(g_pWorld->LoadMap(DEMO)) << Messages();
        // Nothing of the level's own walks into the way.
        m_game->RemoveAllGameObjects();
    }
    void TearDown() override {
        m_game->RemoveAllGameObjects();
        m_useTasks.reset();
        PackedDemoLevelTest::TearDown();
    }

    qelPuppet* SpawnPuppet(const qelVec3& from, float yaw) {
        qelRegion* region = g_pWorld->FindRegionAtPoint(nullptr, from);
        EXPECT_NE(region, nullptr);
        qelActor* actor = g_pActorFactory->Spawn(PUPPET_TYPE, from, yaw, 0, 0, true,
                                                 static_cast<int16>(region ? g_pWorld->RegionIndex(region) : -1));
        EXPECT_TRUE(actor && actor->IsKindOf(qelPuppet::s_runtimeClass));
        if (!actor || !actor->IsKindOf(qelPuppet::s_runtimeClass)) return nullptr;
        auto* puppet = static_cast<qelPuppet*>(actor);
        m_game->GetPlayer(0)->AttachPuppet(puppet, 0);
        return puppet;
    }

    // The puppet put at the point facing yaw, walked backwards (crouched
    // when asked) for a while; where its eye then stands.
    qelVec3 BackInto(const qelVec3& from, float yaw, bool crouch) {
        qelPuppet* puppet = SpawnPuppet(from, yaw);
        if (!puppet) return from;
        qelPlayer& player = *m_game->GetPlayer(0);
        for (int32 tick = 0; tick < WALK_TICKS; tick++) {
            player.m_cmd = qelPlayerInput();
            player.m_cmd.buttons = BC_BACKWARD | (crouch ? BC_CROUCH : 0);
            m_game->TickGameObjects();
        }
        qelRenderView view;
        puppet->SetupView(view);
        const qelVec3 eye = view.m_origin;
        m_game->RemoveAllGameObjects();
        return eye;
    }

    std::optional<ScopedCvar> m_useTasks;
};

struct wallCase_t {
    const char* name;
    qelVec3 from;
    float yaw;  // facing away from the wall: yaw 0 looks along +y
    bool crouch;
};

// The start floor spans x and y 0..800 with walls south, north and west;
// the crawl passage x 1000..1400, y 2480..2800 with walls along both sides
// and a roof at 48; the doorway x 1800..2000 is closed by its posts and door.
const wallCase_t CASES[] = {
    {"the start floor's south wall", {300, 100, 0}, 0.0f, false},
    {"the start floor's north wall", {300, 700, 0}, 3.141593f, false},
    {"the start floor's west wall", {100, 300, 0}, 1.570796f, false},
    {"the start floor's south-west corner", {100, 100, 0}, 0.785398f, false},
    {"the start floor's north-west corner", {100, 700, 0}, 2.356194f, false},
    {"the crawl passage's south wall", {1200, 2560, 0}, 0.0f, true},
    {"the crawl passage's north wall", {1200, 2720, 0}, 3.141593f, true},
    {"the crawl passage's roof from the west", {900, 2640, 0}, -1.570796f, false},
    {"the doorway's south post from the corner", {2100, 2510, 0}, 1.570796f, false},
    {"the doorway's north post from the corner", {2100, 2770, 0}, 1.570796f, false},
    {"the doorway's south post from the crawl entrance", {1700, 2510, 0}, -1.570796f, true},
};

TEST_F(DemoWalls, ABodyBackedIntoAWallKeepsItsEyeClearOfEveryMesh) {
    for (const wallCase_t& c : CASES) {
        const qelVec3 eye = BackInto(c.from, c.yaw, c.crouch);
        // It walked: a puppet that never moved would prove nothing.
        EXPECT_GT(std::hypot(eye.x - c.from.x, eye.y - c.from.y), 32.0f) << c.name;
        const nearest_t nearest = NearestPlacedTriangle(eye);
        EXPECT_GE(nearest.distance, BODY_RADIUS + NEAR_PLANE)
            << c.name << ": the eye at " << eye.x << " " << eye.y << " " << eye.z << " is that near " << nearest.mesh;
    }
}

// The rung wall rises from the floor at x 600 to the ledge at x 580, z 256;
// a puppet facing west on the floor before it, walking on, takes hold and
// is pulled up. Its eye is measured at every tick it holds the wall.
TEST_F(DemoWalls, AClimbingBodyKeepsItsEyeClearOfTheRungs) {
    qelPuppet* puppet = SpawnPuppet({640, 2640, 0}, -1.570796f);
    ASSERT_NE(puppet, nullptr);
    qelPlayer& player = *m_game->GetPlayer(0);
    nearest_t nearest;
    qelVec3 nearestEye;
    float highest = 0.0f;
    int32 climbingTicks = 0;
    for (int32 tick = 0; tick < CLIMB_TICKS && highest < 200.0f; tick++) {
        player.m_cmd = qelPlayerInput();
        player.m_cmd.buttons = BC_FORWARD;
        m_game->TickGameObjects();
        if (puppet->state != PS_CLIMB) continue;
        climbingTicks++;
        highest = std::max(highest, puppet->vOrigin.z);
        qelRenderView view;
        puppet->SetupView(view);
        const nearest_t here = NearestPlacedTriangle(view.m_origin);
        if (here.distance >= nearest.distance) continue;
        nearest = here;
        nearestEye = view.m_origin;
    }
    // Held on and pulled up most of the way: a body that never climbed
    // would prove nothing.
    EXPECT_GT(climbingTicks, 0);
    EXPECT_GE(highest, 200.0f);
    EXPECT_GE(nearest.distance, BODY_RADIUS + NEAR_PLANE) << "the eye at " << nearestEye.x << " " << nearestEye.y
                                                          << " " << nearestEye.z << " is that near " << nearest.mesh;
}

}  // namespace demoWallsTest

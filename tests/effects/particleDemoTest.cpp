// Our particles on the demo level as the build packed it: sparks dropped
// over the start floor fall, bounce, come to rest and die; the weapon's shot
// fired at the north wall leaves its scorch there. The runs are written to
// test-output/ for a person to read.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <vector>

#include "effects/decalScene.h"
#include "game/components/renderMeshComponent.h"
#include "game/components/staticMeshComponent.h"
#include "game/collision/cmodel_trace.h"
#include "game/decals/bloodDecals.h"
#include "game/components/worldComponent.h"
#include "game/particles/particle.h"
#include "game/particles/particleManager.h"
#include "game/player/puppet.h"
#include "game/world/world.h"
#include "level/levelTestSupport.h"
#include "math/random.h"
#include "support/particleTypes.h"

using namespace leveltest;

namespace particleDemoTest {

// The start floor is the square 0..800 at height 0; the north wall runs along y 800.
const qelVec3 START(400.0f, 400.0f, 40.0f);
constexpr float NORTH_WALL_Y = 800.0f;
constexpr int32 TICK_LIMIT = 2000;

class ParticleDemoTest : public LoadedDemoLevelTest {
protected:
    void SetUp() override {
        LoadedDemoLevelTest::SetUp();
        ForgetParticleTypes();
        qelGame::cParticleManager->Init();
    }
    void TearDown() override {
        ForgetParticleTypes();
        LoadedDemoLevelTest::TearDown();
    }
    qelParticle* Spawn(const char* name, const qelVec3& at, const qelQuat& rotation) {
        return qelGame::cParticleManager->SpawnParticles(qelStr(name), nullptr, qelVec3(0, 0, 0), at, rotation,
                                                         World().FindRegionAtPoint(nullptr, at), nullptr, -1, 0,
                                                         qelParticleManager::NET_BY_DEFINITION);
    }
    // Live particles not yet removed.
    static int32 Running() {
        int32 count = 0;
        for (const qelParticle* p : LiveParticles()) count += p->m_bRemove ? 0 : 1;
        return count;
    }
    // The demo figure (null when the level holds none).
    qelActor* Figure() {
        for (qelActor* actor : Actors()) {
            if (actor->Type == 2000) return actor;
        }
        return nullptr;
    }
    // The figure's world component, linked in the actor tree and ticked
    // once, as the level's start leaves it; null without figure or component.
    qelWorldComponent* StandingFigure(qelActor*& figure) {
        figure = Figure();
        auto* world = figure ? static_cast<qelWorldComponent*>(figure->m_pWorldComponent) : nullptr;
        if (!world) return nullptr;
        world->LinkArea();
        world->Tick();
        return world;
    }
    // One tick of every live particle, as the object list would run them.
    static void TickLive() {
        for (qelParticle* p : LiveParticles()) {
            if (!p->m_bRemove) p->Tick();
        }
    }
};

struct sparkTrack_t {
    int32 number;
    float highest = -1e30f;
    float lowest = 1e30f;
    bool fell = false;
    bool bounced = false;
    bool rested = false;
    bool died = false;
    float lastZ = 0.0f;
    float lastVz = 0.0f;
};

TEST_F(ParticleDemoTest, SparksFallBounceRestAndDie) {
    qelMath::RestoreRandomSeed(77);
    Spawn("particles/sparks.particle", START, qelQuat(0, 0, 0, 1));
    std::map<qelParticle*, sparkTrack_t> tracks;
    int32 number = 0;
    for (qelParticle* p : LiveParticles()) tracks[p].number = number++;
    ASSERT_GE(tracks.size(), 6u);
    std::filesystem::create_directories("test-output");
    std::ofstream out("test-output/particle_bounce.txt");
    int32 tick = 0;
    for (; tick < TICK_LIMIT && Running() > 0; tick++) {
        TickLive();
        for (auto& [p, track] : tracks) {
            if (track.died) continue;
            if (p->m_bRemove) {
                track.died = true;
                continue;
            }
            const qelVec3& at = p->vOrigin;
            out << tick << " " << track.number << " " << at.x << " " << at.y << " " << at.z << "\n";
            if (tick > 0 && at.z < track.lastZ) track.fell = true;
            if (track.lastVz < 0.0f && p->m_velocity.z > 0.0f) track.bounced = true;
            if (track.bounced && at.z < 1.01f && at.z >= 0.0f) track.rested = true;
            track.lowest = std::min(track.lowest, at.z);
            track.lastZ = at.z;
            track.lastVz = p->m_velocity.z;
        }
    }
    EXPECT_LT(tick, TICK_LIMIT);
    for (const auto& [p, track] : tracks) {
        SCOPED_TRACE(track.number);
        EXPECT_TRUE(track.fell);
        EXPECT_TRUE(track.bounced);
        EXPECT_TRUE(track.rested);
        EXPECT_TRUE(track.died);
        EXPECT_GE(track.lowest, 0.0f) << "never under the floor";
    }
}

TEST_F(ParticleDemoTest, TheShotAtTheNorthWallLeavesItsScorch) {
    DecalScene scene;
    qelMath::RestoreRandomSeed(78);
    qelParticle* shot = Spawn("particles/bullet.particle", START, qelQuat(0, 0, 0, 1));
    ASSERT_NE(shot, nullptr);
    // A shot aims by its owner; this one has none and is aimed north by hand.
    const float speed = std::sqrt(shot->m_velocity.UnitSq());
    EXPECT_NEAR(speed, 3000.0f, 0.5f);
    shot->m_direction = qelVec3(0.0f, 1.0f, 0.0f);
    shot->m_velocity = shot->m_direction * speed;
    for (int32 t = 0; t < 100 && !shot->m_bRemove; t++) TickLive();
    EXPECT_TRUE(shot->m_bRemove);
    std::filesystem::create_directories("test-output");
    std::ofstream out("test-output/particle_decals.txt");
    for (const decal_t& d : scene.decals) {
        out << d.texture << " at " << d.origin.x << " " << d.origin.y << " " << d.origin.z << " yaw " << d.yaw
            << " pitch " << d.pitch << " size " << d.width << " depth " << d.depth << " fade " << d.fadeDelay << "\n";
    }
    ASSERT_EQ(scene.decals.size(), 1u);
    const decal_t& scorch = scene.decals[0];
    EXPECT_EQ(scorch.texture, "textures/decals/_simpleShadow.png");
    EXPECT_LT(NORTH_WALL_Y - scorch.origin.y, 64.0f);
    EXPECT_GE(NORTH_WALL_Y - scorch.origin.y, 0.0f);
    EXPECT_NEAR(scorch.origin.x, START.x, 0.01f);
    // Sparks where it hit.
    int32 sparks = 0;
    for (const qelParticle* p : LiveParticles()) sparks += p->ParticleType() == 2 && !p->m_bRemove ? 1 : 0;
    EXPECT_GE(sparks, 6);
}

// The shot into the figure stops at it, hurts it and throws its blood: the
// gore file's drops, gore being allowed for an impact's children.
TEST_F(ParticleDemoTest, TheShotBleedsTheFigure) {
    qelActor* figure = nullptr;
    qelWorldComponent* world = StandingFigure(figure);
    ASSERT_NE(world, nullptr);
    const qelVec3 from(figure->vOrigin.x - 150.0f, figure->vOrigin.y, figure->vOrigin.z + world->height / 2.0f);
    qelParticle* shot = Spawn("particles/bullet.particle", from, qelQuat(0, 0, 0, 1));
    ASSERT_NE(shot, nullptr);
    shot->m_direction = qelVec3(1.0f, 0.0f, 0.0f);
    shot->m_velocity = shot->m_direction * 3000.0f;
    const float health = figure->Health;
    for (int32 t = 0; t < 20 && !shot->m_bRemove; t++) TickLive();
    EXPECT_TRUE(shot->m_bRemove);
    EXPECT_LT(std::fabs(shot->vOrigin.x - figure->vOrigin.x), world->radius + 51.0f) << "stopped at the figure";
    // It stops a unit out from the figure's cylinder (which a point trace
    // meets 4 units wider than its radius), where its hit (2560, that is 10
    // points) lands as a blast of 1280 x 10.24 / 256 = 51.2 units, falling
    // off with the distance g to the figure's axis.
    const float g = std::hypot(shot->vOrigin.x - figure->vOrigin.x, shot->vOrigin.y - figure->vOrigin.y);
    EXPECT_NEAR(g, world->radius + 5.0f, 0.01f);
    EXPECT_NEAR(health - figure->Health, 10.0f * (1.0f - g / (51.2f + world->radius)), 1e-3f);
    int32 drops = 0;
    for (const qelParticle* p : LiveParticles()) drops += p->ParticleType() == 233 && p->m_pInfo->bBlood ? 1 : 0;
    EXPECT_GE(drops, 6);
}

// The player's shot as the weapon fires it: owned by the puppet, from the
// blaster's muzzle (6 right, 20 ahead, 6 below the eye), turned as the
// puppet is, here facing east at the figure from near and from far. Each
// shot flies along the view and hurts the figure.
TEST_F(ParticleDemoTest, ThePuppetsShotFliesAlongItsViewIntoTheFigure) {
    qelActor* figure = nullptr;
    qelWorldComponent* world = StandingFigure(figure);
    ASSERT_NE(world, nullptr);
    for (float distance : {55.0f, 230.0f}) {
        auto* puppet = qelObject::ConstructObject<qelPuppet>();
        puppet->vOrigin = figure->vOrigin - qelVec3(distance, 0.0f, 0.0f);
        puppet->yaw = qelMath::HALF_PI;
        const qelQuat rotation = puppet->GetRotation();
        const qelMatrix turn(rotation);
        const qelVec3 forward = turn.TransformVector(qelVec3(0.0f, 1.0f, 0.0f));
        ASSERT_NEAR(forward.x, 1.0f, 1e-5f) << "the puppet faces east";
        const qelVec3 eye = puppet->vOrigin + qelVec3(0.0f, 0.0f, 51.2f);
        const qelVec3 muzzle = eye + turn.TransformVector(qelVec3(6.0f, 20.0f, -6.0f));
        qelParticle* shot = qelGame::cParticleManager->SpawnParticles(
            qelStr("particles/bullet.particle"), puppet, qelVec3(0, 0, 0), muzzle, rotation,
            World().FindRegionAtPoint(nullptr, muzzle), nullptr, -1, 0, qelParticleManager::NET_BY_DEFINITION);
        ASSERT_NE(shot, nullptr);
        EXPECT_GT(shot->m_direction.x, 0.99f) << distance;
        const float health = figure->Health;
        for (int32 t = 0; t < 20 && !shot->m_bRemove; t++) TickLive();
        EXPECT_LT(figure->Health, health) << "from " << distance << " units";
    }
}

// A particle that sticks to skinned meshes takes the figure's node closest
// to where it hit, and keeps to the point halfway between the hit and
// that node while it lives on past its life.
TEST_F(ParticleDemoTest, AStickyParticleHoldsToTheFiguresClosestNode) {
    qelActor* figure = Figure();
    ASSERT_NE(figure, nullptr);
    auto* world = static_cast<qelWorldComponent*>(figure->m_pWorldComponent);
    world->LinkArea();
    // A tick of the game poses the figure's mesh.
    figure->SpawnComponents();
    m_game->TickGameObjects();
    ASSERT_GT(static_cast<qelRenderMeshComponent*>(figure->m_pRenderMeshComponent)->RenderSet().nodeMatrices.Length(), 0u);
    m_baseDir.Write("particles/sticky.particle",
                    "fx [1] = { typeID = -1 { probability = 100 instances = 1 frames = 2 velocity = 3000 "
                    "direction = { 0 1 0 } onCollideActor = 1 bStickToSkinnedMesh = 1 } }\n");
    const qelVec3 from(figure->vOrigin.x - 150.0f, figure->vOrigin.y, figure->vOrigin.z + world->height / 2.0f);
    qelParticle* p = Spawn("particles/sticky.particle", from, qelQuat(0, 0, 0, 1));
    ASSERT_NE(p, nullptr);
    p->m_direction = qelVec3(1.0f, 0.0f, 0.0f);
    p->m_velocity = p->m_direction * 3000.0f;
    for (int32 t = 0; t < 10 && !(p->m_flags & FXF_STICK_CHAR); t++) TickLive();
    ASSERT_TRUE(p->m_flags & FXF_STICK_CHAR);
    EXPECT_EQ(p->GetTarget(), figure);
    EXPECT_GE(p->m_joint, 0);
    EXPECT_EQ(p->m_velocity, qelVec3(0, 0, 0));
    // From the next tick on it sits halfway between the hit and the node.
    TickLive();
    const qelVec3 held = p->vOrigin;
    for (int32 t = 0; t < 40; t++) TickLive();
    EXPECT_FALSE(p->m_bRemove) << "stuck, it outlives its life";
    // Only the particles tick: the figure's pose, and the point, stay.
    EXPECT_NEAR(p->vOrigin.Distance(held), 0.0f, 1e-3f);
    EXPECT_LT(p->vOrigin.Distance(figure->vOrigin), world->height + world->radius) << "on the figure";
}

// A shot that sticks in what it hits: at the 64-unit block on the start
// floor's west side (x 168 to 232 about y 400) it stops, drops its trail,
// settles, and leaves the pickup it names in its place.
TEST_F(ParticleDemoTest, AShotStuckInAMeshLeavesItsPickupAndDropsItsTrail) {
    m_baseDir.Write("particles/arrow.particle",
                    "fx [1] = { typeID = -1 { probability = 100 instances = 1 frames = 30 gravity = 0 "
                    "bPolygonCollision = 1 bStickToStaticMesh = 1 onCollideWall = 1 stickDepth = 16 "
                    "pickupType = 1101 trail = \"trails/tracer.trail\" } }\n");
    qelMath::RestoreRandomSeed(79);
    qelParticle* p = Spawn("particles/arrow.particle", qelVec3(100, 400, 32), qelQuat(0, 0, 0, 1));
    ASSERT_NE(p, nullptr);
    p->m_velocity = qelVec3(900.0f, 0.0f, 0.0f);  // 15 units a tick
    ASSERT_TRUE(p->TrailList().IsLinked()) << "it draws its trail";
    for (int32 t = 0; t < 10 && !(p->m_flags & FXF_STICK_STATIC); t++) TickLive();
    ASSERT_TRUE(p->m_flags & FXF_STICK_STATIC);
    EXPECT_FALSE(p->m_bRemove);
    EXPECT_FALSE(p->TrailList().IsLinked()) << "its trail is gone";
    EXPECT_EQ(p->m_velocity, qelVec3(0, 0, 0));
    EXPECT_EQ(p->m_direction, qelVec3(1, 0, 0));
    EXPECT_EQ(p->m_settle, 128.0f);
    EXPECT_LE(p->m_life, 0.0f);
    // One unit out from the face, then pushed back along its flight by up
    // to 0.375 of its stick depth.
    const float face = p->m_clip.vInterceptVector.x;
    EXPECT_NEAR(face, 168.0f, 1e-3f);
    EXPECT_LE(p->vOrigin.x, face - 1.0f);
    EXPECT_GT(p->vOrigin.x, face - 1.0f - 0.375f * 16.0f);
    EXPECT_EQ(p->vOrigin.y, 400.0f);
    EXPECT_TRUE(p->m_flags & FXF_BECAME_PICKUP);
    qelActor* pickup = static_cast<qelActor*>(p->m_pickupActor.Get());
    ASSERT_NE(pickup, nullptr);
    EXPECT_EQ(pickup->Type, 1101);
    // Still stuck well past its life; the pickup taken away takes it along.
    for (int32 t = 0; t < 200; t++) TickLive();
    EXPECT_FALSE(p->m_bRemove);
    EXPECT_EQ(p->m_settle, 0.0f) << "settled";
    pickup->Remove();
    TickLive();
    EXPECT_TRUE(p->m_bRemove);
}

// Blood thrown straight down on the start floor's mesh (z 0) from 100 above
// it: the decals sit back toward the wound, 0.125 of the way for sprays,
// 0.35 for splats, face down, and project past the floor.
TEST_F(ParticleDemoTest, BloodDecalsSitBackFromWhereTheirTracesHit) {
    DecalScene scene;
    qelCModelTrace trace;
    const qelVec3 wound(400.0f, 400.0f, 100.0f);
    const qelVec3 down(0.0f, 0.0f, -1.0f);
    struct Row {
        const char* what;
        bool spray;
        uint8 count;
        size_t decals;
        float z;      // P
        float depth;  // from L = z
        float fadeDelay;
        float sizes[2];
    } rows[] = {
        {"spray", true, 0, 8, 12.5f, 12.5f + 40.96f, 0.0f, {8.0f, 32.0f}},
        {"three splats", false, 3, 3, 35.0f, 70.0f, 60.0f, {64.0f, 80.0f}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        scene.decals.clear();
        if (row.spray) {
            Decals_SpawnBloodSpray(trace, wound, down, 200.0f, 0.0f, 0.0f, true);
        } else {
            Decals_SpawnBloodSplats(trace, wound, down, 200.0f, 0.0f, 0.0f, row.count, false, false);
        }
        ASSERT_EQ(scene.decals.size(), row.decals);
        for (const decal_t& d : scene.decals) {
            EXPECT_NEAR(d.origin.x, 400.0f, 1e-3f);
            EXPECT_NEAR(d.origin.y, 400.0f, 1e-3f);
            EXPECT_NEAR(d.origin.z, row.z, 1e-3f);
            EXPECT_NEAR(d.depth, row.depth, 1e-2f);
            EXPECT_EQ(d.yaw, 0.0f);
            EXPECT_NEAR(d.pitch, 1.5707964f, 1e-5f);
            EXPECT_TRUE(d.width == row.sizes[0] || d.width == row.sizes[1]) << d.width;
            EXPECT_EQ(d.fadeDelay, row.fadeDelay);
            EXPECT_TRUE(d.expireUnseen);
            EXPECT_EQ(d.greenBlood, row.spray);
        }
    }
    // Too short to reach the floor, or from nowhere: nothing.
    scene.decals.clear();
    Decals_SpawnBloodSpray(trace, wound, down, 50.0f, 0.0f, 0.0f, false);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    Decals_SpawnBloodSplats(trace, qelVec3(nan, 400.0f, 100.0f), down, 200.0f, 0.0f, 0.0f, 4, true, false);
    Decals_SpawnBloodSplats(trace, wound, qelVec3(0.0f, inf, -1.0f), 200.0f, 0.0f, 0.0f, 4, true, false);
    Decals_SpawnBloodSpray(trace, wound, qelVec3(0.0f, 0.0f, nan), 200.0f, 0.0f, 0.0f, false);
    EXPECT_TRUE(scene.decals.empty());
}

// A blood drop landing on the start floor lays one splat where it lands,
// but only from an impact entry that names a particle; green blood gives a
// green splat.
TEST_F(ParticleDemoTest, BloodDropsLaySplatsOnlyFromAnEntryNamingAParticle) {
    DecalScene scene;
    m_baseDir.Write("particles/dot.particle", "fx [1] = { typeID = -1 { probability = 100 instances = 1 frames = 5 } }\n");
    m_baseDir.Write("particles/named.particle",
                    "fx [1] = { typeID = -1 { probability = 100 instances = 1 frames = 100 gravity = 0 bBlood = 1 "
                    "onCollideFloor = 1 onImpact { particle = \"particles/dot.particle\" } } }\n");
    m_baseDir.Write("particles/bare.particle",
                    "fx [1] = { typeID = -1 { probability = 100 instances = 1 frames = 100 gravity = 0 bBlood = 1 "
                    "onCollideFloor = 1 onImpact { eventID = 21 } } }\n");
    struct Row {
        const char* name;
        uint16 flags;
        size_t splats;
        bool green;
    } rows[] = {
        {"particles/named.particle", FXF_BLOOD, 1, false},
        {"particles/named.particle", FXF_BLOOD | FXF_ALTERNATE_BLOOD, 1, true},
        {"particles/bare.particle", FXF_BLOOD, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        scene.decals.clear();
        const qelVec3 at(400.0f, 400.0f, 20.0f);
        qelParticle* drop = qelGame::cParticleManager->SpawnParticles(
            qelStr(row.name), nullptr, qelVec3(0, 0, 0), at, qelQuat(0, 0, 0, 1), World().FindRegionAtPoint(nullptr, at),
            nullptr, -1, row.flags, qelParticleManager::NET_BY_DEFINITION);
        ASSERT_NE(drop, nullptr);
        drop->m_velocity = qelVec3(0.0f, 0.0f, -600.0f);
        for (int32 t = 0; t < 10 && !drop->m_bRemove; t++) TickLive();
        ASSERT_TRUE(drop->m_bRemove) << "it hit the floor";
        ASSERT_EQ(scene.decals.size(), row.splats);
        if (row.splats == 0) continue;
        const decal_t& splat = scene.decals[0];
        EXPECT_EQ(splat.texture.rfind("textures/decals/decal_blood_splat", 0), 0u);
        EXPECT_NEAR(splat.origin.x, 400.0f, 1e-3f);
        EXPECT_NEAR(splat.origin.y, 400.0f, 1e-3f);
        EXPECT_NEAR(splat.pitch, 1.5707964f, 1e-5f) << "facing down";
        EXPECT_TRUE(splat.limitOverlap);
        EXPECT_EQ(splat.greenBlood, row.green);
    }
}

// Our demo drop, thrown north from eye height over the start floor, lands
// a couple of hundred units ahead, flashes and leaves one splat there.
TEST_F(ParticleDemoTest, TheDemoDropLandsAheadAndLeavesASplat) {
    DecalScene scene;
    qelMath::RestoreRandomSeed(80);
    const qelVec3 from(400.0f, 200.0f, 56.0f);
    qelParticle* drop = qelGame::cParticleManager->SpawnParticles(
        qelStr("particles/demo_drop.particle"), nullptr, qelVec3(0, 0, 0), from, qelQuat(0, 0, 0, 1),
        World().FindRegionAtPoint(nullptr, from), nullptr, -1, FXF_BLOOD, qelParticleManager::NET_BY_DEFINITION);
    ASSERT_NE(drop, nullptr);
    EXPECT_TRUE(drop->TrailList().IsLinked()) << "its tracer";
    qelVec3 last = drop->vOrigin;
    for (int32 t = 0; t < 240 && !drop->m_bRemove; t++) {
        last = drop->vOrigin;
        TickLive();
    }
    ASSERT_TRUE(drop->m_bRemove);
    EXPECT_GT(last.y - from.y, 100.0f);
    EXPECT_LT(last.y - from.y, 300.0f);
    int32 flashes = 0;
    for (const qelParticle* p : LiveParticles()) {
        flashes += !p->m_bRemove && p->m_pFile && p->m_pFile->name == "particles/demo_splash.particle" ? 1 : 0;
    }
    EXPECT_EQ(flashes, 1);
    ASSERT_EQ(scene.decals.size(), 1u);
    EXPECT_EQ(scene.decals[0].texture.rfind("textures/decals/decal_blood_splat", 0), 0u);
    EXPECT_NEAR(scene.decals[0].origin.y, last.y, 60.0f);
}

}  // namespace particleDemoTest

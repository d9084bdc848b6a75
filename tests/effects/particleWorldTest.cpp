// Particles set up on a level built by the map builder: spawn offsets cut
// at walls, the frames of owners and their aim, the single instance per
// owner, the near and far tests against local views, noises and the
// network roles.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "game/gameModes/gameMode.h"
#include "game/particles/particle.h"
#include "game/particles/particleManager.h"
#include "game/player/player.h"
#include "support/sessionInRole.h"
#include "network/netProtocol.h"
#include "renderer/renderView.h"
#include "support/particleTypes.h"
#include "world/worldComponentSupport.h"

using namespace worldtest;

namespace particleWorldTest {

class ParticleWorldTest : public TileLevel {
protected:
    void SetUp() override {
        TileLevel::SetUp();
        ForgetParticleTypes();
    }
    void TearDown() override {
        m_game->GetPlayer(0)->m_pView = nullptr;
        ForgetParticleTypes();
        TileLevel::TearDown();
    }

    qelStr Write(const std::string& keys) {
        static int32 s_count = 0;
        const std::string name = "particles/world" + std::to_string(s_count++) + ".particle";
        m_baseDir.Write(name, "fx [1] = { typeID = -1 { probability = 100 instances = 1 frames = 10 " + keys + " } }\n");
        return qelStr(name.c_str());
    }
    qelParticle* Spawn(const qelStr& name, const qelVec3& at, qelRegion* region, qelActor* owner = nullptr) {
        return qelGame::cParticleManager->SpawnParticles(name, owner, qelVec3(0, 0, 0), at, qelQuat(0, 0, 0, 1),
                                                         region, nullptr, -1, 0,
                                                         qelParticleManager::NET_BY_DEFINITION);
    }
    // Local player 0 looks from that point.
    void ViewFrom(const qelVec3& point) {
        m_view.m_origin = point;
        m_game->GetPlayer(0)->m_pView = &m_view;
    }

    qelRenderView m_view;
};

TEST_F(ParticleWorldTest, ASpawnOffsetStopsAtTheWall) {
    // The lower floor triangle's east edge at x = 200 has nothing behind it.
    const qelVec3 start = InLower(T_FLOOR, 10.0f);
    struct Row {
        float offset;
        float x;  // where the particle is placed
    } rows[] = {{20.0f, 170.0f}, {100.0f, 200.0f}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.offset);
        const qelStr name = Write("translation = { " + std::to_string(row.offset) + " 0 0 }");
        qelParticle* p = Spawn(name, start, Region(Lower(T_FLOOR)));
        ASSERT_NE(p, nullptr);
        EXPECT_NEAR(p->vOrigin.x, row.x, 0.5f);
        EXPECT_LE(p->vOrigin.x, 200.0f);
        EXPECT_EQ(p->vOrigin.y, start.y);
        EXPECT_EQ(p->m_pRegion, Region(Lower(T_FLOOR)));
    }
}

TEST_F(ParticleWorldTest, TheSourceFrameIsTheOwnersWorldOrientation) {
    qelActor* owner = Place(InLower(T_FLOOR, 0.0f), Lower(T_FLOOR));
    // Tilted a quarter turn about x: its forward axis (y) points straight up or down.
    WorldOf(*owner)->m_tilt = qelQuat(qelMath::HALF_PI, qelVec3(1.0f, 0.0f, 0.0f));
    const qelStr name = Write("bUseSourceOrientation = 1 direction = { 0 1 0 }");
    qelParticle* p = Spawn(name, owner->vOrigin, Region(Lower(T_FLOOR)), owner);
    ASSERT_NE(p, nullptr);
    // The frame carries the owner's origin as its translation.
    const qelVec3 turned = p->m_direction - owner->vOrigin;
    EXPECT_NEAR(std::fabs(turned.z), 1.0f, 1e-5f);
    EXPECT_NEAR(turned.y, 0.0f, 1e-5f);
    EXPECT_TRUE(p->m_flags & FXF_ATTACH_TO_PLAYER);
}

TEST_F(ParticleWorldTest, ProjectilesFlyAlongAPuppetsViewOrAimAtTargetsOrThePlayer) {
    const qelStr name = Write("bProjectile = 1 direction = { 0 1 0 }");
    const qelVec3 from = InLower(T_FLOOR, 0.0f);  // (150, 50, 0)
    // An owner puppet (standing above the spawn point): along the rotation
    // the shot was fired with, that of a view at yaw pi/2, which looks east
    // (+x).
    auto* puppet = Place<qelPuppet>(qelVec3(150.0f, 50.0f, 40.0f), Lower(T_FLOOR));
    qelParticle* p = qelGame::cParticleManager->SpawnParticles(
        name, puppet, qelVec3(0, 0, 0), from, qelGameObject::RotationFromAngles(qelMath::HALF_PI, 0.0f, 0.0f),
        Region(Lower(T_FLOOR)), nullptr, -1, 0, qelParticleManager::NET_BY_DEFINITION);
    ASSERT_NE(p, nullptr);
    EXPECT_NEAR(p->m_direction.x, 1.0f, 1e-5f);
    EXPECT_NEAR(p->m_direction.z, 0.0f, 1e-5f);
    // An owner with a target actor of height h: toward its origin raised by 0.7 h.
    qelActor* shooter = Place(qelVec3(10.0f, 5.0f, 0.0f), Lower(T_FLOOR));
    qelActor* target = Place(qelVec3(150.0f, 80.0f, 0.0f), Lower(T_FLOOR));
    WorldOf(*target)->height = 100.0f;
    shooter->SetTarget(target);
    p = Spawn(name, from, Region(Lower(T_FLOOR)), shooter);
    ASSERT_NE(p, nullptr);
    // (0, 30, 70) over its length.
    const float length = std::sqrt(30.0f * 30.0f + 70.0f * 70.0f);
    EXPECT_NEAR(p->m_direction.x, 0.0f, 1e-5f);
    EXPECT_NEAR(p->m_direction.y, 30.0f / length, 1e-5f);
    EXPECT_NEAR(p->m_direction.z, 70.0f / length, 1e-5f);
    // Neither, and no local puppet: the origin taken as a vector.
    p = Spawn(name, from, Region(Lower(T_FLOOR)));
    ASSERT_NE(p, nullptr);
    const float out = std::sqrt(150.0f * 150.0f + 50.0f * 50.0f);
    EXPECT_NEAR(p->m_direction.x, 150.0f / out, 1e-5f);
    EXPECT_NEAR(p->m_direction.y, 50.0f / out, 1e-5f);
    // Local player 0's puppet.
    m_game->GetPlayer(0)->AttachPuppet(puppet, 0);
    p = Spawn(name, from, Region(Lower(T_FLOOR)));
    ASSERT_NE(p, nullptr);
    EXPECT_NEAR(p->m_direction.z, 1.0f, 1e-5f);
}

TEST_F(ParticleWorldTest, OneLiveInstancePerOwnerRestartedUnlessTheDefinitionSaysNot) {
    qelActor* owner = Place(InLower(T_FLOOR, 0.0f), Lower(T_FLOOR));
    qelActor* other = Place(InLower(T_FLOOR, 0.0f), Lower(T_FLOOR));
    for (const char* keys : {"bActorInstance = 1", "bActorInstance = 1 bNoForcedRestart = 1"}) {
        SCOPED_TRACE(keys);
        const qelStr name = Write(keys);
        qelParticle* first = Spawn(name, owner->vOrigin, Region(Lower(T_FLOOR)), owner);
        ASSERT_NE(first, nullptr) << "the first instance spawns";
        EXPECT_FALSE(first->m_bRestart);
        EXPECT_EQ(Spawn(name, owner->vOrigin, Region(Lower(T_FLOOR)), owner), nullptr);
        EXPECT_EQ(first->m_bRestart, std::string(keys).find("NoForced") == std::string::npos);
        EXPECT_NE(Spawn(name, owner->vOrigin, Region(Lower(T_FLOOR)), other), nullptr) << "another owner's";
        EXPECT_NE(Spawn(name, owner->vOrigin, Region(Lower(T_FLOOR))), nullptr) << "no owner";
    }
}

TEST_F(ParticleWorldTest, NearAndFarSpawnsMeasureFromLocalViews) {
    const qelStr near = Write("bNoSpawnNear = 1");
    const qelStr far = Write("bNoSpawnFar = 1");
    const qelVec3 at = InLower(T_FLOOR, 0.0f);
    struct Row {
        const char* name;
        bool view;
        float distance;
        bool nearSpawns, farSpawns;
    } rows[] = {
        {"no view", false, 0.0f, true, false},
        {"204.7 away", true, 204.7f, false, true},
        {"204.9 away", true, 204.9f, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_game->GetPlayer(0)->m_pView = nullptr;
        if (row.view) ViewFrom(at + qelVec3(0.0f, 0.0f, row.distance));
        EXPECT_EQ(Spawn(near, at, Region(Lower(T_FLOOR))) != nullptr, row.nearSpawns);
        EXPECT_EQ(Spawn(far, at, Region(Lower(T_FLOOR))) != nullptr, row.farSpawns);
    }
}

TEST_F(ParticleWorldTest, AnAlertMakesANoiseInSinglePlayer) {
    const qelStr alert = Write("alert = 3");
    const qelStr quiet = Write("alert = 0");
    const qelVec3 at = InLower(T_FLOOR, 5.0f);
    SetDifficulty(1);
    auto* mode = static_cast<qelGameModeSP*>(m_game->m_pGameModeObject.Get());
    ASSERT_NE(Spawn(quiet, at, Region(Lower(T_FLOOR))), nullptr);
    EXPECT_EQ(mode->m_noiseCount, 0);
    ASSERT_NE(Spawn(alert, at, Region(Lower(T_FLOOR))), nullptr);
    EXPECT_EQ(mode->m_noiseCount, 1);
    EXPECT_EQ(mode->m_lastNoise.kind, 3);
    EXPECT_EQ(mode->m_lastNoise.origin, at);
    EXPECT_EQ(mode->m_lastNoise.radius, 1024.0f);
}

TEST_F(ParticleWorldTest, NetworkParticlesByRole) {
    SessionInRole net;
    const qelStr spawned = Write("bNetSpawned = 1 velocity = 10 direction = { 1 0 0 }");
    m_baseDir.Write("particles/net.particle", "fx [1] = { typeID = 9 { probability = 100 instances = 1 frames = 10 "
                                              "bNetSpawned = 1 velocity = 10 direction = { 1 0 0 } } }\n");
    m_baseDir.Write("particles/latched.particle",
                    "fx [1] = { typeID = 10 { probability = 100 instances = 1 frames = 10 bNetLatched = 1 } }\n");
    qelGame::cParticleManager->Load("particles/net.particle");
    const qelStr latched("particles/latched.particle");
    qelGame::cParticleManager->Load(latched.c_str());
    const qelVec3 at = InLower(T_FLOOR, 0.0f);

    net.SetRole(NETROLE_CLIENT);
    EXPECT_EQ(Spawn(spawned, at, Region(Lower(T_FLOOR))), nullptr) << "a client waits for the host";
    EXPECT_TRUE(net.commands.empty());

    net.SetRole(NETROLE_HOST);
    qelParticle* p = qelGame::cParticleManager->SpawnParticleByIndex(9, nullptr, qelVec3(0, 0, 0), at,
                                                                     qelQuat(0, 0, 0, 1), Region(Lower(T_FLOOR)),
                                                                     nullptr, 0);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(net.commands.size(), 1u) << "one message per particle";
    // Its NETID first, big-endian: none for a particle that is not latched.
    // NETID 2, type id 4, definition 1, owner 2, velocity 12, origin 12,
    // rotation 16, region 4, source 2, impact 1, flags 2 bytes.
    const SessionInRole::QueuedMessage& message = net.commands[0];
    EXPECT_EQ(message.type, NETCMD_SPAWNPARTICLE);
    ASSERT_EQ(message.data.size(), 58u);
    EXPECT_EQ(message.data[0] << 8 | message.data[1], 0xFFFF);
    EXPECT_EQ(message.data[2] << 24 | message.data[3] << 16 | message.data[4] << 8 | message.data[5], 9)
        << "the typeID";
    const uint32 velocityBits = uint32(message.data[9]) << 24 | message.data[10] << 16 | message.data[11] << 8 |
                                message.data[12];
    float velocityX = 0.0f;
    std::memcpy(&velocityX, &velocityBits, 4);
    EXPECT_EQ(velocityX, p->m_velocity.x);
    EXPECT_EQ(message.data[53] << 8 | message.data[54], 0xFFFF) << "no source particle";
    EXPECT_EQ(message.data[55], 0xFC) << "alignment 0's impact value -4";
    EXPECT_TRUE(net.Objects("NetObjAssignID").empty()) << "no id asked for a particle that is not latched";
    net.commands.clear();
    qelParticle* latchedParticle = Spawn(latched, at, Region(Lower(T_FLOOR)));
    ASSERT_NE(latchedParticle, nullptr);
    EXPECT_EQ(net.Objects("NetObjAssignID"), std::vector<qelGameObject*>{latchedParticle}) << "a latched one asks";
    ASSERT_EQ(net.commands.size(), 1u);
    // The message carries the NETID the pool gave: a fresh host's first.
    EXPECT_EQ(latchedParticle->NetID, 0);
    EXPECT_EQ(net.commands[0].data[0] << 8 | net.commands[0].data[1], 0) << "the id assigned";

    net.SetRole(NETROLE_CLIENT);
    const qelVec3 received(0.0f, 0.0f, 55.0f);
    qelParticle* made = qelGame::cParticleManager->SpawnNetParticleClient(9, 0, nullptr, received, at,
                                                                          qelQuat(0, 0, 0, 1), nullptr, -1, 0);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->m_velocity, received);
    EXPECT_EQ(qelGame::cParticleManager->SpawnNetParticleClient(9, 1, nullptr, received, at, qelQuat(0, 0, 0, 1),
                                                                nullptr, -1, 0),
              nullptr)
        << "an index the file does not have";
}

// A sprite turned about a point off its centre is drawn away from its
// origin; its impact children start where it is drawn in local player 0's
// view, but not past a wall. Alignment 1 lays the sprite in the quarter
// turn about x: its width axis stays x, its height axis turns into z.
TEST_F(ParticleWorldTest, ImpactChildrenStartWhereTheSpriteIsDrawn) {
    const qelStr child = Write("frames = 100");
    const std::string dies = "frames = 1 alignment = 1 onImpact { [10] { particle = \"" + std::string(child.c_str()) + "\" } }";
    const qelStr sprite = Write(dies);
    const qelStr mesh = Write(dies + " staticmesh = \"models/none.staticmesh\"");
    ViewFrom(qelVec3(0.0f, 0.0f, 50.0f));
    const qelVec3 at = InLower(T_FLOOR, 10.0f);  // (150, 50, 10); the wall east at x = 200
    struct Row {
        const char* what;
        const qelStr* name;
        qelVec3 pivot;    // rotation x and y
        qelVec3 offset;   // where the child starts, from the origin
        float tolerance;
    } rows[] = {
        {"centred", &sprite, qelVec3(0, 0, 0), qelVec3(0, 0, 0), 0.01f},
        {"off along its width", &sprite, qelVec3(10, 0, 0), qelVec3(-10, 0, 0), 0.01f},
        {"off along its height", &sprite, qelVec3(0, 5, 0), qelVec3(0, 0, 5), 0.01f},
        {"a static mesh is drawn at its origin", &mesh, qelVec3(10, 0, 0), qelVec3(0, 0, 0), 0.01f},
        // 30 past the wall: stopped at it.
        {"cut at the wall", &sprite, qelVec3(-80, 0, 0), qelVec3(49.5f, 0, 0), 0.5f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        DeleteLiveParticles();
        qelParticle* p = Spawn(*row.name, at, Region(Lower(T_FLOOR)));
        ASSERT_NE(p, nullptr);
        p->m_angles = row.pivot;
        for (int32 t = 0; t < 10 && !p->m_bRemove; t++) p->Tick();
        ASSERT_TRUE(p->m_bRemove);
        qelParticle* made = nullptr;
        for (qelParticle* q : LiveParticles()) made = q->m_pFile && q->m_pFile->name == child ? q : made;
        ASSERT_NE(made, nullptr);
        const qelVec3 offset = made->vOrigin - p->vOrigin;
        EXPECT_NEAR(offset.x, row.offset.x, row.tolerance);
        EXPECT_NEAR(offset.y, row.offset.y, row.tolerance);
        EXPECT_NEAR(std::fabs(offset.z), std::fabs(row.offset.z), row.tolerance);
        EXPECT_EQ(made->m_pRegion, Region(Lower(T_FLOOR)));
    }
}

}  // namespace particleWorldTest

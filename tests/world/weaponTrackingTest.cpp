// The current weapon's target tracking on a built level: the cone, the
// range, the filters, the trace to the target, teams and the order of
// candidates, with plain actors standing on the floor tile.
#include <gtest/gtest.h>

#include <cmath>

#include "game/actors/actorFx.h"
#include "game/ai/enemyAIComponent.h"
#include "game/components/renderMeshComponent.h"
#include "game/components/worldComponent.h"
#include "game/gameModes/gameMode.h"
#include "game/player/player.h"
#include "game/player/playerWeapon.h"
#include "game/player/puppet.h"
#include "renderer/renderView.h"
#include "skinned/skinnedTestSupport.h"
#include "support/glContext.h"
#include "support/scopedCvar.h"
#include "world/worldComponentSupport.h"

extern qelCvar g_weaponHightlightTrackedTargets;

using namespace worldtest;
using namespace skinnedtest;

namespace weaponTrackingTest {

constexpr float DEGREE = 0.017453292f;
// The puppet's eye (0.75 x 64 up) and the targets' centres (96 / 2) at one height.
constexpr float PUPPET_HEIGHT = 64.0f;
constexpr float TARGET_HEIGHT = 96.0f;

class WeaponTrackingTest : public SkinnedTestOver<TileLevel> {
protected:
    void SetUp() override {
        SkinnedTestOver<TileLevel>::SetUp();
        m_puppet = Place<qelPuppet>(m_eye, Lower(T_FLOOR));
        WorldOf(*m_puppet)->height = PUPPET_HEIGHT;
        m_game->m_players[0].AttachPuppet(m_puppet, 0);
        m_weapon = qelObject::ConstructObject<qelPlayerWeapon>();
        m_weapon->Spawn();
        m_weapon->m_weaponFlags |= WEAPON_ALLOWTRACKING;
        m_weapon->maxTrackingAngle = 40.0f * DEGREE;
        m_game->m_players[0].SetWeaponActor(m_weapon);
        m_game->m_players[0].m_cmd.buttons = BC_ATTACK;
    }
    void TearDown() override {
        m_game->m_pGameModeObject = qelSharedPtr<qelGameMode>();
        for (qelPlayer& player : m_game->m_players) player.Reset();
        SkinnedTestOver<TileLevel>::TearDown();
    }

    // A trackable target on the floor, distance ahead of the eye and that
    // many degrees to the side.
    template <typename ActorT = qelActor>
    ActorT* Target(float degrees, float distance = 150.0f) {
        const qelVec3 at(m_eye.x + distance * std::sin(degrees * DEGREE), m_eye.y + distance * std::cos(degrees * DEGREE),
                         0.0f);
        ActorT* target = Place<ActorT>(at, Lower(T_FLOOR));
        qelWorldComponent* world = WorldOf(*target);
        world->radius = 4.0f;
        world->height = TARGET_HEIGHT;
        world->heightOffset = 0.0f;
        world->LinkArea();
        target->Flags |= AF_ALLOWTRACKING;
        return target;
    }
    // A target drawn with a mesh, its box placed by one game tick.
    qelActor* MeshTarget(float degrees, float distance = 150.0f) {
        if (m_mesh.empty()) m_mesh = WriteMesh(ThreeNodes(), "models/target.skinnedmesh");
        const qelVec3 at(m_eye.x + distance * std::sin(degrees * DEGREE), m_eye.y + distance * std::cos(degrees * DEGREE),
                         0.0f);
        qelActor* target = MakeActor(m_mesh, "", true, at);
        qelWorldComponent* world = WorldOf(*target);
        world->SetRegionIndex(Lower(T_FLOOR), false);
        world->radius = 4.0f;
        world->height = TARGET_HEIGHT;
        world->heightOffset = 0.0f;
        world->LinkArea();
        target->Flags |= AF_ALLOWTRACKING;
        GameTick();
        m_weapon->SetTarget(nullptr);
        return target;
    }
    void MakeMultiplayer() {
        m_game->m_gameMode = GM_DEATHMATCH;
        m_weapon->m_weaponFlags |= WEAPON_ALLOWTRACKINGMULTI;
    }
    qelGameObject* Tracked() {
        m_weapon->Tick();
        return m_weapon->GetTarget();
    }

    const qelVec3 m_eye{100.0f, 20.0f, 0.0f};
    std::string m_mesh;
    qelPuppet* m_puppet = nullptr;
    qelPlayerWeapon* m_weapon = nullptr;
};

TEST_F(WeaponTrackingTest, TheConeDecides) {
    struct row_t {
        float degrees;
        bool tracked;
    };
    for (const row_t& row : {row_t{0.0f, true}, row_t{19.0f, true}, row_t{-19.0f, true}, row_t{21.0f, false},
                             row_t{-21.0f, false}}) {
        qelActor* target = Target(row.degrees);
        EXPECT_EQ(Tracked() == target, row.tracked) << row.degrees;
        target->Remove();
        m_weapon->SetTarget(nullptr);
    }
}

TEST_F(WeaponTrackingTest, TheAimBendsToTheTarget) {
    Tracked();
    EXPECT_NEAR(m_weapon->aimDirection.x, 0.0f, 1e-5f);
    EXPECT_NEAR(m_weapon->aimDirection.y, 1.0f, 1e-5f);
    Target(15.0f);
    ASSERT_NE(Tracked(), nullptr);
    // The direction to the target, within the one Newton step's error.
    EXPECT_NEAR(m_weapon->aimDirection.x, std::sin(15.0f * DEGREE), 2e-3f);
    EXPECT_NEAR(m_weapon->aimDirection.y, std::cos(15.0f * DEGREE), 2e-3f);
    EXPECT_NEAR(m_weapon->aimDirection.z, 0.0f, 1e-4f);
}

TEST_F(WeaponTrackingTest, FlagsThatForbidTracking) {
    for (int32 flags : {AF_HIDDEN, AF_DEAD}) {
        qelActor* target = Target(0.0f);
        target->Flags |= flags;
        EXPECT_EQ(Tracked(), nullptr) << flags;
        target->Remove();
    }
    qelActor* untrackable = Target(0.0f);
    untrackable->Flags &= ~AF_ALLOWTRACKING;
    EXPECT_EQ(Tracked(), nullptr);
    untrackable->Remove();

    // A weapon that may not track in this game only aims.
    Target(0.0f);
    m_weapon->m_weaponFlags &= ~WEAPON_ALLOWTRACKING;
    EXPECT_EQ(Tracked(), nullptr);
}

TEST_F(WeaponTrackingTest, TheNearestToTheAimWinsAndTheEarlierOnATie) {
    Target(12.0f);
    qelActor* nearer = Target(-8.0f);
    EXPECT_EQ(Tracked(), nearer);
    m_weapon->SetTarget(nullptr);
    nearer->Remove();
    qelActor* first = Target(5.0f, 120.0f);
    Target(-5.0f, 120.0f);
    EXPECT_EQ(Tracked(), first);
}

TEST_F(WeaponTrackingTest, ATeamMateIsSkippedInATeamGame) {
    auto* mate = Target<qelPuppet>(0.0f);
    m_game->m_players[1].AttachPuppet(mate, 1);
    m_game->m_players[0].m_team = 2;
    m_game->m_players[1].m_team = 2;
    m_game->m_pGameModeObject = qelSharedPtr<qelGameMode>(new qelGameModeTDM);
    EXPECT_EQ(Tracked(), nullptr);
    m_game->m_players[1].m_team = 3;
    EXPECT_EQ(Tracked(), mate);
}

TEST_F(WeaponTrackingTest, ReleasingAttackDropsTheTargetBeforeTheSearchTakesItAgain) {
    qelActor* target = Target(0.0f);
    ASSERT_EQ(Tracked(), target);
    m_game->m_players[0].m_cmd.buttons = 0;
    EXPECT_EQ(Tracked(), target) << "still in the cone: taken again the same tick";
    target->Flags |= AF_HIDDEN;
    EXPECT_EQ(Tracked(), nullptr);
}

TEST_F(WeaponTrackingTest, TheRangeEndsAt4096) {
    struct row_t {
        float distance;
        bool tracked;
    };
    for (const row_t& row : {row_t{4095.9f, true}, row_t{4096.0f, false}}) {
        qelActor* target = Target(0.0f, row.distance);
        EXPECT_EQ(Tracked() == target, row.tracked) << row.distance;
        target->Remove();
        m_weapon->SetTarget(nullptr);
    }
}

// What the owner cannot see is left alone in single player: the mesh's last
// occlusion verdict and the owner's view decide. A network game asks neither.
TEST_F(WeaponTrackingTest, OccludedOrOutOfViewIsNeverTrackedInSinglePlayer) {
    qelActor* occluded = MeshTarget(0.0f);
    auto* render = static_cast<qelRenderMeshComponent*>(occluded->m_pRenderMeshComponent);
    ASSERT_NE(render->Mesh(), nullptr);
    ASSERT_NE(render->OcclusionQuery(), nullptr);
    EXPECT_EQ(Tracked(), occluded) << "seen";
    m_weapon->SetTarget(nullptr);
    render->OcclusionQuery()->m_bLastOccluded = true;
    EXPECT_EQ(Tracked(), nullptr);

    MakeMultiplayer();
    EXPECT_EQ(Tracked(), occluded);
    m_game->m_gameMode = GM_SINGLEPLAYER;
    m_weapon->SetTarget(nullptr);
    occluded->Remove();

    // A view whose one plane keeps only what lies within 100 units along +y.
    qelRenderView view;
    view.m_planes[0][1] = -1.0f;
    view.m_planes[0][3] = m_eye.y + 100.0f;
    m_game->m_players[0].m_pView = &view;
    qelActor* beyond = MeshTarget(0.0f, 150.0f);
    EXPECT_EQ(Tracked(), nullptr);
    qelActor* within = MeshTarget(10.0f, 60.0f);
    EXPECT_EQ(Tracked(), within);
    m_weapon->SetTarget(nullptr);
    within->Remove();
    MakeMultiplayer();
    EXPECT_EQ(Tracked(), beyond);
    m_game->m_players[0].m_pView = nullptr;
}

TEST_F(WeaponTrackingTest, SomethingInTheWayHidesTheTarget) {
    Target(0.0f, 300.0f);
    qelActor* wall = MeshTarget(0.0f, 120.0f);
    wall->Flags &= ~AF_ALLOWTRACKING;
    WorldOf(*wall)->radius = 40.0f;
    WorldOf(*wall)->LinkArea();
    EXPECT_EQ(Tracked(), nullptr);
    wall->Remove();
    EXPECT_NE(Tracked(), nullptr);
}

// The guided projectiles track only what the AI marks for them; any other
// weapon tracks an AI actor whatever its flags.
TEST_F(WeaponTrackingTest, GuidedProjectilesNeedTheAIFlag) {
    qelActor* enemy = Target(0.0f);
    auto* ai = static_cast<qelEnemyAIComponent*>(enemy->AddComponent(&qelEnemyAIComponent::s_runtimeClass));
    struct row_t {
        int16 projectile;
        uint32 aiFlags;
        bool tracked;
    };
    const row_t rows[] = {{11, 0, false}, {297, 0, false}, {11, 0x400, true},
                          {297, 0x400, true}, {12, 0, true}, {-1, 0, true}};
    for (const row_t& row : rows) {
        m_weapon->projectileParticle = row.projectile;
        ai->m_aiFlags = row.aiFlags;
        m_weapon->SetTarget(nullptr);
        EXPECT_EQ(Tracked() == enemy, row.tracked) << row.projectile << " " << row.aiFlags;
    }
}

// The outline of the player's effects starts on the target every tick it is
// tracked, with the cvar, in single player only.
TEST_F(WeaponTrackingTest, TheTrackedTargetIsOutlined) {
    m_baseDir.Write("actorfx/player.qafx", ReadGameDataFile("actorfx/player.qafx"));
    g_pActorFxManager->Load("actorfx/player.qafx");
    qelActor* target = Target(0.0f);
    ASSERT_EQ(Tracked(), target);
    EXPECT_TRUE(target->fxState.running);
    EXPECT_STREQ(target->fxState.programName.c_str(), "_eventHightlightTrackTarget");
    target->fxState.Run(*target);
    EXPECT_TRUE(target->fxState.outlineOn);
    EXPECT_EQ(target->fxState.outlineColor, qelVec3(255.0f, 0.0f, 255.0f));
    EXPECT_FLOAT_EQ(target->fxState.outlineThickness, 2.0f);
    // Started afresh each tick: the wait never runs out while tracked.
    for (int32 tick = 0; tick < 10; tick++) {
        Tracked();
        target->fxState.Run(*target);
    }
    EXPECT_TRUE(target->fxState.outlineOn);

    struct row_t {
        const char* cvar;
        bool multiplayer;
    };
    for (const row_t& row : {row_t{"0", false}, row_t{"1", true}}) {
        target->fxState.Reset();
        target->fxState.running = false;
        ScopedCvar highlight(g_weaponHightlightTrackedTargets, row.cvar);
        if (row.multiplayer) MakeMultiplayer();
        EXPECT_EQ(Tracked(), target) << row.cvar;
        EXPECT_FALSE(target->fxState.running) << row.cvar;
    }
    g_pActorFxManager->Clear();
}

}  // namespace weaponTrackingTest

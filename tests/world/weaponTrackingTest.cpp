// The current weapon's target tracking on a built level: the cone, the
// range, the filters, the trace to the target, teams and the order of
// candidates, with plain actors standing on the floor tile.
#include <gtest/gtest.h>

#include <cmath>

#include "game/components/worldComponent.h"
#include "game/gameMode.h"
#include "game/player/player.h"
#include "game/player/playerWeapon.h"
#include "game/player/puppet.h"
#include "skinned/skinnedTestSupport.h"
#include "world/worldComponentSupport.h"

using namespace worldtest;
using namespace skinnedtest;

namespace {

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
    qelGameObject* Tracked() {
        m_weapon->Tick();
        return m_weapon->GetTarget();
    }

    const qelVec3 m_eye{100.0f, 20.0f, 0.0f};
    qelPuppet* m_puppet = nullptr;
    qelPlayerWeapon* m_weapon = nullptr;
};

}  // namespace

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

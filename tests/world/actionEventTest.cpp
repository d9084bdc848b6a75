// Level action events on a test level: the event types' dispatch and the
// damage events' fall-off, measured through the damage records the targets
// receive.
#include <gtest/gtest.h>

#include <vector>

#include <cmath>

#include "core/cvar.h"
#include "game/components/modeStateComponent.h"
#include "game/events/event.h"
#include "game/levelData/regionFlags.h"
#include "game/particles/particleManager.h"
#include "game/screenShake/screenShake.h"
#include "world/worldComponentSupport.h"

using namespace worldtest;

namespace actionEventTest {

class ActionEventTest : public TileLevel {
protected:
    void SetUp() override {
        TileLevel::SetUp();
        qelActionEvent::Recorded().Clear();
    }
    // A plain actor of scale 1 without components: events centre on its origin.
    qelActor* Instigator(const qelVec3& origin) {
        auto* actor = qelObject::ConstructObject<qelActor>();
        actor->vOrigin = origin;
        actor->Spawn();
        return actor;
    }
    // A target of radius 10, in the actor tree, whose damage records the log keeps.
    template <typename ActorT = qelActor>
    ActorT* Target(const qelVec3& origin, int32 region, EventLog& log) {
        ActorT* target = Place<ActorT>(origin, region);
        WorldOf(*target)->radius = TARGET_RADIUS;
        // Linked in the actor tree as a level's spawn links it.
        WorldOf(*target)->LinkArea();
        log.ListenForDamage(*target);
        return target;
    }
    static void Run(qelGameObject* instigator, int32 type, float a0, float a1) {
        const float args[8] = {a0, a1, 0, 0, 0, 0, 0, 0};
        qelActionEvent::RunAction(instigator, nullptr, type, args, qelVec3(0.0f, 0.0f, 0.0f));
    }

    static constexpr float TARGET_RADIUS = 10.0f;
};

// Type 17, argument 0 100 and argument 1 512: a 4-unit half-size, 2 points
// doubled for the explosion, falling linearly to 0 at 4 + 10 units.
// Outside a test that asks for them, no trail grows: a game running for
// hours fires an event every tick.
TEST(ActionEventTrails, KeepNothingUnlessATestRecords) {
    const float args[8] = {1.0f, 2.0f, 3.0f, 4.0f};
    const qelVec3 zero(0.0f, 0.0f, 0.0f);
    for (int32 i = 0; i < 100; i++) qelActionEvent::RunAction(nullptr, nullptr, 21, args, zero);
    EXPECT_EQ(qelActionEvent::Recorded().Length(), 0u);

    ScopedEventTrails trails;
    qelActionEvent::RunAction(nullptr, nullptr, 21, args, zero);
    EXPECT_EQ(qelActionEvent::Recorded().Length(), 1u);
}

TEST_F(ActionEventTest, ExplosionFallsOffLinearlyToTheTargetsEdge) {
    struct row_t {
        float distance;
        float hits;  // 0: no hit
    };
    const row_t rows[] = {{0.0f, 4.0f}, {3.5f, 3.0f}, {7.0f, 2.0f}, {10.5f, 1.0f}, {14.0f, 0.0f}, {20.0f, 0.0f}};
    qelActor* instigator = Instigator(qelVec3(50.0f, 150.0f, 0.0f));
    for (const row_t& row : rows) {
        EventLog log;
        qelActor* target = Target(qelVec3(50.0f + row.distance, 150.0f, 0.0f), Upper(T_FLOOR), log);
        Run(instigator, 17, 100.0f, 512.0f);
        if (row.hits == 0.0f) {
            EXPECT_TRUE(log.damage.empty()) << "at " << row.distance;
        } else {
            ASSERT_EQ(log.damage.size(), 1u) << "at " << row.distance;
            EXPECT_NEAR(log.damage[0].hits, row.hits, 1e-4f) << "at " << row.distance;
            EXPECT_EQ(log.damage[0].flags, static_cast<uint32>(DF_EXPLOSIVE));
            EXPECT_FLOAT_EQ(log.damage[0].radius, 4.0f);
            EXPECT_EQ(log.damage[0].source, instigator);
            EXPECT_EQ(log.damage[0].boneID, -1);
            EXPECT_EQ(log.damage[0].extra, -1) << "no weapon";
            EXPECT_FLOAT_EQ(log.damage[0].hitValues[1], 512.0f);
        }
        target->Remove();
    }
}

TEST_F(ActionEventTest, AreaDamageKinds) {
    qelActor* instigator = Instigator(qelVec3(150.0f, 50.0f, 0.0f));
    {
        // A negative size reads as 32767 minus it: 32768 x 0.04 = 1310.72.
        EventLog log;
        qelActor* far = Target(qelVec3(1350.0f, 50.0f, 0.0f), Lower(T_CRAWL), log);
        Run(instigator, 3, -1.0f, 512.0f);
        ASSERT_EQ(log.damage.size(), 1u);
        EXPECT_NEAR(log.damage[0].hits, 2.0f * (1.0f - 1200.0f / 1320.72f), 1e-4f);
        EXPECT_EQ(log.damage[0].flags, static_cast<uint32>(DF_NORMAL));
        far->Remove();
    }
    {
        // Between puppets in a network game the hit counts three times.
        qelPuppet* shooter = Place<qelPuppet>(qelVec3(150.0f, 50.0f, 0.0f), Lower(T_FLOOR));
        EventLog log;
        qelPuppet* hit = Target<qelPuppet>(qelVec3(150.0f, 50.0f, 0.0f), Lower(T_FLOOR), log);
        m_game->m_bNetworkGame = true;
        Run(shooter, 17, 100.0f, 512.0f);
        m_game->m_bNetworkGame = false;
        Run(shooter, 17, 100.0f, 512.0f);
        ASSERT_EQ(log.damage.size(), 2u);
        EXPECT_FLOAT_EQ(log.damage[0].hits, 12.0f);
        EXPECT_FLOAT_EQ(log.damage[1].hits, 4.0f);
        hit->Remove();
        shooter->Remove();
    }
    {
        // A point-sized blast on a zero-radius target's axis hits in full.
        EventLog log;
        qelActor* thin = Target(qelVec3(150.0f, 50.0f, 0.0f), Lower(T_FLOOR), log);
        WorldOf(*thin)->radius = 0.0f;
        Run(instigator, 3, 0.0f, 512.0f);
        ASSERT_EQ(log.damage.size(), 1u);
        EXPECT_FLOAT_EQ(log.damage[0].hits, 2.0f);
        thin->Remove();
    }
    {
        // No damage: only a shot listener hears the hit, and the health stays.
        EventLog listened;
        EventLog deaf;
        qelActor* listener = Target(qelVec3(150.0f, 50.0f, 0.0f), Lower(T_FLOOR), listened);
        qelActor* plain = Target(qelVec3(150.0f, 50.0f, 0.0f), Lower(T_FLOOR), deaf);
        listener->Flags |= AF_NODAMAGE | AF_HASSHOTLISTENER;
        plain->Flags |= AF_NODAMAGE;
        Run(instigator, 19, 100.0f, 512.0f);
        ASSERT_EQ(listened.damage.size(), 1u);
        EXPECT_EQ(listened.damage[0].flags, static_cast<uint32>(DF_EXTREME));
        EXPECT_TRUE(deaf.damage.empty());
        EXPECT_FLOAT_EQ(listener->Health, 1000.0f);
    }
}

TEST_F(ActionEventTest, RadialDamageReachesOnlyTheTarget) {
    qelActor* instigator = Instigator(qelVec3(50.0f, 150.0f, 0.0f));
    EventLog log;
    EventLog bystander;
    qelActor* target = Target(qelVec3(150.0f, 50.0f, 0.0f), Lower(T_FLOOR), log);
    Target(qelVec3(50.0f, 150.0f, 0.0f), Upper(T_FLOOR), bystander);
    const float args[8] = {100.0f, 512.0f};
    qelActionEvent::RunAction(instigator, target, 2, args, qelVec3(0.0f, 0.0f, 0.0f));
    qelActionEvent::RunAction(instigator, nullptr, 2, args, qelVec3(0.0f, 0.0f, 0.0f));
    ASSERT_EQ(log.damage.size(), 1u);
    EXPECT_FLOAT_EQ(log.damage[0].hits, 2.0f) << "no fall-off for a radial hit";
    EXPECT_FLOAT_EQ(log.damage[0].radius, 4.0f);
    EXPECT_TRUE(bystander.damage.empty());
}

TEST_F(ActionEventTest, Types) {
    qelCvar* dev = &developer;
    dev->SetInt(1);
    qelActor* instigator = Instigator(qelVec3(50.0f, 150.0f, 0.0f));
    m_levelSystem.Forget();
    // Unknown types warn, 21 is silent.
    for (int32 type : {5, 10, 14, 16, 18, 20, 35, -1, 21}) Run(instigator, type, 0.0f, 0.0f);
    std::vector<std::string> expected;
    for (int32 type : {5, 10, 14, 16, 18, 20, 35, -1}) {
        expected.push_back("qelActionEvent::RunAction: Event type " + std::to_string(type) + " needs to be identified\n");
    }
    EXPECT_EQ(m_levelSystem.Warnings(), expected);
    // The voice line prints with developer set.
    Run(instigator, 30, 7.0f, 0.0f);
    ASSERT_FALSE(m_levelSystem.developerLines.empty());
    EXPECT_EQ(m_levelSystem.developerLines.back(), "Playing RAX sample ID: 7\n");
    // Spawning an unknown type warns through the game.
    Run(instigator, 28, 99999.0f, 2.0f);
    EXPECT_NE(Messages().find("Action_Spawn - Unknown type ID (99999)\n"), std::string::npos) << Messages();
    // Shakes: the vector (a0, a2, a1), at the instigator, radius a3 x 10.24;
    // nothing without an instigator.
    const auto shakesAfter = [](qelGameObjectNode* from) {
        std::vector<qelScreenShakeEmitter*> found;
        for (qelGameObjectNode* node = from->next; node != &qelGameObject::List(); node = node->next) {
            if (node->owner->IsKindOf(qelScreenShakeEmitter::s_runtimeClass)) {
                found.push_back(static_cast<qelScreenShakeEmitter*>(node->owner));
            }
        }
        return found;
    };
    qelGameObjectNode* const beforeShakes = qelGameObject::List().prev;
    const float shake[8] = {1.0f, 2.0f, 3.0f, 4.0f};
    qelActionEvent::RunAction(instigator, nullptr, 12, shake, qelVec3(0.0f, 0.0f, 0.0f));
    qelActionEvent::RunAction(instigator, nullptr, 13, shake, qelVec3(0.0f, 0.0f, 0.0f));
    qelActionEvent::RunAction(nullptr, nullptr, 13, shake, qelVec3(0.0f, 0.0f, 0.0f));
    const std::vector<qelScreenShakeEmitter*> shakes = shakesAfter(beforeShakes);
    ASSERT_EQ(shakes.size(), 2u);
    EXPECT_EQ(shakes[0]->m_amplitude, qelVec3(0.1f, 0.3f, 0.2f));
    EXPECT_FLOAT_EQ(shakes[0]->m_radius, 40.96f);
    EXPECT_EQ(shakes[0]->vOrigin, instigator->vOrigin);
    EXPECT_TRUE(shakes[0]->m_bSine);
    EXPECT_FALSE(shakes[1]->m_bSine);
    // 34 removes the instigator; without one it does nothing.
    Run(nullptr, 34, 0.0f, 0.0f);
    Run(instigator, 34, 0.0f, 0.0f);
    EXPECT_TRUE(instigator->IsStale());
    // In the level editor nothing runs at all, not even the warnings.
    qelActor* other = Instigator(qelVec3(50.0f, 150.0f, 0.0f));
    m_levelSystem.Forget();
    qelActionEvent::Recorded().Clear();
    m_game->m_gameState = GAMESTATE_EDITOR;
    Run(other, 35, 0.0f, 0.0f);
    Run(other, 34, 0.0f, 0.0f);
    m_game->m_gameState = GS_LEVEL;
    EXPECT_TRUE(m_levelSystem.Warnings().empty());
    EXPECT_FALSE(other->IsStale());
    EXPECT_EQ(qelActionEvent::Recorded().Length(), 0u);
    dev->SetInt(0);
}

// Type 33 alerts nearby enemies that have an AI and a mode machine and no
// script, then explodes.
TEST_F(ActionEventTest, AlertSwitchesEligibleEnemiesToMode55) {
    qelActor* instigator = Instigator(qelVec3(150.0f, 50.0f, 0.0f));
    struct row_t {
        const char* name;
        float distance;
        int32 flags;
        bool ai;
        bool alerted;
    };
    const row_t rows[] = {
        {"near enemy", 70.0f, 0, true, true},      {"beyond 0.08 x 1000", 90.0f, 0, true, false},
        {"no AI", 10.0f, 0, false, false},         {"hidden", 10.0f, AF_HIDDEN, true, false},
        {"dead", 10.0f, AF_DEAD, true, false},     {"no damage", 10.0f, AF_NODAMAGE, true, false},
    };
    std::vector<qelModeStateComponent*> modes;
    for (const row_t& row : rows) {
        qelActor* enemy = Place(qelVec3(150.0f + row.distance, 50.0f, 0.0f), -1);
        enemy->Flags |= row.flags;
        if (row.ai) enemy->AddComponent(&qelEnemyAIComponent::s_runtimeClass);
        modes.push_back(static_cast<qelModeStateComponent*>(enemy->AddComponent(&qelModeStateComponent::s_runtimeClass)));
    }
    Run(instigator, 33, 1000.0f, 0.0f);
    for (size_t i = 0; i < modes.size(); i++) {
        EXPECT_EQ(modes[i]->Mode() == 55, rows[i].alerted) << rows[i].name;
    }
}

// Arguments from files become ids by truncation; what cannot be one is
// clamped first.
TEST(ActionArgs, IdsFromFloats) {
    EXPECT_EQ(actionArgs_t::ToInt(7.9f), 7);
    EXPECT_EQ(actionArgs_t::ToInt(-7.9f), -7);
    EXPECT_EQ(actionArgs_t::ToInt(NAN), 0);
    EXPECT_EQ(actionArgs_t::ToInt(INFINITY), 0);
    EXPECT_EQ(actionArgs_t::ToInt(-INFINITY), 0);
    EXPECT_EQ(actionArgs_t::ToInt(-1e20f), INT32_MIN);
    EXPECT_EQ(actionArgs_t::ToInt(1e20f), 2147483520);
}

// Switchable regions of one tag block and clear together; others stay.
TEST_F(ActionEventTest, FloodBlocksSwitchableRegionsOfTheTag) {
    qelRegion* lower = Region(Lower(T_FLOOR));
    qelRegion* upper = Region(Upper(T_FLOOR));
    lower->m_pRegionSet->tagID = 5;
    lower->m_flags |= 0x2;
    upper->m_flags |= 0x2;
    qelRegion::FloodSetBlocked(lower, false, 5);
    lower->ClearMark();
    EXPECT_TRUE(lower->m_flags & 0x4);
    EXPECT_EQ(upper->m_pRegionSet == lower->m_pRegionSet, (upper->m_flags & 0x4) != 0) << "same set, same tag";
    EXPECT_FALSE(lower->m_flags & REGION_VISITED);
    EXPECT_FALSE(upper->m_flags & REGION_VISITED);
    qelRegion::FloodSetBlocked(lower, true, 5);
    lower->ClearMark();
    EXPECT_FALSE(lower->m_flags & 0x4);
    EXPECT_FALSE(upper->m_flags & 0x4);
}

}  // namespace actionEventTest
// Screen shakes: the decay of each axis, how long a shake lasts, the view
// offset it adds to local player 0 (weighted by distance, summed over
// emitters and bounded by the eye height), the pool and the saved record.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/blockArchive.h"
#include "game/components/playerSpringBobComponent.h"
#include "game/player/player.h"
#include "game/player/puppet.h"
#include "game/saves/saveManager.h"
#include "game/screenShake/screenShake.h"
#include "math/random.h"
#include "renderer/renderView.h"
#include "support/standInGame.h"

namespace screenShakeTest {

constexpr float DEG = 3.14159265358979323846f / 180.0f;

class ScreenShakeTest : public testing::Test {
protected:
    ScreenShakeTest() {
        for (qelPlayer& player : m_game->m_players) player.m_viewOffset = qelVec3(0.0f, 0.0f, 0.0f);
    }
    ~ScreenShakeTest() override {
        for (qelPlayer& player : m_game->m_players) {
            player.m_pView = nullptr;
            player.m_viewOffset = qelVec3(0.0f, 0.0f, 0.0f);
        }
        m_game->RemoveAllGameObjects();
        qelScreenShakeEmitter::EmptyPool();
    }

    qelPlayer& Player0() { return *m_game->GetLocalPlayer(0); }

    // Local player 0 looking from that point.
    void ViewFrom(const qelVec3& at) {
        m_view.m_origin = at;
        Player0().m_pView = &m_view;
    }

    // Ticks until the emitter removes itself; the tick that did, or 0.
    static int32 TicksToRemoval(qelScreenShakeEmitter& emitter, int32 limit = 5000) {
        for (int32 tick = 1; tick <= limit; tick++) {
            emitter.Tick();
            if (emitter.IsStale()) return tick;
        }
        return 0;
    }

    ScopedGame<StandInGame> m_game;
    qelRenderView m_view;
};

TEST_F(ScreenShakeTest, TheFirstTickRaisesPeakAndMagnitudeThenDecays) {
    qelScreenShakeEmitter* e =
        qelScreenShakeEmitter::SpawnShake(qelVec3(50, 50, 100), qelVec3(0, 0, 0), 100.0f, true);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->m_amplitude, qelVec3(5, 5, 10));
    EXPECT_FALSE(e->IsStale());
    e->Tick();
    EXPECT_FLOAT_EQ(e->m_peak.z, 9.8125f);
    EXPECT_FLOAT_EQ(e->m_amplitude.z, 9.8125f);
    EXPECT_FLOAT_EQ(e->m_phase.z, 120.0f);
    EXPECT_FLOAT_EQ(e->m_magnitude.z, 18.5f);
    for (float magnitude : {e->m_magnitude.x, e->m_magnitude.y}) EXPECT_FLOAT_EQ(magnitude, 8.5f);
    for (float phase : {e->m_phase.x, e->m_phase.y}) EXPECT_FLOAT_EQ(phase, 105.0f);
}

// The magnitude is held at twice the falling peak, then loses 1.5 a tick;
// a negative or zero axis never rises above 0.
TEST_F(ScreenShakeTest, AShakeEndsOnTheTickItsMagnitudesSettle) {
    const float huge = 1e30f;
    struct row_t {
        qelVec3 shake;
        bool sine;
        int32 lastTick;
    };
    const row_t rows[] = {
        {{50, 50, 100}, true, 51},      {{50, 50, 100}, false, 51},        {{50, 50, -100}, true, 24},
        {{0, 0, 0}, true, 1},           {{-10, -10, -10}, false, 1},       {{1000, 1000, 1000}, true, 531},
        {{huge, huge, huge}, true, 531}, {{-huge, 1000, 0}, true, 531},
    };
    for (const row_t& row : rows) {
        SCOPED_TRACE(testing::Message() << row.shake.x << " " << row.shake.y << " " << row.shake.z << " " << row.sine);
        qelScreenShakeEmitter* e = qelScreenShakeEmitter::SpawnShake(row.shake, qelVec3(0, 0, 0), 100.0f, row.sine);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(TicksToRemoval(*e), row.lastTick);
    }
}

TEST_F(ScreenShakeTest, WhatIsNotANumberMakesNoEmitter) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const qelVec3 ok(1, 1, 1);
    EXPECT_EQ(qelScreenShakeEmitter::SpawnShake(qelVec3(nan, 0, 0), ok, 10.0f, true), nullptr);
    EXPECT_EQ(qelScreenShakeEmitter::SpawnShake(ok, qelVec3(0, inf, 0), 10.0f, true), nullptr);
    EXPECT_EQ(qelScreenShakeEmitter::SpawnShake(ok, ok, nan, true), nullptr);
    EXPECT_EQ(qelScreenShakeEmitter::SpawnShake(ok, ok, -inf, false), nullptr);
}

TEST_F(ScreenShakeTest, FalloffRunsFromOneAtTheOriginToNothingAtTheRadius) {
    EXPECT_NEAR(qelScreenShakeEmitter::Falloff(0.0f, 200.0f), 1.0f, 1e-6f);
    EXPECT_NEAR(qelScreenShakeEmitter::Falloff(100.0f, 200.0f), 0.5f, 1e-6f);
    EXPECT_NEAR(qelScreenShakeEmitter::Falloff(200.0f, 200.0f), 0.0f, 1e-6f);
}

// At the origin the first tick moves the eye by sin(phase) x magnitude;
// only local player 0's record takes it, and a view at the radius gets nothing.
TEST_F(ScreenShakeTest, TheFirstOffsetAtTheOriginIsTheSineOfThePhase) {
    const qelVec3 origin(10, 20, 30);
    ViewFrom(origin);
    qelRenderView otherView;
    otherView.m_origin = origin;
    m_game->m_players[1].m_pView = &otherView;
    qelScreenShakeEmitter::SpawnShake(qelVec3(50, 50, 100), origin, 100.0f, true)->Tick();
    EXPECT_NEAR(Player0().m_viewOffset.z, 16.0215f, 1e-3f);
    EXPECT_NEAR(Player0().m_viewOffset.x, std::sin(105.0f * DEG) * 8.5f, 1e-4f);
    EXPECT_NEAR(Player0().m_viewOffset.y, std::sin(105.0f * DEG) * 8.5f, 1e-4f);
    EXPECT_EQ(m_game->m_players[1].m_viewOffset, qelVec3(0, 0, 0));

    Player0().m_viewOffset = qelVec3(0, 0, 0);
    ViewFrom(origin + qelVec3(100, 0, 0));
    qelScreenShakeEmitter* atRadius = qelScreenShakeEmitter::SpawnShake(qelVec3(50, 50, 100), origin, 100.0f, true);
    atRadius->Tick();
    EXPECT_EQ(Player0().m_viewOffset, qelVec3(0, 0, 0));
    EXPECT_FLOAT_EQ(atRadius->m_magnitude.z, 18.5f) << "it decays all the same";
}

TEST_F(ScreenShakeTest, EmittersAddTheirOffsetsClampedToHalfTheEyeHeightAtEachAddition) {
    const qelVec3 origin(0, 0, 0);
    ViewFrom(origin);
    const float x1 = std::sin(105.0f * DEG) * 8.5f;  // 8.21
    const float z1 = std::sin(120.0f * DEG) * 18.5f;  // 16.02
    // Without a puppet nothing bounds the sum.
    qelScreenShakeEmitter::SpawnShake(qelVec3(50, 50, 100), origin, 1000.0f, true)->Tick();
    qelScreenShakeEmitter::SpawnShake(qelVec3(50, 50, 100), origin, 1000.0f, true)->Tick();
    EXPECT_NEAR(Player0().m_viewOffset.x, 2.0f * x1, 1e-3f);
    EXPECT_NEAR(Player0().m_viewOffset.z, 2.0f * z1, 1e-3f);

    // With the puppet's eye 20 units up the offset stays within 10.
    auto* puppet = qelObject::ConstructObject<qelPuppet>();
    Player0().AttachPuppet(puppet, 0);
    auto* bob = static_cast<qelPlayerSpringBobComponent*>(puppet->AddComponent(&qelPlayerSpringBobComponent::s_runtimeClass));
    puppet->springBob = bob;
    bob->viewHeight = 20.0f;
    Player0().m_viewOffset = qelVec3(0, 0, 0);
    qelScreenShakeEmitter::SpawnShake(qelVec3(50, 50, 100), origin, 1000.0f, true)->Tick();
    EXPECT_NEAR(Player0().m_viewOffset.x, x1, 1e-3f) << "within the bound";
    EXPECT_FLOAT_EQ(Player0().m_viewOffset.z, 10.0f) << "cut at the first addition";
    qelScreenShakeEmitter::SpawnShake(qelVec3(50, 50, 100), origin, 1000.0f, true)->Tick();
    EXPECT_FLOAT_EQ(Player0().m_viewOffset.x, 10.0f) << "the sum cut";
    EXPECT_FLOAT_EQ(Player0().m_viewOffset.z, 10.0f);
    Player0().m_puppet.Release();
}

// Without sine mode each axis takes one draw of the engine's generator:
// magnitude x (1 - 2r) with r = (draw mod 10000) / 10000.
TEST_F(ScreenShakeTest, JitterComesFromTheSeededDraws) {
    ViewFrom(qelVec3(0, 0, 0));
    qelScreenShakeEmitter* e = qelScreenShakeEmitter::SpawnShake(qelVec3(50, 50, 100), qelVec3(0, 0, 0), 1e6f, false);
    qelMath::RestoreRandomSeed(4242);
    float expected[3];
    const float magnitudes[3] = {8.5f, 8.5f, 18.5f};
    for (int32 axis = 0; axis < 3; axis++) {
        const float r = static_cast<float>(qelMath::Rand() % 10000) / 10000.0f;
        expected[axis] = magnitudes[axis] * (1.0f - 2.0f * r) * qelScreenShakeEmitter::Falloff(0.0f, 1e6f);
    }
    qelMath::RestoreRandomSeed(4242);
    e->Tick();
    EXPECT_FLOAT_EQ(Player0().m_viewOffset.x, expected[0]);
    EXPECT_FLOAT_EQ(Player0().m_viewOffset.y, expected[1]);
    EXPECT_FLOAT_EQ(Player0().m_viewOffset.z, expected[2]);
    EXPECT_EQ(e->m_phase, qelVec3(90, 90, 90)) << "no phase without sine mode";
}

// The object walk hands a finished emitter to the pool; the next shake
// takes it back, linked at the list's tail.
TEST_F(ScreenShakeTest, FinishedEmittersAreReused) {
    qelScreenShakeEmitter* first = qelScreenShakeEmitter::SpawnShake(qelVec3(0, 0, 0), qelVec3(0, 0, 0), 1.0f, true);
    m_game->TickGameObjects();
    m_game->TickGameObjects();
    EXPECT_FALSE(first->IsLinked());
    EXPECT_EQ(qelScreenShakeEmitter::PooledCount(), 1);
    qelScreenShakeEmitter* second =
        qelScreenShakeEmitter::SpawnShake(qelVec3(5, 5, 5), qelVec3(1, 2, 3), 9.0f, false);
    EXPECT_EQ(second, first);
    EXPECT_EQ(qelScreenShakeEmitter::PooledCount(), 0);
    EXPECT_TRUE(second->IsLinked());
    EXPECT_FALSE(second->IsStale());
    EXPECT_EQ(second->m_peak, qelVec3(0, 0, 0));
    EXPECT_EQ(second->m_magnitude, qelVec3(0, 0, 0));
    EXPECT_EQ(qelGameObject::List().prev->owner, second);
}

TEST_F(ScreenShakeTest, TheRecordHoldsSixBlocksAfterTheBaseAndRoundTrips) {
    qelScreenShakeEmitter* e = qelScreenShakeEmitter::SpawnShake(qelVec3(50, 60, 70), qelVec3(1, 2, 3), 321.0f, true);
    for (int32 i = 0; i < 7; i++) e->Tick();
    qelBlockArchive list(qelBlockArchive::NEW);
    list.WriteObject(*e);
    qelBlockArchive record;
    ASSERT_TRUE(list.GetArchive(0, record));
    const int32 first = 2 + qelGameObject::SAVE_BLOCK_COUNT;  // after the class name and number
    ASSERT_EQ(record.GetBlockCount(), first + 6);
    const int32 sizes[6] = {12, 4, 4, 12, 12, 12};
    for (int32 i = 0; i < 6; i++) {
        int32 size = 0;
        record.GetBlockOffset(first + i, &size);
        EXPECT_EQ(size, (sizes[i] + 7) & ~7) << i;  // blocks are padded to 8 bytes
    }
    list.SetCursor(-1);
    auto* back = static_cast<qelScreenShakeEmitter*>(list.ReadObject(qelGameObject::s_runtimeClass));
    g_pSaveManager->ClearObjectLinks();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->m_amplitude, e->m_amplitude);
    EXPECT_EQ(back->m_radius, 321.0f);
    EXPECT_TRUE(back->m_bSine);
    EXPECT_EQ(back->m_peak, e->m_peak);
    EXPECT_EQ(back->m_magnitude, e->m_magnitude);
    EXPECT_EQ(back->m_phase, e->m_phase);
    EXPECT_EQ(back->vOrigin, qelVec3(1, 2, 3));
    EXPECT_EQ(TicksToRemoval(*back), TicksToRemoval(*e));
}

// A restored record that is not a number ends at once; one far beyond the
// strongest shake is brought within it and settles like the strongest.
TEST_F(ScreenShakeTest, RestoredShakesAreCheckedLikeNewOnes) {
    struct row_t {
        float magnitude;
        bool stale;
        int32 lastTick;
    };
    const row_t rows[] = {{std::numeric_limits<float>::quiet_NaN(), true, 0}, {1e30f, false, 134}};
    for (const row_t& row : rows) {
        qelScreenShakeEmitter* e = qelScreenShakeEmitter::SpawnShake(qelVec3(0, 0, 0), qelVec3(0, 0, 0), 1.0f, true);
        e->m_magnitude = qelVec3(row.magnitude, 0, 0);
        qelBlockArchive list(qelBlockArchive::NEW);
        list.WriteObject(*e);
        auto* back = static_cast<qelScreenShakeEmitter*>(list.ReadObject(qelGameObject::s_runtimeClass));
        g_pSaveManager->ClearObjectLinks();
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->IsStale(), row.stale) << row.magnitude;
        if (!row.stale) EXPECT_EQ(TicksToRemoval(*back), row.lastTick) << row.magnitude;
    }
}

}  // namespace screenShakeTest
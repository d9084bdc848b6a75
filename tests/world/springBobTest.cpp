// The spring bob's eye on a puppet standing on the tile level: at rest, the
// first tick after the rest height moves, the floor and ceiling clamps, no
// clamp over a death pit, noclip, a non-puppet owner, and its save blocks.

#include <gtest/gtest.h>


#include "framework/dict.h"
#include "game/components/playerSpringBobComponent.h"
#include "game/saves/saveManager.h"
#include "world/worldComponentSupport.h"

using namespace worldtest;

namespace springBobTest {

// The tests call Tick on the component directly, so an expected height or velocity belongs to an
// exact number of steps.
class SpringBob : public TileLevel {
protected:
    // A puppet on the tile's floor (z = floor) with its eye at rest 40 up.
    qelPlayerSpringBobComponent* Eye(int32 tile, float z, qelActor** out = nullptr) {
        qelPuppet* puppet = Place<qelPuppet>(InLower(tile, z), Lower(tile));
        // The world component ticks once before the eye is added; the fixture does not tick it
        // again.
        WorldOf(*puppet)->Tick();
        auto* eye = static_cast<qelPlayerSpringBobComponent*>(
            puppet->AddComponent(&qelPlayerSpringBobComponent::s_runtimeClass));
        // The rest height must be set first, because ResetViewHeight puts the eye at whatever
        // destViewHeight holds. Spawn is not called here.
        eye->destViewHeight = 40.0f;
        eye->ResetViewHeight();
        if (out) *out = puppet;
        return eye;
    }
};

TEST_F(SpringBob, AtRestTheEyeStaysPut) {
    qelPlayerSpringBobComponent* eye = Eye(T_FLOOR, 0);
    for (int32 tick = 0; tick < 10; tick++) eye->Tick();
    EXPECT_EQ(eye->viewHeight, 40.0f);
    EXPECT_EQ(eye->velocity, 0.0f);
}

TEST_F(SpringBob, TheEyeFallsFastAndRisesSlowly) {
    qelPlayerSpringBobComponent* eye = Eye(T_FLOOR, 0);
    eye->destViewHeight = 30.0f;  // e = -10
    eye->Tick();
    // Falling uses the strong factor: 0.8 x -10 / 2 = -4. The new velocity moves the eye in the
    // same tick, so 40 - 4 = 36.
    EXPECT_FLOAT_EQ(eye->velocity, -4.0f);
    EXPECT_FLOAT_EQ(eye->viewHeight, 36.0f);

    // A fresh eye starts from 40 with no velocity, while the first one is now at 36 and still
    // moving at -4.
    qelPlayerSpringBobComponent* other = Eye(T_CRAWL, 0);
    other->destViewHeight = 50.0f;  // e = +10
    other->Tick();
    // Rising uses the weak factor: 0.08 x 10 / 2 = 0.4, a tenth of the fall over the same
    // distance.
    EXPECT_FLOAT_EQ(other->velocity, 0.4f);
    EXPECT_FLOAT_EQ(other->viewHeight, 40.4f);
}

TEST_F(SpringBob, TheEyeKeepsClearOfTheFloorAndOfABlockingCeiling) {
    qelPlayerSpringBobComponent* eye = Eye(T_FLOOR, 0);
    eye->viewHeight = 2.0f;
    eye->velocity = -3.0f;
    eye->Tick();
    // The clamp lifts the eye to its least height over the floor and also drops the velocity.
    EXPECT_FLOAT_EQ(eye->viewHeight, 4.096f);
    EXPECT_EQ(eye->velocity, 0.0f);

    // The low tile's ceiling is 60 over its floor and blocks.
    qelPlayerSpringBobComponent* low = Eye(T_LOW_CEILING, 0);
    // With the eye already at its rest height the spring does not pull, so the clamp alone moves
    // it, from 58 down to 51.808.
    low->destViewHeight = 58.0f;
    low->viewHeight = 58.0f;
    low->Tick();
    EXPECT_FLOAT_EQ(low->viewHeight, 60.0f - 8.192f);
    EXPECT_EQ(low->velocity, 0.0f);
}

TEST_F(SpringBob, NoClampOverADeathPitUnlessOnAPlatform) {
    qelActor* puppet = nullptr;
    qelPlayerSpringBobComponent* eye = Eye(T_DEATH_PIT, 0, &puppet);
    eye->viewHeight = 2.0f;
    eye->Tick();
    EXPECT_FLOAT_EQ(eye->viewHeight, 3.52f) << "38 short of rest: up by 0.08 x 38 / 2";
    WorldOf(*puppet)->m_flags |= WCF_ON_PLATFORM;
    // The first tick left the eye at 3.52 and moving up, so both values go back to the same start.
    // The platform flag then accounts for 4.096 in place of 3.52.
    eye->viewHeight = 2.0f;
    eye->velocity = 0.0f;
    eye->Tick();
    EXPECT_FLOAT_EQ(eye->viewHeight, 4.096f);
}

TEST_F(SpringBob, InNoclipTheEyeSitsExactlyAtRest) {
    qelActor* puppet = nullptr;
    qelPlayerSpringBobComponent* eye = Eye(T_FLOOR, 0, &puppet);
    static_cast<qelPuppet*>(puppet)->PlayerFlags |= PF_NOCLIP;
    // Non-zero values here show that neither a leftover velocity nor an impulse shifts the eye in
    // noclip.
    eye->velocity = 7.0f;
    eye->impulse = -5.0f;
    for (float z : {100.0f, 13.3f, -250.0f}) {
        puppet->vOrigin.z = z;
        eye->Tick();
        // viewHeight is a world height, not an offset from the feet. At z = -250 the eye sits at
        // -210, far below where the floor clamp would hold it.
        EXPECT_EQ(eye->viewHeight, z + 40.0f);
        EXPECT_EQ(eye->velocity, 0.0f);
    }
}

TEST_F(SpringBob, OnAnActorThatIsNoPuppetItSwitchesOffWithOneWarning) {
    qelActor* crate = Place(InLower(T_FLOOR, 0), Lower(T_FLOOR));
    crate->Type = 1002;
    auto* eye = static_cast<qelPlayerSpringBobComponent*>(
        crate->AddComponent(&qelPlayerSpringBobComponent::s_runtimeClass));
    // Earlier messages are dropped so that the count below covers just the three ticks.
    m_levelSystem.Forget();
    eye->Tick();
    // The direct tick has already switched the component off; two ticks through the owner must not
    // add a second warning.
    crate->Tick();
    crate->Tick();
    EXPECT_FALSE(eye->m_bActive);
    const std::vector<std::string> warnings = m_levelSystem.Warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("1002"), std::string::npos) << warnings[0];
}

TEST_F(SpringBob, SpawnReadsItsKeysAndPutsTheEyeAtRest) {
    qelPuppet* puppet = Place<qelPuppet>(InLower(T_FLOOR, 0), Lower(T_FLOOR));
    auto* eye = static_cast<qelPlayerSpringBobComponent*>(
        puppet->AddComponent(&qelPlayerSpringBobComponent::s_runtimeClass));
    qelDict definition;
    definition.Set("destViewHeight", "48");
    definition.Set("weakDamp", "0.1");
    eye->m_pDefinition = &definition;
    eye->Spawn();
    // The definition is a local of this test while the puppet outlives it, so the pointer is
    // cleared before it can dangle.
    eye->m_pDefinition = nullptr;
    EXPECT_EQ(eye->destViewHeight, 48.0f);
    EXPECT_EQ(eye->weakDamp, 0.1f);
    // Keys absent from the definition leave the component's defaults in place.
    EXPECT_EQ(eye->decay, 0.35f);
    EXPECT_EQ(eye->strongDamp, 0.8f);
    EXPECT_EQ(eye->viewHeight, 48.0f);
}

TEST_F(SpringBob, SavedLoadedAndSavedAgainGivesTheSameBytes) {
    qelPlayerSpringBobComponent* eye = Eye(T_FLOOR, 0);
    eye->destViewHeight = 30.0f;
    eye->impulse = 1.5f;
    eye->Tick();
    // Copied out before the reload, so the checks below need nothing from the old component.
    const float velocity = eye->velocity;
    const float viewHeight = eye->viewHeight;
    qelBlockArchive first;
    qelActor* restored = SaveAndReload(first);
    ASSERT_NE(restored, nullptr);
    auto* loaded = static_cast<qelPlayerSpringBobComponent*>(
        restored->FindComponent(&qelPlayerSpringBobComponent::s_runtimeClass));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->velocity, velocity);
    EXPECT_EQ(loaded->viewHeight, viewHeight);
    // The tick before the save leaves the impulse as it was set.
    EXPECT_FLOAT_EQ(loaded->impulse, 1.5f);
    EXPECT_FLOAT_EQ(loaded->destViewHeight, 30.0f);
    // Comparing whole archives also catches saved state that the checks above do not name.
    EXPECT_EQ(Bytes(SaveList()), Bytes(first));
}

TEST_F(SpringBob, AMissingSaveBlockFailsTheLoadNamingIt) {
    qelActor* puppet = nullptr;
    qelPlayerSpringBobComponent* eye = Eye(T_FLOOR, 0, &puppet);
    qelBlockArchive save = CutSave(*puppet, *eye, -1, true);
    // The live objects go before the load, and the log is cleared after that, so the message
    // searched for must come from the load itself.
    m_game->RemoveAllGameObjects();
    m_levelSystem.Forget();
    EXPECT_FALSE(g_pSaveManager->ReadGameObjects(save));
    EXPECT_NE(m_levelSystem.All().find("qelPlayerSpringBobComponent: the impulse block"), std::string::npos)
        << m_levelSystem.All();
}

}  // namespace springBobTest

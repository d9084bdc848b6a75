// The world component's ground contact with a movement component: the
// landing (sound by surface, event, depth, the campaign's noise), steep
// sliding, the ceiling push, the death pit's floor and the flag that turns
// it all off.

#include <gtest/gtest.h>

#include <vector>

#include "game/components/movementComponent.h"
#include "game/gameModes/gameMode.h"
#include "game/world/regionSet.h"
#include "support/actorSoundLog.h"
#include "world/worldComponentSupport.h"

using namespace worldtest;

namespace groundContactTest {

class Landings : public qelBindable {
public:
    void Listen(qelDelegateMap& table) { table.Add(qelMakeDelegate("OnLandedGround", this, &Landings::OnLanded)); }
    std::vector<float> depths;

private:
    void OnLanded(float depth) { depths.push_back(depth); }
};

class GroundContact : public TileLevel {
protected:
    // An actor at that point of the tile's lower triangle, a movement
    // component with the velocity, the events of its world component heard.
    qelWorldComponent* Body(int32 tile, float z, const qelVec3& velocity) {
        qelActor* actor = Place(InLower(tile, z), Lower(tile));
        auto* body = static_cast<qelMovementComponent*>(actor->AddComponent(&qelMovementComponent::s_runtimeClass));
        body->velocity = velocity;
        qelWorldComponent* world = WorldOf(*actor);
        m_landings.Listen(world->m_delegates);
        return world;
    }
    static qelMovementComponent* BodyOf(qelWorldComponent* world) {
        return static_cast<qelMovementComponent*>(world->GetOwner()->m_pMovementComponent);
    }

    recorders::ActorSoundLog m_sounds;
    Landings m_landings;
};

TEST_F(GroundContact, LandingSoundsBySurface) {
    struct {
        uint8 surface;
        uint16 special;
        int32 sound;
    } cases[] = {{0, 0, 927}, {1, 0, 929}, {2, 0, 926}, {3, 0, 925}, {4, 0, 927}, {5, 0, 929},
                 {8, 0, 929}, {9, 0, 927}, {2, RSF2_SWAMP, 929}, {3, RSF2_QUICKSAND, 929}};
    qelRegionSet& set = *Region(Lower(T_FLOOR))->m_pRegionSet;
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.surface));
        set.floorImpact = c.surface;
        set.flags2 = c.special;
        m_sounds.played.clear();
        qelWorldComponent* world = Body(T_FLOOR, 2, qelVec3(0, 0, -5));
        world->Tick();
        EXPECT_EQ(m_sounds.played, std::vector<int32>{c.sound});
        world->GetOwner()->Remove();
    }
}

TEST_F(GroundContact, ALandingPutsTheOwnerOnTheFloorAndReportsItsDepth) {
    SetDifficulty(1);
    auto* mode = static_cast<qelGameModeSP*>(m_game->m_pGameModeObject.Get());
    qelWorldComponent* world = Body(T_FLOOR, 2, qelVec3(0, 0, -5));
    world->Tick();
    const qelActor* owner = world->GetOwner();
    EXPECT_EQ(owner->vOrigin.z, 0.0f);
    EXPECT_EQ(m_landings.depths, std::vector<float>{-3.0f});
    EXPECT_EQ(world->landingDepth, 3.0f);
    EXPECT_EQ(BodyOf(world)->velocity.z, 0.0f);
    ASSERT_EQ(mode->m_noiseCount, 1);
    EXPECT_EQ(mode->m_lastNoise.kind, 1);
    EXPECT_EQ(mode->m_lastNoise.origin, owner->vOrigin);
    EXPECT_EQ(mode->m_lastNoise.radius, 1024.0f);
    // At rest on the floor the next tick clears the depth and lands nothing.
    world->Tick();
    EXPECT_EQ(world->landingDepth, 0.0f);
    EXPECT_EQ(m_landings.depths.size(), 1u);
}

TEST_F(GroundContact, ASlowLandingIsSilentAndOnlyTheCampaignHearsOne) {
    // Exactly mass x 0.25 downward: no sound, but the landing still fires.
    qelWorldComponent* slow = Body(T_FLOOR, 2, qelVec3(0, 0, -2.56f));
    slow->Tick();
    EXPECT_TRUE(m_sounds.played.empty());
    ASSERT_EQ(m_landings.depths.size(), 1u);
    EXPECT_NEAR(m_landings.depths[0], -0.56f, 1e-6f);
    // Outside single player the landing is only heard as a sound.
    qelWorldComponent* hard = Body(T_CRAWL, 2, qelVec3(0, 0, -5));
    hard->Tick();
    EXPECT_EQ(m_sounds.played.size(), 1u);
}

TEST_F(GroundContact, WeightlessUnderWaterOrSlidingKeepsTheFall) {
    qelWorldComponent* world = Body(T_FLOOR, 2, qelVec3(0, 0, -5));
    BodyOf(world)->flags |= MCF_UNDERWATER;
    world->Tick();
    EXPECT_EQ(world->GetOwner()->vOrigin.z, 0.0f);
    EXPECT_EQ(BodyOf(world)->velocity.z, -5.0f);
}

TEST_F(GroundContact, ABlockingCeilingPushesTheOwnerDown) {
    // Ceiling 60: the top of a 10.24 high owner is held 15.36 below it.
    qelWorldComponent* world = Body(T_LOW_CEILING, 30, qelVec3(0, 0, 8));
    world->Tick();
    const float top = 60.0f - (10.24f + 15.36f);
    EXPECT_FLOAT_EQ(world->GetOwner()->vOrigin.z, top);
    // A flat ceiling's normal points down: the upward speed turns to -0.02 x it.
    const qelVec3& n = Region(Lower(T_LOW_CEILING))->m_ceilingPlane.normal;
    const float d = n.Dot(qelVec3(0, 0, 8));
    EXPECT_FLOAT_EQ(BodyOf(world)->velocity.z, 8.0f - n.z * d * 1.02f);
}

TEST_F(GroundContact, NoClampToFloorStopsTheLandingAndThePush) {
    qelWorldComponent* landing = Body(T_FLOOR, 2, qelVec3(0, 0, -5));
    landing->m_flags |= WCF_NO_CLAMP_TO_FLOOR;
    landing->Tick();
    EXPECT_EQ(landing->GetOwner()->vOrigin.z, 2.0f);
    EXPECT_TRUE(m_landings.depths.empty());
    qelWorldComponent* rising = Body(T_LOW_CEILING, 30, qelVec3(0, 0, 8));
    rising->m_flags |= WCF_NO_CLAMP_TO_FLOOR;
    rising->Tick();
    EXPECT_EQ(rising->GetOwner()->vOrigin.z, 30.0f);
}

TEST_F(GroundContact, ADeathPitsDeadlyFloorKillsAndDoesNotHold) {
    EventLog log;
    qelWorldComponent* world = Body(T_DEATH_PIT, 0.25f, qelVec3(0, 0, -1));
    log.ListenForDamage(*world->GetOwner());
    Region(Lower(T_DEATH_PIT))->m_flags |= 0x4000;
    world->SetRegionIndex(Lower(T_DEATH_PIT), false);
    ASSERT_NE(world->m_flags & WCF_DEADLY_FLOOR, 0);
    world->Tick();
    ASSERT_EQ(log.damage.size(), 1u);
    EXPECT_EQ(log.damage[0].hits, 999999.0f);
    EXPECT_EQ(log.damage[0].flags, 0x80u);
    EXPECT_EQ(log.damage[0].radius, 1.0f);
    EXPECT_EQ(world->GetOwner()->vOrigin.z, 0.25f);
    EXPECT_TRUE(m_landings.depths.empty());
    // Without the region's deadly floor the pit only lets the owner fall.
    qelWorldComponent* other = Body(T_DEATH_PIT, 0.25f, qelVec3(0, 0, -1));
    log.damage.clear();
    log.ListenForDamage(*other->GetOwner());
    Region(Lower(T_DEATH_PIT))->m_flags &= ~0x4000;
    other->SetRegionIndex(Lower(T_DEATH_PIT), false);
    other->Tick();
    EXPECT_TRUE(log.damage.empty());
    EXPECT_EQ(other->GetOwner()->vOrigin.z, 0.25f);
}

TEST_F(GroundContact, SteepGroundSlidesAndFollowsTheSlopeIntoTheNextRegion) {
    // The steep tile rises 2 a unit along x: below its far edge the owner
    // falls and, within 16 of the floor, slides.
    qelWorldComponent* world = Body(T_STEEP, 0, qelVec3());
    qelActor* owner = world->GetOwner();
    owner->yaw = -1.5707964f;  // facing down the slope, away from it
    world->Tick();
    qelMovementComponent* body = BodyOf(world);
    const float floor = world->floorHeight;
    ASSERT_GT(floor, owner->vOrigin.z - 16.0f);
    EXPECT_NE(body->flags & MCF_FALLING, 0u);
    EXPECT_NE(body->flags & MCF_ALLOW_SLIDING, 0u);
    // Out of the triangle, into its upper neighbour: relinked.
    owner->vOrigin = InUpper(T_STEEP, 101.0f);  // its floor there: 100
    world->Tick();
    EXPECT_EQ(world->RegionIndex(), Upper(T_STEEP));
}

}  // namespace groundContactTest
// A ride on the packed demo level: the player's body walks east into our
// rideable creature beside the start and mounts it, tramples west through
// two figures standing in its way, crushing both, and gets off. Every tick
// goes to test-output/ride.txt: the step, the rider's, the creature's and
// both figures' positions.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "game/actors/actorFactory.h"
#include "game/collision/clipFlags.h"
#include "game/collision/clipInfo.h"
#include "game/components/movementComponent.h"
#include "game/components/renderMeshComponent.h"
#include "game/components/ridingComponent.h"
#include "game/player/player.h"
#include "game/player/puppet.h"
#include "level/levelTestSupport.h"
#include "renderer/skinnedMesh.h"

using namespace leveltest;

namespace demoRideTest {

constexpr int32 CREATURE = 1304;
constexpr int32 FIGURE = 2000;
constexpr int32 BLASTER = 1;
constexpr float STEP = 8.0f;

qelWorldComponent* WorldOf(qelActor& actor) { return static_cast<qelWorldComponent*>(actor.m_pWorldComponent); }

class DemoRide : public PackedDemoLevelTest {
protected:
    void SetUp() override {
        PackedDemoLevelTest::SetUp();
        ASSERT_TRUE(World().LoadMap(DEMO)) << Messages();
    }
    void TearDown() override {
        qelPlayer* player = m_game->GetPlayer(0);
        player->m_puppet.Release();
        player->ReleaseWeaponActors();
        PackedDemoLevelTest::TearDown();
    }

    static qelActor* Placed(int32 type) {
        qActorIterator it;
        while (qelActor* actor = it.GetNext()) {
            if (actor->Type == type) return actor;
        }
        return nullptr;
    }
    qelActor* Figure(const qelVec3& at) {
        qelRegion* region = World().FindRegionAtPoint(nullptr, at);
        if (!region) return nullptr;
        qelActor* figure = g_pActorFactory->Spawn(FIGURE, at, 0, 0, 0, true, static_cast<int16>(World().RegionIndex(region)));
        if (figure) WorldOf(*figure)->LinkArea();
        return figure;
    }
    qelPuppet* Rider(const qelVec3& at) {
        auto* puppet = new qelPuppet;
        puppet->vOrigin = at;
        puppet->Health = 100.0f;
        m_game->GetPlayer(0)->AttachPuppet(puppet, 0);
        puppet->Spawn();
        puppet->SpawnComponents();
        return puppet;
    }
    void Write(std::ofstream& out, const char* step, int32 tick, const qelActor& rider, const qelActor& creature,
               const qelActor& first, const qelActor& second) {
        auto xyz = [](const qelVec3& v) {
            char text[96];
            std::snprintf(text, sizeof(text), "%.3f %.3f %.3f", v.x, v.y, v.z);
            return std::string(text);
        };
        out << step << " " << tick << " rider " << xyz(rider.vOrigin) << " creature " << xyz(creature.vOrigin)
            << " figure1 " << xyz(first.vOrigin) << (first.Flags & AF_DEAD ? " dead" : " alive") << " figure2 "
            << xyz(second.vOrigin) << (second.Flags & AF_DEAD ? " dead" : " alive") << "\n";
    }
};

TEST_F(DemoRide, APuppetMountsTheCreatureCrushesTwoFiguresInItsPathAndGetsOff) {
    qelActor* creature = Placed(CREATURE);
    ASSERT_NE(creature, nullptr) << "the demo level carries the creature";
    creature->SpawnComponents();
    WorldOf(*creature)->LinkArea();
    auto* riding = static_cast<qelRidingComponent*>(creature->FindComponent(&qelRidingComponent::s_runtimeClass));
    ASSERT_NE(riding, nullptr);
    EXPECT_EQ(riding->overrideWeapon, BLASTER);
    EXPECT_EQ(riding->minKnockbackVelocity, 1.0f);
    const qelVec3 home = creature->vOrigin;

    // West of the creature, in line with it: the path of the ride.
    qelActor* first = Figure(home - qelVec3(100, 0, 0));
    qelActor* second = Figure(home - qelVec3(180, 0, 0));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The creature is dressed in a material of its own: never taken for the
    // enemy figure it shares its body with.
    auto materialOf = [](qelActor& actor) -> std::string {
        const auto* look = static_cast<qelRenderMeshComponent*>(actor.m_pRenderMeshComponent);
        const qelSkinnedMesh* mesh = look ? look->Mesh() : nullptr;
        if (!mesh || mesh->m_sections.Length() == 0 || !mesh->m_sections[0].material.Get()) return "";
        return mesh->m_sections[0].material->GetName();
    };
    EXPECT_EQ(materialOf(*first), "materials/figure/skin");
    EXPECT_EQ(materialOf(*creature), "materials/figure/creature");
    qelPuppet* rider = Rider(home + qelVec3(100, 0, 0));
    ASSERT_NE(WorldOf(*rider), nullptr);
    auto& body = *static_cast<qelMovementComponent*>(rider->m_pMovementComponent);

    std::filesystem::create_directories("test-output");
    std::ofstream out("test-output/ride.txt");
    qelClipInfo clip;
    int32 tick = 0;
    // Walking west into the creature: the touch mounts it.
    for (; tick < 40 && !riding->Rider(); tick++) {
        WorldOf(*rider)->MoveAndCollide(clip, qelVec3(-STEP, 0, 0), CF_CHARACTER);
        creature->Tick();
        Write(out, "walk", tick, *rider, *creature, *first, *second);
    }
    ASSERT_EQ(riding->Rider(), rider) << "the walk reached the creature";
    EXPECT_EQ(rider->vOrigin, home);
    EXPECT_TRUE(rider->PlayerFlags & PF_MOUNTED);
    EXPECT_TRUE(creature->Flags & AF_HIDDEN);
    EXPECT_EQ(m_game->GetPlayer(0)->m_pendingWeapon, BLASTER);

    // Mounted, the body tramples through what stands in its way at a walk.
    rider->yaw = -1.570796f;
    for (int32 ridden = 0; ridden < 30; ridden++, tick++) {
        body.velocity = qelVec3(-0.5f, 0, 0);
        WorldOf(*rider)->MoveAndCollide(clip, qelVec3(-STEP, 0, 0), CF_CHARACTER | CF_NOCLIPACTORS);
        creature->Tick();
        Write(out, "ride", tick, *rider, *creature, *first, *second);
    }
    EXPECT_TRUE(first->Flags & AF_DEAD);
    EXPECT_TRUE(second->Flags & AF_DEAD);
    EXPECT_EQ(first->Health, 0.0f);
    EXPECT_EQ(second->Health, 0.0f);

    // The player code clears the mounted flag: the rider jumps off.
    const qelVec3 at = rider->vOrigin;
    rider->PlayerFlags &= ~static_cast<uint32>(PF_MOUNTED);
    creature->Tick();
    Write(out, "dismount", tick, *rider, *creature, *first, *second);
    EXPECT_EQ(riding->Rider(), nullptr);
    EXPECT_EQ(creature->vOrigin, at);
    EXPECT_FALSE(creature->Flags & AF_HIDDEN);
    EXPECT_GT(rider->vOrigin.x, at.x) << "back, facing west";
    EXPECT_NEAR(rider->vOrigin.z, at.z + 163.84f, 1e-3f);
    out.close();
    EXPECT_TRUE(std::filesystem::file_size("test-output/ride.txt") > 0);
}

}  // namespace demoRideTest
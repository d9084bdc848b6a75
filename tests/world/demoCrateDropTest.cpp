// Our crate dropped into the demo level's pool, ticked as the game ticks its
// objects: it leaves the air above the water, enters and dives, falls to the
// pool floor and rests there; saved in mid-fall and loaded, it falls the
// same way. The path goes to test-output/demo_crate_drop.txt.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "game/actors/actorFactory.h"
#include "game/components/movementComponent.h"
#include "game/gameLoop.h"
#include "game/world/region.h"
#include "world/worldComponentSupport.h"

using namespace leveltest;
using namespace worldtest;

namespace demoCrateDropTest {

constexpr int32 CRATE = 1002;
constexpr int32 OUR_TID = 4242;
constexpr int32 TICKS = 120;
constexpr int32 SAVE_TICK = 12;
// The middle of the demo pool's floor (z -128); its surface is at 0.
const qelVec3 DROP_POINT(2400, 1440, 32);

struct tickRecord_t {
    qelVec3 origin;
    std::string events;
};

class DemoCrateDrop : public PackedDemoLevelTest {
protected:
    void SetUp() override {
        PackedDemoLevelTest::SetUp();
        ASSERT_TRUE(World().LoadMap(DEMO)) << Messages();
    }

    qelActor* DropCrate() {
        qelRegion* region = World().FindRegionAtPoint(nullptr, DROP_POINT);
        if (!region) return nullptr;
        qelActor* crate = g_pActorFactory->Spawn(CRATE, DROP_POINT, 0, 0, 0, true,
                                                 static_cast<int16>(World().RegionIndex(region)));
        if (!crate) return nullptr;
        crate->TID = OUR_TID;
        Body(*crate)->flags |= MCF_PROCESS_MOVEMENT;
        return crate;
    }
    static qelMovementComponent* Body(qelActor& actor) {
        return static_cast<qelMovementComponent*>(actor.m_pMovementComponent);
    }
    static qelWorldComponent* Place(qelActor& actor) { return static_cast<qelWorldComponent*>(actor.m_pWorldComponent); }
    // The level has a crate of its own elsewhere; ours carries its own tag.
    static qelActor* TheCrate() {
        qActorIterator it;
        while (qelActor* actor = it.GetNext()) {
            if (actor->Type == CRATE && actor->TID == OUR_TID) return actor;
        }
        return nullptr;
    }

    // Ticks the game's objects until the tick count, one record a tick.
    std::vector<tickRecord_t> Fall(int32 from, int32 to) {
        std::vector<tickRecord_t> path;
        for (int32 tick = from; tick < to; tick++) {
            m_log.names.clear();
            qelGame::cLocal->TickGameObjects();
            path.push_back({TheCrate()->vOrigin, m_log.Joined()});
        }
        return path;
    }

    EventLog m_log;
};

void WritePath(const std::vector<tickRecord_t>& path) {
    std::filesystem::create_directories("test-output");
    FILE* file = std::fopen("test-output/demo_crate_drop.txt", "w");
    ASSERT_NE(file, nullptr);
    std::fprintf(file, "tick x y z events\n");
    for (size_t i = 0; i < path.size(); i++) {
        const qelVec3& at = path[i].origin;
        std::fprintf(file, "%zu %.4f %.4f %.4f %s\n", i, at.x, at.y, at.z, path[i].events.c_str());
    }
    std::fclose(file);
}

TEST_F(DemoCrateDrop, TheCrateFallsThroughTheWaterAndRestsOnThePoolFloor) {
    qelActor* crate = DropCrate();
    ASSERT_NE(crate, nullptr);
    ASSERT_NE(Body(*crate), nullptr);
    EXPECT_FLOAT_EQ(Body(*crate)->mass, 20.0f);
    EXPECT_FLOAT_EQ(Body(*crate)->gravity, 0.675f);
    m_log.Listen(Place(*crate)->m_delegates);

    std::vector<tickRecord_t> path = Fall(0, SAVE_TICK);
    qelBlockArchive save = SaveList();
    const std::vector<tickRecord_t> rest = Fall(SAVE_TICK, TICKS);
    path.insert(path.end(), rest.begin(), rest.end());
    WritePath(path);

    std::string events;
    for (const tickRecord_t& record : path) {
        if (!record.events.empty()) events += (events.empty() ? "" : " ") + record.events;
    }
    EXPECT_EQ(events, "OnWaterExit OnWaterEnter OnWaterDive");
    const qelActor* landed = TheCrate();
    EXPECT_GE(DROP_POINT.z - landed->vOrigin.z, 100.0f);
    const qelRegion* region = Place(*crate)->Region();
    ASSERT_NE(region, nullptr);
    EXPECT_TRUE(region->m_pRegionSet->IsWater());
    EXPECT_NEAR(landed->vOrigin.z, region->GetFloorHeight(landed->vOrigin), 0.5f);
    // At rest: the last ticks do not move it.
    EXPECT_EQ(path[TICKS - 1].origin, path[TICKS - 10].origin);

    // Loaded from mid-fall, it goes on exactly as it did.
    m_game->RemoveAllGameObjects();
    qelBlockArchive reading(save);
    ASSERT_TRUE(g_pSaveManager->ReadGameObjects(reading)) << Messages();
    qelActor* restored = TheCrate();
    ASSERT_NE(restored, nullptr);
    m_log.Listen(Place(*restored)->m_delegates);
    const std::vector<tickRecord_t> again = Fall(SAVE_TICK, TICKS);
    ASSERT_EQ(again.size(), rest.size());
    for (size_t i = 0; i < again.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(again[i].origin, rest[i].origin);
        EXPECT_EQ(again[i].events, rest[i].events);
    }
}

}  // namespace demoCrateDropTest
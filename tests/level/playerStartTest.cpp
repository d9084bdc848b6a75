// Player 0's place on the packed demo level: the single-player mode spawns
// its puppet at the player start, or at the warp destination it arrived by,
// and puts the player in the game; a level without a start is an error.

#include <gtest/gtest.h>

#include "game/actors/actor.h"
#include "game/actors/actorFactory.h"
#include "game/components/worldComponent.h"
#include "game/player/player.h"
#include "game/player/puppet.h"
#include "level/levelTestSupport.h"

using namespace leveltest;

namespace playerStartTest {

constexpr int32 PLAYER_START = 100;
constexpr int32 WARP_DESTINATION = 20001;

class PlayerStart : public PackedDemoLevelTest {
protected:
    qelGameModeSP& Mode() { return *static_cast<qelGameModeSP*>(m_game->m_pGameModeObject.Get()); }

    // The packed map's first player start, as the checking reader read it.
    const mapActor_t* MapStart() const {
        for (const mapActorEntry_t& entry : m_map.actors) {
            if (entry.header.type == PLAYER_START) return &entry.header;
        }
        return nullptr;
    }

    // A warp destination with a world component at the point, tagged.
    static qelActor* AddWarpDestination(const qelVec3& origin, int32 tag) {
        auto* destination = new qelActor;
        destination->Type = WARP_DESTINATION;
        destination->TID = tag;
        destination->vOrigin = origin;
        destination->yaw = 0.5f;
        destination->AddComponent("qelWorldComponent", false);
        return destination;
    }
};

TEST_F(PlayerStart, PlayerZerosPuppetStandsAtTheStartAndGoesIntoTheGame) {
    ASSERT_TRUE(World().LoadMap(DEMO)) << Messages();
    const mapActor_t* start = MapStart();
    ASSERT_NE(start, nullptr);

    EXPECT_EQ(Mode().FindPlayerStart(1), nullptr) << "only player 0 plays single player";
    qelActor* puppet = Mode().FindPlayerStart(0);
    ASSERT_NE(puppet, nullptr) << Messages();
    EXPECT_TRUE(puppet->IsKindOf(qelPuppet::s_runtimeClass));
    EXPECT_EQ(puppet->Type, 20000);
    EXPECT_EQ(puppet->vOrigin, qelVec3(start->origin[0], start->origin[1], start->origin[2]));
    EXPECT_EQ(puppet->yaw, start->yaw);
    EXPECT_EQ(puppet->pitch, start->pitch);
    EXPECT_EQ(puppet->roll, start->roll);
    EXPECT_EQ(puppet->TID, start->tid);
    qelPlayer* player = m_game->GetPlayer(0);
    EXPECT_EQ(player->m_puppet.Get(), puppet);
    EXPECT_EQ(static_cast<qelPuppet*>(puppet)->m_pPlayer, player);

    m_game->m_currentMapID = 9;
    Mode().SetupPlayer(0, 9);
    EXPECT_EQ(player->m_state, PLAYER_INLEVEL);
    EXPECT_EQ(Mode().m_levelID, 9);
}

TEST_F(PlayerStart, AWarpDestinationServesOnlyItsWarpId) {
    ASSERT_TRUE(World().LoadMap(DEMO)) << Messages();
    // The demo level's own destinations hold warps 5 and 6.
    const qelVec3 warpPoint(64.0f, 96.0f, 0.0f);
    AddWarpDestination(warpPoint, 95);

    Mode().m_warpID = 95;
    qelActor* arrived = Mode().FindPlayerStart(0);
    ASSERT_NE(arrived, nullptr);
    EXPECT_EQ(arrived->vOrigin, warpPoint);
    EXPECT_EQ(arrived->yaw, 0.5f);
    EXPECT_EQ(arrived->TID, 95);

    Mode().m_warpID = 96;
    qelActor* fallback = Mode().FindPlayerStart(0);
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(fallback->vOrigin.x, MapStart()->origin[0]) << "no destination of that id: the level's start";

    const mapActor_t* six = nullptr;
    for (const mapActorEntry_t& entry : m_map.actors) {
        if (entry.header.type == WARP_DESTINATION && entry.header.tid == 6) six = &entry.header;
    }
    ASSERT_NE(six, nullptr) << "the packed demo level holds warp destination 6";
    Mode().m_warpID = 6;
    qelActor* placed = Mode().FindPlayerStart(0);
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->vOrigin, qelVec3(six->origin[0], six->origin[1], six->origin[2]));
}

TEST_F(PlayerStart, ALevelWithoutAStartIsAnError) {
    EXPECT_EQ(Mode().FindPlayerStart(0), nullptr);
    EXPECT_NE(Messages().find("qelGameModeSP::FindPlayerStart: Invalid player spawns"), std::string::npos)
        << Messages();
    EXPECT_FALSE(m_game->GetPlayer(0)->m_puppet);
}

}  // namespace playerStartTest
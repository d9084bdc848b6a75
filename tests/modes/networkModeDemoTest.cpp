// The network modes on the packed demo level: its network starts as spawn
// spots, every player's puppet at the first start, the modes' message for a
// level without one, the common respawn's order, and the objects a joining
// client heard of before its level was loaded.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/delegate.h"
#include "game/components/worldComponent.h"
#include "game/gameModes/gameModeNetwork.h"
#include "game/particles/particle.h"
#include "game/player/player.h"
#include "game/player/puppet.h"
#include "game/world/region.h"
#include "network/netProtocol.h"
#include "level/levelTestSupport.h"
#include "support/sessionInRole.h"

using namespace leveltest;

namespace networkModeDemoTest {

// These values match the type numbers stored in the map file, so one constant serves both to
// filter the packed map's entries and to count or request live actors.
constexpr int32 MP_START = 1120;
constexpr int32 WARP_DESTINATION = 20001;
constexpr int32 HEALTH_PACK = 1001;

// The map header keeps its origin as separate numbers; as a vector it can be compared exactly with
// a live actor's vOrigin.
qelVec3 OriginOf(const mapActor_t& actor) { return qelVec3(actor.origin[0], actor.origin[1], actor.origin[2]); }

// Walks the live actors, not the map file, and adds each comparison as 0 or 1. A test that spawns
// something compares this with a count taken beforehand, because the level brings its own actors.
int32 CountActors(int32 type) {
    int32 count = 0;
    qActorIterator actors;
    while (qelActor* actor = actors.GetNext()) count += actor->Type == type;
    return count;
}

// Runs a deathmatch object directly over the packed demo level. Tests that need the level load it
// themselves; the one about missing starts depends on not doing so.
class NetworkModeDemo : public PackedDemoLevelTest {
protected:
    void SetUp() override {
        PackedDemoLevelTest::SetUp();
        m_mode.Init();
    }
    void TearDown() override {
        // Detaches puppets before the base tears down, so that no player still refers to one by
        // then. The loop also covers ids that never received a puppet.
        for (int32 id = 0; id < MAX_PLAYERS; id++) m_game->GetPlayer(id)->AttachPuppet(nullptr, id);
        PackedDemoLevelTest::TearDown();
    }

    // The packed map's actors of the types, in the file's order.
    std::vector<const mapActor_t*> MapActors(std::initializer_list<int32> types) const {
        std::vector<const mapActor_t*> found;
        // Entries are the outer loop, so a warp destination lying between two starts keeps its
        // place. Looping over the types first would group the result by type, and its indices
        // would no longer match the spawn spots'.
        for (const mapActorEntry_t& entry : m_map.actors) {
            for (int32 type : types) {
                // Stores pointers into m_map's own entries, so the result is usable only while
                // m_map.actors stays unchanged.
                if (entry.header.type == type) found.push_back(&entry.header);
            }
        }
        return found;
    }
    int32 CountMessages(const std::string& text) const {
        int32 count = 0;
        // The whole text has to match, including the trailing newline.
        for (const auto& message : m_levelSystem.messages) count += message.text == text;
        return count;
    }

    // Declared before m_mode so that the mode is destroyed first, while the session object still
    // exists; a mode takes its replicated frames out of the session when it goes.
    SessionInRole m_net{NETROLE_LOCAL};
    qelGameModeDM m_mode;
};

TEST_F(NetworkModeDemo, TheDemoLevelsStartsStandApartOnItsFloors) {
    ASSERT_TRUE(World().LoadMap(DEMO)) << Messages();
    const std::vector<const mapActor_t*> starts = MapActors({MP_START});
    ASSERT_EQ(starts.size(), 8u);
    const std::vector<const mapActor_t*> spots = MapActors({MP_START, WARP_DESTINATION});

    m_mode.CollectSpawnSpots();
    const qelArray<qelActor*>& collected = m_mode.SpawnSpots();
    // The lengths must agree before the loop, which uses one index for both lists.
    ASSERT_EQ(collected.Length(), spots.size()) << "the eight starts and both warp destinations";
    for (uint32 i = 0; i < collected.Length(); i++) {
        const qelActor& spot = *collected[i];
        EXPECT_EQ(spot.vOrigin, OriginOf(*spots[i])) << "spot " << i << " in the level's order";
        const auto* world = static_cast<const qelWorldComponent*>(spot.m_pWorldComponent);
        ASSERT_NE(world, nullptr);
        ASSERT_NE(world->m_pRegion, nullptr);
        // Ties the spot's height to its region's floor: a start may sit at most one unit above or
        // below it.
        EXPECT_NEAR(world->m_pRegion->GetFloorHeight(spot.vOrigin), spot.vOrigin.z, 1.0f) << "on the floor, spot " << i;
        // Compares each pair once: spot 3 is measured against 0, 1 and 2, and later spots are
        // measured against it.
        for (uint32 j = 0; j < i; j++) {
            const qelVec3 d = spot.vOrigin - collected[j]->vOrigin;
            // The distance includes height, so spots stacked on different floors must also be 256
            // units apart.
            EXPECT_GE(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), 256.0f) << "spots " << j << " and " << i;
        }
    }
}

TEST_F(NetworkModeDemo, EveryPlayersPuppetStartsAtTheFirstStart) {
    ASSERT_TRUE(World().LoadMap(DEMO)) << Messages();
    // With no start in the map, at() throws and fails the test instead of reading past the end.
    const mapActor_t& first = *MapActors({MP_START}).at(0);
    std::vector<qelActor*> puppets;
    for (int32 id = 0; id < MAX_PLAYERS; id++) {
        // One call both creates the puppet and attaches it to the player, which the m_puppet check
        // below confirms.
        qelActor* puppet = m_mode.FindPlayerStart(id);
        ASSERT_NE(puppet, nullptr) << id << Messages();
        EXPECT_TRUE(puppet->IsKindOf(qelPuppet::s_runtimeClass));
        EXPECT_EQ(puppet->vOrigin, OriginOf(first)) << id;
        EXPECT_EQ(puppet->yaw, first.yaw) << id;
        EXPECT_EQ(puppet->TID, first.tid) << id;
        EXPECT_EQ(m_game->GetPlayer(id)->m_puppet.Get(), puppet) << id;
        // The puppets share one origin, so equal positions prove nothing about identity; the
        // pointers show that each player got its own.
        for (qelActor* other : puppets) EXPECT_NE(other, puppet);
        puppets.push_back(puppet);
    }
}

TEST_F(NetworkModeDemo, ALevelWithoutStartsNamesTheModeOncePerPlayer) {
    // No map is loaded here, so FindPlayerStart has no start to use. The mode objects and the
    // names below are paired by index and must keep the same order.
    std::unique_ptr<qelGameModeNetwork> modes[] = {
        std::make_unique<qelGameModeDM>(), std::make_unique<qelGameModeTDM>(),
        std::make_unique<qelGameModeFragTag>(), std::make_unique<qelGameModeLMS>(),
        std::make_unique<qelGameModeRNG>()};
    const char* names[] = {"qelGameModeDM", "qelGameModeTDM", "qelGameModeFragTag", "qelGameModeLMS",
                           "qelGameModeRNG"};
    for (int32 i = 0; i < 5; i++) {
        modes[i]->Init();
        for (int32 id = 0; id < MAX_PLAYERS; id++) EXPECT_EQ(modes[i]->FindPlayerStart(id), nullptr);
        // Each text carries its own mode's name, so messages of earlier modes do not add to the
        // count. One message per failed call gives MAX_PLAYERS of them.
        EXPECT_EQ(CountMessages(std::string(names[i]) + "::FindPlayerStart: Invalid player spawns\n"), MAX_PLAYERS);
        EXPECT_FALSE(m_game->GetPlayer(0)->m_puppet);
    }
}

TEST_F(NetworkModeDemo, TheRespawnRestoresThePlayerMovesThePuppetAndFiresOnRespawnLast) {
    ASSERT_TRUE(World().LoadMap(DEMO)) << Messages();
    auto* puppet = static_cast<qelPuppet*>(m_mode.FindPlayerStart(0));
    ASSERT_NE(puppet, nullptr);
    qelPlayer& player = *m_game->GetPlayer(0);
    // From here on each value is set to something other than what the respawn should leave, so a
    // field it forgets shows up in the checks.
    player.m_state = PLAYER_OUTOFPLAY;
    player.m_bAltAmmo = 1;
    player.m_health = 3.0f;
    puppet->Health = 0.0f;
    puppet->PlayerFlags |= PF_DEAD;
    puppet->Flags |= AF_DEAD;
    static_cast<qelWorldComponent*>(puppet->m_pWorldComponent)->m_flags |= WCF_NONSOLID;
    // A live particle stuck to the puppet. The respawn has to clear its target, or it would stay
    // attached to the character at the new spot.
    auto* stuck = qelObject::ConstructObject<qelParticle>();
    stuck->m_flags |= FXF_STICK_CHAR;
    stuck->SetTarget(puppet);
    stuck->LinkLiveBefore(qelParticle::LiveListHead());

    // The defaults differ from the expected values, so neither a listener that never ran nor a
    // field it failed to copy can pass.
    struct Seen {
        bool fired = false;
        int32 state = -1;
        uint8 altAmmo = 9;
        float health = 0.0f;
        qelVec3 origin;
        bool dead = true;
        bool particleHeld = true;
    } seen;
    // A delegate binds an object and a method; the stored function lets that method reach the
    // test's local variables.
    struct Listener : qelBindable {
        explicit Listener(std::function<void()> f) : call(std::move(f)) {}
        std::function<void()> call;
        void OnRespawn() { call(); }
    } listener([&]() {
        // The values are copied while the event runs. Reading them after RespawnPlayer returns
        // would not show whether the event came last.
        seen.fired = true;
        seen.state = player.m_state;
        seen.altAmmo = player.m_bAltAmmo;
        seen.health = puppet->Health;
        seen.origin = puppet->vOrigin;
        seen.dead = (puppet->PlayerFlags & PF_DEAD) != 0;
        seen.particleHeld = stuck->GetTarget() == puppet;
    });
    puppet->m_events.Add(qelMakeDelegate("OnRespawn", &listener, &Listener::OnRespawn));

    // The fourth spot in the level's order.
    const mapActor_t& spot = *MapActors({MP_START, WARP_DESTINATION}).at(3);
    // Spots are counted from 0, so index 3 matches at(3) above, and the return value names the
    // spot used.
    EXPECT_EQ(m_mode.RespawnPlayer(0, 3), 3);
    ASSERT_TRUE(seen.fired);
    EXPECT_EQ(seen.state, PLAYER_INLEVEL);
    EXPECT_EQ(seen.altAmmo, 0);
    EXPECT_EQ(seen.health, 100.0f);
    EXPECT_EQ(seen.origin, OriginOf(spot)) << "at the spot before OnRespawn";
    EXPECT_FALSE(seen.dead);
    EXPECT_FALSE(seen.particleHeld) << "the stuck particle let go first";
    EXPECT_EQ(player.m_health, 100.0f);
    // The same direction, whichever end of the circle the angle is kept at.
    EXPECT_NEAR(std::cos(puppet->yaw), std::cos(spot.yaw), 1e-5f);
    // The cosine alone would also accept the opposite sign of the yaw; the sine settles the
    // direction.
    EXPECT_NEAR(std::sin(puppet->yaw), std::sin(spot.yaw), 1e-5f);
    EXPECT_FALSE(static_cast<qelWorldComponent*>(puppet->m_pWorldComponent)->m_flags & WCF_NONSOLID);
}

// A network game's object walk leaves the puppets to their players' ticks.
// On a host both dead players come back once their puppets have counted more
// than 180 ticks since the death, as the player's step finds it before
// stepping the puppet: its own player on the 182nd game tick, the client's
// player on the 13th, its 182nd queued command, since a dead player catches
// up 15 commands a tick. Each respawn is told to the clients.
TEST_F(NetworkModeDemo, OnAHostDeadPlayersRespawnAfterTheirPuppetsCountTheDelay) {
    ASSERT_TRUE(World().LoadMap(DEMO)) << Messages();
    m_net.SetRole(NETROLE_HOST);
    // The game's shared pointer owns this object. The raw pointer stays usable because the game
    // keeps holding it throughout the test.
    auto* mode = new qelGameModeDM;
    mode->Init();
    m_game->m_pGameModeObject = qelSharedPtr<qelGameMode>(mode);
    m_game->SetLocalPlayer(0, 0);
    m_game->SetLocalPlayerActive(0, true);
    constexpr int32 HOSTS = 0;
    constexpr int32 CLIENTS = 1;
    for (int32 id : {HOSTS, CLIENTS}) {
        auto* puppet = static_cast<qelPuppet*>(mode->FindPlayerStart(id));
        ASSERT_NE(puppet, nullptr) << id << Messages();
        m_game->GetPlayer(id)->m_state = PLAYER_INLEVEL;
        // Brings each player to life at a different spot, 1 and 2, before the blow kills it.
        mode->RespawnPlayer(id, id + 1);
        qelDamageInfo blow = SelfKillDamage(puppet);
        puppet->InflictDamage(blow);
        ASSERT_TRUE(puppet->PlayerFlags & PF_DEAD) << id;
    }
    qelPlayer& client = *m_game->GetPlayer(CLIENTS);
    // Drops what the setup sent, so that the respawns counted below come only from the wait.
    m_net.commands.clear();

    // The client's commands arrive 15 a tick, as after a stall.
    int32 tic = 0;
    int32 respawnedAt[2] = {-1, -1};
    for (int32 tick = 1; tick <= 200; tick++) {
        // Twenty ticks of 15 make 300 commands, more than the wait needs. Twelve ticks use up 180
        // of them; the thirteenth covers 181 to 195 and so reaches the 182nd.
        for (int32 i = 0; i < 15 && tick <= 20; i++) client.AddCommand(tic++, qelPlayerCmd());
        mode->Tick();
        for (int32 id : {HOSTS, CLIENTS}) {
            const qelPuppet* puppet = m_game->GetPlayer(id)->Puppet();
            // Keeps only the first tick that finds the player alive; -1 means not yet.
            if (respawnedAt[id] < 0 && !(puppet->PlayerFlags & PF_DEAD)) respawnedAt[id] = tick;
        }
    }
    EXPECT_EQ(respawnedAt[HOSTS], 182);
    EXPECT_EQ(respawnedAt[CLIENTS], 13);
    std::vector<std::vector<uint8>> respawns;
    for (const auto& command : m_net.commands) {
        if (command.type == NETCMD_RESPAWNPLAYER) respawns.push_back(command.data);
    }
    ASSERT_EQ(respawns.size(), 2u);
    // The first data byte is the player id. The client's player returns at tick 13, long before
    // the host's own at 182, so its command comes first.
    EXPECT_EQ(respawns[0].at(0), CLIENTS);
    EXPECT_EQ(respawns[1].at(0), HOSTS);
}

TEST_F(NetworkModeDemo, PendingObjectsSpawnOnceAndBadEntriesOnlyWarn) {
    ASSERT_TRUE(World().LoadMap(DEMO)) << Messages();
    m_net.SetRole(NETROLE_CLIENT);
    const int32 packs = CountActors(HEALTH_PACK);
    qelJoinSnapshot& join = g_pNetwork->joinState;
    const qelVec3 at(2300.0f, 2200.0f, 0.0f);
    join.pickups.Push({7, HEALTH_PACK, at});
    join.pickups.Push({8, 987654, at});
    // Valid ids end one below NETOBJ_MAX_IDS, so the limit itself is already refused. It is 4096,
    // as the expected text shows.
    join.pickups.Push({NETOBJ_MAX_IDS, HEALTH_PACK, at});
    join.pickups.Push({-3, HEALTH_PACK, at});
    // Type and id are both valid here, but the first entry has already taken id 7.
    join.pickups.Push({7, HEALTH_PACK, at});
    qelNetParticleSpawn particle;
    particle.netID = NETOBJ_MAX_IDS + 5;
    join.particles.Push(particle);
    m_levelSystem.Forget();

    m_mode.SpawnPendingNetObjects();
    EXPECT_EQ(join.pickups.Length(), 5u) << "without the flag nothing runs";

    m_game->m_bNetObjectsDirty = 1;
    m_mode.SpawnPendingNetObjects();
    // Four of the five entries ask for a health pack, yet only one may appear: an entry whose id
    // cannot be bound must not leave an actor behind.
    EXPECT_EQ(CountActors(HEALTH_PACK), packs + 1);
    qelGameObject* bound = g_pNetwork->NetObjGet(7);
    ASSERT_NE(bound, nullptr);
    EXPECT_EQ(static_cast<qelActor*>(bound)->Type, HEALTH_PACK);
    EXPECT_EQ(static_cast<qelActor*>(bound)->vOrigin, at);
    // The pickups warn in the order they were pushed, and the particle's 4096 + 5 = 4101 follows
    // them.
    const std::vector<std::string> expected = {
        "qelGameModeNetwork::SpawnPendingNetObjects: object type 987654 is not known\n",
        "qelGameModeNetwork::SpawnPendingNetObjects: NETID 4096 cannot be bound\n",
        "qelGameModeNetwork::SpawnPendingNetObjects: NETID -3 cannot be bound\n",
        "qelGameModeNetwork::SpawnPendingNetObjects: NETID 7 cannot be bound\n",
        "qelGameModeNetwork::SpawnPendingNetObjects: NETID 4101 cannot be bound\n",
    };
    EXPECT_EQ(m_levelSystem.Warnings(), expected);
    // Refused entries are removed as well and the flag is cleared, so a bad entry is not tried
    // again on a later call.
    EXPECT_EQ(join.pickups.Length(), 0u);
    EXPECT_EQ(join.particles.Length(), 0u);
    EXPECT_EQ(m_game->m_bNetObjectsDirty, 0);
    // The pool belongs to the global session; clearing it keeps id 7 from staying bound after this
    // test.
    g_pNetwork->NetObjClearPool();
}

TEST_F(NetworkModeDemo, TheDemoMapIsMultiplayerWhileItsLookupsKeepTheSinglePlayerHub) {
    m_game->InitGameInfo();
    m_game->ParseDefinitionFiles();
    m_game->InitHubInfo();
    qelArray<hubInfo_t>& hubs = m_game->HubInfoList();
    ASSERT_EQ(hubs.Length(), 2u);
    EXPECT_FALSE(hubs[0].multiplayer);
    EXPECT_TRUE(hubs[1].multiplayer);
    ASSERT_EQ(hubs[0].maps.Length(), 1u);
    ASSERT_EQ(hubs[1].maps.Length(), 1u);
    EXPECT_STREQ(hubs[1].maps[0].levelFile.c_str(), DEMO);
    // Both hubs list the same map file, so only comparing addresses tells which entry the lookup
    // returned.
    EXPECT_EQ(m_game->FindMapByName(DEMO), &hubs[0].maps[0]) << "the first hub's entry";
    EXPECT_EQ(m_game->FindMapByID(1), &hubs[0].maps[0]);
    qelArray<qelStr> files;
    // Only the multiplayer hub's entry counts, so a map listed twice gives one file.
    EXPECT_EQ(m_game->GetMPMapFileNames(files), 1);
    ASSERT_EQ(files.Length(), 1u);
    EXPECT_STREQ(files[0].c_str(), DEMO);
}

}  // namespace networkModeDemoTest

// The network modes' shared base over a stand-in game and the program's own
// session object in a role: player processing by role, the spawn spots and
// their choice, the common respawn and the dead player's wait, the frag
// counter's flash, a new map's and a new match's resets, the HUD widgets of
// a view, and ids from outside that name no player.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/delegate.h"
#include "game/components/movementComponent.h"
#include "game/components/worldComponent.h"
#include "game/gameModes/gameModeNetwork.h"
#include "game/hud/sorvanHud.h"
#include "game/levelData/regionFlags.h"
#include "game/particles/particle.h"
#include "game/player/player.h"
#include "game/player/puppet.h"
#include "game/world/region.h"
#include "game/world/regionSet.h"
#include "math/random.h"
#include "network/mpGameSettings.h"
#include "network/netProtocol.h"
#include "support/recordingSystem.h"
#include "support/sessionInRole.h"
#include "support/standInGame.h"
#include "support/tempDir.h"

namespace networkModeTest {

// SP_START is the counterexample: a single-player start must not become a network spawn spot.
constexpr int32 MP_START = 1120;
constexpr int32 WARP_DESTINATION = 20001;
constexpr int32 SP_START = 100;

// A deathmatch object whose intermission the test decides.
class TestMode : public qelGameModeDM {
public:
    // Replaces the mode's own answer, so a case can switch an intermission on without playing a
    // match to its end.
    bool InIntermission() override { return intermission; }
    bool intermission = false;
};

// A network game's object walk passes puppets over and each player's tick
// steps its puppet; a local game's walk steps them instead.
class CountingPuppet : public qelPuppet {
public:
    // Does not call the base Tick, so the puppet neither moves nor changes and the count shows
    // exactly who stepped it.
    void Tick() override { steps++; }
    int32 steps = 0;
};

// Builds the least a network mode needs: a game, a session with a role, a recorder for warnings,
// and two regions that differ only in their set's teleport flag. There is no level, so tests place
// their own actors.
class NetworkModeTest : public testing::Test {
protected:
    NetworkModeTest() {
        // View 0 belongs to player 0, which makes that player the local one; the cases use player
        // 1 as the remote one.
        m_game->SetLocalPlayer(0, 0);
        m_game->SetLocalPlayerActive(0, true);
        m_game->m_gameState = GS_LEVEL;
        m_mode.Init();
        m_plainSet.flags1 = 0;
        m_teleportSet.flags1 = RSF_TELEPORT;
        // The regions and sets are members of the fixture, and actors keep plain pointers to the
        // regions, so those actors must be gone before the fixture's members are.
        m_plainRegion.m_pRegionSet = &m_plainSet;
        m_teleportRegion.m_pRegionSet = &m_teleportSet;
    }
    ~NetworkModeTest() override {
        for (int32 id = 0; id < MAX_PLAYERS; id++) m_game->GetPlayer(id)->AttachPuppet(nullptr, id);
        // The HUD views, the static counters and timers and the session outlive a test. A frag
        // counter points straight into m_mode's scores, so it has to be released before m_mode is
        // destroyed.
        for (auto& view : g_sorvanHud.m_views) view.widgets.Empty();
        for (auto& counter : qelGameModeNetwork::s_viewFragCounters) counter.Release();
        for (auto& timer : qelGameModeNetwork::s_viewTimers) timer.Release();
        // The session's list holds pointers to frames that belong to the mode.
        g_pNetwork->genericDeltas.Empty();
        // Runs in the destructor's body, while the regions the actors point to still exist.
        m_game->RemoveAllGameObjects();
    }

    qelPlayer& Player(int32 id) { return *m_game->GetPlayer(id); }

    // A puppet with a world component in a plain region, at the point. It
    // only counts its steps: these cases are about who steps it.
    CountingPuppet* GivePuppet(int32 id, const qelVec3& at = qelVec3(0.0f, 0.0f, 0.0f)) {
        auto* puppet = new CountingPuppet;
        auto* world = static_cast<qelWorldComponent*>(puppet->AddComponent(&qelWorldComponent::s_runtimeClass));
        puppet->AddComponent(&qelMovementComponent::s_runtimeClass);
        // With no level to find a region in, it is set by hand.
        world->m_pRegion = &m_plainRegion;
        puppet->vOrigin = at;
        puppet->Health = 100.0f;
        Player(id).AttachPuppet(puppet, id);
        return puppet;
    }
    // A placed actor of the type; in the region when one is given.
    static qelActor* Place(int32 type, const qelVec3& at, qelRegion* region, float yaw = 0.0f) {
        auto* actor = qelObject::ConstructObject<qelActor>();
        actor->Type = type;
        actor->vOrigin = at;
        actor->yaw = yaw;
        // Without a region the actor gets no world component at all, which is a different case
        // from a component whose region has no set.
        if (region) {
            auto* world = static_cast<qelWorldComponent*>(actor->AddComponent(&qelWorldComponent::s_runtimeClass));
            world->m_pRegion = region;
        }
        return actor;
    }
    // Three network starts along x: 0, 1000, 2000.
    std::vector<qelActor*> ThreeSpots() {
        std::vector<qelActor*> spots;
        // Creation order decides the index: spot 0 is at x 0, spot 1 at 1000 and spot 2 at 2000.
        for (float x : {0.0f, 1000.0f, 2000.0f}) spots.push_back(Place(MP_START, qelVec3(x, 0.0f, 0.0f), &m_plainRegion));
        return spots;
    }
    std::vector<std::string> Warnings() { return m_system.Warnings(); }

    // Declared first, so the game exists before the mode and outlives it.
    ScopedGame<> m_game;
    SessionInRole m_net{NETROLE_LOCAL};
    RecordingSystem m_system;
    TestMode m_mode;
    qelRegionSet m_plainSet;
    qelRegionSet m_teleportSet;
    qelRegion m_plainRegion;
    qelRegion m_teleportRegion;
};

// ---------------------------------------------------------------------------
// Player processing by role

TEST_F(NetworkModeTest, PlayersRunByRoleStateAndQueue) {
    // Each case runs one mode tick and checks how often the player ticked and what is left in its
    // queue. On a host a living remote player uses up to 4 commands a tick, so 20 leave 16; in
    // free flight it uses up to 15, so 20 leave 5. The local player ticks once without any queued
    // command.
    const struct {
        const char* name;
        netRole_t role;
        bool local;  // player 0 (local) or 1 (remote)
        int32 state;
        bool freeFlight;
        int32 queued;
        int32 ticks;
        // Out of play on a host, a remote player still loses 4 commands, 20 to 16, but runs none
        // of them. A player not in the game, or whose level has ended, keeps all 20.
        int32 left;
    } cases[] = {
        {"host, remote playing", NETROLE_HOST, false, PLAYER_INLEVEL, false, 20, 4, 16},
        {"host, remote in free flight", NETROLE_HOST, false, PLAYER_INLEVEL, true, 20, 15, 5},
        {"host, remote in free flight, few queued", NETROLE_HOST, false, PLAYER_INLEVEL, true, 3, 3, 0},
        {"host, remote out of play", NETROLE_HOST, false, PLAYER_OUTOFPLAY, false, 20, 0, 16},
        {"host, remote not in the game", NETROLE_HOST, false, PLAYER_FREE, false, 20, 0, 20},
        {"host, remote level ended", NETROLE_HOST, false, PLAYER_PRESENT, false, 20, 0, 20},
        {"host, local out of play", NETROLE_HOST, true, PLAYER_OUTOFPLAY, false, 0, 1, 0},
        {"host, local playing", NETROLE_HOST, true, PLAYER_INLEVEL, false, 0, 1, 0},
        {"host, local level ended", NETROLE_HOST, true, PLAYER_PRESENT, false, 0, 0, 0},
        {"client, local not in the game", NETROLE_CLIENT, true, PLAYER_FREE, false, 0, 1, 0},
        {"client, local out of play", NETROLE_CLIENT, true, PLAYER_OUTOFPLAY, false, 0, 1, 0},
        {"client, remote out of play", NETROLE_CLIENT, false, PLAYER_OUTOFPLAY, false, 0, 0, 0},
        {"client, remote playing", NETROLE_CLIENT, false, PLAYER_INLEVEL, false, 0, 1, 0},
        {"local game, playing", NETROLE_LOCAL, true, PLAYER_INLEVEL, false, 0, 1, 0},
        {"local game, out of play", NETROLE_LOCAL, true, PLAYER_OUTOFPLAY, false, 0, 0, 0},
        {"local game, remote slot playing", NETROLE_LOCAL, false, PLAYER_INLEVEL, false, 0, 1, 0},
    };
    for (const auto& c : cases) {
        m_net.SetRole(c.role);
        const int32 id = c.local ? 0 : 1;
        // Frees all the slots, so that a state set by an earlier case cannot make another player
        // run.
        for (int32 other = 0; other < MAX_PLAYERS; other++) Player(other).m_state = PLAYER_FREE;
        qelPlayer& player = Player(id);
        player.m_state = c.state;
        // Player objects live on across the cases, so the count and the queue start afresh here.
        player.m_tickCount = 0;
        player.m_cmdBuffers.Empty();
        CountingPuppet* puppet = GivePuppet(id);
        // This flag raises the remote player's share of a tick from 4 commands to 15.
        if (c.freeFlight) puppet->Flags |= 0x4;
        for (int32 tic = 1; tic <= c.queued; tic++) player.AddCommand(tic, qelPlayerCmd());

        m_mode.Tick();
        EXPECT_EQ(player.m_tickCount, c.ticks) << c.name;
        EXPECT_EQ(static_cast<int32>(player.m_cmdBuffers.Length()), c.left) << c.name;
        // In a network game the player's tick steps its puppet, so both counts agree. In a local
        // game the player may tick once while the puppet stays at 0, since the object walk that
        // would step it is not run here.
        EXPECT_EQ(puppet->steps, c.role == NETROLE_LOCAL ? 0 : c.ticks) << c.name;
        // Detached before the objects are removed, so the player does not keep a puppet that is
        // gone. The next case gets a new one whose count starts at 0.
        player.AttachPuppet(nullptr, id);
        m_game->RemoveAllGameObjects();
    }
}

// ---------------------------------------------------------------------------
// Spawn spots

TEST_F(NetworkModeTest, SpawnSpotsAreStartsAndWarpDestinationsWithRegionsOutsideTeleports) {
    // Of the seven actors placed here three qualify. The others fail for one reason each: a
    // teleport region, no region for a start, the single-player type, and no region for a warp
    // destination.
    qelActor* warp = Place(WARP_DESTINATION, qelVec3(1, 0, 0), &m_plainRegion);
    Place(WARP_DESTINATION, qelVec3(2, 0, 0), &m_teleportRegion);
    Place(MP_START, qelVec3(3, 0, 0), nullptr);
    qelActor* start = Place(MP_START, qelVec3(4, 0, 0), &m_plainRegion);
    Place(SP_START, qelVec3(5, 0, 0), &m_plainRegion);
    // Its set pointer is never assigned, so collecting must cope with a region that has no set
    // before it looks at the teleport flag.
    qelRegion setless;
    qelActor* bare = Place(WARP_DESTINATION, qelVec3(6, 0, 0), &setless);
    Place(WARP_DESTINATION, qelVec3(7, 0, 0), nullptr);

    m_mode.CollectSpawnSpots();
    const qelArray<qelActor*>& spots = m_mode.SpawnSpots();
    ASSERT_EQ(spots.Length(), 3u);
    EXPECT_EQ(spots[0], warp) << "list order kept";
    EXPECT_EQ(spots[1], start);
    EXPECT_EQ(spots[2], bare) << "a region of no set is no teleport";

    // The spots are pointers to the old map's actors, so they must not be kept into the next map.
    m_mode.PreNewMap();
    EXPECT_EQ(m_mode.SpawnSpots().Length(), 0u) << "a new map forgets the spots";
}

// For each spot the distance to the nearest other living player counts, and the spot with the
// greatest such distance is taken.
TEST_F(NetworkModeTest, TheSpotFarthestFromTheNearestLivingPlayerWins) {
    // Nothing here calls CollectSpawnSpots, so ChooseSpawnSpot has to gather the spots itself.
    ThreeSpots();
    GivePuppet(0);
    Player(0).m_state = PLAYER_INLEVEL;
    GivePuppet(1, qelVec3(0.0f, 0.0f, 0.0f));
    Player(1).m_state = PLAYER_INLEVEL;
    // Player 0 stands at x 0 too but does not count against itself. From player 1 the spots are 0,
    // 1000 and 2000 away, so index 2 wins.
    EXPECT_EQ(m_mode.ChooseSpawnSpot(Player(0)), 2) << "away from player 1 at x 0";

    GivePuppet(2, qelVec3(2000.0f, 0.0f, 0.0f));
    Player(2).m_state = PLAYER_INLEVEL;
    // With others at x 0 and x 2000 the nearest distances are 0, 1000 and 0. Taking the farthest
    // player or the sum instead would not single out the middle spot.
    EXPECT_EQ(m_mode.ChooseSpawnSpot(Player(0)), 1) << "the nearest other player counts";

    Player(1).AttachPuppet(nullptr, 1);
    Player(1).m_state = PLAYER_FREE;
    Player(2).Puppet()->vOrigin = qelVec3(1000.0f, 0.0f, 0.0f);
    // Only player 2 is left, at x 1000, which gives 1000, 0 and 1000. A later spot has to be
    // strictly better to replace an earlier one.
    EXPECT_EQ(m_mode.ChooseSpawnSpot(Player(0)), 0) << "of two equal spots the earlier";
}

TEST_F(NetworkModeTest, WithoutAnotherLivingPlayerTheSpotIsTheGeneratorsDraw) {
    ThreeSpots();
    GivePuppet(0);
    Player(0).m_state = PLAYER_INLEVEL;
    // This player is in the level but has no health, and the next one has health but is out of
    // play. Neither may count; if one did, its place at x 5000 would make spot 0 the answer for
    // each seed.
    GivePuppet(1, qelVec3(5000.0f, 0.0f, 0.0f))->Health = 0.0f;
    Player(1).m_state = PLAYER_INLEVEL;
    GivePuppet(2, qelVec3(5000.0f, 0.0f, 0.0f));
    Player(2).m_state = PLAYER_OUTOFPLAY;
    for (uint32 seed : {1u, 7u, 12345u}) {
        // The generator's first draw after the seed, modulo the three spots.
        qelMath::SetRandomSeed(seed);
        // Seeding again before the call makes the mode's draw the same as this one.
        const int32 expected = qelMath::Rand() % 3;
        qelMath::SetRandomSeed(seed);
        EXPECT_EQ(m_mode.ChooseSpawnSpot(Player(0)), expected) << "seed " << seed;
        // Notes the second number after the seed, seeds again and lets the mode choose. If the
        // mode drew twice, or not at all, the next number would not be the one noted.
        qelMath::SetRandomSeed(seed);
        qelMath::Rand();
        const int32 next = qelMath::Rand();
        qelMath::SetRandomSeed(seed);
        m_mode.ChooseSpawnSpot(Player(0));
        EXPECT_EQ(qelMath::Rand(), next) << "exactly one draw";
    }
}

TEST_F(NetworkModeTest, ALevelWithoutSpotsGivesNoIndexAndTheRespawnLeavesThePuppet) {
    // An origin away from zero shows any move, including a reset to the origin.
    qelPuppet* puppet = GivePuppet(0, qelVec3(12.0f, 34.0f, 56.0f));
    EXPECT_EQ(m_mode.ChooseSpawnSpot(Player(0)), -1);
    // A spot of -1 asks the mode to choose one; with none to choose from, the same -1 comes back.
    EXPECT_EQ(m_mode.RespawnPlayer(0, -1), -1);
    EXPECT_EQ(puppet->vOrigin, qelVec3(12.0f, 34.0f, 56.0f));
    // Only the move is skipped: the player is still put into the level.
    EXPECT_EQ(Player(0).m_state, PLAYER_INLEVEL);
}

// ---------------------------------------------------------------------------
// The respawn and the dead player's wait

TEST_F(NetworkModeTest, ADeadPlayerRespawnsWhenMoreThan180OfItsTicksHavePassed) {
    ThreeSpots();
    m_net.SetRole(NETROLE_HOST);
    // Only the difference from this tick matters: 1180 still waits, 1181 respawns.
    const int32 deathTick = 1000;
    const struct {
        const char* name;
        // The refusing cases other than the first use 500, far beyond the wait, so only the
        // condition each one names can hold the respawn back.
        int32 ticksAfter;
        bool intermission;
        uint8 pending;
        uint8 gameState;
        int32 state;
        bool respawns;
    } cases[] = {
        {"180 ticks: still waiting", 180, false, GAMESTATE_NONE, GS_LEVEL, PLAYER_INLEVEL, false},
        {"181 ticks", 181, false, GAMESTATE_NONE, GS_LEVEL, PLAYER_INLEVEL, true},
        {"during an intermission", 500, true, GAMESTATE_NONE, GS_LEVEL, PLAYER_INLEVEL, false},
        {"a loop change pending", 500, false, GAMESTATE_TITLE, GS_LEVEL, PLAYER_INLEVEL, false},
        {"outside a level", 500, false, GAMESTATE_NONE, GAMESTATE_TITLE, PLAYER_INLEVEL, false},
        {"out of play", 500, false, GAMESTATE_NONE, GS_LEVEL, PLAYER_OUTOFPLAY, false},
    };
    for (const auto& c : cases) {
        qelPuppet* puppet = GivePuppet(1);
        Player(1).m_state = c.state;
        puppet->PlayerFlags |= PF_DEAD;
        puppet->deathTick = deathTick;
        // The wait is counted on the puppet's own ticks, so it passes only as fast as its player
        // is run.
        puppet->gameTicks = deathTick + c.ticksAfter;
        m_mode.intermission = c.intermission;
        m_game->m_pendingGameState = c.pending;
        m_game->m_gameState = c.gameState;
        m_net.commands.clear();

        m_mode.CheckDeadPlayer(1);
        EXPECT_EQ((puppet->PlayerFlags & PF_DEAD) == 0, c.respawns) << c.name;
        // Must hold before commands[0] is read. A refused respawn sends nothing to the peers.
        ASSERT_EQ(m_net.commands.size(), c.respawns ? 1u : 0u) << c.name;
        if (c.respawns) {
            EXPECT_EQ(m_net.commands[0].type, NETCMD_RESPAWNPLAYER) << c.name;
            EXPECT_EQ(m_net.commands[0].data[0], 1) << "the player id";
        }
        Player(1).AttachPuppet(nullptr, 1);
    }
    // The last case left changed values behind. They are restored so that the missing puppet is
    // the only thing left to stop player 2.
    m_game->m_pendingGameState = GAMESTATE_NONE;
    m_game->m_gameState = GS_LEVEL;
    Player(2).m_state = PLAYER_INLEVEL;
    m_mode.CheckDeadPlayer(2);
    EXPECT_EQ(Player(2).m_state, PLAYER_INLEVEL) << "a player without a puppet: nothing";
}

// A weapon taken up and lost with the death is not in hand after the
// respawn, on the host nor in a client's copy: the first weapon the match
// gives every player, else bare hands; a weapon still owned stays in hand.
TEST_F(NetworkModeTest, TheRespawnHoldsOnlyAWeaponThePlayerOwns) {
    TempDir dir;
    // The bare set owns only weapon 0, which is also the default. The blaster is allowed in
    // multiplayer but not given, so a player has it only by picking it up.
    const std::string bare = "Bare 0 { owned 1 defaultWeapon 1 }\nBlaster 1 { allowMultiplayer 1 }\n";
    const std::string armed = bare + "Rifle 2 { allowMultiplayer 1 ownedMP 1 }\n"
                                     "Cannon 3 { allowMultiplayer 1 ownedMP 1 }\n";
    const struct {
        const char* name;
        netRole_t role;
        // A reference to one of the two strings above, which outlive the table.
        const std::string& weapons;
        int32 held;
        int32 expected;
    } cases[] = {
        {"host, nothing given: bare hands", NETROLE_HOST, bare, 1, 0},
        {"client, nothing given: bare hands", NETROLE_CLIENT, bare, 1, 0},
        {"host: the first weapon given", NETROLE_HOST, armed, 1, 2},
        {"client: a weapon given stays in hand", NETROLE_CLIENT, armed, 3, 3},
    };
    m_game->m_gameMode = GM_DEATHMATCH;
    ThreeSpots();
    for (const auto& c : cases) {
        m_net.SetRole(c.role);
        // Cleared before loading, so that a case with the short list does not keep the rifle and
        // cannon of an earlier one.
        m_game->m_weaponDefs.Clear();
        m_game->m_weaponDefs.LoadFile(dir.Write("weapons.txt", c.weapons).c_str(), true);
        qelPlayer& player = Player(1);
        GivePuppet(1);
        player.m_weapons.Empty();
        // Four entries even when the file defines two weapons, so that each index used in the
        // cases exists.
        for (int32 i = 0; i < 4; i++) player.m_weapons.Push(playerWeaponEntry_t());
        // The blaster is the only weapon owned before the respawn; the rifle and cannon can come
        // only from the match's own grant.
        player.m_weapons[1].owned = true;
        player.m_currentWeapon = c.held;
        player.Puppet()->PlayerFlags |= PF_DEAD;

        m_mode.RespawnPlayer(1, 0);
        EXPECT_FALSE(player.HasWeapon(1)) << c.name << ": the blaster goes with the death";
        // On the host the held blaster is lost and the rifle, index 2, is the first weapon given.
        // The client holds the cannon, index 3, which is given again and therefore stays, although
        // the rifle comes first in the list.
        EXPECT_EQ(player.m_currentWeapon, c.expected) << c.name;
        player.AttachPuppet(nullptr, 1);
    }
    m_game->m_weaponDefs.Clear();
    m_game->m_gameMode = GM_SINGLEPLAYER;
}

TEST_F(NetworkModeTest, OutOfPlayAndBackTellThePeersOnTheHost) {
    ThreeSpots();
    m_net.SetRole(NETROLE_HOST);
    qelPuppet* puppet = GivePuppet(1);
    Player(1).m_state = PLAYER_INLEVEL;

    m_mode.SetPlayerOutOfPlay(1);
    EXPECT_EQ(Player(1).m_state, PLAYER_OUTOFPLAY);
    EXPECT_TRUE(puppet->PlayerFlags & PF_RESPAWNWAIT) << "hidden while out of play";
    ASSERT_EQ(m_net.commands.size(), 1u);
    EXPECT_EQ(m_net.commands[0].type, NETCMD_PLAYEROUTOFPLAY);
    // A repeated call must find the state already set and stop, or the peers would be told twice.
    m_mode.SetPlayerOutOfPlay(1);
    EXPECT_EQ(m_net.commands.size(), 1u) << "already out of play";

    m_mode.SetPlayerInPlay(1);
    EXPECT_EQ(Player(1).m_state, PLAYER_INLEVEL);
    EXPECT_FALSE(puppet->PlayerFlags & PF_RESPAWNWAIT);
    // One command from leaving and two from returning. Coming back includes a full respawn, which
    // is announced before the player is declared in play.
    ASSERT_EQ(m_net.commands.size(), 3u);
    EXPECT_EQ(m_net.commands[1].type, NETCMD_RESPAWNPLAYER);
    EXPECT_EQ(m_net.commands[2].type, NETCMD_PLAYERINPLAY);
}

// ---------------------------------------------------------------------------
// The frag counter, new maps and new matches

TEST_F(NetworkModeTest, AFragChangeRestartsTheCounterBySlideState) {
    // Creates the counter for view 0. It needs no clock, since only the timer depends on one.
    m_mode.AddPlayerHudWidgets(0, nullptr);
    // The reference holds for the whole test because the widget is not created again.
    qelHudSlide& slide = qelGameModeNetwork::s_viewFragCounters[0]->m_slide;
    // A restart depends on where the slide stands. Sliding in, at 0.4, is left alone; holding goes
    // back to 0 and so shows for the full time again; sliding out turns round at 0.3 instead of
    // jumping; idle starts from 0.
    const struct {
        const char* name;
        int32 state;
        float t;
        int32 stateAfter;
        float tAfter;
    } cases[] = {
        {"sliding in keeps going", qelHudSlide::SLIDING_IN, 0.4f, qelHudSlide::SLIDING_IN, 0.4f},
        {"holding restarts its hold", qelHudSlide::HOLDING, 0.7f, qelHudSlide::HOLDING, 0.0f},
        {"sliding out turns back", qelHudSlide::SLIDING_OUT, 0.3f, qelHudSlide::SLIDING_IN, 0.3f},
        {"idle starts over", qelHudSlide::IDLE, 0.9f, qelHudSlide::SLIDING_IN, 0.0f},
    };
    int32 frags = 0;
    for (const auto& c : cases) {
        slide.state = c.state;
        slide.t = c.t;
        // Neither end of the slide, so a jump to the start point can be told from no move.
        slide.x = 5.0f;
        // A tick without a new frag comes first, to show that the change restarts the slide and
        // not the tick itself.
        m_mode.Tick();
        EXPECT_EQ(slide.state, c.state) << c.name << ": no change, no restart";
        // Raising the score by one is enough: the mode compares it with the value it last saw for
        // the view, then stores the new one.
        m_mode.m_scores[0][qelGameModeNetwork::SCORE_FRAGS] = ++frags;
        m_mode.Tick();
        EXPECT_EQ(slide.state, c.stateAfter) << c.name;
        EXPECT_FLOAT_EQ(slide.t, c.tAfter) << c.name;
        EXPECT_EQ(m_mode.m_lastSeenFrags[0], frags) << c.name;
    }
    EXPECT_EQ(slide.x, -200.0f) << "idle jumps to its start point";
}

TEST_F(NetworkModeTest, ANewMapZeroesScoresLimitsAndOnlyViewZerosLastSeenFrags) {
    for (auto& row : m_mode.m_scores) row[0] = row[1] = row[2] = 7;
    m_mode.m_fragLimit = 10;
    m_mode.m_pointLimit = 3;
    m_mode.m_timeLimit = 600.0f;
    // The views get 5, 6, 7 and 8, so the checks can tell which were reset: 0, 6, 7 and 8 remain.
    for (int32 view = 0; view < 4; view++) m_mode.m_lastSeenFrags[view] = 5 + view;
    // Starts from a slowed game, so that the return to normal speed can be seen.
    m_game->SetGameSpeed(0.25f, 8.0f);

    m_mode.PreNewMap();
    for (const auto& row : m_mode.m_scores) {
        EXPECT_EQ(row[0], 0);
        EXPECT_EQ(row[1], 0);
        EXPECT_EQ(row[2], 0);
    }
    EXPECT_EQ(m_mode.m_fragLimit, 0);
    EXPECT_EQ(m_mode.m_pointLimit, 0);
    EXPECT_EQ(m_mode.m_timeLimit, 0.0f);
    EXPECT_EQ(m_mode.m_lastSeenFrags[0], 0);
    EXPECT_EQ(m_mode.m_lastSeenFrags[1], 6);
    EXPECT_EQ(m_mode.m_lastSeenFrags[2], 7);
    EXPECT_EQ(m_mode.m_lastSeenFrags[3], 8);
    EXPECT_EQ(m_game->m_gameSpeedTarget, 1.0f);
    EXPECT_EQ(m_game->m_gameSpeedRate, 1.0f) << "a rate of 1 closes the whole way in one step";
}

TEST_F(NetworkModeTest, ANewMatchTakesTheLimitsRegistersItsFramesAndAClientSaysReady) {
    qelMPGameSettings settings;
    settings.gameMode = 1;
    settings.fragLimit = 25;
    settings.pointLimit = 4;
    settings.timeLimit = 300.0f;
    settings.mapName = "levels/demo.map";
    // NewGame takes its limits from the session's current settings, so these have to be in place
    // first.
    g_pNetwork->SetCurrentSettings(settings);

    m_net.SetRole(NETROLE_HOST);
    m_mode.NewGame();
    EXPECT_EQ(m_mode.m_fragLimit, 25);
    EXPECT_EQ(m_mode.m_pointLimit, 4);
    EXPECT_EQ(m_mode.m_timeLimit, 300.0f);
    EXPECT_EQ(m_mode.m_intermission, -1.0f);
    const qelArray<qelDeltaFrame*>& frames = m_mode.ReplicatedFrames();
    ASSERT_EQ(frames.Length(), 3u) << "the clock, the frags, then the deaths";
    ASSERT_EQ(g_pNetwork->genericDeltas.Length(), 3u);
    // The session must hold the very frames the mode lists, in the same order; equal counts alone
    // would not show that.
    for (uint32 i = 0; i < 3; i++) EXPECT_EQ(g_pNetwork->genericDeltas[i], frames[i]) << i;
    EXPECT_TRUE(m_net.commands.empty()) << "the host says nothing";

    // Empties the session's list so that the second start, as a client, begins with the same list
    // as the first.
    g_pNetwork->genericDeltas.Empty();
    m_net.SetRole(NETROLE_CLIENT);
    m_mode.NewGame();
    ASSERT_EQ(m_net.commands.size(), 1u) << "to the host node";
    EXPECT_EQ(m_net.commands[0].type, NETCMD_CLIENTREADY);
}

TEST_F(NetworkModeTest, AGoneModeTakesItsFramesOutOfTheSession) {
    {
        // The inner block ends the mode's life before the last check. Its frames must leave the
        // session with it, or the list would keep pointers to a destroyed object.
        qelGameModeLMS lms;
        lms.Init();
        lms.NewGame();
        EXPECT_EQ(g_pNetwork->genericDeltas.Length(), 4u) << "an empty one, frags, deaths and rounds won";
    }
    EXPECT_EQ(g_pNetwork->genericDeltas.Length(), 0u);
}

// ---------------------------------------------------------------------------
// The HUD widgets of a view

TEST_F(NetworkModeTest, AViewGetsHealthAmmoATimerOnlyWithALimitAndAClockAndTheFragCounter) {
    // Only the clock's address matters here, since the timer depends on whether there is one.
    int32 clock = 0;
    const struct {
        float timeLimit;
        const int32* clock;
        bool timer;
    } cases[] = {{0.0f, &clock, false}, {300.0f, nullptr, false}, {300.0f, &clock, true}};
    for (const auto& c : cases) {
        g_sorvanHud.m_views[1].widgets.Empty();
        // View 1 shows player 3; with different numbers, a mix-up of view and player picks the
        // wrong score row and fails.
        m_game->SetLocalPlayer(1, 3);
        m_mode.m_timeLimit = c.timeLimit;
        m_mode.AddPlayerHudWidgets(1, c.clock);
        auto& widgets = g_sorvanHud.m_views[1].widgets;
        // Health, ammo and the frag counter make three widgets; the timer, when there is one, goes
        // in before the counter and makes four.
        ASSERT_EQ(widgets.Length(), c.timer ? 4u : 3u) << c.timeLimit;
        EXPECT_NE(dynamic_cast<qelHudIconWidget*>(widgets[0].Get()), nullptr);
        EXPECT_NE(dynamic_cast<qelHudAmmoWidget*>(widgets[1].Get()), nullptr);
        EXPECT_EQ(qelGameModeNetwork::s_viewTimers[1].IsValid(), c.timer);
        if (c.timer) EXPECT_EQ(widgets[2].Get(), qelGameModeNetwork::s_viewTimers[1].Get());
        // Taken from the end because its index is 2 without a timer and 3 with one.
        auto* frags = dynamic_cast<qelHudSlideIconWidget<int32>*>(widgets.Last().Get());
        ASSERT_NE(frags, nullptr);
        EXPECT_EQ(frags, qelGameModeNetwork::s_viewFragCounters[1].Get());
        // The widget reads the score through a pointer into the mode, so it follows changes
        // without being told but must not outlive the mode.
        EXPECT_EQ(frags->m_pValue, &m_mode.m_scores[3][qelGameModeNetwork::SCORE_FRAGS]) << "the view's player's row";
        // Start and end share the height 32, so the counter moves only sideways, from -200 to 32.
        EXPECT_EQ(frags->m_slide.startX, -200.0f);
        EXPECT_EQ(frags->m_slide.startY, 32.0f);
        EXPECT_EQ(frags->m_slide.endX, 32.0f);
        EXPECT_EQ(frags->m_slide.endY, 32.0f);
        EXPECT_EQ(frags->m_slide.slideTicks, 20.0f);
        EXPECT_EQ(frags->m_slide.holdTicks, 120.0f);
        EXPECT_EQ(frags->m_numberX, 64.0f);
        EXPECT_EQ(frags->m_numberY, 48.0f);
        EXPECT_EQ(frags->m_scale, 0.5f);
        EXPECT_EQ(frags->m_slide.state, qelHudSlide::SLIDING_IN) << "it slides in as the level begins";
    }
}

// ---------------------------------------------------------------------------
// Texts and ids from outside

TEST_F(NetworkModeTest, AnAnnouncementReachesTheConsoleVerbatim) {
    // The text holds format marks on purpose. It has to be passed on as data: used as a format,
    // the %s would read an argument that was never given.
    m_mode.AnnounceToAll("100% of %s frags");
    qelStack<gameMessage_t>& messages = m_game->Messages();
    // Checked first because Top needs at least one message. The newline in the expected text is
    // added by the mode.
    ASSERT_GT(messages.Count(), 0u);
    EXPECT_STREQ(messages.Top().text, "100% of %s frags\n");
}

TEST_F(NetworkModeTest, IdsThatNameNoPlayerAreDroppedWithAWarning) {
    ThreeSpots();
    m_net.SetRole(NETROLE_HOST);
    // The role is host and spots exist, so the id is the only reason left to refuse. One call lets
    // the mode choose the spot and the next names one; both return -1.
    EXPECT_EQ(m_mode.RespawnPlayer(16, -1), -1);
    EXPECT_EQ(m_mode.RespawnPlayer(-1, 0), -1);
    m_mode.SetPlayerOutOfPlay(200);
    m_mode.SetPlayerInPlay(-7);
    m_mode.CheckDeadPlayer(16);
    m_mode.PlayerJoined(99);
    // A bad id is turned away before anything is sent to the peers.
    EXPECT_TRUE(m_net.commands.empty());
    const std::vector<std::string> expected = {
        "qelGameModeNetwork::RespawnPlayer: player 16 is not a player id\n",
        "qelGameModeNetwork::RespawnPlayer: player -1 is not a player id\n",
        "qelGameModeNetwork::SetPlayerOutOfPlay: player 200 is not a player id\n",
        "qelGameModeNetwork::SetPlayerInPlay: player -7 is not a player id\n",
        "qelGameModeNetwork::CheckDeadPlayer: player 16 is not a player id\n",
        "qelGameModeNetwork::PlayerJoined: player 99 is not a player id\n",
    };
    // One warning for each of the six calls, in call order, naming the method that refused the id.
    EXPECT_EQ(Warnings(), expected);
}

}  // namespace networkModeTest

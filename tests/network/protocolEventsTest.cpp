// The game-event messages on the demo level as the build packed it, run
// through DoCommand in the client role (and the host's for the messages it
// takes): damage and deaths by NETID, particles and pickups spawned and
// bound, a pickup collected, objects removed, weapon and team choices, the
// script message; and hostile fields, each ignored with a counted warning.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/actors/actorFactory.h"
#include "game/gameModes/gameMode.h"
#include "game/particles/particle.h"
#include "game/particles/particleManager.h"
#include "game/pickups/pickup.h"
#include "game/player/player.h"
#include "game/player/puppet.h"
#include "level/levelTestSupport.h"
#include "network/deltaFrame.h"
#include "network/netProtocol.h"
#include "support/demoPuppets.h"
#include "support/sessionInRole.h"

namespace protocolEventsTest {

namespace Send = qelNetProtocol::Send;
using Bytes = std::vector<uint8>;

// Takes the left side by value, so it can be extended and returned without touching the caller's
// bytes. Joining two messages this way makes one slot, which DoCommand reads from front to back.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A NETID is also the index of the object's entry in the session's pool, so these three must
// differ from each other and from the IDs the tests give to spawned objects (5, 6, 9, 12, 13, 14),
// or a spawn would meet an entry already in use.
constexpr int16 PUPPET_NETID = 3;
constexpr int16 CRATE_NETID = 7;
constexpr int16 RECORDER_NETID = 11;
constexpr int32 PLAYER = 1;
constexpr int32 BLASTER_PICKUP = 1100;
constexpr int32 FIGURE = 2000;
constexpr int32 CRATE = 1002;
constexpr int32 GLOW = 285;

// An actor that keeps the last damage record it was dealt.
class DamageRecorder : public qelActor {
public:
    // The base method is not called, so the record stays as the receiver built it. It is copied
    // because the argument is a reference that need not outlive the call.
    void Damage(qelDamageInfo& info) override {
        last = info;
        hits++;
    }
    qelDamageInfo last = {};
    int32 hits = 0;
};

// Sets up what a client would hold in mid-game: player 1 with a puppet under NETID 3, a crate
// under 7 and a recorder under 11. Tests build a message with FromHost, feed it to DoCommand
// through Run, and look at the level, the pool or the printed text.
class DemoEvents : public leveltest::LoadedDemoLevelTest {
protected:
    void SetUp() override {
        LoadedDemoLevelTest::SetUp();
        qelGame::cParticleManager->Init();
        // Starts with no loop change requested, so a state found here later was asked for by a
        // message of the test.
        m_game->m_pendingGameState = GAMESTATE_NONE;
        for (int32 id = 0; id < MAX_PLAYERS; id++) Player(id).m_name = ("P" + std::to_string(id)).c_str();
        m_puppet = demopuppets::Spawn(0);
        // A fatal failure here leaves SetUp and GoogleTest skips the test body, but TearDown still
        // runs, so what TearDown does must also work on a half-built fixture.
        ASSERT_NE(m_puppet, nullptr) << Messages();
        Player(PLAYER).AttachPuppet(m_puppet, PLAYER);
        m_puppet->Health = 100.0f;
        // Four weapons, none owned: the blaster pickup gives weapon 1.
        for (int32 w = 0; w < 4; w++) *Player(PLAYER).m_weapons.PushNew() = playerWeaponEntry_t();
        m_game->SetLocalPlayer(0, PLAYER);
        m_game->SetLocalPlayerActive(0, true);
        // The forced assignment must hand back the very ID asked for, because the messages below
        // name the puppet by 3.
        ASSERT_EQ(Session().NetObjAssignIDForce(m_puppet, PUPPET_NETID), PUPPET_NETID) << Messages();
        m_crate = g_pActorFactory->Spawn(CRATE, m_puppet->vOrigin + qelVec3(64.0f, 0.0f, 0.0f), 0, 0, 0, true, -1);
        ASSERT_NE(m_crate, nullptr);
        // The crate and the recorder have no frame sets of their own: each
        // is put in its pool entry as a binding would.
        m_recorder = new DamageRecorder;
        Bind(m_crate, CRATE_NETID);
        Bind(m_recorder, RECORDER_NETID);
        // Drops the console text recorded during loading and spawning, so that Printed does not
        // find a line from the set-up.
        m_system.Forget();
    }
    // Runs the set-up backwards: the pool, the particles and the player's hold on the puppet are
    // let go while the level still stands, and the base fixture takes the level down last.
    void TearDown() override {
        Session().NetObjClearPool();
        qelGame::cParticleManager->RemoveAll();
        Player(PLAYER).m_puppet.Release();
        Player(PLAYER).m_weapons.Clear();
        // The index goes back to 0 along with the table, since a larger one would point past the
        // entries of the next table.
        Player(PLAYER).m_currentWeapon = 0;
        LoadedDemoLevelTest::TearDown();
    }

    // Makes the link in both directions, because receivers go from NETID to object through the
    // pool, while senders read the NetID stored in the object.
    void Bind(qelGameObject* object, int16 netID) {
        // Entries are added until the index exists, each with a delta frame of its own. With a
        // length of 4 and NETID 7 the loop adds four entries and stops at length 8, whose last
        // index is 7.
        while (Session().NetObjPool.Length() <= uint32(netID)) {
            Session().NetObjPool.PushNew()->delta = qelSharedPtr<qelDeltaFrame>(new qelDeltaFrame);
        }
        Session().NetObjPool[uint32(netID)].pGameObj = object;
        // The pool entry counts as a holder of the object, so its reference is added by hand.
        object->AddRef();
        object->NetID = netID;
    }
    qelNetwork& Session() { return m_net.session; }
    qelPlayer& Player(int32 id) { return *m_game->GetPlayer(id); }
    // A builder returns an empty buffer in a role that may not send its message, so the session
    // plays the host just for the call. The callback runs at once, so what it captures by
    // reference is read now and not when the slot is run.
    Bytes FromHost(const std::function<qelPacketBuffer()>& build) {
        const int32 was = Session().role;
        Session().role = NETROLE_HOST;
        const qelPacketBuffer message = build();
        Session().role = was;
        return Bytes(message.GetData(), message.GetData() + message.GetLength());
    }
    void Run(int32 node, const Bytes& bytes) {
        qelPacketBuffer slot;
        slot.SetData(bytes.data(), static_cast<int32>(bytes.size()));
        qelNetProtocol::DoCommand(node, slot);
    }
    // On the console or among the game's on-screen messages.
    bool Printed(const std::string& text) {
        // Receivers report in either place, so both are searched, and a part of a line is enough
        // to match. Forget is called on the console recorder, so a text sought here should be
        // specific to its case.
        return m_system.All().find(text) != std::string::npos || Messages().find(text) != std::string::npos;
    }
    // Counts the figures in the level. Stale actors are left out, because a removed actor can
    // still be in the list.
    static int32 Figures() {
        int32 count = 0;
        for (qelActor* actor : Actors()) count += actor->Type == FIGURE && !actor->IsStale() ? 1 : 0;
        return count;
    }
    // Walks the live particles and keeps those of the glow type with this owner. The owner is
    // compared by pointer, so a glow with another owner does not count.
    static std::vector<qelParticle*> Glows(const qelActor* owner) {
        std::vector<qelParticle*> glows;
        for (qelParticle* p = qelParticle::FirstLive(); p; p = p->NextLive()) {
            if (p->ParticleType() == GLOW && p->Owner() == owner) glows.push_back(p);
        }
        return glows;
    }

    SessionInRole m_net{NETROLE_CLIENT};
    qelPuppet* m_puppet = nullptr;
    qelActor* m_crate = nullptr;
    DamageRecorder* m_recorder = nullptr;
};

// The record starts zeroed, so the eight hit values are 0 unless a test fills them in.
qelDamageInfo Hit(float hits, qelActor* source) {
    qelDamageInfo info = {};
    info.hits = hits;
    info.source = source;
    return info;
}

// ---- The events, one table ----

TEST_F(DemoEvents, TheHostsEventsActOnTheClientsLevel) {
    // This actor is never bound to the pool; it just lends its NetID to the sender. The receiver
    // looks up 3 in the pool and so damages the puppet, not this object.
    qelActor& target = *new qelActor;
    target.NetID = PUPPET_NETID;
    const int32 figures = Figures();
    // All slots are built while the table is initialised, from top to bottom, before the first row
    // runs. The checks run later, one row at a time on the same level, so rows depend on earlier
    // ones: pickup 5 must be spawned before the row that tries to collect it. Keep the order when
    // adding rows.
    const struct {
        const char* name;
        Bytes slot;
        std::function<void()> check;
    } rows[] = {
        {"damage by NETID",
         FromHost([&] { return Send::SimOnDamage(&target, Hit(25.0f, nullptr)); }),
         [&] { EXPECT_FLOAT_EQ(m_puppet->Health, 100.0f - 25.0f); }},
        {"damage to an empty entry",
         FromHost([&] {
             // The new NetID outlasts this row: the death message in the next row is built right
             // after it and also goes to entry 40, where nothing is bound.
             target.NetID = 40;
             return Send::SimOnDamage(&target, Hit(25.0f, nullptr));
         }),
         [&] { EXPECT_TRUE(Printed("qelNetProtocol::Recv::SimOnDamage: target is NULL")); }},
        {"death of an empty entry",
         FromHost([&] { return Send::SimOnDeath(&target, Hit(25.0f, nullptr)); }),
         [&] { EXPECT_TRUE(Printed("qelNetProtocol::Recv::SimOnDeath: target is NULL")); }},
        {"a particle without a NETID",
         FromHost([&] {
             // The netID is left at its default, which stands for a particle that is not bound;
             // the check expects -1 on the spawned one.
             qelNetParticleSpawn spawn;
             spawn.typeID = GLOW;
             spawn.origin = m_puppet->vOrigin;
             spawn.owner = PUPPET_NETID;
             return Send::SpawnParticle(spawn);
         }),
         [&] {
             ASSERT_EQ(Glows(m_puppet).size(), 1u);
             EXPECT_EQ(Glows(m_puppet)[0]->NetID, -1);
         }},
        {"a particle with a NETID",
         FromHost([&] {
             qelNetParticleSpawn spawn;
             spawn.netID = 9;
             spawn.typeID = GLOW;
             spawn.origin = m_puppet->vOrigin;
             return Send::SpawnParticle(spawn);
         }),
         [&] {
             // No owner was set for this particle, so it is looked up by its NETID instead of
             // through Glows.
             qelParticle* bound = Session().GetNetParticle(9);
             ASSERT_NE(bound, nullptr);
             EXPECT_EQ(bound->ParticleType(), GLOW);
         }},
        {"a blaster pickup",
         FromHost([&] { return Send::SpawnPickup(5, BLASTER_PICKUP, m_puppet->vOrigin + qelVec3(0, 64, 0)); }),
         [&] {
             auto* pickup = static_cast<qelActor*>(Session().NetObjGet(5));
             ASSERT_NE(pickup, nullptr);
             EXPECT_TRUE(pickup->IsKindOf(qelWeaponPickup::s_runtimeClass));
             EXPECT_EQ(pickup->NetID, 5);
             EXPECT_EQ(Glows(pickup).size(), 1u);
             EXPECT_NE(pickup->m_pMovementComponent, nullptr) << "it falls";
         }},
        {"the figure as a pickup",
         FromHost([&] { return Send::SpawnPickup(6, FIGURE, m_puppet->vOrigin + qelVec3(0, -64, 0)); }),
         [&] {
             EXPECT_TRUE(Printed("qelNetProtocol::Recv::SpawnPickup: What is 2000? Because it isn't a pickup!"));
             EXPECT_EQ(Session().NetObjGet(6), nullptr) << "a figure has no frame set to bind";
             EXPECT_EQ(Figures(), figures) << "removed again";
         }},
        {"a modded weapon that is an ammo box",
         FromHost([&] { return Send::SpawnModdedWeapon(13, 1101, m_puppet->vOrigin, 50); }),
         [&] {
             EXPECT_TRUE(Printed("qelNetProtocol::Recv::SpawnModdedWeapon: What is 1101? Because it isn't a pickup!"));
             EXPECT_EQ(Session().NetObjGet(13), nullptr);
         }},
        {"a modded weapon",
         FromHost([&] { return Send::SpawnModdedWeapon(14, BLASTER_PICKUP, m_puppet->vOrigin, 50); }),
         [&] {
             auto* weapon = static_cast<qelActor*>(Session().NetObjGet(14));
             ASSERT_NE(weapon, nullptr);
             // The last argument of the message, 50, must end up as the ammo this weapon gives.
             EXPECT_EQ(static_cast<qelWeaponPickup*>(weapon)->giveAmmo, 50);
             EXPECT_TRUE(Glows(weapon).empty()) << "no spawn effect";
         }},
        {"an unknown type",
         FromHost([&] { return Send::SpawnPickup(12, 99999, m_puppet->vOrigin); }),
         [&] {
             // The factory makes a plain actor of a type it has no definition for.
             EXPECT_TRUE(Printed("qelNetProtocol::Recv::SpawnPickup: What is 99999? Because it isn't a pickup!"));
             EXPECT_EQ(Session().NetObjGet(12), nullptr);
         }},
        {"a crate removed",
         FromHost([&] { return Send::RemoveObject(CRATE_NETID); }),
         [&] {
             // A removal has three effects, checked in turn: the pool entry is emptied, the actor
             // turns stale, and its NetID goes back to -1 so that it no longer claims the freed
             // entry.
             EXPECT_EQ(Session().NetObjGet(CRATE_NETID), nullptr);
             EXPECT_TRUE(m_crate->IsStale());
             EXPECT_EQ(m_crate->NetID, -1);
         }},
        {"a weapon past the table",
         FromHost([&] { return Send::GiveWeapon(PLAYER, 99, 10); }),
         [&] { EXPECT_TRUE(Printed("qelNetProtocol::Recv::GiveWeapon: ignored: weapon 99")); }},
        {"a team of 7",
         FromHost([&] { return Send::SetTeam(PLAYER, 7); }),
         [&] {
             // The player still has no team at this point, so -1 shows that 7 was not stored. This
             // works because the row comes before the one that sets team 1.
             EXPECT_EQ(Player(PLAYER).m_team, -1);
             EXPECT_TRUE(Printed("qelNetProtocol::Recv::SetTeam: ignored: team 7"));
         }},
        {"team 1", FromHost([&] { return Send::SetTeam(PLAYER, 1); }), [&] { EXPECT_EQ(Player(PLAYER).m_team, 1); }},
        {"a pickup for a player without a pawn",
         FromHost([&] { return Send::PickupObject(5, 9); }),
         [&] {
             // Pickup 5 is still there from the blaster row. Player 9 was never given a puppet, so
             // nobody can collect it and it has to stay in the pool.
             EXPECT_NE(Session().NetObjGet(5), nullptr) << "not collected";
             EXPECT_TRUE(Printed("qelNetProtocol::Recv::PickupObject: ignored: a player without a pawn 9"));
         }},
        {"a puppet as a pickup",
         FromHost([&] { return Send::PickupObject(PUPPET_NETID, PLAYER); }),
         [&] { EXPECT_TRUE(Printed("qelNetProtocol::Recv::PickupObject: What is NetID 3? Because it isn't a pickup!")); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        m_system.Forget();
        // The counter runs on across rows and tests, so the value before the row is kept and
        // compared instead of expecting a fixed number.
        const int32 refused = qelNetProtocol::RefusedMessages();
        // An empty slot would mean that the builder refused, and the row would then test nothing.
        ASSERT_FALSE(row.slot.empty());
        Run(0, row.slot);
        EXPECT_EQ(qelNetProtocol::RefusedMessages(), refused) << "every row is a good message";
        EXPECT_EQ(Session().GetRole(), NETROLE_CLIENT);
        row.check();
    }
    // A target the clients cannot name builds nothing.
    target.NetID = -1;
    // With a NetID of -1 there is no pool index to write, so even the host gets an empty buffer
    // back.
    EXPECT_TRUE(FromHost([&] { return Send::SimOnDamage(&target, Hit(25.0f, nullptr)); }).empty());
}

// Values 0, 0.9, -1.5, 40000, 0, 0, 0, 2 arrive as 0, 0, -1, -25536, 0, 0, 0, 2,
// with the source actor by its NETID.
TEST_F(DemoEvents, TheDamageValuesArriveAsWholeSixteenBitNumbers) {
    qelActor& target = *new qelActor;
    target.NetID = RECORDER_NETID;
    qelDamageInfo info = Hit(12.0f, m_puppet);
    info.radius = 3.0f;
    info.flags = 0x40;
    const float values[8] = {0.0f, 0.9f, -1.5f, 40000.0f, 0.0f, 0.0f, 0.0f, 2.0f};
    for (int32 i = 0; i < 8; i++) info.hitValues[i] = values[i];
    Run(0, FromHost([&] { return Send::SimOnDamage(&target, info); }));
    ASSERT_EQ(m_recorder->hits, 1);
    // The fractions are cut towards zero, so 0.9 becomes 0 and -1.5 becomes -1. 40000 is above the
    // int16 maximum of 32767 and wraps: 40000 - 65536 = -25536.
    const float rebuilt[8] = {0.0f, 0.0f, -1.0f, -25536.0f, 0.0f, 0.0f, 0.0f, 2.0f};
    for (int32 i = 0; i < 8; i++) EXPECT_EQ(m_recorder->last.hitValues[i], rebuilt[i]) << i;
    // The source travels as NETID 3 and is turned back into a pointer through the pool, so it must
    // be the same puppet object.
    EXPECT_EQ(m_recorder->last.source, m_puppet);
    EXPECT_EQ(m_recorder->last.hits, 12.0f);
    EXPECT_EQ(m_recorder->last.radius, 3.0f);
    EXPECT_EQ(m_recorder->last.flags, 0x40u);
    // The message has no field for a bone or an inflictor, so the rebuilt record reads -1 and null
    // for them.
    EXPECT_EQ(m_recorder->last.boneID, -1);
    EXPECT_EQ(m_recorder->last.inflictor, nullptr);

    // Outside a level the message is read and does nothing.
    m_game->m_gameState = GAMESTATE_TITLE;
    Run(0, FromHost([&] { return Send::SimOnDamage(&target, info); }));
    m_game->m_gameState = GS_LEVEL;
    EXPECT_EQ(m_recorder->hits, 1);
}

// One slot of the host's: the pickup appears with its glow, then the local
// player collects it; the host's removal follows.
TEST_F(DemoEvents, ASpawnedPickupIsCollectedByTheNamedPlayer) {
    const qelVec3 at = m_puppet->vOrigin + qelVec3(0.0f, 32.0f, 0.0f);
    // The weapon must be missing beforehand, otherwise owning it at the end would prove nothing
    // about the pickup.
    ASSERT_FALSE(Player(PLAYER).HasWeapon(1));
    // The order in the slot matters: the second message names NETID 5, which exists once the first
    // has run.
    Run(0, FromHost([&] { return Send::SpawnPickup(5, BLASTER_PICKUP, at); }) +
               FromHost([] { return Send::PickupObject(5, PLAYER); }));
    auto* pickup = static_cast<qelActor*>(Session().NetObjGet(5));
    ASSERT_NE(pickup, nullptr) << Messages();
    EXPECT_TRUE(pickup->IsKindOf(qelWeaponPickup::s_runtimeClass));
    EXPECT_EQ(pickup->vOrigin, at);
    EXPECT_EQ(Glows(pickup).size(), 1u) << "the glow came with it";
    EXPECT_TRUE(Player(PLAYER).HasWeapon(1)) << "the blaster is the player's" << Messages();
    // Only the host removes a networked object: its message takes it away.
    EXPECT_FALSE(pickup->IsStale());
    Run(0, FromHost([] { return Send::RemoveObject(5); }));
    EXPECT_TRUE(pickup->IsStale());
    EXPECT_EQ(Session().NetObjGet(5), nullptr);
}

// A puppet is not removed by this message. The client keeps it, warns, and leaves the session: the
// role falls back to local and the title screen is requested.
TEST_F(DemoEvents, RemovingAPuppetLeavesItAndEndsTheNetworkGame) {
    Run(0, FromHost([] { return Send::RemoveObject(PUPPET_NETID); }));
    EXPECT_FALSE(m_puppet->IsStale());
    EXPECT_NE(Messages().find(
                  "qelNetProtocol::Recv::RemoveObject: Ignoring attempt to remove qelPuppet (bad timing or wrong task)"),
              std::string::npos);
    EXPECT_EQ(Session().GetRole(), NETROLE_LOCAL);
    EXPECT_EQ(m_game->m_pendingGameState, GAMESTATE_TITLE);
    m_game->m_pendingGameState = GAMESTATE_NONE;
}

// The host takes a choice about a player only from the player's node.
TEST_F(DemoEvents, TheHostTakesAPlayersChoicesOnlyFromItsNode) {
    m_net.SetRole(NETROLE_HOST);
    // Each node gets the one player with its own number, so player 3 belongs to node 3 and node 2
    // has no say over it.
    for (int32 node : {2, 3}) {
        qelArray<int32> ids;
        ids.Push(node);
        Session().SetupNode(node, ids, 0);
    }
    for (int32 node : {1, 2, 3}) Session().ResetNodeRings(node);
    // The opcode, the player as one byte, and the new value 0. The same bytes are run from both
    // nodes, so the sender alone decides the outcome.
    const Bytes autoSwitchOff = Bytes{NETCMD_AUTOSWITCHWEAPON, 3, 0};
    Player(3).m_bAutoSwitch = 1;
    Run(2, autoSwitchOff);
    EXPECT_EQ(Player(3).m_bAutoSwitch, 1);
    EXPECT_TRUE(m_net.commands.empty()) << "not relayed";
    Run(3, autoSwitchOff);
    EXPECT_EQ(Player(3).m_bAutoSwitch, 0);
    ASSERT_EQ(m_net.commands.size(), 1u) << "relayed to every client";
    EXPECT_EQ(m_net.commands[0].type, NETCMD_AUTOSWITCHWEAPON);
    // The recorder keeps the opcode apart in its type field, so what is compared here is just the
    // player and the value.
    EXPECT_EQ(m_net.commands[0].data, (Bytes{3, 0}));

    // A weapon outside the player's table, from the player's own node.
    Player(3).m_weapons.Clear();
    // A table with one entry makes 0 the sole valid index, so weapon 99 is out of range.
    Player(3).m_weapons.PushNew();
    Player(3).m_currentWeapon = 0;
    const int32 ignored = qelNetProtocol::IgnoredMessages();
    // Here the player is one byte but the weapon is a four-byte integer, high byte first.
    Run(3, Bytes{NETCMD_SELECTWEAPON, 3, 0, 0, 0, 99});
    EXPECT_EQ(qelNetProtocol::IgnoredMessages(), ignored + 1);
    EXPECT_TRUE(Printed("qelNetProtocol::Recv::SelectWeapon: ignored: weapon 99"));
    Run(3, Bytes{NETCMD_TEAMCHANGEREQUEST, 3, 0, 0, 0, 7});
    EXPECT_EQ(qelNetProtocol::IgnoredMessages(), ignored + 2);
    EXPECT_EQ(Session().NetNodes[3].state, NETN_INGAME) << "ignored, not dropped";
    Player(3).m_weapons.Clear();
}

TEST_F(DemoEvents, RoundAndTagMessagesSetTheirModesFields) {
    auto* lms = new qelGameModeLMS;
    m_game->m_pGameModeObject = qelSharedPtr<qelGameMode>(lms);
    // The mode number and the mode object are set together by hand; each half of the test changes
    // both.
    m_game->m_gameMode = 4;
    Run(0, FromHost([] { return Send::RoundStart(); }) + FromHost([] { return Send::PlayerEliminated(6, 1); }));
    EXPECT_TRUE(lms->m_bRoundActive);
    EXPECT_TRUE(lms->m_bInRound[6]);
    auto* tag = new qelGameModeFragTag;
    // Replacing the shared pointer lets go of the previous mode, so lms must not be used from here
    // on.
    m_game->m_pGameModeObject = qelSharedPtr<qelGameMode>(tag);
    m_game->m_gameMode = 3;
    Run(0, FromHost([] { return Send::FragTagMonkey(4); }) + FromHost([] { return Send::RoundStart(); }));
    EXPECT_EQ(tag->m_monkey, 4);
    // -1 is a valid value that clears the monkey. 16 is one past the last player id, 15, so it is
    // ignored and the -1 before it stays.
    Run(0, FromHost([] { return Send::FragTagMonkey(-1); }) + FromHost([] { return Send::FragTagMonkey(16); }));
    EXPECT_EQ(tag->m_monkey, -1) << "16 names no player";
    m_game->m_gameMode = 0;
}

}  // namespace protocolEventsTest

// Delta frames of player puppets on the demo level as the build packed it:
// 600 tics of 16 moving puppets sent to a client that acknowledges 6 tics
// late, each entry read and applied by a mirror of the client (written to
// test-output/delta_demo.txt); what a client that moves its own puppet keeps
// of it; the owner's values refreshed once per tic; and hostile entries,
// each refused, warned and counted.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "game/components/movementComponent.h"
#include "game/components/worldComponent.h"
#include "game/particles/particle.h"
#include "game/pickups/pickup.h"
#include "level/levelTestSupport.h"
#include "support/deltaDemo.h"
#include "support/sessionInRole.h"

using namespace deltademo;

namespace deltaDemoTest {

using Bytes = std::vector<uint8>;

// Slots of a puppet's frame set with three ammunition types.
constexpr int32 SLOT_REGION = 6;
constexpr int32 SLOT_HEALTH = 9;
constexpr int32 SLOT_FIRST_AMMO = 15;
constexpr int32 SLOT_WEAPON_MASK = SLOT_FIRST_AMMO + AMMO_TYPES;
constexpr int32 SLOT_CURRENT_WEAPON = SLOT_WEAPON_MASK + 1;
constexpr int32 PUPPET_SLOTS = SLOT_CURRENT_WEAPON + 1;

// An entry after its id: the mask, then the values in slot order, each
// written by the caller into the buffer.
class EntryBytes {
public:
    explicit EntryBytes(uint64 mask) { m_buffer.WriteVarInt(mask); }
    EntryBytes& Float(float v) { return Put(m_buffer.WriteFloat(v)); }
    EntryBytes& Int32(int32 v) { return Put(m_buffer.WriteInt32(v)); }
    EntryBytes& UInt32(uint32 v) { return Put(m_buffer.WriteUInt32(v)); }
    EntryBytes& Byte(uint8 v) { return Put(m_buffer.WriteByte(v)); }
    EntryBytes& VarInt(uint64 v) { return Put(m_buffer.WriteVarInt(v)); }
    EntryBytes& Int64(int64 v) { return Put(m_buffer.WriteInt64(v)); }
    Bytes Get() const { return Bytes(m_buffer.GetData(), m_buffer.GetData() + m_buffer.GetLength()); }

private:
    EntryBytes& Put(bool) { return *this; }
    qelPacketBuffer m_buffer;
};

qelPacketBuffer Source(const Bytes& bytes) {
    qelPacketBuffer source;
    source.SetData(bytes.data(), static_cast<int32>(bytes.size()));
    return source;
}

// Every slot of a puppet's frame set: origin, velocity, region, pitch, yaw,
// health, the two timers, the two flag words, the state, three counts, the
// weapon mask and the current weapon.
Bytes FullPuppetEntry(int32 region, uint64 weaponMask, int32 weapon) {
    EntryBytes entry((uint64(1) << PUPPET_SLOTS) - 1);
    entry.Float(1.0f).Float(2.0f).Float(3.0f).Float(4.0f).Float(5.0f).Float(6.0f).Int32(region);
    entry.Float(0.25f).Float(0.5f).Float(42.0f).Float(3.0f).Float(4.0f).UInt32(0x4).UInt32(PF_JUMPING).Byte(PS_AIR);
    entry.VarInt(7).VarInt(8).VarInt(900).Int64(static_cast<int64>(weaponMask)).Int32(weapon);
    return entry.Get();
}

qelWorldComponent& World(qelPuppet& puppet) { return *static_cast<qelWorldComponent*>(puppet.m_pWorldComponent); }

// A region other than the puppet's.
int32 OtherRegion(qelPuppet& puppet) { return World(puppet).RegionIndex() == 3 ? 4 : 3; }

class DeltaDemo : public leveltest::PackedDemoLevelTest {
protected:
    void SetUp() override {
        PackedDemoLevelTest::SetUp();
        ASSERT_TRUE(m_scene.Load(m_game.Game())) << Messages();
        ASSERT_EQ(m_scene.puppets.size(), static_cast<size_t>(PUPPETS));
    }
    void TearDown() override {
        m_network.session.serverFlag = false;
        m_network.session.role = NETROLE_HOST;
        m_scene.Unload();
        PackedDemoLevelTest::TearDown();
    }

    // One host tic for the client: every puppet's entry written, its frame
    // recorded, the entry read and applied by the puppet's mirror; the
    // client acknowledges ACK_DELAY tics late.
    void HostTic(int32 tic) {
        for (size_t i = 0; i < m_scene.puppets.size(); i++) {
            qelDeltaFrame& host = m_scene.Host(i);
            if (tic > ACK_DELAY) host.Acknowledge(CLIENT, tic - ACK_DELAY);
            const uint32 id = static_cast<uint32>(m_scene.puppets[i]->NetID);
            qelPacketBuffer entry;
            const bool written = host.WriteDelta(CLIENT, entry, id);
            host.PushFrame(CLIENT, !written);
            m_tic.delta += entry.GetLength();
            qelPacketBuffer snapshot;
            WriteSnapshot(host, snapshot, id);
            m_tic.snapshot += snapshot.GetLength();
            Mirror& mirror = m_scene.mirrors[i];
            if (written) {
                entry.Rewind();
                EXPECT_EQ(entry.ReadVarInt(), id);
                EXPECT_TRUE(mirror.frame.ReadDelta(0, entry, static_cast<int32>(id)));
                EXPECT_EQ(entry.GetPosition(), entry.GetLength()) << "puppet " << i << " tic " << tic;
            }
            mirror.frame.ApplyReceived();
            m_tic.mismatches += mirror.Mismatches(host);
        }
    }

    // A client's frame set of the puppet (sized on a client's rings).
    static void SetupAsClient(qelDeltaFrame& frame, qelGameObject* owner) {
        const int32 role = g_pNetwork->role;
        g_pNetwork->role = NETROLE_CLIENT;
        frame.Setup(owner);
        g_pNetwork->role = role;
    }

    struct ticTotals_t {
        int64 delta = 0;
        int64 snapshot = 0;
        int32 mismatches = 0;
    };

    SessionInRole m_network{NETROLE_HOST};
    Scene m_scene;
    ticTotals_t m_tic;
};

// ---- Hostile entries ----

// A row is refused when it answers as the row says, warns, counts in the
// session's drops and leaves the client's frame set and the puppet as they
// were.
struct hostileRow_t {
    const char* name;
    std::function<bool(qelDeltaFrame& client, qelPuppet& puppet)> run;  // true when refused as the row says
    // The entry reads whole and its value is kept in the frame; only its
    // apply is refused.
    bool storesValue = false;
};

class HostileEntries {
public:
    explicit HostileEntries(leveltest::LevelSystem& system) : m_system(system) {}

    // The rows refused; every row is run.
    int32 Run(qelPuppet& puppet, int32& rows) {
        int32 refused = 0;
        const std::vector<hostileRow_t> table = Rows();
        rows = static_cast<int32>(table.size());
        for (const hostileRow_t& row : table) {
            qelDeltaFrame client;
            const int32 role = g_pNetwork->role;
            g_pNetwork->role = NETROLE_CLIENT;
            client.Setup(&puppet);
            // A game error in a local game leaves the session standing.
            g_pNetwork->role = NETROLE_LOCAL;
            const int32 drops = g_pNetwork->drops;
            const size_t messages = m_system.messages.size();
            const std::vector<uint64> before = Held(client);
            const puppetState_t state = Snapshot(puppet);
            const bool answered = row.run(client, puppet);
            const bool counted = g_pNetwork->drops > drops;
            const bool warned = m_system.messages.size() > messages;
            const bool kept = (row.storesValue || Held(client) == before) && Snapshot(puppet) == state &&
                              !AnyReceived(client);
            EXPECT_TRUE(answered) << row.name;
            EXPECT_TRUE(counted) << row.name;
            EXPECT_TRUE(warned) << row.name;
            EXPECT_TRUE(kept) << row.name;
            refused += answered && counted && warned && kept ? 1 : 0;
            g_pNetwork->role = role;
        }
        return refused;
    }

private:
    struct puppetState_t {
        float health;
        int32 region;
        int32 weapon;
        bool operator==(const puppetState_t& o) const {
            return health == o.health && region == o.region && weapon == o.weapon;
        }
    };
    static puppetState_t Snapshot(qelPuppet& puppet) {
        return {puppet.Health, static_cast<qelWorldComponent*>(puppet.m_pWorldComponent)->RegionIndex(),
                puppet.m_pPlayer->m_currentWeapon};
    }
    // What the client's frame holds, slot by slot.
    static std::vector<uint64> Held(qelDeltaFrame& client) {
        std::vector<uint64> held;
        for (int32 i = 0; i < client.RegisteredCount(); i++) held.push_back(client.Entry(0, 0, i)->Value());
        return held;
    }
    static bool AnyReceived(const qelDeltaFrame& client) {
        for (int32 i = 0; i < DELTASIZE; i++) {
            if (client.Received(i)) return true;
        }
        return false;
    }
    static bool Refused(qelDeltaFrame& client, const Bytes& bytes) {
        qelPacketBuffer in = Source(bytes);
        return !client.ReadDelta(0, in, 5);
    }
    // Read whole, then applied: the value must not reach the puppet.
    static bool ReadAndApplied(qelDeltaFrame& client, const Bytes& bytes) {
        qelPacketBuffer in = Source(bytes);
        const bool read = client.ReadDelta(0, in, 5);
        client.ApplyReceived();
        return read;
    }

    std::vector<hostileRow_t> Rows() {
        leveltest::LevelSystem& system = m_system;
        return {
            {"a mask bit at the registered count",
             [](qelDeltaFrame& c, qelPuppet&) { return Refused(c, EntryBytes(uint64(1) << PUPPET_SLOTS).Get()); }},
            {"mask bit 63",
             [](qelDeltaFrame& c, qelPuppet&) { return Refused(c, EntryBytes(uint64(1) << 63).Float(1.0f).Get()); }},
            {"an entry cut at every byte",
             [](qelDeltaFrame& c, qelPuppet& p) {
                 const Bytes whole = FullPuppetEntry(OtherRegion(p), 0xF, 3);
                 const int32 drops = g_pNetwork->drops;
                 bool all = true;
                 for (size_t cut = 0; cut < whole.size(); cut++) {
                     all = Refused(c, Bytes(whole.begin(), whole.begin() + static_cast<long>(cut))) && all;
                 }
                 return all && g_pNetwork->drops == drops + static_cast<int32>(whole.size());
             }},
            {"a NaN health",
             [](qelDeltaFrame& c, qelPuppet&) {
                 const Bytes bytes =
                     EntryBytes(uint64(1) << SLOT_HEALTH).Float(std::numeric_limits<float>::quiet_NaN()).Get();
                 return ReadAndApplied(c, bytes) && !c.Received(SLOT_HEALTH);
             }},
            {"weapon 200",
             [](qelDeltaFrame& c, qelPuppet&) {
                 return ReadAndApplied(c, EntryBytes(uint64(1) << SLOT_CURRENT_WEAPON).Int32(200).Get());
             },
             true},
            {"region 70000",
             [&system](qelDeltaFrame& c, qelPuppet&) {
                 const bool read = ReadAndApplied(c, EntryBytes(uint64(1) << SLOT_REGION).Int32(70000).Get());
                 return read && system.All().find("qelDeltaFrame::ProcessLatestFrame: Region 70000 is out of range!") !=
                                    std::string::npos;
             },
             true},
            {"an entry for a pickup's empty frame set",
             [](qelDeltaFrame&, qelPuppet&) {
                 auto* pickup = qelObject::ConstructObject<qelPickup>();
                 qelDeltaFrame frame;
                 SetupAsClientFrame(frame, pickup);
                 const bool refused = frame.RegisteredCount() == 0 && Refused(frame, EntryBytes(1).Float(1.0f).Get());
                 pickup->ReleaseComponents();
                 delete pickup;
                 return refused;
             }},
            {"forced NETID 32767",
             [](qelDeltaFrame&, qelPuppet&) {
                 auto* pickup = qelObject::ConstructObject<qelPickup>();
                 const uint32 length = g_pNetwork->NetObjPool.Length();
                 const bool refused = g_pNetwork->NetObjAssignIDForce(pickup, 32767) == -1 &&
                                      g_pNetwork->NetObjPool.Length() == length && pickup->NetID == -1;
                 g_pNetwork->NetObjReleaseID(pickup);
                 pickup->ReleaseComponents();
                 delete pickup;
                 return refused;
             }},
        };
    }
    static void SetupAsClientFrame(qelDeltaFrame& frame, qelGameObject* owner) {
        const int32 role = g_pNetwork->role;
        g_pNetwork->role = NETROLE_CLIENT;
        frame.Setup(owner);
        g_pNetwork->role = role;
    }

    leveltest::LevelSystem& m_system;
};

TEST_F(DeltaDemo, SixHundredTicsReachTheMirrorsAndHostileEntriesAreRefused) {
    std::vector<qelVec3> starts;
    for (qelPuppet* puppet : m_scene.puppets) starts.push_back(puppet->vOrigin);
    for (int32 tic = 1; tic <= TICS; tic++) {
        m_scene.Move(tic);
        HostTic(tic);
    }
    const ticTotals_t moving = m_tic;
    int32 moved = 0;
    for (size_t i = 0; i < starts.size(); i++) {
        const qelVec3 walked = m_scene.puppets[i]->vOrigin - starts[i];
        moved += std::hypot(walked.x, walked.y) > 100.0f ? 1 : 0;
    }

    // Nothing moves any more: once the client has acknowledged the last
    // moving tic and the frames after it, a tic sends nothing.
    int64 idleBytes = -1;
    for (int32 tic = TICS + 1; tic <= TICS + ACK_DELAY + 1; tic++) {
        m_game->m_tick = tic;
        m_tic = ticTotals_t();
        HostTic(tic);
        idleBytes = m_tic.delta;
    }

    int32 rows = 0;
    HostileEntries hostile(m_levelSystem);
    const int32 refused = hostile.Run(*m_scene.puppets[0], rows);

    std::filesystem::create_directories("test-output");
    std::ofstream out("test-output/delta_demo.txt");
    out << "tics " << TICS << "\n";
    out << "puppets " << m_scene.puppets.size() << "\n";
    out << "delta bytes " << moving.delta << "\n";
    out << "snapshot bytes " << moving.snapshot << "\n";
    out << "idle tic bytes " << idleBytes << "\n";
    out << "mirror mismatches " << moving.mismatches + m_tic.mismatches << "\n";
    out << "hostile refused " << refused << " of " << rows << "\n";
    out.close();

    EXPECT_EQ(moved, PUPPETS) << "every puppet walked";
    EXPECT_EQ(moving.mismatches + m_tic.mismatches, 0);
    EXPECT_EQ(idleBytes, 0);
    EXPECT_GT(moving.delta, 0);
    EXPECT_LT(moving.delta, moving.snapshot);
    EXPECT_EQ(refused, rows);
    EXPECT_EQ(rows, 8);
}

// Random bytes as entries for a puppet's client frame set: whatever they
// say, nothing reads past them, asserts or crashes.
TEST_F(DeltaDemo, RandomEntriesAreReadWithinTheirBytes) {
    qelDeltaFrame client;
    SetupAsClient(client, m_scene.puppets[1]);
    m_network.session.role = NETROLE_LOCAL;
    std::mt19937 random(130);
    std::uniform_int_distribution<int32> length(0, 96), byte(0, 255);
    int32 read = 0;
    for (int32 n = 0; n < 3000; n++) {
        Bytes bytes(static_cast<size_t>(length(random)));
        for (uint8& b : bytes) b = static_cast<uint8>(byte(random));
        // Most masks name slots past the registered ones: a mask of the
        // registered slots every other time reads values too.
        if (n % 2 && !bytes.empty()) bytes[0] &= 0x7F;
        qelPacketBuffer in = Source(bytes);
        if (client.ReadDelta(0, in, n)) read++;
        EXPECT_LE(in.GetPosition(), in.GetLength());
        client.ApplyReceived();
    }
    EXPECT_GT(read, 100) << "some entries were read whole";
}

// A client that moves its own puppet (serverFlag set) keeps its movement,
// angles, region, flags and weapon choice; the host's health, timers,
// ammunition and owned weapons still reach it. Another player's puppet
// takes everything, and region -1 (no region) keeps the region it has.
TEST_F(DeltaDemo, AClientMovingItsOwnPuppetKeepsItsMovementButTakesTheRest) {
    qelPuppet& own = *m_scene.puppets[0];
    qelPuppet& other = *m_scene.puppets[1];
    m_game->SetLocalPlayer(0, 0);
    m_game->SetLocalPlayerActive(0, true);
    m_network.session.serverFlag = true;
    qelDeltaFrame ownFrame, otherFrame;
    SetupAsClient(ownFrame, &own);
    SetupAsClient(otherFrame, &other);
    m_network.session.serverFlag = false;
    ASSERT_EQ(ownFrame.RegisteredCount(), PUPPET_SLOTS);
    const bool localOnly[PUPPET_SLOTS] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 1};
    for (int32 i = 0; i < PUPPET_SLOTS; i++) {
        EXPECT_EQ(ownFrame.Registration(i).localOnly, localOnly[i]) << "slot " << i;
        EXPECT_FALSE(otherFrame.Registration(i).localOnly) << "slot " << i;
    }

    const qelVec3 origin = own.vOrigin;
    const qelVec3 velocity = static_cast<qelMovementComponent*>(own.m_pMovementComponent)->velocity;
    const float yaw = own.yaw, pitch = own.pitch;
    const int32 region = World(own).RegionIndex();
    const int32 flags = own.Flags;
    const uint32 playerFlags = own.PlayerFlags;
    const uint8 state = own.state;
    qelPacketBuffer ownEntry = Source(FullPuppetEntry(OtherRegion(own), 0xC, 3));
    ASSERT_TRUE(ownFrame.ReadDelta(0, ownEntry, 0));
    ownFrame.ApplyReceived();
    EXPECT_EQ(own.vOrigin, origin);
    EXPECT_EQ(static_cast<qelMovementComponent*>(own.m_pMovementComponent)->velocity, velocity);
    EXPECT_EQ(own.yaw, yaw);
    EXPECT_EQ(own.pitch, pitch);
    EXPECT_EQ(World(own).RegionIndex(), region);
    EXPECT_EQ(own.Flags, flags);
    EXPECT_EQ(own.PlayerFlags, playerFlags);
    EXPECT_EQ(own.state, state);
    EXPECT_EQ(own.m_pPlayer->m_currentWeapon, 1);
    EXPECT_EQ(own.Health, 42.0f);
    EXPECT_EQ(own.burning.seconds, 3.0f);
    EXPECT_EQ(own.bore.seconds, 4.0f);
    const int32 ammo[AMMO_TYPES] = {7, 8, 900};
    for (int32 a = 0; a < AMMO_TYPES; a++) EXPECT_EQ(own.m_pPlayer->m_ammo[a].amount, ammo[a]) << a;
    const bool owned[WEAPONS] = {false, false, true, true};
    for (int32 w = 0; w < WEAPONS; w++) EXPECT_EQ(own.m_pPlayer->m_weapons[w].owned, owned[w]) << w;

    const int32 otherRegion = OtherRegion(other);
    qelPacketBuffer otherEntry = Source(FullPuppetEntry(otherRegion, 0xC, 3));
    ASSERT_TRUE(otherFrame.ReadDelta(0, otherEntry, 1));
    otherFrame.ApplyReceived();
    EXPECT_EQ(other.vOrigin, qelVec3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(static_cast<qelMovementComponent*>(other.m_pMovementComponent)->velocity, qelVec3(4.0f, 5.0f, 6.0f));
    EXPECT_EQ(other.pitch, 0.25f);
    EXPECT_EQ(other.yaw, 0.5f);
    EXPECT_EQ(World(other).RegionIndex(), otherRegion);
    EXPECT_EQ(other.Flags, 0x4);
    EXPECT_EQ(other.PlayerFlags, static_cast<uint32>(PF_JUMPING));
    EXPECT_EQ(other.state, PS_AIR);
    EXPECT_EQ(other.m_pPlayer->m_currentWeapon, 3) << "switched at once";

    // A puppet in no region is sent -1: the client's puppet keeps its region.
    m_levelSystem.Forget();
    const std::string messages = Messages();
    const int32 drops = m_network.session.drops;
    qelPacketBuffer noRegion = Source(EntryBytes(uint64(1) << SLOT_REGION).Int32(-1).Get());
    ASSERT_TRUE(otherFrame.ReadDelta(0, noRegion, 1));
    otherFrame.ApplyReceived();
    EXPECT_EQ(World(other).RegionIndex(), otherRegion);
    EXPECT_EQ(m_network.session.drops, drops);
    EXPECT_EQ(Messages(), messages);
    EXPECT_TRUE(m_levelSystem.Warnings().empty()) << m_levelSystem.All();
}

// The weapon mask, current weapon and region are taken from the owner at
// the first write of a game tic and kept for the rest of it.
TEST_F(DeltaDemo, OwnerValuesAreRefreshedOncePerTic) {
    qelPuppet& puppet = *m_scene.puppets[0];
    qelDeltaFrame& host = m_scene.Host(0);
    m_game->m_tick = 1000;
    qelPacketBuffer out;
    host.WriteDelta(CLIENT, out, 0);
    EXPECT_EQ(host.m_weaponMask, 0x3u);
    EXPECT_EQ(host.m_currentWeapon, 1);
    const int32 region = World(puppet).RegionIndex();
    EXPECT_EQ(host.m_regionIndex, static_cast<uint32>(region));

    puppet.m_pPlayer->m_weapons[3].owned = true;
    puppet.m_pPlayer->m_currentWeapon = 3;
    World(puppet).SetRegionIndex(OtherRegion(puppet), false);
    host.WriteDelta(CLIENT, out, 0);
    EXPECT_EQ(host.m_weaponMask, 0x3u) << "the same tic";
    EXPECT_EQ(host.m_regionIndex, static_cast<uint32>(region));
    m_game->m_tick = 1001;
    host.WriteDelta(CLIENT, out, 0);
    EXPECT_EQ(host.m_weaponMask, 0xBu);
    EXPECT_EQ(host.m_currentWeapon, 3);
    EXPECT_NE(static_cast<int32>(host.m_regionIndex), region);
    EXPECT_EQ(static_cast<int32>(host.m_regionIndex), World(puppet).RegionIndex());

    // A particle in no region sends -1, as a puppet does.
    auto* particle = qelObject::ConstructObject<qelParticle>();
    qelDeltaFrame particleFrame;
    particleFrame.Setup(particle);
    EXPECT_EQ(particleFrame.RegisteredCount(), 7);
    particleFrame.WriteDelta(CLIENT, out, 0);
    EXPECT_EQ(particleFrame.m_regionIndex, qelDeltaFrame::NO_REGION);
    particle->m_pRegion = &g_pWorld->m_regions[2];
    m_game->m_tick = 1002;
    particleFrame.WriteDelta(CLIENT, out, 0);
    EXPECT_EQ(particleFrame.m_regionIndex, 2u);
    delete particle;
}

// An object of a class without values reports it and its frame set stays
// inert: nothing is written, read or applied.
TEST_F(DeltaDemo, AnUnknownClassIsReportedAndStaysInert) {
    m_network.session.role = NETROLE_LOCAL;
    auto* actor = qelObject::ConstructObject<qelActor>();
    qelDeltaFrame frame;
    frame.Setup(actor);
    EXPECT_NE(Messages().find("qelDeltaFrame::Setup: Unknown qelGameObject, incomplete framework!"), std::string::npos)
        << Messages();
    EXPECT_EQ(frame.RegisteredCount(), 0);
    qelPacketBuffer out;
    EXPECT_FALSE(frame.WriteDelta(CLIENT, out, 0));
    frame.PushFrame(CLIENT, false);
    frame.Acknowledge(CLIENT, 5);
    qelPacketBuffer in = Source(EntryBytes(1).Float(1.0f).Get());
    EXPECT_FALSE(frame.ReadDelta(0, in, 0));
    frame.ApplyAll();
    frame.ApplyReceived();
    EXPECT_EQ(out.GetLength(), 0);
    actor->ReleaseComponents();
    delete actor;
}

}  // namespace deltaDemoTest

// The pool of networked objects: NETIDs handed out, recycled on the host,
// forced by a client, looked up, removed and cleared, with the pool's cap
// against a NETID a hostile message names.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/particles/particle.h"
#include "game/pickups/pickup.h"
#include "network/netProtocol.h"
#include "network/network.h"
#include "support/recordingSystem.h"
#include "support/sessionInRole.h"
#include "support/standInGame.h"

namespace netObjPoolTest {

// Steps name objects by index, so a case may use 0 to 5.
constexpr int32 OBJECTS = 6;
// The same -1 stands for no object in a step, for a null answer from GET and for the NETID of an
// unbound object.
constexpr int32 NONE = -1;

enum poolOp_t { ASSIGN, FORCE, RELEASE, GET, REMOVE };

// One step: the operation on object `object` (or NETID `id`), and what it
// answers: a NETID, an object index for GET (NONE for null), 0 or 1 for REMOVE.
struct poolStep_t {
    poolOp_t op;
    int32 object;
    // Read only by FORCE and GET; the other operations carry a value here that Run ignores.
    int32 id;
    int32 expected;
};

struct poolCase_t {
    const char* name;
    netRole_t role;
    std::vector<poolStep_t> steps;
    // After the steps: each object's NETID, and the pool's length.
    std::vector<int32> netIds;
    // Counts entries, not bound objects: a released or removed NETID leaves its empty entry in
    // place, so the length does not drop.
    uint32 poolLength;
};

void PrintTo(const poolCase_t& c, std::ostream* out) { *out << c.name; }

class PoolFixture : public testing::Test {
protected:
    void SetUp() override {
        m_game->m_gameState = GS_LEVEL;
        for (int32 i = 0; i < OBJECTS; i++) m_objects.push_back(qelObject::ConstructObject<qelPickup>());
    }
    void TearDown() override {
        // The pool holds a reference to each bound object, so it has to let go of the pickups
        // before they are deleted below.
        g_pNetwork->NetObjClearPool();
        for (qelPickup* pickup : m_objects) {
            pickup->ReleaseComponents();
            delete pickup;
        }
        m_game->m_gameState = GAMESTATE_NONE;
    }
    int32 IndexOf(const qelGameObject* object) const {
        for (int32 i = 0; i < OBJECTS; i++) {
            if (m_objects[i] == object) return i;
        }
        // An object that is not one of the fixture's answers -2, which no case expects, so it
        // cannot pass for null or for an index.
        return object ? -2 : NONE;
    }
    int32 Run(const poolStep_t& step) {
        qelGameObject* object = step.object >= 0 ? m_objects[step.object] : nullptr;
        switch (step.op) {
            case ASSIGN: return g_pNetwork->NetObjAssignID(object);
            case FORCE: return g_pNetwork->NetObjAssignIDForce(object, step.id);
            // Releasing gives no answer, so the step's own expectation is returned and always
            // matches. What a release did shows in later steps and in the final NETIDs.
            case RELEASE: g_pNetwork->NetObjReleaseID(object); return step.expected;
            case GET: return IndexOf(g_pNetwork->NetObjGet(step.id));
            case REMOVE: return g_pNetwork->NetObjRemove(object) ? 1 : 0;
        }
        return -3;
    }

    // Members are built in this order and destroyed in reverse, after TearDown. The game and the
    // session are therefore still there while the pool is cleared and the pickups are deleted.
    RecordingSystem m_system;
    ScopedGame<> m_game;
    SessionInRole m_network{NETROLE_HOST};
    std::vector<qelPickup*> m_objects;
};

class NetObjPool : public PoolFixture, public testing::WithParamInterface<poolCase_t> {};

TEST_P(NetObjPool, AnswersAsTheCaseSays) {
    const poolCase_t& c = GetParam();
    // The role is set before the first step because it decides the answers: a host recycles
    // NETIDs, a client does not, and only some roles may remove.
    m_network.SetRole(c.role);
    for (size_t i = 0; i < c.steps.size(); i++) {
        EXPECT_EQ(Run(c.steps[i]), c.steps[i].expected) << "step " << i;
    }
    // A case may list fewer NETIDs than there are objects; those it leaves out are not checked.
    for (size_t i = 0; i < c.netIds.size(); i++) EXPECT_EQ(m_objects[i]->NetID, c.netIds[i]) << "object " << i;
    EXPECT_EQ(g_pNetwork->NetObjPool.Length(), c.poolLength);
}

// In the reuse case NETIDs 0 and then 2 are released, so the next three assignments give 2, 0 and
// then a new 3, and the pool ends with 4 entries. A client that released 0 gets a new 2 instead.
// Assigning an already bound object answers its present NETID and adds no entry. Removing an
// object that was never bound, or no object, still answers true outside the refusing roles.
INSTANTIATE_TEST_SUITE_P(
    Cases, NetObjPool,
    testing::Values(
        poolCase_t{"a fresh host hands out 0, 1, 2",
                   NETROLE_HOST,
                   {{ASSIGN, 0, 0, 0}, {ASSIGN, 1, 0, 1}, {ASSIGN, 2, 0, 2}, {ASSIGN, 2, 0, 2}},
                   {0, 1, 2, NONE},
                   3},
        poolCase_t{"a released NETID is handed out again",
                   NETROLE_HOST,
                   {{ASSIGN, 0, 0, 0}, {ASSIGN, 1, 0, 1}, {ASSIGN, 2, 0, 2}, {RELEASE, 1, 0, 0}, {ASSIGN, 3, 0, 1},
                    {GET, NONE, 1, 3}},
                   {0, NONE, 2, 1},
                   3},
        poolCase_t{"the last released is the first reused",
                   NETROLE_HOST,
                   {{ASSIGN, 0, 0, 0}, {ASSIGN, 1, 0, 1}, {ASSIGN, 2, 0, 2}, {RELEASE, 0, 0, 0}, {RELEASE, 2, 0, 0},
                    {ASSIGN, 3, 0, 2}, {ASSIGN, 4, 0, 0}, {ASSIGN, 5, 0, 3}},
                   {NONE, 1, NONE, 2, 0, 3},
                   4},
        poolCase_t{"forcing 10 on an empty pool makes entries 0 to 10",
                   NETROLE_CLIENT,
                   {{FORCE, 0, 10, 10}, {GET, NONE, 5, NONE}, {GET, NONE, 10, 0}, {GET, NONE, 0, NONE}},
                   {10},
                   11},
        poolCase_t{"lookups outside the pool are null",
                   NETROLE_HOST,
                   {{ASSIGN, 0, 0, 0}, {GET, NONE, -1, NONE}, {GET, NONE, 1, NONE}, {GET, NONE, 32767, NONE}},
                   {0},
                   1},
        poolCase_t{"a client only unbinds: released NETIDs are not reused",
                   NETROLE_CLIENT,
                   {{FORCE, 0, 0, 0}, {FORCE, 1, 1, 1}, {RELEASE, 0, 0, 0}, {ASSIGN, 2, 0, 2}},
                   {NONE, 1, 2},
                   3},
        poolCase_t{"a client may not remove, and the object keeps its NETID",
                   NETROLE_CLIENT,
                   {{FORCE, 0, 3, 3}, {REMOVE, 0, 0, 0}, {GET, NONE, 3, 0}},
                   {3},
                   4},
        poolCase_t{"nor may a machine in a lobby or connecting",
                   NETROLE_CONNECTING,
                   {{FORCE, 0, 1, 1}, {REMOVE, 0, 0, 0}},
                   {1},
                   2},
        poolCase_t{"a local game removes and unbinds", NETROLE_LOCAL,
                   {{ASSIGN, 0, 0, 0}, {REMOVE, 0, 0, 1}, {REMOVE, 1, 0, 1}, {GET, NONE, 0, NONE}}, {NONE, NONE}, 1},
        poolCase_t{"no object", NETROLE_HOST,
                   {{ASSIGN, NONE, 0, -1}, {FORCE, NONE, 2, -1}, {FORCE, 0, -1, -1}, {REMOVE, NONE, 0, 1}}, {NONE},
                   0}));

class NetObjPoolHost : public PoolFixture {};

// The host tells every client: opcode 22 and the NETID, big-endian.
TEST_F(NetObjPoolHost, RemovingOnTheHostSendsTheNetIdAndRecyclesIt) {
    for (int32 i = 0; i < 6; i++) g_pNetwork->NetObjAssignID(m_objects[i]);
    ASSERT_EQ(m_objects[5]->NetID, 5);
    EXPECT_TRUE(g_pNetwork->NetObjRemove(m_objects[5]));
    ASSERT_EQ(m_network.commands.size(), 1u);
    EXPECT_EQ(m_network.commands[0].type, 22);
    // The recorded bytes are the payload alone; the opcode is kept apart in `type`. The length of
    // 3 checked below counts both: one byte of opcode and two of NETID.
    EXPECT_EQ(m_network.Bytes(0), (std::vector<uint8>{0x00, 0x05}));
    EXPECT_EQ(m_objects[5]->NetID, -1);
    EXPECT_EQ(g_pNetwork->freeIds.Count(), 1u);
    EXPECT_EQ(qelNetProtocol::Send::RemoveObject(300).GetLength(), 3) << "byte 22 and an int16";
    m_network.SetRole(NETROLE_CLIENT);
    EXPECT_EQ(qelNetProtocol::Send::RemoveObject(300).GetLength(), 0) << "only a host builds it";
}

TEST_F(NetObjPoolHost, ActorsAndParticlesAreFoundByClass) {
    auto* particle = qelObject::ConstructObject<qelParticle>();
    const int32 particleId = g_pNetwork->NetObjAssignID(particle);
    const int32 pickupId = g_pNetwork->NetObjAssignID(m_objects[0]);
    // The NETID is bound, but to a particle: the class decides, so asking for the wrong kind gives
    // null just as an unknown NETID does. The pool has two entries here, which puts both -1 and 99
    // outside it.
    EXPECT_EQ(g_pNetwork->GetNetActor(static_cast<int16>(particleId)), nullptr);
    EXPECT_EQ(g_pNetwork->GetNetParticle(static_cast<int16>(particleId)), particle);
    EXPECT_EQ(g_pNetwork->GetNetActor(static_cast<int16>(pickupId)), m_objects[0]) << "a pickup is an actor";
    EXPECT_EQ(g_pNetwork->GetNetParticle(static_cast<int16>(pickupId)), nullptr);
    EXPECT_EQ(g_pNetwork->GetNetActor(-1), nullptr);
    EXPECT_EQ(g_pNetwork->GetNetParticle(99), nullptr);
    // The pool still refers to the particle, so it is cleared before the delete.
    g_pNetwork->NetObjClearPool();
    delete particle;
}

// Each bound object holds one count while bound; clearing gives every count
// back and unbinds every object, the generic list included.
TEST_F(NetObjPoolHost, ClearingThePoolGivesBackEveryReference) {
    // Object 0 starts with one count more than the others, taken before the counts are noted.
    // Clearing must give back only the pool's own count and leave this one, which the last line
    // returns.
    m_objects[0]->AddRef();
    std::vector<int32> before;
    for (qelGameObject* object : m_objects) before.push_back(object->refCount);
    for (int32 i = 0; i < 4; i++) g_pNetwork->NetObjAssignID(m_objects[i]);
    // Releasing gives the count back at once and puts NETID 1 on the free list. Clearing must
    // empty that list too, or the assignment at the end would take 1 instead of 0.
    g_pNetwork->NetObjReleaseID(m_objects[1]);
    EXPECT_EQ(m_objects[0]->refCount, before[0] + 1);
    EXPECT_EQ(m_objects[1]->refCount, before[1]);
    // The frame lives on this function's stack, so the list must have dropped it by the time the
    // test returns.
    qelDeltaFrame generic;
    g_pNetwork->AddGenericDelta(&generic);

    g_pNetwork->NetObjClearPool();
    for (int32 i = 0; i < OBJECTS; i++) {
        EXPECT_EQ(m_objects[i]->refCount, before[i]) << "object " << i;
        EXPECT_EQ(m_objects[i]->NetID, -1) << "object " << i;
    }
    EXPECT_EQ(g_pNetwork->NetObjPool.Length(), 0u);
    EXPECT_EQ(g_pNetwork->freeIds.Count(), 0u);
    EXPECT_EQ(g_pNetwork->genericDeltas.Length(), 0u);
    EXPECT_EQ(g_pNetwork->NetObjAssignID(m_objects[5]), 0) << "a new pool starts at 0";
    m_objects[0]->ReleaseRef();
}

// A bound entry refuses a second object, and a NETID at or past the cap is
// refused the same way: no entries are made for it.
TEST_F(NetObjPoolHost, ABoundOrOutOfRangeNetIdIsAGameError) {
    // In a local game the error leaves the session, and so the pool, as it is.
    const struct {
        int32 id;
        const char* message;
    } cases[] = {{2, "qelNetwork::NetObjAssignIDForce: NETID 2 ALREADY ASSIGNED"},
                 {NETOBJ_MAX_IDS, "qelNetwork::NetObjAssignIDForce: NETID 4096 out of range"},
                 {32767, "qelNetwork::NetObjAssignIDForce: NETID 32767 out of range"}};
    for (const auto& c : cases) {
        m_network.SetRole(NETROLE_LOCAL);
        m_system.messages.clear();
        // Binding NETID 2 makes entries 0 to 2, so the pool has length 3 before the refused call
        // and must still have it after. 4096 is the first NETID past the cap and 32767 the largest
        // an int16 holds.
        ASSERT_EQ(g_pNetwork->NetObjAssignIDForce(m_objects[0], 2), 2);
        EXPECT_EQ(g_pNetwork->NetObjAssignIDForce(m_objects[1], c.id), -1) << c.id;
        EXPECT_EQ(m_objects[1]->NetID, -1);
        EXPECT_NE(m_system.All().find(c.message), std::string::npos) << m_system.All();
        EXPECT_EQ(g_pNetwork->NetObjPool.Length(), 3u) << "nothing made for " << c.id;
        g_pNetwork->NetObjClearPool();
    }
}

// The host's pool ends at the cap: the next object is not networked.
TEST_F(NetObjPoolHost, AFullPoolAnswersMinusOneWithAWarning) {
    // Forcing 4095 makes entries 0 to 4095, so the pool is full with a single object bound. The
    // empty entries below it were never released and are not on the free list, so the next
    // assignment finds nothing. Releasing 4095 puts that one there, and it can be given out
    // without growing the pool.
    ASSERT_EQ(g_pNetwork->NetObjAssignIDForce(m_objects[0], NETOBJ_MAX_IDS - 1), NETOBJ_MAX_IDS - 1);
    m_system.messages.clear();
    EXPECT_EQ(g_pNetwork->NetObjAssignID(m_objects[1]), -1);
    EXPECT_EQ(m_objects[1]->NetID, -1);
    ASSERT_EQ(m_system.Warnings().size(), 1u);
    EXPECT_NE(m_system.Warnings()[0].find("qelNetwork::NetObjAssignID"), std::string::npos);
    g_pNetwork->NetObjReleaseID(m_objects[0]);
    EXPECT_EQ(g_pNetwork->NetObjAssignID(m_objects[1]), NETOBJ_MAX_IDS - 1) << "a released NETID serves again";
}

}  // namespace netObjPoolTest

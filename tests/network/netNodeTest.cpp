// The session's node table on the program's network object: finding, handing
// out and setting up nodes, their rings and divisors, and indexes outside the
// table from wherever they come.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/player/player.h"
#include "network/network.h"
#include "support/recordingSystem.h"
#include "support/standInGame.h"

namespace netNodeTest {

// The low 32 bits, 0x0100007F, are the address bytes 7F 00 00 01 read little-endian; bits 32-47,
// 0xA513, are port 5029 (0x13A5) with its two bytes swapped.
constexpr netAddress_t LOOPBACK_5029 = 0xA5130100007Full;  // 127.0.0.1:5029 as SDL_net holds it here

// The nodes belong to the global g_pNetwork, so whatever a test leaves in them would reach the
// next one. Clearing before and after each test gives every test free nodes and leaves none in use
// behind it.
class NodeTable : public testing::Test {
protected:
    void SetUp() override { ClearAll(); }
    void TearDown() override { ClearAll(); }
    static void ClearAll() {
        for (int32 n = 0; n < MAX_NETNODES; n++) g_pNetwork->ClearNode(n);
    }
    static qelNetNode& Node(int32 n) { return g_pNetwork->NetNodes[n]; }
    static qelArray<int32> Ids(std::initializer_list<int32> ids) {
        qelArray<int32> array(64);
        for (int32 id : ids) array.Push(id);
        return array;
    }
};

TEST_F(NodeTable, FindFreeNodeNeverHandsOutTheHostsNode) {
    EXPECT_EQ(g_pNetwork->FindFreeNode(), 1);
    // Any state but free takes a node: 1 is in a game and 2 is local, so the lowest one left is 3.
    Node(1).state = NETN_INGAME;
    Node(2).state = NETN_LOCAL;
    EXPECT_EQ(g_pNetwork->FindFreeNode(), 3);
    for (int32 n = 1; n < MAX_NETNODES; n++) Node(n).state = NETN_INGAME;
    EXPECT_EQ(g_pNetwork->FindFreeNode(), -1) << "node 0 is free but the host's";
}

TEST_F(NodeTable, FindNodeByAddressComparesHostAndPort) {
    Node(4).state = NETN_INGAME;
    Node(4).address = LOOPBACK_5029;
    Node(2).address = 0x0000BEEF12345678ull;  // a free node's address never matches
    EXPECT_EQ(g_pNetwork->FindNodeByAddress(LOOPBACK_5029), 4);
    // The comparison covers the low 48 bits, 32 of address and 16 of port. 0x7A5A in the top 16
    // bits must not hide the match, while 0xA514 on the next line is port 0x14A5, or 5285.
    EXPECT_EQ(g_pNetwork->FindNodeByAddress(0x7A5A'A5130100007Full), 4) << "only bits 48-63 differ";
    EXPECT_EQ(g_pNetwork->FindNodeByAddress(0xA5140100007Full), -1) << "another port";
    EXPECT_EQ(g_pNetwork->FindNodeByAddress(0x0000BEEF12345678ull), -1);
}

TEST_F(NodeTable, AllocNodeTellsWhichNodeOrThatNoneIsFree) {
    RecordingSystem system;
    EXPECT_EQ(g_pNetwork->AllocNode(LOOPBACK_5029), 1);
    EXPECT_EQ(Node(1).state, NETN_INGAME);
    EXPECT_EQ(Node(1).address, LOOPBACK_5029);
    EXPECT_EQ(system.All(), "Got new connect, node 1, (a5130100007f)\n");

    // Node 1 was taken by the call above, so filling the rest leaves only the host's node free.
    // The first message is forgotten so that the second can be compared whole.
    for (int32 n = 2; n < MAX_NETNODES; n++) Node(n).state = NETN_INGAME;
    system.Forget();
    EXPECT_EQ(g_pNetwork->AllocNode(LOOPBACK_5029 + 1), -1);
    EXPECT_EQ(system.All(), "Got new connect but no nodes free\n");
}

TEST_F(NodeTable, TickRateIsStoredBetweenOneAndTen) {
    const struct {
        int32 divisor;
        uint8 stored;
    } cases[] = {{0, 1}, {1, 1}, {4, 4}, {10, 10}, {25, 10}, {-3, 1}};
    // The clamp has to come before the narrowing to uint8: -3 cut to a byte first would be 253 and
    // end up as 10 instead of 1.
    for (const auto& c : cases) {
        g_pNetwork->SetNodeTickRate(7, c.divisor);
        EXPECT_EQ(Node(7).tickMod, c.stored) << "divisor " << c.divisor;
    }
}

TEST_F(NodeTable, RingsGetTheirSlotsWhenUsedAndLoseThemWhenCleared) {
    qelNetNode& node = Node(3);
    // Null holds only until the rings are first reset. After ClearNode further down, the slots are
    // still there but with capacity 0.
    EXPECT_EQ(node.outRing.Slot(0), nullptr) << "a new node has empty rings";
    g_pNetwork->ResetNodeRings(3);
    for (int32 n : {0, 1, 1023}) {
        ASSERT_NE(node.inRing.Slot(n), nullptr);
        EXPECT_EQ(node.inRing.Slot(n)->GetCapacity(), 1196) << "slot " << n;
        EXPECT_EQ(node.outRing.Slot(n)->GetCapacity(), 1196) << "slot " << n;
    }
    EXPECT_EQ(node.outRing.Slot(1025), node.outRing.Slot(1)) << "slot n lives at n & 1023";
    EXPECT_EQ(node.outRing.mask, 1023);

    // A second reset empties what was written and keeps the storage.
    node.outRing.Slot(5)->WriteInt32(0x01020304);
    g_pNetwork->ResetNodeRings(3);
    EXPECT_EQ(node.outRing.Slot(5)->GetLength(), 0);
    EXPECT_EQ(node.outRing.Slot(5)->GetCapacity(), 1196);
    EXPECT_FALSE(node.outRing.Slot(5)->Error());

    // These are moved off their cleared values so that ClearNode has something to undo. A cleared
    // outCurrent is 1, not 0, and a cleared tickMod is 0, a value SetNodeTickRate never stores in
    // the cases above.
    node.outCurrent = 40;
    node.players.Push(2);
    node.tickMod = 4;
    g_pNetwork->ClearNode(3);
    EXPECT_EQ(node.outRing.Slot(5)->GetCapacity(), 0);
    EXPECT_EQ(node.inRing.Slot(1023)->GetCapacity(), 0);
    EXPECT_EQ(node.outCurrent, 1);
    EXPECT_EQ(node.players.Length(), 0u);
    EXPECT_EQ(node.tickMod, 0);
    g_pNetwork->ResetNodeRings(3);
    EXPECT_EQ(node.outRing.Slot(5)->GetCapacity(), 1196) << "a cleared slot is given its storage again";
}

TEST_F(NodeTable, SetupNodeBindsItsPlayersAndCountsThem) {
    ScopedGame<> game;
    game->GetPlayer(2)->m_name = "Ana";
    game->GetPlayer(9)->m_name = "Bo";
    game->GetPlayer(5)->m_name = "Cy";
    Node(0).state = NETN_LOCAL;
    Node(0).players.Push(5);
    g_pNetwork->SetupNode(6, Ids({2, 9}), LOOPBACK_5029);
    EXPECT_EQ(Node(6).state, NETN_INGAME);
    EXPECT_EQ(game->GetPlayer(2)->m_netNode, 6);
    EXPECT_EQ(game->GetPlayer(9)->m_netNode, 6);
    // One player on node 0 and two on node 6 make 3. The names below come in node order and,
    // within a node, in the order its ids were given, not by player id.
    EXPECT_EQ(g_pNetwork->CountPlayers(), 3);
    qelArray<qelStr> names(64);
    g_pNetwork->GetPlayerNames(names);
    ASSERT_EQ(names.Length(), 3u);
    EXPECT_STREQ(names[0].c_str(), "Cy");
    EXPECT_STREQ(names[1].c_str(), "Ana");
    EXPECT_STREQ(names[2].c_str(), "Bo");
    // The bindings sit in the player records, not in the node table. They are put back while
    // `game` is still alive, since TearDown runs after it is gone.
    game->GetPlayer(2)->m_netNode = -1;
    game->GetPlayer(9)->m_netNode = -1;
}

TEST_F(NodeTable, SetupNodeRefusesPlayerIdsOutsideTheRecords) {
    RecordingSystem system;
    qelArray<int32> seventeen(64);
    for (int32 i = 0; i < 17; i++) seventeen.Push(i % 16);
    // The first list has a good id before the bad one, so a node filled while the ids are still
    // being checked would show. The seventeen ids all lie in 0-15 (the last is 0 again), so there
    // only the count is wrong.
    for (const qelArray<int32>& ids : {Ids({3, 16}), Ids({-1}), seventeen}) {
        system.Forget();
        g_pNetwork->SetupNode(6, ids, LOOPBACK_5029);
        EXPECT_EQ(Node(6).state, NETN_FREE);
        EXPECT_EQ(Node(6).players.Length(), 0u);
        EXPECT_EQ(system.Warnings().size(), 1u);
    }
}

TEST_F(NodeTable, IndexesOutsideTheTableAreIgnored) {
    // Node 0 gets values other than zero, so a bad index that was quietly turned into 0 would show
    // up in the getters below, which must answer 0.
    Node(0).latency = 40;
    Node(0).address = LOOPBACK_5029;
    for (int32 bad : {-1, 16, 1000}) {
        SCOPED_TRACE(bad);
        g_pNetwork->ClearNode(bad);
        g_pNetwork->ResetNodeRings(bad);
        g_pNetwork->SetNodeReady(bad);
        g_pNetwork->SetNodeTickRate(bad, 3);
        g_pNetwork->SetupNode(bad, Ids({1}), LOOPBACK_5029);
        EXPECT_FALSE(g_pNetwork->IsNodeInUse(bad));
        EXPECT_FALSE(g_pNetwork->IsNodeReady(bad));
        EXPECT_EQ(g_pNetwork->GetNodeAddress(bad), 0u);
        EXPECT_EQ(g_pNetwork->GetNodeLatency(bad), 0);
    }
    EXPECT_EQ(g_pNetwork->GetNodeLatency(0), 40);
    EXPECT_EQ(g_pNetwork->GetNodeAddress(0), LOOPBACK_5029);
    for (int32 n = 0; n < MAX_NETNODES; n++) EXPECT_EQ(Node(n).state, NETN_FREE) << "node " << n;
}

}  // namespace netNodeTest

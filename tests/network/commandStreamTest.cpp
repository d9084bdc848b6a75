// The reliable command stream on one session: how messages fill slots, what
// each tic sends, how received blocks are stored and run in order, the
// acknowledgements, chat, and the drop of a node. Sent blocks are read back
// by a parser written here.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/cvar.h"
#include "game/gameLoop.h"
#include "game/player/player.h"
#include "network/netProtocol.h"
#include "network/network.h"
#include "support/hudStandIn.h"
#include "support/recordingMenuManager.h"
#include "support/recordingSystem.h"
#include "support/scopedCvar.h"
#include "support/sessionInRole.h"
#include "support/soundShaderLog.h"
#include "support/standInGame.h"

// Drives one session object in memory: tests push messages or feed hand-built payloads in, then
// compare ring contents, node counters, recorded datagrams and HUD lines. Outgoing messages
// collect in a node's current slot, CycleAndSend turns slots into command blocks, and
// ReadCommandAck empties those the peer has run. Incoming blocks pass through ReadCommands into
// the ring, and ExecuteCommands runs them and sends the acknowledgement. Slot numbers start at 1,
// so a counter of 0 means none yet. The fixture is a host, and tests of the other side build a
// second session as a client, whose node 0 is the host.
extern qelCvar g_autoswitchnewweapon;

namespace commandStreamTest {

using Bytes = std::vector<uint8>;

// A message of n bytes: the opcode, then the byte fill.
qelPacketBuffer Message(int32 n, uint8 opcode = 0x40, uint8 fill = 0xAB) {
    // The opcode counts towards n, so Message(1) is the opcode alone.
    qelPacketBuffer message;
    message.WriteByte(opcode);
    for (int32 i = 1; i < n; i++) message.WriteByte(fill);
    return message;
}

// Skipping to position 1 leaves the payload as the session's read functions are given it here,
// with the type byte already consumed.
qelPacketBuffer Payload(const Bytes& bytes, int32 position) {
    qelPacketBuffer payload;
    payload.SetData(bytes.data(), static_cast<int32>(bytes.size()));
    payload.Skip(position);
    return payload;
}

// Copies from the start of the slot whatever its read position, so a partly run slot still
// compares whole; an emptied slot gives no bytes.
Bytes SlotBytes(qelNetCommandRing& ring, int32 number) {
    const qelPacketBuffer& slot = *ring.Slot(number);
    return Bytes(slot.GetData(), slot.GetData() + slot.GetLength());
}

// A command block as the peer reads it: {slot number, bytes} per entry.
std::vector<std::pair<uint32, Bytes>> ParseBlock(const Bytes& payload) {
    std::vector<std::pair<uint32, Bytes>> entries;
    // The first byte is the datagram's type: 4 is a command block, 9 an acknowledgement.
    EXPECT_EQ(payload.at(0), 4);
    size_t at = 1;
    while (at < payload.size()) {
        // The slot number is four bytes, highest first.
        const uint32 slot = uint32(payload[at]) << 24 | uint32(payload[at + 1]) << 16 | uint32(payload[at + 2]) << 8 |
                            payload[at + 3];
        at += 4;
        uint64 count = 0;
        // The byte count comes in groups of seven bits, lowest first, and a set high bit says
        // another group follows. A count of 1181 is 9 * 128 + 29, so it is read from the bytes
        // 0x9D and 0x09.
        for (int32 shift = 0;; shift += 7) {
            const uint8 group = payload.at(at++);
            count |= uint64(group & 0x7F) << shift;
            if (!(group & 0x80)) break;
        }
        entries.emplace_back(slot, Bytes(payload.begin() + at, payload.begin() + at + count));
        at += count;
    }
    // Entries follow one another with no closing mark, so the last one has to end exactly where
    // the payload does.
    EXPECT_EQ(at, payload.size());
    return entries;
}

// The slot numbers of each command block sent, in order.
std::vector<std::vector<uint32>> SentSlots(const SessionInRole& session) {
    std::vector<std::vector<uint32>> blocks;
    for (const auto& [node, payload] : session.datagrams) {
        // Acknowledgements share the recorded list and are passed over, so the result counts
        // command datagrams only.
        if (payload.at(0) != 4) continue;
        std::vector<uint32> numbers;
        for (const auto& entry : ParseBlock(payload)) numbers.push_back(entry.first);
        blocks.push_back(numbers);
    }
    return blocks;
}

// The acknowledgements sent: the slot number of each.
std::vector<int32> SentAcks(const SessionInRole& session) {
    std::vector<int32> acks;
    for (const auto& [node, payload] : session.datagrams) {
        if (payload.at(0) == 9) acks.push_back(int32(payload[1]) << 24 | payload[2] << 16 | payload[3] << 8 | payload[4]);
    }
    return acks;
}

// What a HUD's message log shows.
class HudLines : public HudStandIn {
public:
    // Puts itself in g_pHud for its lifetime and restores the former HUD afterwards, so nested
    // instances must end in reverse order.
    HudLines() : m_pPrevious(std::exchange(g_pHud, this)) {}
    ~HudLines() override { g_pHud = m_pPrevious; }
    void AddMessage(const qelStr& text, const qelColor4b& color) override {
        lines.emplace_back(text.c_str());
        colors.push_back(color);
    }
    std::vector<std::string> lines;
    std::vector<qelColor4b> colors;

private:
    qelHud* m_pPrevious;
};

// A chat line of the player: its message's bytes.
Bytes Chat(uint8 player, const std::string& text) {
    // The length is written as a single byte, so this helper is for short lines only.
    Bytes bytes = {5, player, static_cast<uint8>(text.size())};
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}

// Takes the left side by value so that chains of temporaries work. Bytes is a std::vector, so
// argument-dependent lookup does not search this namespace: the operator has to be declared before
// its users and inside the same namespace.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A command block's entry: the slot number, the byte count, the messages.
Bytes Entry(uint8 slot, const Bytes& messages) {
    // The slot number fills only the lowest of its four bytes, and the count is one group, so the
    // messages must stay below 128 bytes. Entry(5, Chat(1, "5")) gives 0 0 0 5, then 4, then the
    // four bytes 5, 1, 1, '5'.
    return Bytes{0, 0, 0, slot, static_cast<uint8>(messages.size())} + messages;
}

// A host (node 0) with its client on node 1, both rings in place.
class CommandStream : public testing::Test {
protected:
    // ExecuteCommands runs nothing while a loop change is pending, so each test starts with none,
    // and the destructor clears whatever a test left behind.
    CommandStream() {
        Session().ResetNodeRings(1);
        m_game->m_pendingGameState = GAMESTATE_NONE;
    }
    ~CommandStream() override { m_game->m_pendingGameState = GAMESTATE_NONE; }
    qelNetwork& Session() { return m_host.session; }
    qelNetNode& Client() { return m_host.session.NetNodes[1]; }
    void Push(int32 n, uint8 opcode = 0x40) { Session().PushCommandToNode(1, Message(n, opcode)); }

    RecordingSystem m_system;
    ScopedGame<> m_game;
    SessionInRole m_host{NETROLE_HOST};
    // With a limit of 1, a tic repeats a single datagram of old slots, which the resend
    // expectations below rely on.
    ScopedCvar m_resendQueue{*qelCvar::Find("cl_maxresendqueue"), "1"};
};

TEST_F(CommandStream, MessagesOfOneTicShareASlotUntilOneDoesNotFitLessEightBytes) {
    Push(600);
    Push(580);
    Push(1);  // 1181 bytes and 8 of framing room: 1189 fits
    // The current slot is still the first one, as 600 + 580 + 1 bytes went into it together.
    EXPECT_EQ(Client().outCurrent, 1);
    Push(8);  // 1181 + 8 + 8 = 1197 does not
    EXPECT_EQ(Client().outCurrent, 2);
    // The largest message, 1188 bytes, reaches 1196 with the same 8 added, so 1197 is the first
    // sum that is too big.
    EXPECT_EQ(m_system.developerLines, std::vector<std::string>{"node 1 cycled nettic 1 (reached 1197)\n"});
    EXPECT_EQ(SlotBytes(Client().outRing, 1).size(), 1181u);
    EXPECT_EQ(SlotBytes(Client().outRing, 2), (Bytes{0x40, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB}));

    // The tic's send: slot 1 fills a datagram, slot 2 follows in a second;
    // both are closed.
    Session().CycleAndSend(1);
    ASSERT_EQ(SentSlots(m_host), (std::vector<std::vector<uint32>>{{1}, {2}}));
    const auto first = ParseBlock(m_host.datagrams[0].second);
    EXPECT_EQ(first[0].second, SlotBytes(Client().outRing, 1));
    // Sending closed slot 2 as well, although it had room left. The current slot and the first
    // unsent slot are both 3, so nothing waits to go out.
    EXPECT_EQ(Client().outCurrent, 3);
    EXPECT_EQ(Client().outUnsent, 3);
    EXPECT_FALSE(Client().resendOverflow);
}

// Three full slots sent once, two new ones queued: one datagram of old
// slots, then every new one.
TEST_F(CommandStream, AResendQueueOfOneSendsOneDatagramOfOldSlotsThenEveryNewOne) {
    // Two messages of the largest size cannot share a slot, so each push takes one of its own,
    // here 1 to 3.
    for (int32 i = 0; i < 3; i++) Push(qelNetwork::MAX_COMMAND_BYTES);
    Session().CycleAndSend(1);
    EXPECT_EQ(SentSlots(m_host), (std::vector<std::vector<uint32>>{{1}, {2}, {3}}));
    m_host.datagrams.clear();
    Push(qelNetwork::MAX_COMMAND_BYTES);
    Push(qelNetwork::MAX_COMMAND_BYTES);
    Session().CycleAndSend(1);
    EXPECT_EQ(SentSlots(m_host), (std::vector<std::vector<uint32>>{{1}, {4}, {5}}));
    // The flag reports that old slots were left out of the resend: 2 and 3 are unacknowledged too,
    // but only slot 1 was repeated.
    EXPECT_TRUE(Client().resendOverflow);
    EXPECT_EQ(Client().outCurrent, 6);

    // Nothing new: the resend alone, and the empty current slot stays.
    m_host.datagrams.clear();
    Session().CycleAndSend(1);
    EXPECT_EQ(SentSlots(m_host), (std::vector<std::vector<uint32>>{{1}}));
    EXPECT_EQ(Client().outCurrent, 6);
}

TEST_F(CommandStream, AcknowledgementsEmptyTheSlotsUpToTheirNumberAndZeroNone) {
    for (int32 i = 0; i < 3; i++) Push(qelNetwork::MAX_COMMAND_BYTES);
    Session().CycleAndSend(1);
    const struct {
        Bytes ack;
        bool accepted;
        // An acknowledgement covers every slot up to its number. Zero is accepted and frees
        // nothing, and 1 arriving after 2 is accepted as well but does not move outAcked back.
        int32 outAcked;
    } steps[] = {{{9, 0, 0, 0, 0}, true, 0}, {{9, 0, 0, 0, 2}, true, 2}, {{9, 0, 0, 0, 1}, true, 2}};
    for (const auto& step : steps) {
        qelPacketBuffer ack = Payload(step.ack, 1);
        EXPECT_EQ(Session().ReadCommandAck(1, ack), step.accepted);
        EXPECT_EQ(Client().outAcked, step.outAcked);
    }
    EXPECT_EQ(Client().outRing.Slot(1)->GetLength(), 0);
    EXPECT_EQ(Client().outRing.Slot(2)->GetLength(), 0);
    EXPECT_EQ(Client().outRing.Slot(3)->GetLength(), qelNetwork::MAX_COMMAND_BYTES);
    m_host.datagrams.clear();
    Session().CycleAndSend(1);
    // Slot 3 is now the oldest one unacknowledged, so the resend begins there.
    EXPECT_EQ(SentSlots(m_host), (std::vector<std::vector<uint32>>{{3}}));
}

TEST_F(CommandStream, SlotsRunInOrderOnceAndWaitForAMissingOne) {
    HudLines hud;
    m_game->GetPlayer(1)->m_netNode = 1;
    m_game->GetPlayer(1)->m_name = "P";
    // Slots up to 4 count as received and run, which makes 5 the next one due.
    Client().inCounter = 4;
    Client().inExecuted = 4;
    const auto read = [this](const Bytes& entries) {
        qelPacketBuffer payload = Payload(Bytes{4} + entries, 1);
        Session().ReadCommands(1, payload);
        EXPECT_FALSE(payload.Error());
    };
    read(Entry(5, Chat(1, "5")));
    // Slot 6 is missing, so 7 is stored but must not run yet.
    read(Entry(7, Chat(1, "7") + Chat(1, "77")));
    Session().ExecuteCommands();
    EXPECT_EQ(hud.lines, std::vector<std::string>{"P: 5"});
    EXPECT_EQ(Client().inExecuted, 5);
    // The acknowledgement names the last slot run, not the highest one held, so the peer keeps 6
    // and 7 for resending.
    EXPECT_EQ(SentAcks(m_host), std::vector<int32>{5});

    // Slots already run, or held, are read through and change nothing.
    read(Entry(3, Chat(1, "x3")) + Entry(5, Chat(1, "x5")) + Entry(7, Chat(1, "x7")));
    EXPECT_EQ(Client().inRing.Slot(5)->GetLength(), 0);
    // The first copy of a held slot stays; the later x7 does not replace it.
    EXPECT_EQ(SlotBytes(Client().inRing, 7), Chat(1, "7") + Chat(1, "77"));
    read(Entry(6, Chat(1, "6")));
    Session().ExecuteCommands();
    EXPECT_EQ(hud.lines, (std::vector<std::string>{"P: 5", "P: 6", "P: 7", "P: 77"}));
    EXPECT_EQ(Client().inCounter, 7);
    EXPECT_EQ(Client().inExecuted, 7);
    // Slots 6 and 7 ran in one call and share one acknowledgement, as 7 covers 6.
    EXPECT_EQ(SentAcks(m_host), (std::vector<int32>{5, 7}));
}

// On a client: the host's EndGame in mid-slot asks for the title loop.
TEST_F(CommandStream, ALoopChangeInMidSlotLeavesTheRestForTheTicAfterIt) {
    HudLines hud;
    SessionInRole client(NETROLE_CLIENT);
    client.session.ResetNodeRings(0);
    m_game->GetPlayer(0)->m_name = "H";
    // The braces make Bytes{13} one byte of value 13; parentheses would make thirteen zero bytes.
    const Bytes first = Chat(0, "1") + Bytes{13} + Chat(0, "2");
    qelPacketBuffer block = Payload(Bytes{4} + Entry(1, first) + Entry(2, Chat(0, "3")), 1);
    client.session.ReadCommands(0, block);
    client.session.ExecuteCommands();
    EXPECT_EQ(hud.lines, std::vector<std::string>{"H: 1"});
    EXPECT_EQ(m_game->m_pendingGameState, GAMESTATE_TITLE);
    EXPECT_TRUE(client.session.leavePending);
    // A slot counts only once all its messages have run, so the half-run slot 1 leaves this at 0.
    EXPECT_EQ(client.session.NetNodes[0].inCounter, 0);
    // The read position, 4 bytes of chat plus the EndGame byte, is where the next run resumes.
    // Rewinding it would run both messages again.
    EXPECT_EQ(client.session.NetNodes[0].inRing.Slot(1)->GetPosition(), int32(Chat(0, "1").size()) + 1);
    EXPECT_TRUE(SentAcks(client).empty()) << "no acknowledgement in the tic of the change";

    client.session.ExecuteCommands();
    EXPECT_EQ(hud.lines.size(), 1u) << "nothing runs while the change is pending";
    // Clearing the state by hand stands for the game loop having taken up the change.
    m_game->m_pendingGameState = GAMESTATE_NONE;
    client.session.ExecuteCommands();
    EXPECT_EQ(hud.lines, (std::vector<std::string>{"H: 1", "H: 2", "H: 3"}));
    // The rest of slot 1 and all of slot 2 ran in the same call, so one acknowledgement covers
    // both.
    EXPECT_EQ(SentAcks(client), std::vector<int32>{2});
}

TEST_F(CommandStream, AMessageLongerThanASlotLessItsFramingIsRefused) {
    Push(qelNetwork::MAX_COMMAND_BYTES + 1);
    EXPECT_EQ(m_system.Warnings(),
              std::vector<std::string>{"Message of 1189 bytes not queued for node 1: a message holds at most 1188 bytes\n"});
    // The refused message is not recorded as a command and leaves the current slot empty, so the
    // tic that follows sends nothing.
    EXPECT_TRUE(m_host.commands.empty());
    Session().CycleAndSend(1);
    EXPECT_TRUE(m_host.datagrams.empty());
    Push(qelNetwork::MAX_COMMAND_BYTES);
    Session().CycleAndSend(1);
    EXPECT_EQ(SentSlots(m_host), (std::vector<std::vector<uint32>>{{1}}));
}

// A client that queued 1024 slots its host never acknowledged loses the
// host on the next: the session ends with the reason.
TEST_F(CommandStream, TheRingComingRoundDisconnects) {
    RecordingMenuManager menus;
    SessionInRole client(NETROLE_CLIENT);
    client.session.ResetNodeRings(0);
    // Each message fills a slot, so these take the numbers 1 to 1024. The next would need the
    // place of slot 1, which is still unacknowledged.
    for (int32 i = 0; i < qelNetCommandRing::SLOTS; i++) {
        client.session.PushCommandToNode(0, Message(qelNetwork::MAX_COMMAND_BYTES));
    }
    EXPECT_EQ(client.Role(), NETROLE_CLIENT);
    // Drops the lines logged while the ring filled, so the search below sees only what the last
    // push wrote.
    m_system.Forget();
    client.session.PushCommandToNode(0, Message(qelNetwork::MAX_COMMAND_BYTES));
    EXPECT_EQ(client.Role(), NETROLE_LOCAL);
    EXPECT_NE(m_system.All().find("Disconnected from Server: More than 1024 commands in stack\n"), std::string::npos);
    EXPECT_EQ(menus.notices, std::vector<std::string>{"Disconnected from Server|More than 1024 commands in stack"});
}

// ---- Chat ----

TEST_F(CommandStream, ChatGoesToThePeersAndShowsOnTheHost) {
    HudLines hud;
    recorders::SoundShaderLog sounds;
    // The chat goes out under the local player's number, hence the leading 3 in the expected
    // bytes.
    m_game->SetLocalPlayer(0, 3);
    m_game->GetPlayer(3)->m_name = "Ana";
    Session().SendChat("hi there");
    ASSERT_EQ(m_host.commands.size(), 1u);
    EXPECT_EQ(m_host.commands[0].type, 5);
    const Bytes expected = {3, 8, 'h', 'i', ' ', 't', 'h', 'e', 'r', 'e'};
    EXPECT_EQ(m_host.Bytes(0), expected);
    EXPECT_EQ(hud.lines, std::vector<std::string>{"Ana: hi there"});
    ASSERT_EQ(sounds.sounds.size(), 1u);
    EXPECT_EQ(sounds.sounds[0].refIndex, 31014);
    EXPECT_EQ(sounds.sounds[0].volume, 1.0f);
    EXPECT_EQ(sounds.sounds[0].actor, nullptr);

    // 512 characters go; 513 are refused with a warning.
    Session().SendChat(qelStr(std::string(512, 'x').c_str()));
    EXPECT_EQ(m_host.commands.size(), 2u);
    m_system.Forget();
    Session().SendChat(qelStr(std::string(513, 'x').c_str()));
    EXPECT_EQ(m_host.commands.size(), 2u);
    EXPECT_NE(m_system.All().find("Chat message too big to send (maximum size 512)"), std::string::npos);
    // The refused line is not shown on the host either: only the first chat and the one of 512
    // characters are in the log.
    EXPECT_EQ(hud.lines.size(), 2u);
}

// The client does not show its own line when sending it; it appears once the host has passed it
// back.
TEST_F(CommandStream, AClientsChatIsOnlySent) {
    HudLines hud;
    recorders::SoundShaderLog sounds;
    SessionInRole client(NETROLE_CLIENT);
    client.session.SendChat("hello");
    EXPECT_EQ(client.commands.size(), 1u);
    EXPECT_TRUE(hud.lines.empty());
    EXPECT_TRUE(sounds.sounds.empty());
}

// ---- Dropping a node ----

// Every player of the node leaves it, player 0 too; the other clients hear
// why.
TEST_F(CommandStream, ADroppedNodeFreesEachOfItsPlayersAndTheOthersAreTold) {
    HudLines hud;
    // The cvar is 0 while the players' own flags are set to 1 below, so the drop's change to the
    // flag can be seen.
    ScopedCvar autoSwitch(g_autoswitchnewweapon, "0");
    Session().NetNodes[2].state = NETN_INGAME;
    // Fresh rings make the notice to node 2 land in slot 1, where it is read back below.
    Session().ResetNodeRings(2);
    qelArray<int32> ids;
    ids.Push(0);
    ids.Push(5);
    Session().SetupNode(1, ids, 0);
    for (int32 id : {0, 5}) {
        m_game->GetPlayer(id)->m_name = id == 0 ? "Zed" : "Five";
        // State and flag get values other than those expected after the drop, so fields left
        // untouched would fail the test.
        m_game->GetPlayer(id)->m_state = 3;
        m_game->GetPlayer(id)->m_bAutoSwitch = 1;
    }
    Session().DisconnectNode(1, "Left the game");
    EXPECT_EQ(Client().state, NETN_FREE);
    EXPECT_FALSE(Client().ready);
    EXPECT_EQ(hud.lines, (std::vector<std::string>{"Player Zed disconnected: Left the game",
                                                   "Player Five disconnected: Left the game"}));
    for (int32 id : {0, 5}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(m_game->GetPlayer(id)->m_state, 0);
        EXPECT_EQ(m_game->GetPlayer(id)->m_netNode, -1);
        EXPECT_EQ(m_game->GetPlayer(id)->m_bAutoSwitch, 0);
    }
    // Type 11, the dropped node's number, then the reason as a length of 13 and its characters.
    const Bytes told = {11, 1, 13, 'L', 'e', 'f', 't', ' ', 't', 'h', 'e', ' ', 'g', 'a', 'm', 'e'};
    EXPECT_EQ(SlotBytes(Session().NetNodes[2].outRing, 1), told);

    // A second drop finds the node free.
    hud.lines.clear();
    Session().DisconnectNode(1, "Left the game");
    EXPECT_TRUE(hud.lines.empty());
    // Node 16 lies past the end of the table; the call has no expectation of its own and only has
    // to return.
    Session().DisconnectNode(16, "out of the table");
}

}  // namespace commandStreamTest

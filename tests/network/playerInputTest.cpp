// The input exchange of a level being played: a client's PlayerInput
// message and the host's state datagram byte for byte (written to
// test-output/input_wire.txt), the host's reading with its round trip, the
// client's reading of the state datagram, the send divisor, and hostile
// messages and datagrams, each refused without storing anything. Expected
// bytes are written out by hand from the message layouts.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "game/gameLoop.h"
#include "game/player/player.h"
#include "game/player/playerInput.h"
#include "game/player/puppet.h"
#include "network/netProtocol.h"
#include "network/network.h"
#include "support/hudStandIn.h"
#include "support/recordingSystem.h"
#include "support/sessionInRole.h"
#include "support/standInGame.h"

namespace playerInputTest {

using Bytes = std::vector<uint8>;

// The left operand is taken by value, so appending changes a copy and the shared constants below
// stay as they are.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Big-endian floats and numbers as they travel.
const Bytes F_HALF = {0x3F, 0x00, 0x00, 0x00};
// Sign bit set and exponent 125, which is 2 to the power 125 - 127 = -2, so -0.25. The sample
// values are all exact in binary, which lets the tests compare floats with plain equality. COMMAND
// and REPORT are built from these constants at start-up in order of definition, so they have to
// stay below them.
const Bytes F_MINUS_QUARTER = {0xBE, 0x80, 0x00, 0x00};
const Bytes F_ONE = {0x3F, 0x80, 0x00, 0x00};
const Bytes F_ZERO = {0x00, 0x00, 0x00, 0x00};
// One and a half, not one half: exponent 127 gives 1 and the top fraction bit adds 0.5.
const Bytes F_ONE_HALF = {0x3F, 0xC0, 0x00, 0x00};
// Buttons 0x4 as a varint, yaw 0.5, pitch -0.25, forward 1, side 0.
const Bytes COMMAND = Bytes{0x04} + F_HALF + F_MINUS_QUARTER + F_ONE + F_ZERO;
// At (1.5, 1.5, 1.5) in no region, pitch 1.5, yaw 1.5.
const Bytes REPORT = F_ONE_HALF + F_ONE_HALF + F_ONE_HALF + Bytes{0xFF, 0xFF} + F_ONE_HALF + F_ONE_HALF;

std::string Dump(const qelPacketBuffer& buffer) {
    qelStr dump;
    buffer.HexDump(dump);
    return dump.c_str();
}

// An empty vector is allowed: the length is then 0 and the data pointer may be null. The random
// test at the end can draw such a packet.
qelPacketBuffer Buffer(const Bytes& bytes) {
    qelPacketBuffer buffer;
    buffer.SetData(bytes.data(), static_cast<int32>(bytes.size()));
    return buffer;
}

// Puts itself in place of the global HUD for as long as it lives and keeps the text of each
// message, dropping the colour. The drop tests read the reason for a disconnect from here.
class HudLines : public HudStandIn {
public:
    // The exchange remembers the old HUD and installs this one in a single step. Members are built
    // in order of declaration, so lines already exists when g_pHud starts to point here.
    HudLines() : m_pPrevious(std::exchange(g_pHud, this)) {}
    ~HudLines() override { g_pHud = m_pPrevious; }
    void AddMessage(const qelStr& text, const qelColor4b&) override { lines.emplace_back(text.c_str()); }
    std::vector<std::string> lines;

private:
    qelHud* m_pPrevious;
};

// One process plays both ends: the host and the client share the same session, nodes and players,
// and a test changes sides with SetRole. State left by one side is therefore visible to the other,
// and a test clears what it wants to see arrive.
class PlayerInput : public testing::Test {
protected:
    PlayerInput() {
        m_game->m_pendingGameState = GAMESTATE_NONE;
        m_game->m_gameState = GS_LEVEL;
        // The input slots are globals that outlive a test, so they are cleared here and again in
        // the destructor. The names P0, P1 and so on let the drop tests match the disconnect text
        // exactly.
        for (auto& input : g_playerInputs) input = qelPlayerInput();
        for (int32 id = 0; id < MAX_PLAYERS; id++) Player(id).m_name = ("P" + std::to_string(id)).c_str();
    }
    ~PlayerInput() override {
        for (qelPuppet* puppet : m_puppets) {
            // Any player still referring to the puppet lets go of it before the delete, so no
            // handle is left pointing at freed memory. The members, the game among them, are
            // destroyed only after this body has run.
            for (int32 id = 0; id < MAX_PLAYERS; id++) {
                if (m_game->GetPlayer(id)->m_puppet.Get() == puppet) m_game->GetPlayer(id)->m_puppet.Release();
            }
            delete puppet;
        }
        for (auto& input : g_playerInputs) input = qelPlayerInput();
        m_game->m_gameState = GAMESTATE_NONE;
        m_game->m_pendingGameState = GAMESTATE_NONE;
        Session().serverFlag = false;
    }

    qelNetwork& Session() { return m_net.session; }
    qelNetNode& Node(int32 n) { return Session().NetNodes[n]; }
    // The pointer is dereferenced unchecked, so the id has to be one the game has a player for, 0
    // to MAX_PLAYERS - 1.
    qelPlayer& Player(int32 id) { return *m_game->GetPlayer(id); }

    // The sample command in a local slot's input.
    static void SampleCommand(qelPlayerInput& input) {
        // These are the values COMMAND spells out as bytes; change the two together.
        input.buttons = 0x4;
        input.yawDelta = 0.5f;
        input.pitchDelta = -0.25f;
        input.forwardMove = 1.0f;
        input.sideMove = 0.0f;
    }
    // A live puppet for the player at (1.5, 1.5, 1.5), pitch and yaw 1.5.
    qelPuppet* GivePuppet(int32 id) {
        // The fixture owns the puppet through m_puppets and deletes it in its destructor, so a
        // test must not. Position, pitch and yaw are those in REPORT. The list is in order of the
        // calls, not by player id.
        auto* puppet = new qelPuppet;
        puppet->vOrigin = qelVec3(1.5f, 1.5f, 1.5f);
        puppet->pitch = 1.5f;
        puppet->yaw = 1.5f;
        Player(id).m_puppet = puppet;
        m_puppets.push_back(puppet);
        return puppet;
    }
    void SetLocal(int32 slot, int32 id) {
        m_game->SetLocalPlayer(slot, id);
        m_game->SetLocalPlayerActive(slot, true);
    }
    // The host with client node 1 owning the players.
    void HostWithClient(std::initializer_list<int32> ids) {
        // Can be called again within a test: the loops below use it to bring node 1 back after a
        // refused message has freed it.
        m_net.SetRole(NETROLE_HOST);
        qelArray<int32> players;
        for (int32 id : ids) players.Push(id);
        Session().SetupNode(1, players, 0);
        Session().ResetNodeRings(1);
        Node(1).ready = true;
    }
    // A client's message 29 as it queued it for the host.
    Bytes LastQueued() const {
        // At least one command must have been queued, since back() on an empty list is undefined.
        // The type byte is put in front so that the result compares directly with Input() and can
        // be fed to Run().
        const auto& queued = m_net.commands.back();
        return Bytes{queued.type} + queued.data;
    }
    // Runs the bytes as one slot from node 1.
    void Run(const Bytes& bytes) {
        qelPacketBuffer slot = Buffer(bytes);
        qelNetProtocol::DoCommand(1, slot);
    }
    // A client's state datagram after its type byte.
    void Receive(const Bytes& afterType) {
        qelPacketBuffer payload = Buffer(afterType);
        Session().ReadPlayerStates(payload);
    }
    Bytes Input(uint32 tic, uint8 ping, const Bytes& sections) {
        // Type 29, the tic with its high byte first, the echoed ping sequence, then one section
        // per player. Input(7, 2, ...) begins 29, 0, 0, 0, 7, 2.
        return Bytes{29, uint8(tic >> 24), uint8(tic >> 16), uint8(tic >> 8), uint8(tic), ping} + sections;
    }

    // Built from top to bottom and destroyed in reverse, so the HUD and the session go before the
    // game, and the game before the system.
    RecordingSystem m_system;
    ScopedGame<> m_game;
    SessionInRole m_net{NETROLE_CLIENT};
    HudLines m_hud;
    std::vector<qelPuppet*> m_puppets;
};

// ---- The wire and the round trip ----

TEST_F(PlayerInput, TheInputMessageAndTheStateDatagramCarryTheCommandBothWays) {
    std::filesystem::create_directories("test-output");
    std::ofstream wire("test-output/input_wire.txt");

    // The client: one local player (id 1), alternate ammunition on, moving
    // its own puppet.
    SetLocal(0, 1);
    SampleCommand(g_playerInputs[0]);
    Player(1).m_bAltAmmo = 1;
    GivePuppet(1);
    Session().serverFlag = true;
    // SendInput advances the tic before writing it, so 6 here gives 7 in the message. The ping
    // sequence is echoed unchanged.
    Node(1).inputTic = 6;
    Node(1).pingSequence = 2;
    Session().SendInput();
    ASSERT_EQ(m_net.commands.size(), 1u);
    const Bytes input = LastQueued();
    // Flag 0x03 is 0x01 for alternate ammunition plus 0x02, which says that a report follows the
    // section.
    EXPECT_EQ(input, Input(7, 2, COMMAND + Bytes{0x03} + REPORT));
    EXPECT_EQ(Node(1).inputTic, 7);
    EXPECT_EQ(Player(1).m_cmd.buttons, 0x4) << "a client that moves its puppet applies its command at once";
    wire << "29: " << Dump(Buffer(input));

    // The host takes it from node 1: one command queued with the report.
    HostWithClient({1});
    // The echo in the message is 2, so the sequence must be 2 for the round trip to count. One tic
    // at 60 a second is 16.67 ms, stored as 17.
    Node(1).pingSequence = 2;
    Node(1).pingTics = 1;
    Run(input);
    ASSERT_EQ(Player(1).m_cmdBuffers.Length(), 1u);
    const qelPlayerCmd& queued = Player(1).m_cmdBuffers[0];
    EXPECT_EQ(queued.inputTic, 7);
    EXPECT_EQ(queued.buttons, 0x4);
    EXPECT_EQ(queued.pitchDelta, -0.25f);
    EXPECT_EQ(queued.flags, 0x03);
    EXPECT_EQ(queued.origin, qelVec3(1.5f, 1.5f, 1.5f));
    EXPECT_EQ(queued.regionIndex, -1);
    EXPECT_EQ(queued.yaw, 1.5f);
    EXPECT_EQ(Node(1).inputAcked, 7);
    EXPECT_EQ(Node(1).pingSequence, 3) << "the echo completed a round trip";
    EXPECT_EQ(Node(1).samples[0], 17);
    EXPECT_EQ(Node(1).latency, 1) << "17 / 15";

    // The host's state datagram for node 1 at tic 120.
    Player(1).m_cmdBuffers.Clear();
    Player(1).m_state = PLAYER_INLEVEL;
    SampleCommand(Player(1).m_cmd);
    // The round trip above moved the sequence on to 3; it is set back so that the datagram carries
    // a known 2.
    Node(1).pingSequence = 2;
    Node(1).latency = 17;
    m_game->m_tick = 120;
    Session().SendPlayerStates();
    ASSERT_EQ(m_net.datagrams.size(), 1u);
    EXPECT_EQ(m_net.datagrams[0].first, 1);
    const Bytes& states = m_net.datagrams[0].second;
    // Type 7, tic 120, last input tic 7 and ping sequence 2; then two nodes, each a number and a
    // two-byte latency (node 0 with 0, node 1 with 17); then player 1 with its command and the
    // alternate-ammunition flag.
    const Bytes expected = Bytes{7, 0, 0, 0, 120, 0, 0, 0, 7, 2} + Bytes{2, 0, 0, 0, 1, 0, 17} + Bytes{1} + COMMAND +
                           Bytes{0x01};
    EXPECT_EQ(states, expected);
    wire << "7: " << Dump(Buffer(states));

    // A client (player 1 remote to it) reads the datagram after its type.
    m_net.SetRole(NETROLE_CLIENT);
    // The local slot moves to player 5, which makes player 1 a remote player whose command is
    // taken from the datagram. Its command and flag are cleared next, because the host's half of
    // the test left the same values in them.
    SetLocal(0, 5);
    Player(1).m_cmd = qelPlayerInput();
    Player(1).m_bAltAmmo = 0;
    Receive(Bytes(states.begin() + 1, states.end()));
    EXPECT_EQ(Node(0).gameTic, 120);
    EXPECT_EQ(Node(1).inputAcked, 7);
    EXPECT_EQ(Node(1).pingSequence, 2);
    EXPECT_EQ(Node(1).latency, 17);
    EXPECT_EQ(Player(1).m_cmd.buttons, 0x4);
    EXPECT_EQ(Player(1).m_cmd.yawDelta, 0.5f);
    EXPECT_EQ(Player(1).m_cmd.forwardMove, 1.0f);
    EXPECT_EQ(Player(1).m_bAltAmmo, 1);
}

// Two local players, the first in alternate-ammunition mode, both with
// puppets: with serverFlag clear neither sends a report.
TEST_F(PlayerInput, EachLocalPlayerSendsItsOwnFlagsAndNoReportWhileTheHostMovesThePuppets) {
    SetLocal(0, 1);
    SetLocal(1, 2);
    SampleCommand(g_playerInputs[0]);
    // Needs two varint bytes: 0x81 is 129, whose low seven bits are 1, sent as 0x81 with the
    // continuation bit, followed by 129 >> 7 = 1.
    g_playerInputs[1].buttons = 0x81;
    Player(1).m_bAltAmmo = 1;
    GivePuppet(1);
    GivePuppet(2);
    Session().SendInput();
    ASSERT_EQ(m_net.commands.size(), 1u);
    const Bytes second = Bytes{0x81, 0x01} + F_ZERO + F_ZERO + F_ZERO + F_ZERO;
    // Sections follow in slot order. The first flag is 0x01 alone: the puppet is live, but with
    // serverFlag clear no report is sent.
    EXPECT_EQ(LastQueued(), Input(1, 0, COMMAND + Bytes{0x01} + second + Bytes{0x00}));

    // With client movement the live puppet reports, the dead one does not.
    Session().serverFlag = true;
    // Index 1 is player 2's puppet, as it was the second one given.
    m_puppets[1]->PlayerFlags |= PF_DEAD;
    Session().SendInput();
    EXPECT_EQ(LastQueued(), Input(2, 0, COMMAND + Bytes{0x03} + REPORT + second + Bytes{0x00}));
}

TEST_F(PlayerInput, NothingIsSentOutsideALevelOrOutsideTheClientRole) {
    SetLocal(0, 1);
    // The level is still being played here, so the role alone stops the sending. Below, the role
    // is right and the title screen alone stops it. The tic staying at 0 shows that a call which
    // sends nothing uses up no number.
    for (netRole_t role : {NETROLE_LOCAL, NETROLE_HOST}) {
        m_net.SetRole(role);
        Session().SendInput();
    }
    m_net.SetRole(NETROLE_CLIENT);
    m_game->m_gameState = GAMESTATE_TITLE;
    Session().SendInput();
    EXPECT_TRUE(m_net.commands.empty());
    EXPECT_EQ(Node(1).inputTic, 0);
}

// The sample of a completed round trip is the tics since the last one in
// whole milliseconds, rounded up; latency averages the 15 samples.
TEST_F(PlayerInput, TheRoundTripIsMeasuredWhenTheEchoMatches) {
    HostWithClient({1});
    const Bytes section = COMMAND + Bytes{0x00};
    const struct {
        int32 pingTics;
        uint8 echo;
        // The sequence starts at 0 and goes up with each match, so the echoes 0 and 1 match, 3
        // does not match 2, and 2 then does. The latencies are 150 / 15 = 10, 167 / 15 = 11 and
        // 1167 / 15 = 77, since samples not yet taken count as 0.
        uint16 sample;  // 0: no round trip
    } rows[] = {{9, 0, 150}, {1, 1, 17}, {4, 3, 0}, {60, 2, 1000}};
    uint32 tic = 1;
    uint16 sum = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.pingTics);
        // Read before the message runs, because a completed round trip moves both on. The tic goes
        // up with each message, or the host would pass it over as a repeat.
        const uint8 sequence = Node(1).pingSequence;
        const uint8 index = Node(1).sampleIndex;
        Node(1).pingTics = row.pingTics;
        Run(Input(tic++, row.echo, section));
        if (row.sample == 0) {
            // An echo that does not match counts one more tic of waiting: 4 becomes 5.
            EXPECT_EQ(Node(1).pingTics, row.pingTics + 1);
            EXPECT_EQ(Node(1).pingSequence, sequence);
            continue;
        }
        sum = static_cast<uint16>(sum + row.sample);
        EXPECT_EQ(Node(1).samples[index], row.sample);
        EXPECT_EQ(Node(1).sampleIndex, index + 1);
        EXPECT_EQ(Node(1).pingSequence, (sequence + 1) & 3);
        EXPECT_EQ(Node(1).pingTics, 0);
        EXPECT_EQ(Node(1).latency, sum / 15);
    }
    // The index wraps after 15 samples; a sum past 65535 is held there.
    for (uint16& sample : Node(1).samples) sample = 65000;
    // The next sample goes into the last place and is 0 ms, leaving fourteen of 65000. Their sum
    // of 910000 is held at 65535, which gives a latency of 4369.
    Node(1).sampleIndex = 14;
    Node(1).pingTics = 0;
    Run(Input(tic++, Node(1).pingSequence, section));
    EXPECT_EQ(Node(1).sampleIndex, 0);
    EXPECT_EQ(Node(1).samples[14], 0);
    EXPECT_EQ(Node(1).latency, 65535 / 15);
}

TEST_F(PlayerInput, ARepeatedOrOlderInputTicQueuesNothingAndMeasuresNothing) {
    HostWithClient({1, 2});
    const Bytes sections = COMMAND + Bytes{0x00} + COMMAND + Bytes{0x01};
    Run(Input(5, 0, sections));
    EXPECT_EQ(Player(1).m_cmdBuffers.Length(), 1u);
    EXPECT_EQ(Player(2).m_cmdBuffers.Length(), 1u);
    EXPECT_EQ(Player(2).m_cmdBuffers[0].flags, 0x01);
    EXPECT_EQ(Node(1).pingSequence, 1);
    for (uint32 late : {5u, 4u}) {
        // The echo of 1 would match the sequence at this point, so the sequence staying at 1 shows
        // that a late message is turned away before its echo is looked at.
        Run(Input(late, 1, sections));
        EXPECT_EQ(Player(1).m_cmdBuffers.Length(), 1u) << late;
        EXPECT_EQ(Node(1).pingSequence, 1) << late;
        EXPECT_EQ(Node(1).inputAcked, 5);
    }
    // Tics compare as signed numbers: past 2^31 is older than 5.
    Run(Input(0x80000001u, 1, sections));
    // As a signed number 0x80000001 is -2147483647, hence older than 5.
    EXPECT_EQ(Player(1).m_cmdBuffers.Length(), 1u);
    Run(Input(6, 1, sections));
    EXPECT_EQ(Player(1).m_cmdBuffers.Length(), 2u);
    EXPECT_EQ(Node(1).inputAcked, 6);
}

// ---- The state datagram ----

TEST_F(PlayerInput, TickModuliOfOneAndFourSendOnEveryFourthTic) {
    HostWithClient({1});
    Node(1).SetTickMod(1);
    Node(0).SetTickMod(4);
    std::vector<int32> sent;
    for (int32 tic = 0; tic < 12; tic++) {
        m_game->m_tick = tic;
        // Emptied for each tic, so a datagram found afterwards was sent on this one.
        m_net.datagrams.clear();
        Session().SendPlayerStates();
        if (!m_net.datagrams.empty()) sent.push_back(tic);
    }
    EXPECT_EQ(sent, (std::vector<int32>{0, 4, 8}));
}

// 16 nodes and 16 playing players: 11 + 3 x 16 + 16 x 20 bytes at most.
TEST_F(PlayerInput, AFullSessionsStatesFitOneDatagram) {
    HostWithClient({1});
    // Node 0 is the host itself and node 1 is already set up. The fifteen nodes from 1 up each get
    // a datagram, while the latency list inside covers all sixteen.
    for (int32 n = 2; n < MAX_NETNODES; n++) Node(n).state = NETN_INGAME;
    for (int32 id = 0; id < MAX_PLAYERS; id++) {
        Player(id).m_state = PLAYER_INLEVEL;
        Player(id).m_cmd.buttons = 0x3FF;
        Player(id).m_cmd.yawDelta = 1.0f;
    }
    m_game->m_tick = 10;
    Session().SendPlayerStates();
    ASSERT_EQ(m_net.datagrams.size(), 15u);
    // Buttons 0x3FF take two varint bytes: 1 + 2 + 16 + 1 per player.
    EXPECT_EQ(m_net.datagrams[0].second.size(), 11u + 3u * 16u + 20u * 16u);
    m_net.SetRole(NETROLE_CLIENT);
    SetLocal(0, 1);
    // The host's half filled these same player records, so without clearing them the checks below
    // would pass even if nothing had been read.
    for (int32 id = 0; id < MAX_PLAYERS; id++) Player(id).m_cmd = qelPlayerInput();
    const Bytes& states = m_net.datagrams[0].second;
    Receive(Bytes(states.begin() + 1, states.end()));
    EXPECT_EQ(Player(15).m_cmd.buttons, 0x3FF);
    EXPECT_EQ(Player(1).m_cmd.buttons, 0x3FF) << "a local player takes the host's command while the host moves it";
}

TEST_F(PlayerInput, ALocalPlayerKeepsItsOwnCommandWhileItMovesItsPuppet) {
    SetLocal(0, 1);
    Session().serverFlag = true;
    Player(1).m_cmd.buttons = 0x2;
    Player(1).m_bAltAmmo = 0;
    // Tic 9, input tic 3, ping sequence 1 and no nodes, then players 1 and 2. Player 1's bytes
    // still have to be consumed although they are not stored, or player 2's entry would be read
    // from the wrong place.
    Receive(Bytes{0, 0, 0, 9, 0, 0, 0, 3, 1, 0} + Bytes{1} + COMMAND + Bytes{0x01} + Bytes{2} + COMMAND + Bytes{0x01});
    EXPECT_EQ(Player(1).m_cmd.buttons, 0x2);
    EXPECT_EQ(Player(1).m_bAltAmmo, 0) << "the flag byte of a local player is skipped";
    EXPECT_EQ(Player(2).m_cmd.buttons, 0x4);
    EXPECT_EQ(Node(1).inputAcked, 3);
}

// ---- Hostile input ----

TEST_F(PlayerInput, AnInputMessageCutAtAnyByteDropsTheNodeForItsLength) {
    const Bytes whole = Input(3, 0, COMMAND + Bytes{0x00} + COMMAND + Bytes{0x00});
    // The whole message is 6 + 18 + 18 = 42 bytes. A cut at 24 leaves player 1's section complete,
    // yet nothing may be queued, so all sections have to be read before the first is stored. Cuts
    // start at 1 because a slot needs its type byte.
    for (size_t cut = 1; cut < whole.size(); cut++) {
        SCOPED_TRACE(cut);
        HostWithClient({1, 2});
        // Emptied for each cut, so that the first line is this cut's own disconnect message.
        m_hud.lines.clear();
        Run(Bytes(whole.begin(), whole.begin() + cut));
        EXPECT_EQ(Node(1).state, NETN_FREE);
        ASSERT_FALSE(m_hud.lines.empty());
        EXPECT_EQ(m_hud.lines[0], "Player P1 disconnected: Illegal input length");
        EXPECT_EQ(Player(1).m_cmdBuffers.Length() + Player(2).m_cmdBuffers.Length(), 0u) << "nothing queued";
        EXPECT_EQ(Node(1).pingSequence, 0);
    }
}

TEST_F(PlayerInput, AReportWhileTheHostMovesThePuppetsDropsTheNodeForItsFlag) {
    const struct {
        bool serverFlag;
        bool dropped;
    } rows[] = {{false, true}, {true, false}};
    for (const auto& row : rows) {
        HostWithClient({1, 2});
        Session().serverFlag = row.serverFlag;
        m_hud.lines.clear();
        // The first player's section is fine; the second reports.
        Run(Input(1, 0, COMMAND + Bytes{0x00} + COMMAND + Bytes{0x02} + REPORT));
        EXPECT_EQ(Node(1).state == NETN_FREE, row.dropped) << row.serverFlag;
        if (row.dropped) {
            ASSERT_FALSE(m_hud.lines.empty());
            EXPECT_EQ(m_hud.lines[0], "Player P1 disconnected: Illegal input flag");
            // Player 1's section was valid by itself, but a message is taken whole or not at all.
            EXPECT_EQ(Player(1).m_cmdBuffers.Length(), 0u) << "no section is queued";
        } else {
            EXPECT_EQ(Player(2).m_cmdBuffers.Length(), 1u);
        }
        Player(1).m_cmdBuffers.Clear();
        Player(2).m_cmdBuffers.Clear();
    }
}

TEST_F(PlayerInput, AStatePacketThatDoesNotReadWholeChangesNothingAndCountsAsADrop) {
    SetLocal(0, 1);
    // Tic 50, input tic 9, ping sequence 3. The node list gives node 0 a latency of 5 and node 1 a
    // latency of 7, and the entry is for player 4. These differ from the values each row starts
    // with, so anything stored too early would show.
    const Bytes head = Bytes{0, 0, 0, 50, 0, 0, 0, 9, 3};
    const Bytes nodes = Bytes{2, 0, 0, 5, 1, 0, 7};
    const Bytes entry = Bytes{4} + COMMAND + Bytes{0x01};
    Bytes seventeen = head + nodes;
    // The ids wrap so that each one is valid by itself; the seventeenth entry repeats player 0.
    // Only the number of entries is wrong, and likewise only the number of nodes in the packet
    // below.
    for (int32 i = 0; i < 17; i++) seventeen = seventeen + Bytes{uint8(i % 16)} + COMMAND + Bytes{0x00};
    Bytes manyNodes = head + Bytes{200};
    for (int32 i = 0; i < 200; i++) manyNodes = manyNodes + Bytes{uint8(i % 16), 0, 9};
    const struct {
        const char* name;
        Bytes packet;
    } rows[] = {
        {"200 nodes", manyNodes},
        {"17 players", seventeen},
        {"cut in the head", Bytes(head.begin(), head.begin() + 7)},
        {"cut in the nodes", head + Bytes(nodes.begin(), nodes.begin() + 5)},
        {"cut mid-entry", head + nodes + Bytes(entry.begin(), entry.begin() + 9)},
        {"cut before the flag", head + nodes + Bytes(entry.begin(), entry.end() - 1)},
        {"older than the last", Bytes{0, 0, 0, 40, 0, 0, 0, 9, 3} + nodes + entry},
        {"as old as the last", Bytes{0, 0, 0, 45, 0, 0, 0, 9, 3} + nodes + entry},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // With 45 as the last tic taken, the head's 50 counts as new, so only the last two rows,
        // 40 and 45, are refused for their age.
        Node(0).gameTic = 45;
        Node(1).inputAcked = 2;
        Node(1).pingSequence = 0;
        Node(0).latency = Node(1).latency = 0;
        Player(4).m_cmd = qelPlayerInput();
        Player(4).m_bAltAmmo = 0;
        const int32 drops = Session().drops;
        Receive(row.packet);
        EXPECT_EQ(Session().drops, drops + 1);
        EXPECT_EQ(Node(0).gameTic, 45);
        EXPECT_EQ(Node(1).inputAcked, 2);
        EXPECT_EQ(Node(1).pingSequence, 0);
        EXPECT_EQ(Node(0).latency + Node(1).latency, 0);
        EXPECT_EQ(Player(4).m_cmd.buttons, 0);
        EXPECT_EQ(Player(4).m_bAltAmmo, 0);
    }
    // Node 40 is skipped and player 16 ends the packet: the rest is taken.
    Receive(head + Bytes{2, 40, 0, 5, 1, 0, 7} + entry + Bytes{16} + Bytes{5} + COMMAND + Bytes{0x01});
    EXPECT_EQ(Node(0).gameTic, 50);
    // The two latency bytes of the unknown node 40 are consumed with it, which keeps the next
    // entry lined up on node 1 and its 7.
    EXPECT_EQ(Node(1).latency, 7);
    EXPECT_EQ(Player(4).m_cmd.buttons, 0x4);
    EXPECT_EQ(Player(5).m_cmd.buttons, 0) << "after the end";
}

TEST_F(PlayerInput, RandomInputSlotsAndStatePacketsNeverReadPastTheirBytes) {
    // A fixed seed, so that a failure can be repeated with the same build.
    std::mt19937 draw(132);
    for (int32 i = 0; i < 3000; i++) {
        Bytes bytes(draw() % 80);
        // About one byte in four is drawn below 20, which makes plausible counts and ids frequent
        // enough for the readers to get past their first checks.
        for (uint8& b : bytes) b = static_cast<uint8>(draw() % 4 == 0 ? draw() % 20 : draw());
        if (i % 2 == 0) {
            HostWithClient({1, 2, 3, 4});
            // Alternates over the host's rounds. The client's round that follows keeps the value,
            // so both sides meet random bytes with the flag set and with it clear.
            Session().serverFlag = (i % 4) == 0;
            Run(Input(draw(), static_cast<uint8>(draw() % 4), bytes));
        } else {
            m_net.SetRole(NETROLE_CLIENT);
            SetLocal(0, draw() % 16);
            // Built here rather than through Receive(), because the buffer's position is needed
            // after the read.
            qelPacketBuffer payload = Buffer(bytes);
            Session().ReadPlayerStates(payload);
            EXPECT_LE(payload.GetPosition(), payload.GetLength());
        }
        // Some random messages are accepted; clearing the queues keeps them from growing over the
        // 3000 rounds.
        for (int32 id = 0; id < MAX_PLAYERS; id++) Player(id).m_cmdBuffers.Clear();
    }
}

}  // namespace playerInputTest

// The game messages: every builder's bytes in its role (written to
// test-output/protocol_wire.txt) and an empty buffer in the others; the
// dispatch of a command slot, its stops and its bad commands; the receivers
// of the game setup messages; and hostile slots, each refused without
// acting. Expected bytes are written out by hand from the message table.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "game/actors/actor.h"
#include "game/gameLoop.h"
#include "game/mpAnnouncer/mpAnnouncer.h"
#include "game/player/player.h"
#include "game/player/playerInput.h"
#include "network/netProtocol.h"
#include "network/network.h"
#include "support/hudStandIn.h"
#include "support/recordingSystem.h"
#include "support/sessionInRole.h"
#include "support/soundShaderLog.h"
#include "support/standInGame.h"

namespace protocolTest {

namespace Send = qelNetProtocol::Send;
using Bytes = std::vector<uint8>;

// Lets the expected bytes be written as a sum of fields in the order they travel, and joins
// messages into one slot.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Copies what has been written, from the start up to the length, whatever the buffer's read
// position is.
Bytes Of(const qelPacketBuffer& buffer) { return Bytes(buffer.GetData(), buffer.GetData() + buffer.GetLength()); }

// The sample fields, as they travel.
const Bytes I32 = {0x00, 0x00, 0x03, 0xEA};      // 1002
// The IEEE single for 1.5 is 0x3FC00000, sent high byte first like the integers.
const Bytes F15 = {0x3F, 0xC0, 0x00, 0x00};      // 1.5f
// 258 is 1 * 256 + 2, so its two bytes differ and a swapped byte order would show up as 513.
const Bytes N258 = {0x01, 0x02};                 // int16 258
// A string is one length byte and then its characters, without a terminating zero.
const Bytes HI = {0x02, 'h', 'i'};               // "hi"
// Some messages carry the player like this and others as the single byte 3, so the two forms are
// not interchangeable in the table below.
const Bytes PLAYER3 = {0x00, 0x00, 0x00, 0x03};  // a player id as an int32
// The mode byte, the map name, the two limits as integers and the time limit as a float: 16 bytes.
// These constants are initialised from top to bottom, so a sum has to stay below the parts it
// uses.
const Bytes SETTINGS = Bytes{3} + HI + I32 + I32 + F15;
const Bytes VEC = F15 + F15 + F15;
// The fields of SampleParticle in wire order, 58 bytes in all. A field added to the message needs
// its bytes here and a value there.
const Bytes PARTICLE = N258 + I32 + Bytes{3} + N258 + VEC + VEC + F15 + F15 + F15 + F15 + I32 + N258 + Bytes{3} + N258;
// Values 0, 0.9, -1.5, 40000, 0, 0, 0, 2: mask 0x8C, then -1, -25536 and 2.
const Bytes DAMAGE = N258 + Bytes{0xFF, 0xFF} + F15 + F15 + I32 + Bytes{0x8C, 0xFF, 0xFF, 0x9C, 0x40, 0x00, 0x02};

qelMPGameSettings Match(uint8 mode, const char* map, int32 fragLimit, int32 pointLimit, float timeLimit) {
    qelMPGameSettings settings;
    settings.gameMode = mode;
    settings.mapName = map;
    settings.fragLimit = fragLimit;
    settings.pointLimit = pointLimit;
    settings.timeLimit = timeLimit;
    return settings;
}

// These values must match the SETTINGS bytes: 3, "hi", 1002, 1002, 1.5.
qelMPGameSettings SampleSettings() { return Match(3, "hi", 1002, 1002, 1.5f); }

qelNetParticleSpawn SampleParticle() {
    qelNetParticleSpawn spawn;
    spawn.netID = 258;
    spawn.typeID = 1002;
    spawn.definition = 3;
    spawn.owner = 258;
    spawn.velocity = spawn.origin = qelVec3(1.5f, 1.5f, 1.5f);
    spawn.rotation = qelQuat(1.5f, 1.5f, 1.5f, 1.5f);
    spawn.region = 1002;
    spawn.source = 258;
    spawn.impact = 3;
    spawn.flags = 258;
    return spawn;
}

// The record starts zeroed, so the source is null, and that travels as 0xFFFF, the int16 -1.
qelDamageInfo SampleDamage() {
    qelDamageInfo info = {};
    info.hits = 1.5f;
    info.radius = 1.5f;
    info.flags = 1002;
    // Each value is cut to a whole number and sent only if it is not 0. Indices 2, 3 and 7 remain,
    // which gives the mask 4 + 8 + 128 = 140 = 0x8C. Their int16 bytes are FF FF for -1, 9C 40 for
    // 40000 wrapped to -25536, and 00 02 for 2.
    const float values[8] = {0.0f, 0.9f, -1.5f, 40000.0f, 0.0f, 0.0f, 0.0f, 2.0f};
    std::memcpy(info.hitValues, values, sizeof(values));
    return info;
}

// One message of the wire table: who may build it, how, and which bytes must come out. The wire
// test and the truncation test both run on these rows.
struct WireCase {
    uint8 opcode;
    bool host;    // the host builds it
    bool client;  // a client builds it
    // A function and not a finished buffer, because the result depends on the role at the moment
    // of the call and the tests build the same row in several roles.
    std::function<qelPacketBuffer()> build;
    Bytes fields;  // after the opcode
};

// Every builder with the sample fields, in opcode order; the damage
// messages name the actor given.
std::vector<WireCase> WireCases(const qelActor* target) {
    const qelVec3 at(1.5f, 1.5f, 1.5f);
    // The row takes this list by value, as it outlives this function. The target is held as a
    // plain pointer, so the caller must keep the actor alive while it uses the rows, and its NetID
    // is read when a row is built.
    qelArray<int32> node2;
    node2.Push(3);
    node2.Push(4);
    return {
        {0, true, false, [] { return Send::GameSettings(SampleSettings()); }, SETTINGS},
        {1, true, false, [at] { return Send::ObjectListEntry(258, 1002, at); }, N258 + I32 + VEC},
        {2, true, false, [] { return Send::SpawnObject(SampleParticle()); }, PARTICLE},
        {3, true, false, [] { return Send::StartGame(); }, {}},
        {4, true, true, [] { return Send::NetTickRate(3); }, {3}},
        {5, true, true, [] { return Send::ChatMessage(3, "hi"); }, Bytes{3} + HI},
        {6, true, false,
         [] {
             // The color is given as red, green, blue, alpha but travels in reverse, alpha first,
             // which is why the expected bytes read 80 FF 40 20.
             return Send::PrintMessage({0x20, 0x40, 0xFF, 0x80}, "hi");
         },
         Bytes{0x80, 0xFF, 0x40, 0x20} + HI},
        {7, true, false, [] { return Send::HudMessage("hi", 1002); }, HI + I32},
        {8, true, false, [] { return Send::Obituary(3, 4, 3); }, {3, 4, 3}},
        {9, true, false, [] { return Send::PlayerConnected(3, "hi", "hi", 1); },
         Bytes{3} + HI + HI + Bytes{0, 0, 0, 1}},
        {10,
         true,
         false,
         [node2] { return Send::NodePlayers(2, node2, 0x0102030405060708ull); },
         {2, 2, 3, 4, 1, 2, 3, 4, 5, 6, 7, 8}},
        {11, true, false, [] { return Send::PlayerDisconnected(2, "hi"); }, Bytes{2} + HI},
        {12, true, false, [] { return Send::NewGame(SampleSettings()); }, SETTINGS},
        {13, true, false, [] { return Send::EndGame(); }, {}},
        {14, false, true, [] { return Send::ClientReady(); }, {}},
        {15, true, false, [target] { return Send::SimOnDamage(target, SampleDamage()); }, DAMAGE},
        {16, true, false, [target] { return Send::SimOnDeath(target, SampleDamage()); }, DAMAGE},
        {17, true, false, [] { return Send::RespawnPlayer(3, 1002); }, Bytes{3} + I32},
        {18, true, false, [] { return Send::SpawnParticle(SampleParticle()); }, PARTICLE},
        {19, true, false, [at] { return Send::SpawnPickup(258, 1002, at); }, N258 + I32 + VEC},
        {20, true, false, [at] { return Send::SpawnModdedWeapon(258, 1002, at, 1002); }, N258 + I32 + VEC + I32},
        {21, true, false, [] { return Send::PickupObject(258, 3); }, N258 + Bytes{3}},
        {22, true, false, [] { return Send::RemoveObject(258); }, N258},
        {24, true, false, [] { return Send::BeginIntermission(1002); }, I32},
        {25, true, false, [] { return Send::RoundReset(); }, {}},
        {26, true, false, [] { return Send::RoundStart(); }, {}},
        {27, true, false, [] { return Send::FragTagMonkey(3); }, PLAYER3},
        {28, true, false, [] { return Send::GiveWeapon(3, 2, 1002); }, PLAYER3 + Bytes{0, 0, 0, 2} + I32},
        {30, true, true, [] { return Send::AutoSwitchWeapon(3, true); }, {3, 1}},
        {31, true, true, [] { return Send::SelectWeapon(3, 2); }, {3, 0, 0, 0, 2}},
        {32, true, true, [] { return Send::PlayerOutOfPlay(3); }, {3}},
        {33, true, true, [] { return Send::PlayerInPlay(3); }, {3}},
        {34, true, false, [] { return Send::PlayerEliminated(3, 1); }, {3, 1}},
        {35, true, false, [] { return Send::SetTeam(3, 1); }, {3, 0, 0, 0, 1}},
        {36, false, true, [] { return Send::TeamChangeRequest(3, 1); }, {3, 0, 0, 0, 1}},
    };
}

// What the HUD is asked to show.
class HudRecorder : public HudStandIn {
public:
    // Puts itself in the global HUD pointer and remembers the one it replaces, so recorders may be
    // nested as long as they are destroyed in reverse order.
    HudRecorder() : m_pPrevious(std::exchange(g_pHud, this)) {}
    ~HudRecorder() override { g_pHud = m_pPrevious; }
    void AddMessage(const qelStr& text, const qelColor4b& color) override {
        lines.emplace_back(text.c_str());
        colors.push_back(color);
    }
    // Joins the parts with bars so that a test can compare a whole notice in one string. The color
    // goes into the same list that AddMessage fills.
    void Notify(const qelStr& killer, const qelStr& victim, int32 means, const qelColor4b& color) override {
        notices.push_back(std::string(killer.c_str()) + "|" + victim.c_str() + "|" + std::to_string(means));
        colors.push_back(color);
    }
    // Lands in the same list as the chat lines but adds no color, so lines and colors need not
    // have matching indices.
    void MessageToAll(const char* text, int32 ticks) override {
        lines.push_back(std::string(text) + "|" + std::to_string(ticks));
    }
    std::vector<std::string> lines;
    std::vector<std::string> notices;
    std::vector<qelColor4b> colors;

private:
    qelHud* m_pPrevious;
};

bool ColorIs(const qelColor4b& a, const qelColor4b& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

// Notes the address instead of adding a peer, so a test can see which nodes a client would connect
// to.
class PeerRecorder : public qelNetworkUDP {
public:
    void AddPeer(netAddress_t address) override { peers.push_back(address); }
    std::vector<netAddress_t> peers;
};

// Gives each test a game without a level and a client session whose output goes to recorders.
// Messages are made with FromHost or FromClient and fed in with Run. A test that needs the host's
// side calls SetRole first.
class Protocol : public testing::Test {
protected:
    Protocol() {
        m_game->m_pendingGameState = GAMESTATE_NONE;
        for (int32 id = 0; id < MAX_PLAYERS; id++) m_game->GetPlayer(id)->m_name = ("P" + std::to_string(id)).c_str();
    }
    ~Protocol() override {
        m_game->m_pendingGameState = GAMESTATE_NONE;
        // A test may have pointed this at a transport on its own stack, which is gone by now. The
        // pointer is cleared here because the session itself is destroyed after this body.
        m_net.session.transport = nullptr;
    }

    qelNetwork& Session() { return m_net.session; }
    // A message as this machine's builder makes it in the role.
    // Only the role changes for it: the nodes stay as the test set them.
    Bytes Built(netRole_t role, const std::function<qelPacketBuffer()>& build) {
        const int32 was = Session().role;
        Session().role = role;
        const Bytes bytes = Of(build());
        Session().role = was;
        return bytes;
    }
    Bytes FromHost(const std::function<qelPacketBuffer()>& build) { return Built(NETROLE_HOST, build); }
    Bytes FromClient(const std::function<qelPacketBuffer()>& build) { return Built(NETROLE_CLIENT, build); }
    // Runs the bytes as one slot from the node; answers where reading stopped.
    int32 Run(int32 node, const Bytes& bytes) {
        qelPacketBuffer slot;
        slot.SetData(bytes.data(), static_cast<int32>(bytes.size()));
        qelNetProtocol::DoCommand(node, slot);
        return slot.GetPosition();
    }
    bool Printed(const std::string& line) const { return m_system.All().find(line) != std::string::npos; }

    // Members are built from top to bottom and destroyed in reverse. The console recorder thus
    // covers the whole life of the game, and the HUD recorder puts the old HUD back before the
    // session and the game go away.
    RecordingSystem m_system;
    ScopedGame<> m_game;
    SessionInRole m_net{NETROLE_CLIENT};
    HudRecorder m_hud;
    recorders::SoundShaderLog m_sounds;
};

// ---- Wire ----

TEST_F(Protocol, EveryBuilderWritesItsFieldsInItsRoleAndNothingInTheOthers) {
    auto* target = new qelActor;
    // This is the NETID that opens the expected DAMAGE bytes.
    target->NetID = 258;
    std::filesystem::create_directories("test-output");
    std::ofstream wire("test-output/protocol_wire.txt");
    for (const WireCase& row : WireCases(target)) {
        SCOPED_TRACE(std::string(qelNetProtocol::Name(row.opcode)));
        // A message that both roles may send is compared in the host's role; the loop over the
        // roles below builds it as a client too.
        const netRole_t role = row.host ? NETROLE_HOST : NETROLE_CLIENT;
        m_net.SetRole(role);
        const qelPacketBuffer message = row.build();
        EXPECT_EQ(Of(message), Bytes{row.opcode} + row.fields);
        EXPECT_EQ(message.GetCapacity(), qelPacketBuffer::DEFAULT_SIZE);
        qelStr dump;
        message.HexDump(dump);
        wire << int32(row.opcode) << ": " << dump.c_str();
        // The row is built again in each of the five roles, so the flags in the table are tested
        // for what they forbid as well as for what they allow.
        for (netRole_t other : {NETROLE_LOCAL, NETROLE_LOBBY, NETROLE_CONNECTING, NETROLE_HOST, NETROLE_CLIENT}) {
            const bool builds = (other == NETROLE_HOST && row.host) || (other == NETROLE_CLIENT && row.client);
            m_net.SetRole(other);
            const qelPacketBuffer built = row.build();
            // Length alone tells the cases apart: a message without fields still has its opcode
            // byte, so a length of 0 means that nothing was built.
            EXPECT_EQ(built.GetLength() > 0, builds) << "role " << other;
            if (!builds) {
                EXPECT_EQ(built.GetCapacity(), qelPacketBuffer::DEFAULT_SIZE);
            }
        }
    }
    // Nothing is built for a target the clients cannot name.
    m_net.SetRole(NETROLE_HOST);
    target->NetID = -1;
    EXPECT_EQ(Send::SimOnDamage(target, SampleDamage()).GetLength(), 0);
    EXPECT_EQ(Send::SimOnDeath(nullptr, SampleDamage()).GetLength(), 0);
    // Deleted after the last build, since the rows and the two calls above read the NetID through
    // this pointer.
    delete target;
}

// ---- Dispatch ----

TEST_F(Protocol, AJoiningClientRunsTheSettingsTwoPickupsAndTheStartInOneSlot) {
    const qelMPGameSettings settings = Match(2, "levels/mp/arena.map", 20, 3, 600.0f);
    // StartGame has to come last, because it ends the reading of its slot and anything behind it
    // would be left unread.
    const Bytes slot = FromHost([&] { return Send::GameSettings(settings); }) +
                       FromHost([] { return Send::ObjectListEntry(5, 40, qelVec3(1, 2, 3)); }) +
                       FromHost([] { return Send::ObjectListEntry(9, 41, qelVec3(4, 5, 6)); }) +
                       FromHost([] { return Send::StartGame(); });
    EXPECT_EQ(Run(0, slot), int32(slot.size()));
    const qelJoinSnapshot& join = Session().joinState;
    ASSERT_EQ(join.pickups.Length(), 2u);
    EXPECT_EQ(join.pickups[0].netID, 5);
    EXPECT_EQ(join.pickups[1].typeID, 41);
    EXPECT_EQ(join.pickups[1].origin, qelVec3(4, 5, 6));
    // The message requests the new loop state and loads nothing itself; that is left to the game's
    // loop.
    EXPECT_EQ(m_game->m_pendingGameState, GAMESTATE_STARTGAME);
    EXPECT_STREQ(m_game->m_mapName.c_str(), "levels/mp/arena.map");
    EXPECT_EQ(m_game->m_gameMode, 2);
    EXPECT_EQ(m_game->m_bNewGamePending, 1);
    EXPECT_EQ(m_game->m_bNetObjectsDirty, 1);
    EXPECT_EQ(Session().CurrentSettings().fragLimit, 20);
    EXPECT_EQ(Session().CurrentSettings().timeLimit, 600.0f);
    EXPECT_STREQ(Session().CurrentSettings().mapName.c_str(), "levels/mp/arena.map");
}

// Opcode 40 second in a slot: the first message runs, then the sender is
// dropped (host) or the game left (client).
TEST_F(Protocol, ABadCommandDropsTheNodeOnAHostAndEndsAClientsGame) {
    m_net.SetRole(NETROLE_HOST);
    Session().NetNodes[2].state = NETN_INGAME;
    // The tick rate in front shows that messages before a bad one still take effect. The two zeros
    // after 40 would be taken for opcode 0 if reading went on past it.
    Run(2, FromHost([] { return Send::NetTickRate(5); }) + Bytes{40, 0, 0});
    EXPECT_EQ(Session().NetNodes[2].tickMod, 5);
    EXPECT_TRUE(Printed("qelNetProtocol::DoCommand: bad command 40 from 2"));
    EXPECT_EQ(Session().NetNodes[2].state, NETN_FREE);
    EXPECT_EQ(Session().GetRole(), NETROLE_HOST);
    EXPECT_EQ(Session().NetNodes[1].state, NETN_INGAME) << "the other node stays";

    m_net.SetRole(NETROLE_CLIENT);
    m_system.Forget();
    // The same bad command on a client: the HUD line in front of it is shown, then the client
    // leaves the session instead of dropping a node.
    Run(0, FromHost([] { return Send::HudMessage("first", 7); }) + Bytes{40});
    EXPECT_EQ(m_hud.lines, std::vector<std::string>{"first|7"});
    EXPECT_TRUE(Printed("qelNetProtocol::DoCommand: bad command 40 from 0"));
    EXPECT_EQ(Session().GetRole(), NETROLE_LOCAL);
}

// A chat line is put behind each message that asks for another loop state. Reading must stop right
// after the stopping message, so the chat is neither read nor shown.
TEST_F(Protocol, AMessageThatChangesTheLoopStopsItsSlot) {
    qelMPGameSettings settings;
    settings.mapName = "levels/next.map";
    const Bytes chat = FromHost([] { return Send::ChatMessage(4, "after"); });
    const std::vector<std::pair<const char*, Bytes>> rows = {
        {"EndGame", FromHost([] { return Send::EndGame(); })},
        {"StartGame",
         FromHost([&] { return Send::GameSettings(settings); }) + FromHost([] { return Send::StartGame(); })},
        {"NewGame", FromHost([&] { return Send::NewGame(settings); })},
    };
    for (const auto& [name, stop] : rows) {
        SCOPED_TRACE(name);
        m_game->m_pendingGameState = GAMESTATE_NONE;
        EXPECT_EQ(Run(0, stop + chat), int32(stop.size()));
        EXPECT_NE(m_game->m_pendingGameState, GAMESTATE_NONE);
        EXPECT_TRUE(m_hud.lines.empty());
    }
    EXPECT_EQ(m_game->m_pendingGameState, GAMESTATE_STARTGAME);
    m_game->m_pendingGameState = GAMESTATE_NONE;
    // The EndGame row above may have left this flag set, so it is cleared to show that the next
    // message sets it.
    Session().leavePending = false;
    Run(0, FromHost([] { return Send::EndGame(); }));
    EXPECT_EQ(m_game->m_pendingGameState, GAMESTATE_TITLE);
    EXPECT_TRUE(Session().leavePending);
}

TEST_F(Protocol, TheTickRateIsKeptBetweenOneAndTen) {
    m_net.SetRole(NETROLE_HOST);
    // Pairs of the rate sent and the rate kept: 0 is raised to 1, 25 is lowered to 10, and 4 lies
    // in the range and stays.
    for (const auto& [sent, kept] : std::vector<std::pair<uint8, uint8>>{{0, 1}, {25, 10}, {4, 4}}) {
        // The value is captured by a name of its own, because before C++20 a lambda cannot capture
        // a structured binding directly.
        Run(1, FromClient([sent = sent] { return Send::NetTickRate(sent); }));
        EXPECT_EQ(Session().NetNodes[1].tickMod, kept) << int32(sent);
    }
}

// ---- Receivers ----

TEST_F(Protocol, ChatShowsInGreenWithItsSoundAndTheHostPassesOnOnlyItsSendersLines) {
    // The %s in the text must come out unchanged, which shows that chat is not used as a format
    // string.
    const Bytes fromPlayer1 = FromClient([] { return Send::ChatMessage(1, "hi %s"); });
    // The host compares a player's node with the sender, so the owners are set here: player 1 on
    // node 1, player 2 on node 2.
    m_game->GetPlayer(1)->m_netNode = 1;
    m_game->GetPlayer(2)->m_netNode = 2;
    for (netRole_t role : {NETROLE_LOCAL, NETROLE_LOBBY}) {
        m_net.SetRole(role);
        Run(0, fromPlayer1);
    }
    EXPECT_TRUE(m_hud.lines.empty()) << "no chat outside a network game";
    EXPECT_TRUE(m_sounds.sounds.empty());

    m_net.SetRole(NETROLE_CLIENT);
    Run(0, fromPlayer1);
    EXPECT_EQ(m_hud.lines, std::vector<std::string>{"P1: hi %s"});
    ASSERT_EQ(m_hud.colors.size(), 1u);
    EXPECT_TRUE(ColorIs(m_hud.colors[0], {0, 255, 0, 255}));
    ASSERT_EQ(m_sounds.sounds.size(), 1u);
    EXPECT_EQ(m_sounds.sounds[0].refIndex, 31014);
    EXPECT_TRUE(m_net.commands.empty()) << "a client passes nothing on";

    m_net.SetRole(NETROLE_HOST);
    Session().NetNodes[2].state = NETN_INGAME;
    // Both nodes start with fresh rings, so what the host passes on can be measured there.
    Session().ResetNodeRings(1);
    Session().ResetNodeRings(2);
    m_hud.lines.clear();
    Run(1, fromPlayer1);
    EXPECT_EQ(m_hud.lines, std::vector<std::string>{"P1: hi %s"});
    ASSERT_EQ(m_net.commands.size(), 1u) << "back to the sender too";
    // The recorder splits a command into type and fields; put together again they must equal the
    // message as it came in, so the relay changes nothing.
    EXPECT_EQ(Bytes{m_net.commands[0].type} + m_net.Bytes(0), fromPlayer1);
    EXPECT_EQ(Session().NetNodes[2].outRing.Slot(1)->GetLength(), int32(fromPlayer1.size()));

    // Node 1 speaks for player 2, who belongs to node 2. The line is neither shown nor passed on,
    // so both counts stay at 1.
    Run(1, FromClient([] { return Send::ChatMessage(2, "not mine"); }));
    EXPECT_EQ(m_hud.lines.size(), 1u) << "a line about another node's player";
    EXPECT_EQ(m_net.commands.size(), 1u);
}

TEST_F(Protocol, APrintedTextIsNeverAFormat) {
    // Used as a format, this text would read arguments that were never passed, and %n would write
    // through one of them. It must be printed character for character.
    Run(0, FromHost([] { return Send::PrintMessage({0x20, 0x40, 0xFF, 0x80}, "%s%n"); }));
    ASSERT_FALSE(m_system.Warnings().empty());
    EXPECT_EQ(m_system.Warnings().back(), "%s%n");
    ASSERT_GT(m_game->Messages().Count(), 0u);
    // The color travels in reverse order, so getting all four parts back in place shows that the
    // receiver undoes it.
    EXPECT_TRUE(ColorIs(m_game->Messages()[m_game->Messages().Count() - 1].color, {0x20, 0x40, 0xFF, 0x80}));
}

TEST_F(Protocol, AnObituaryIsRedForALocalVictimCyanForALocalKillerElseBrown) {
    const Bytes obituary = FromHost([] { return Send::Obituary(3, 4, 7); });
    // The message says that player 3 killed player 4 with means 7. Local player 4 is the victim
    // and sees red, 3 is the killer and sees cyan, and 5 is neither and sees brown.
    const struct {
        int32 local;
        qelColor4b color;
    } rows[] = {{4, {255, 0, 0, 255}}, {3, {0, 255, 255, 255}}, {5, {0x56, 0x47, 0x2F, 0xFF}}};
    for (const auto& row : rows) {
        m_game->SetLocalPlayer(0, row.local);
        m_game->SetLocalPlayerActive(0, true);
        // Colors are cleared for each row but notices pile up, which is why the check after the
        // loop reads the last one.
        m_hud.colors.clear();
        Run(0, obituary);
        ASSERT_EQ(m_hud.colors.size(), 1u);
        EXPECT_TRUE(ColorIs(m_hud.colors[0], row.color)) << "local player " << row.local;
    }
    EXPECT_EQ(m_hud.notices.back(), "P3|P4|7");
}

// A kill by no weapon is sent as the byte 255 and must arrive as none (-1),
// not as a weapon numbered 255.
TEST_F(Protocol, AnObituaryByNoWeaponArrivesAsNone) {
    Run(0, FromHost([] { return Send::Obituary(3, 4, static_cast<uint8>(-1)); }));
    ASSERT_FALSE(m_hud.notices.empty());
    EXPECT_EQ(m_hud.notices.back(), "P3|P4|-1");
}

TEST_F(Protocol, AConnectedPlayerIsStoredAndAnnouncedInYellowOnlyWhilePlaying) {
    // The announcer is a global shared with other tests, so it is reset before the test and again
    // after the last look at it.
    g_mpAnnouncer.Reset();
    for (uint8 state : {GAMESTATE_TITLE, GS_LEVEL}) {
        m_game->m_gameState = state;
        Run(0, FromHost([] { return Send::PlayerConnected(6, "Ana", "skins/red", 1); }));
        EXPECT_EQ(g_mpAnnouncer.m_bJoinPending, state == GS_LEVEL) << "the voice greets only during play";
    }
    g_mpAnnouncer.Reset();
    EXPECT_STREQ(m_game->GetPlayer(6)->m_name.c_str(), "Ana");
    EXPECT_STREQ(m_game->GetPlayer(6)->m_skinName.c_str(), "skins/red");
    EXPECT_EQ(m_game->GetPlayer(6)->m_team, 1);
    // The message ran twice but left one line: during the title it was not announced.
    EXPECT_EQ(m_hud.lines, std::vector<std::string>{"Player Ana connected"});
    ASSERT_EQ(m_hud.colors.size(), 1u);
    EXPECT_TRUE(ColorIs(m_hud.colors[0], {255, 255, 0, 255}));
    m_game->m_gameState = GAMESTATE_NONE;
}

TEST_F(Protocol, NodePlayersSetsUpAnotherNodeAndOnlyBindsTheOwn) {
    PeerRecorder transport;
    // Replaces the session's transport so that AddPeer calls can be seen. The object is local to
    // this test; the fixture's destructor clears the pointer.
    Session().transport = &transport;
    qelArray<int32> ids;
    ids.Push(3);
    ids.Push(4);
    Run(0, FromHost([&] { return Send::NodePlayers(2, ids, 0x1234); }));
    EXPECT_EQ(m_game->GetPlayer(3)->m_netNode, 2);
    EXPECT_EQ(m_game->GetPlayer(4)->m_netNode, 2);
    EXPECT_EQ(Session().NetNodes[2].state, NETN_INGAME);
    ASSERT_EQ(Session().NetNodes[2].players.Length(), 2u);
    EXPECT_EQ(Session().NetNodes[2].players[1], 4);
    EXPECT_EQ(transport.peers, std::vector<netAddress_t>{0x1234});

    qelArray<int32> own;
    own.Push(7);
    // Node 1 is this client's own. Its player is bound to it, but the node keeps its local state
    // and the address 0x5678 is not added, since a machine needs no connection to itself.
    Run(0, FromHost([&] { return Send::NodePlayers(1, own, 0x5678); }));
    EXPECT_EQ(m_game->GetPlayer(7)->m_netNode, 1);
    EXPECT_EQ(Session().NetNodes[1].state, NETN_LOCAL);
    EXPECT_EQ(transport.peers.size(), 1u) << "no peer for the own node";
}

TEST_F(Protocol, PlayerDisconnectedDropsTheNodeAndClientReadyMarksItOnAHostOnly) {
    qelArray<int32> ids;
    ids.Push(3);
    Session().SetupNode(2, ids, 0);
    Run(0, FromHost([] { return Send::PlayerDisconnected(2, "gone"); }));
    EXPECT_EQ(Session().NetNodes[2].state, NETN_FREE);
    // The message carries the node and the reason. The player's name comes from the list the node
    // was set up with, so it has to be looked up before the node is freed.
    EXPECT_EQ(m_hud.lines, std::vector<std::string>{"Player P3 disconnected: gone"});

    const Bytes ready = FromClient([] { return Send::ClientReady(); });
    Session().NetNodes[0].ready = false;
    Run(0, ready);
    EXPECT_FALSE(Session().NetNodes[0].ready) << "a client takes no ClientReady";
    m_net.SetRole(NETROLE_HOST);
    // Cleared after the role change, so that a true value below can only come from the message.
    Session().NetNodes[1].ready = false;
    Run(1, ready);
    EXPECT_TRUE(Session().NetNodes[1].ready);
}

// ---- Hostile slots ----

// The role that takes a message: a client for the host's, the host for a
// client's.
netRole_t Taker(const WireCase& row) { return row.host ? NETROLE_CLIENT : NETROLE_HOST; }
// The node a message comes from in the taker's eyes: a client hears the host as node 0, and the
// host hears this client as node 1.
int32 Sender(const WireCase& row) { return row.host ? 0 : 1; }

TEST_F(Protocol, AMessageCutAtAnyByteIsATruncatedCommandAndDoesNothing) {
    auto* target = new qelActor;
    target->NetID = 258;
    for (const WireCase& row : WireCases(target)) {
        const Bytes whole = Built(row.host ? NETROLE_HOST : NETROLE_CLIENT, row.build);
        // Starts at 1 because a slot without an opcode holds no command, and stops before the full
        // size. RemoveObject with its 3 bytes is cut at 1 and 2; a message that is just an opcode
        // gives no cuts.
        for (size_t cut = 1; cut < whole.size(); cut++) {
            SCOPED_TRACE(std::string(qelNetProtocol::Name(row.opcode)) + " cut at " + std::to_string(cut));
            // Set again for each cut, because the one before ended the client's session or freed
            // the host's node.
            m_net.SetRole(Taker(row));
            Session().joinState = qelJoinSnapshot();
            m_system.Forget();
            const int32 refused = qelNetProtocol::RefusedMessages();
            Run(Sender(row), Bytes(whole.begin(), whole.begin() + cut));
            EXPECT_EQ(qelNetProtocol::RefusedMessages(), refused + 1);
            EXPECT_TRUE(Printed("qelNetProtocol::DoCommand: truncated command " + std::to_string(row.opcode) +
                                " from " + std::to_string(Sender(row))));
            if (Taker(row) == NETROLE_CLIENT) {
                EXPECT_EQ(Session().GetRole(), NETROLE_LOCAL) << "the client leaves";
            } else {
                EXPECT_EQ(Session().NetNodes[1].state, NETN_FREE) << "the host drops the node";
            }
            // A client that leaves goes back to the title; nothing else asks for a loop.
            EXPECT_EQ(m_game->m_pendingGameState, Taker(row) == NETROLE_CLIENT ? GAMESTATE_TITLE : GAMESTATE_NONE);
            // Cleared for the next cut; a title request left over from a client row would fail the
            // check of a host row.
            m_game->m_pendingGameState = GAMESTATE_NONE;
            EXPECT_EQ(Session().joinState.pickups.Length() + Session().joinState.particles.Length(), 0u);
            EXPECT_TRUE(m_hud.lines.empty() && m_hud.notices.empty());
        }
    }
    delete target;
}

TEST_F(Protocol, HostileFieldsAreRefusedOrIgnoredWithoutActing) {
    qelMPGameSettings settings;
    settings.mapName = "levels/mp/arena.map";
    const auto settingsWith = [&](uint8 mode, float time) {
        qelMPGameSettings bad = settings;
        bad.gameMode = mode;
        bad.timeLimit = time;
        return bad;
    };
    qelArray<int32> many;
    for (int32 i = 0; i < 200; i++) many.Push(i % 16);
    // NodePlayers writes at most 16 ids: the count of 200 is made by hand.
    Bytes crowd = {10, 2, 200};
    // The ids are all valid players from 0 to 15, so the count is the one thing wrong with this
    // message.
    for (int32 i = 0; i < 200; i++) crowd.push_back(static_cast<uint8>(i % 16));
    // The eight bytes of the address complete the message at 3 + 200 + 8 = 211 bytes. It must
    // therefore be refused for its count and not for being cut short.
    crowd = crowd + Bytes(8, 0);
    qelMPGameSettings upward = settings;
    upward.mapName = "../x.map";
    // The flag separates two outcomes. A bad message is counted as refused and ends the client's
    // session; one that merely names something unusable is ignored and the session goes on.
    const struct {
        const char* name;
        Bytes slot;
        bool bad;
    } rows[] = {
        {"opcode 255", {255}, true},
        {"game mode 0", FromHost([&] { return Send::GameSettings(settingsWith(0, 600.0f)); }), true},
        {"game mode 9", FromHost([&] { return Send::NewGame(settingsWith(9, 600.0f)); }), true},
        {"time limit NaN", FromHost([&] { return Send::NewGame(settingsWith(1, std::nanf(""))); }), true},
        {"NodePlayers count 200", crowd, true},
        {"node 16", FromHost([] { return Send::PlayerDisconnected(16, "x"); }), false},
        {"player 16", FromHost([] { return Send::PlayerConnected(16, "x", "y", 0); }) + FromHost([] {
                          return Send::ChatMessage(16, "x");
                      }) + FromHost([] { return Send::Obituary(16, 3, 0); }),
         false},
        {"map ../x.map", FromHost([&] { return Send::NewGame(upward); }), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A bad row leaves the session in the local role, so each row starts as a client again.
        m_net.SetRole(NETROLE_CLIENT);
        m_game->m_pendingGameState = GAMESTATE_NONE;
        const int32 refused = qelNetProtocol::RefusedMessages();
        Run(0, row.slot);
        EXPECT_EQ(qelNetProtocol::RefusedMessages(), refused + (row.bad ? 1 : 0));
        EXPECT_EQ(Session().GetRole(), row.bad ? NETROLE_LOCAL : NETROLE_CLIENT);
        EXPECT_EQ(m_game->m_pendingGameState, row.bad ? GAMESTATE_TITLE : GAMESTATE_NONE) << "only the leave's title";
        EXPECT_EQ(Session().joinState.settings.gameMode, 1) << "nothing stored";
        EXPECT_EQ(m_game->m_bNewGamePending, 0);
        EXPECT_TRUE(Session().CurrentSettings().mapName.IsEmpty());
        EXPECT_TRUE(m_hud.lines.empty() && m_hud.notices.empty());
    }
    // Player 15 is the last valid one. Its unchanged name shows that id 16 was not clamped down to
    // it.
    EXPECT_STREQ(m_game->GetPlayer(15)->m_name.c_str(), "P15");
}

// A client's input reaches a host that is loading: its fields are read past
// and the chat line after it still runs.
TEST_F(Protocol, ClientInputAtALoadingHostIsReadPastAndTheNextMessageRuns) {
    m_net.SetRole(NETROLE_HOST);
    m_game->m_gameState = GAMESTATE_NONE;
    qelArray<int32> ids;
    ids.Push(1);
    Session().SetupNode(1, ids, 0);
    Session().ResetNodeRings(1);
    qelPacketBuffer input;
    input.WriteByte(NETCMD_PLAYERINPUT);
    input.WriteUInt32(17);
    input.WriteByte(2);
    qelPlayerCmd command;
    command.buttons = 0x1234;
    // The command writes its own bytes, so the input here has the length that the reader expects
    // even if the format of a command changes.
    command.Write(input);
    input.WriteByte(0);
    // Both messages share a slot, so the chat line is found only if the host skips exactly the
    // bytes of the input, no more and no less.
    Run(1, Of(input) + FromClient([] { return Send::ChatMessage(1, "still here"); }));
    EXPECT_EQ(m_hud.lines, std::vector<std::string>{"P1: still here"});
    EXPECT_EQ(Session().NetNodes[1].state, NETN_INGAME);

    // On a client the input's length is not known: the rest is dropped,
    // warned and counted.
    m_net.SetRole(NETROLE_CLIENT);
    const int32 refused = qelNetProtocol::RefusedMessages();
    Run(0, Of(input) + FromHost([] { return Send::ChatMessage(1, "lost"); }));
    // The one line is still the chat from the host's part; the chat behind this input is lost with
    // the rest of the slot.
    EXPECT_EQ(m_hud.lines.size(), 1u);
    EXPECT_EQ(qelNetProtocol::RefusedMessages(), refused + 1);
    // Counted as refused, yet the client stays in the game, unlike with a bad or truncated
    // command.
    EXPECT_EQ(Session().GetRole(), NETROLE_CLIENT);
}

TEST_F(Protocol, RandomSlotsAreReadWithinTheirBytes) {
    // A fixed seed gives the same slots on each run. The engine's output is set by the C++
    // standard and is used without a distribution, so a failing slot can be reproduced on another
    // platform.
    std::mt19937 draw(131);
    // Set to the level state so that receivers which do nothing outside a level go further into
    // their fields.
    m_game->m_gameState = GS_LEVEL;
    for (int32 i = 0; i < 4000; i++) {
        const bool host = i % 2 == 0;
        // Chosen anew for each slot, because a random one may have dropped the node or ended the
        // session. Even rounds play the host and odd ones the client.
        m_net.SetRole(host ? NETROLE_HOST : NETROLE_CLIENT);
        m_game->m_pendingGameState = GAMESTATE_NONE;
        // Between 1 and 64 bytes. About a third of them take any value; the others stay from 0 to
        // 39.
        Bytes slot(1 + draw() % 64);
        // Opcodes mostly inside the table, so the fields are what is hostile.
        for (uint8& b : slot) b = static_cast<uint8>(draw() % 3 == 0 ? draw() : draw() % 40);
        // The returned read position must not pass the end of the slot, whatever counts and
        // lengths the random bytes claim.
        EXPECT_LE(Run(host ? 1 : 0, slot), int32(slot.size()));
    }
    m_game->m_gameState = GAMESTATE_NONE;
}

}  // namespace protocolTest

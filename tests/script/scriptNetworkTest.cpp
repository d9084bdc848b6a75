// Scripts and the network session through "Network", "NetSend" and
// "NetRecv": the group's place and rows, the session's role, networked
// objects by NETID, and the bytes a script message puts in the command
// stream, with the sends that are refused and why.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/particles/particle.h"
#include "game/pickups/pickup.h"
#include "network/netProtocol.h"
#include "network/network.h"
#include "script/scriptRegistration.h"
#include "script/scriptValueSupport.h"
#include "support/sessionInRole.h"
#include "support/standInGame.h"

using namespace AngelScript;

namespace scriptNetworkTest {

using Bytes = std::vector<uint8>;

// The session is made before the scripts start, so "Network" is bound to it.
class ScriptNetwork : public ScriptValueTest {
protected:
    // The NETID pool is cleared before the base fixture tears down, so no id left by a test that
    // stopped at a failed ASSERT stays in the session.
    void TearDown() override {
        m_net.session.NetObjClearPool();
        ScriptValueTest::TearDown();
    }
    // Wraps plain statements in a run() function. Whatever the body declares is local to run(), so
    // a test that reads results back with TestGlobal passes its whole script to RunScript instead.
    ScriptRun Run(const std::string& body) { return RunScript(("void run() {\n" + body + "\n}\n").c_str()); }

    // As a member it is constructed with the fixture, before gtest calls SetUp, and is destroyed
    // only after TearDown has returned.
    SessionInRole m_net;
};

TEST_F(ScriptNetwork, TheGroupIsRegisteredLastWithEveryRow) {
    int32 count = 0;
    const scriptGroup_t* groups = Script_RegistrationGroups(count);
    // This must be an ASSERT: with fewer than two groups the next lines would index in front of
    // the array.
    ASSERT_GE(count, 2);
    EXPECT_STREQ(groups[count - 1].name, "network");
    EXPECT_STREQ(groups[count - 2].name, "warps");

    asIScriptEngine* engine = g_scriptManagerLocal.m_pEngine;
    EXPECT_STREQ(engine->GetDefaultNamespace(), "") << "later registrations land in the global namespace";
    asITypeInfo* network = engine->GetTypeInfoByName("qNetwork");
    ASSERT_NE(network, nullptr);
    // The lookup takes the full declaration, so a row with the right name but another return type
    // or parameter type fails here too.
    for (const char* declaration :
         {"bool IsNetgame(void)", "bool IsClient(void)", "bool IsServer(void)", "qParticle@ GetNetParticle(int16)",
          "qActor@ GetNetActor(int16)", "void TransmitToAll(void)"}) {
        EXPECT_NE(network->GetMethodByDecl(declaration), nullptr) << declaration;
    }
    const struct {
        const char* space;
        std::vector<const char*> functions;
    } namespaces[] = {
        {"NetSend",
         {"void Clear(void)", "void WriteScriptHeader(const qStr&in)", "void WriteInt32(int32)",
          "void WriteInt16(int16)"}},
        {"NetRecv", {"int32 ReadInt32(void)", "int16 ReadInt16(void)"}},
    };
    for (const auto& space : namespaces) {
        // The function lookup goes by the engine's default namespace, so the loop moves it to each
        // space in turn.
        engine->SetDefaultNamespace(space.space);
        for (const char* declaration : space.functions) {
            EXPECT_NE(engine->GetGlobalFunctionByDecl(declaration), nullptr) << space.space << " " << declaration;
        }
    }
    // Puts back the global namespace found at the start. The lookup after it depends on this, as
    // it shows that Clear cannot be reached without its NetSend prefix.
    engine->SetDefaultNamespace("");
    EXPECT_EQ(engine->GetGlobalFunctionByDecl("void Clear(void)"), nullptr) << "not in the global namespace";
}

TEST_F(ScriptNetwork, NetworkIsTheSessionInEachRole) {
    // The answers go into script globals because those can still be read from C++ once run() has
    // returned.
    const char* code =
        "bool server, client, netgame;\n"
        "void run() { server = Network.IsServer(); client = Network.IsClient(); netgame = Network.IsNetgame(); }\n";
    // Only a host or a client counts as being in a netgame. A session in the lobby or still
    // connecting answers false to all three questions, just as a local one does.
    const struct {
        netRole_t role;
        bool server, client, netgame;
    } cases[] = {{NETROLE_LOCAL, false, false, false},
                 {NETROLE_LOBBY, false, false, false},
                 {NETROLE_CONNECTING, false, false, false},
                 {NETROLE_HOST, true, false, true},
                 {NETROLE_CLIENT, false, true, true}};
    // The role changes on the same session that "Network" was bound to. Each pass runs the script
    // again and run() assigns all three globals, so no answer carries over from the role before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.role);
        m_net.SetRole(c.role);
        ASSERT_EQ(RunScript(code).result, asEXECUTION_FINISHED) << m_system.All();
        EXPECT_EQ(TestGlobal<bool>("server"), c.server);
        EXPECT_EQ(TestGlobal<bool>("client"), c.client);
        EXPECT_EQ(TestGlobal<bool>("netgame"), c.netgame);
    }
}

// An actor sits at id 2, a particle at id 4 and nothing at id 3. Asking both getters for all three
// ids separates the two reasons for null: GetNetActor(3) finds an empty slot, while GetNetActor(4)
// finds an object of the wrong class.
TEST_F(ScriptNetwork, NetworkedObjectsAreFoundByNetidAndClass) {
    ScopedGame<> game;
    game->m_gameState = GS_LEVEL;
    m_net.SetRole(NETROLE_HOST);
    auto* actor = qelObject::ConstructObject<qelPickup>();
    auto* particle = qelObject::ConstructObject<qelParticle>();
    // The ids are forced because the script below has them written in as numbers. The call returns
    // the id it gave, and any other value would make the lookups meaningless, so the test stops
    // there.
    ASSERT_EQ(m_net.session.NetObjAssignIDForce(actor, 2), 2);
    ASSERT_EQ(m_net.session.NetObjAssignIDForce(particle, 4), 4);

    // The @ on the left assigns the handle itself, not the object's value, so a null result can be
    // stored and compared afterwards. Ids -1 and 300 belong to no object here and must give null
    // without stopping the script.
    const char* code =
        "qActor@ actor2, actor3, actor4, actorNone, actorPast;\n"
        "qParticle@ particle2, particle3, particle4;\n"
        "void run() {\n"
        "  @actor2 = Network.GetNetActor(2); @actor3 = Network.GetNetActor(3); @actor4 = Network.GetNetActor(4);\n"
        "  @actorNone = Network.GetNetActor(-1); @actorPast = Network.GetNetActor(300);\n"
        "  @particle2 = Network.GetNetParticle(2); @particle3 = Network.GetNetParticle(3);\n"
        "  @particle4 = Network.GetNetParticle(4);\n"
        "}\n";
    ASSERT_EQ(RunScript(code).result, asEXECUTION_FINISHED) << m_system.All();
    EXPECT_EQ(TestGlobal<qelActor*>("actor2"), actor);
    EXPECT_EQ(TestGlobal<qelParticle*>("particle4"), particle);
    for (const char* none : {"actor3", "actor4", "actorNone", "actorPast"}) {
        EXPECT_EQ(TestGlobal<qelActor*>(none), nullptr) << none;
    }
    for (const char* none : {"particle2", "particle3"}) EXPECT_EQ(TestGlobal<qelParticle*>(none), nullptr) << none;

    // The pool is emptied before the deletes so that the session does not keep ids for objects
    // that are gone. TearDown clears it again, which covers the case where an ASSERT above ended
    // the test early.
    m_net.session.NetObjClearPool();
    actor->ReleaseComponents();
    delete actor;
    delete particle;
    game->m_gameState = GAMESTATE_NONE;
}

// The head of a script message as the wire carries it: opcode 23, the
// declaration's 7-bit count, its bytes, and the payload's length in 16 bits.
Bytes Head(const std::string& declaration, size_t payload) {
    Bytes bytes = {23};
    size_t count = declaration.size();
    // The low seven bits go first, and the top bit is set while more bytes follow. The 18 bytes of
    // ECHO take the single byte 0x12; a count of 255 takes two, 0xFF and 0x01.
    for (; count >= 0x80; count >>= 7) bytes.push_back(static_cast<uint8>(0x80 | (count & 0x7F)));
    bytes.push_back(static_cast<uint8>(count));
    bytes.insert(bytes.end(), declaration.begin(), declaration.end());
    // High byte first, the opposite order to the count above: a payload of 6 becomes 0x00 0x06.
    bytes.push_back(static_cast<uint8>(payload >> 8));
    bytes.push_back(static_cast<uint8>(payload));
    return bytes;
}

// Takes its left side by value and extends that copy, so rows can chain heads and payloads without
// changing the shared constants.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The loop variable i is visible to the repeated line, which is how the rows write a different
// number on each turn.
std::string Repeat(int32 times, const std::string& line) {
    return "for (int i = 0; i < " + std::to_string(times) + "; i++) " + line + "\n";
}

// This text is 18 bytes long, so its head is 1 + 1 + 18 + 2 = 22 bytes. ECHO_HEADER spells the
// same declaration inside a script call, and the two must be changed together.
const std::string ECHO = "void NetEcho(void)";
const std::string ECHO_HEADER = "NetSend::WriteScriptHeader(\"void NetEcho(void)\");\n";
// 1002 and -2, most significant byte first.
const Bytes ECHO_PAYLOAD = {0x00, 0x00, 0x03, 0xEA, 0xFF, 0xFE};
// Built from ECHO_HEADER at start-up, so it has to stay below it in the file. It writes 22 bytes
// of head, 4 for the int32 and 2 for the int16: 28 in all.
const std::string ECHO_MESSAGE =
    "NetSend::Clear();\n" + ECHO_HEADER + "NetSend::WriteInt32(1002);\nNetSend::WriteInt16(-2);\n";
// Kept apart from the message so that a row can send the same buffer once, twice or not at all.
const std::string TRANSMIT = "Network.TransmitToAll();\n";
// The longest declaration accepted, and below it the first one refused.
const std::string LONG_NAME(255, 'x');
const std::string TOO_LONG_NAME(256, 'x');

struct sendCase_t {
    const char* name;
    netRole_t role;
    std::string body;
    // Every message queued for the client node, opcode first.
    std::vector<Bytes> sent;
    // The send buffer afterwards.
    int32 length;
    // Whether the buffer is marked as failed, by a write that did not fit or by a refused
    // declaration. Clear resets it.
    bool error;
    // Part of the one warning expected; none when null.
    const char* warning;
};

// Each row runs a script body in one role, then checks what was queued, what the buffer still
// holds and what was warned. Refusals to send come from TransmitToAll: an overflowing write only
// marks the buffer, and a header written by a client is dropped silently, leaving just the 6
// payload bytes and a single warning.
TEST_F(ScriptNetwork, AScriptMessageIsSentWholeFromTheHostOnly) {
    // The buffer holds 1196 bytes: 299 int32 fill it exactly, and a write that does not fit leaves
    // the length alone. Two messages in one buffer make 22 + 4 + 22 + 2 = 50 bytes and go out as
    // one command, each head counting only its own payload.
    const sendCase_t cases[] = {
        {"a host's echo", NETROLE_HOST, ECHO_MESSAGE + TRANSMIT, {Head(ECHO, 6) + ECHO_PAYLOAD}, 28, false, nullptr},
        {"the buffer stays as it was sent",
         NETROLE_HOST,
         ECHO_MESSAGE + TRANSMIT + TRANSMIT,
         {Head(ECHO, 6) + ECHO_PAYLOAD, Head(ECHO, 6) + ECHO_PAYLOAD},
         28,
         false,
         nullptr},
        {"a client writes no head and sends nothing",
         NETROLE_CLIENT,
         ECHO_MESSAGE + TRANSMIT,
         {},
         6,
         false,
         "NetSend: nothing sent: only the host sends script messages"},
        {"a lobby sends nothing", NETROLE_LOBBY, ECHO_MESSAGE + TRANSMIT, {}, 6, false, "only the host"},
        {"299 int32 fill the buffer", NETROLE_HOST, "NetSend::Clear();\n" + Repeat(299, "NetSend::WriteInt32(i);"), {},
         1196, false, nullptr},
        {"the 300th overflows and nothing is sent",
         NETROLE_HOST,
         "NetSend::Clear();\n" + Repeat(300, "NetSend::WriteInt32(i);") + TRANSMIT,
         {},
         1196,
         true,
         "NetSend: nothing sent: the message overflowed its buffer"},
        {"Clear clears the overflow",
         NETROLE_HOST,
         "NetSend::Clear();\n" + Repeat(300, "NetSend::WriteInt32(i);") + "NetSend::Clear();\n" + ECHO_HEADER + TRANSMIT,
         {Head(ECHO, 0)},
         22,
         false,
         nullptr},
        // 25 bytes of head and 292 int32 leave three bytes: one int16 fits,
        // the next finds one byte and writes none of it.
        {"an int16 that does not fit",
         NETROLE_HOST,
         "NetSend::Clear();\nNetSend::WriteScriptHeader(\"void NetEcho123(void)\");\n" +
             Repeat(292, "NetSend::WriteInt32(i);") + "NetSend::WriteInt16(1);\nNetSend::WriteInt16(2);\n",
         {},
         1195,
         true,
         nullptr},
        {"a 255-byte declaration",
         NETROLE_HOST,
         "NetSend::Clear();\nNetSend::WriteScriptHeader(\"" + LONG_NAME + "\");\n" + TRANSMIT,
         {Head(LONG_NAME, 0)},
         260,
         false,
         nullptr},
        {"a 256-byte declaration is refused",
         NETROLE_HOST,
         "NetSend::Clear();\nNetSend::WriteScriptHeader(\"" + TOO_LONG_NAME + "\");\n",
         {},
         0,
         true,
         "NetSend::WriteScriptHeader: a declaration of 256 bytes is longer than 255"},
        {"two messages in one buffer, each with its length",
         NETROLE_HOST,
         "NetSend::Clear();\n" + ECHO_HEADER + "NetSend::WriteInt32(1002);\n" + ECHO_HEADER +
             "NetSend::WriteInt16(-2);\n" + TRANSMIT,
         {Head(ECHO, 4) + Bytes{0x00, 0x00, 0x03, 0xEA} + Head(ECHO, 2) + Bytes{0xFF, 0xFE}},
         50,
         false,
         nullptr},
        {"a payload without a head",
         NETROLE_HOST,
         "NetSend::Clear();\nNetSend::WriteInt32(5);\n" + TRANSMIT,
         {},
         4,
         false,
         "NetSend: nothing sent: the buffer does not start with a script header"},
        // 22 bytes of head and 292 int32: 1190, past the 1188 a slot takes.
        {"longer than a command slot",
         NETROLE_HOST,
         "NetSend::Clear();\n" + ECHO_HEADER + Repeat(292, "NetSend::WriteInt32(i);") + TRANSMIT,
         {},
         1190,
         false,
         "NetSend: nothing sent: the message is longer than a command slot holds"},
    };
    // The queue and the log are emptied for each row, but the send buffer is not, as it outlives a
    // script run. Each body therefore begins with NetSend::Clear(); without it a row would inherit
    // the bytes and the overflow mark of the row before.
    for (const sendCase_t& c : cases) {
        SCOPED_TRACE(c.name);
        m_net.SetRole(c.role);
        m_net.commands.clear();
        m_system.Forget();
        ASSERT_EQ(Run(c.body).result, asEXECUTION_FINISHED) << m_system.All();
        std::vector<Bytes> sent;
        // A queued command keeps its opcode apart from its bytes, so it is put back in front to
        // match Head. The braces matter: Bytes(23) would be 23 zero bytes, not one byte of value
        // 23.
        for (size_t i = 0; i < m_net.commands.size(); i++) sent.push_back(Bytes{m_net.commands[i].type} + m_net.Bytes(i));
        EXPECT_EQ(sent, c.sent);
        const qelPacketBuffer& buffer = qelNetProtocol::ScriptSendBuffer();
        EXPECT_EQ(buffer.GetLength(), c.length);
        EXPECT_EQ(buffer.Error(), c.error);
        const std::vector<std::string> warnings = m_system.Warnings();
        if (c.warning) {
            // Exactly one warning, so a refusal reported twice fails as well. The ASSERT also
            // guards the index on the next line.
            ASSERT_EQ(warnings.size(), 1u) << m_system.All();
            EXPECT_NE(warnings[0].find(c.warning), std::string::npos) << warnings[0];
        } else {
            EXPECT_TRUE(warnings.empty()) << m_system.All();
        }
    }
}

// Only a function run by a script message has a message to read.
TEST_F(ScriptNetwork, ReadingOutsideAMessageGivesZeroAndWarns) {
    // Both globals start at 7, so a 0 afterwards shows that the read returned zero and the script
    // went on.
    const char* code =
        "int32 a = 7; int16 b = 7;\n"
        "void run() { a = NetRecv::ReadInt32(); b = NetRecv::ReadInt16(); }\n";
    ASSERT_EQ(RunScript(code).result, asEXECUTION_FINISHED) << m_system.All();
    EXPECT_EQ(TestGlobal<int32>("a"), 0);
    EXPECT_EQ(TestGlobal<int16>("b"), 0);
    const std::vector<std::string> warnings = m_system.Warnings();
    // One warning for each read, in the order of the calls.
    ASSERT_EQ(warnings.size(), 2u) << m_system.All();
    EXPECT_NE(warnings[0].find("NetRecv::ReadInt32: no script message is being run"), std::string::npos);
    EXPECT_NE(warnings[1].find("NetRecv::ReadInt16: no script message is being run"), std::string::npos);
}

}  // namespace scriptNetworkTest

// The host's script message on a client: the named core-module function
// runs and reads its own fields from the message's payload with "NetRecv",
// and the message after it runs however much of the payload the function
// read: what it leaves is skipped, a read past the payload gives 0 and a
// warning naming the function. The game's own echo prints what it read; an
// empty declaration runs nothing; a declaration of another shape, one the
// module does not have or one too long to be sent is refused with a warning;
// an exception in the function ends the network game through the game's
// error, not the program; a payload longer than the slot is a bad command.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/gameLoop.h"
#include "network/netProtocol.h"
#include "script/scriptTestSupport.h"
#include "support/sessionInRole.h"
#include "support/standInGame.h"

namespace scriptMessageTest {

using Bytes = std::vector<uint8>;

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Added to the core module once the test's functions exist.
const char* const MESSAGE_FUNCTIONS[] = {
    "void takeTwo(void) { note(NetRecv::ReadInt32()); note(NetRecv::ReadInt32()); }",
    "void takeShorts(void) { note(NetRecv::ReadInt16()); note(NetRecv::ReadInt16()); }",
    "void readPast(void) { note(NetRecv::ReadInt32()); note(NetRecv::ReadInt32()); note(NetRecv::ReadInt16()); }",
    "void takeNothing(void) { note(1); }",
    "void takeOne(int n) { note(n); }",
    "int answer(void) { return 1; }",
    "void divide(void) { int zero = 0; note(1 / zero); }",
};

std::string DataFile(const std::string& name) {
    std::ifstream in(std::string(QEL_DATA_DIR) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

Bytes Message(const std::string& declaration, const Bytes& fields) {
    Bytes bytes = {NETCMD_SCRIPTMESSAGE};
    size_t count = declaration.size();
    for (; count >= 0x80; count >>= 7) bytes.push_back(static_cast<uint8>(0x80 | (count & 0x7F)));
    bytes.push_back(static_cast<uint8>(count));
    bytes.insert(bytes.end(), declaration.begin(), declaration.end());
    bytes.push_back(static_cast<uint8>(fields.size() >> 8));
    bytes.push_back(static_cast<uint8>(fields.size()));
    bytes.insert(bytes.end(), fields.begin(), fields.end());
    return bytes;
}

// A chat line from the host: the message after the script's.
const Bytes CHAT = {NETCMD_CHATMESSAGE, 1, 2, 'o', 'k'};

class ScriptMessage : public ScriptTest {
protected:
    void SetUp() override {
        // The game's echo as its data has it, beside the test's functions.
        StartWith({{"scripts/main.txt", "#include \"scripts/netEcho.txt\"\nvoid main(void) { }\n"},
                   {"scripts/netEcho.txt", DataFile("scripts/netEcho.txt")}});
        ASSERT_EQ(m_system.All().find(") : "), std::string::npos) << m_system.All();
        RegisterNote();
        // The core module again, now that the test's functions exist.
        AngelScript::asIScriptModule* core = g_scriptManagerLocal.m_pModule;
        ASSERT_NE(core, nullptr);
        for (const char* code : MESSAGE_FUNCTIONS) {
            AngelScript::asIScriptFunction* function = nullptr;
            ASSERT_GE(core->CompileFunction("message", code, 0, AngelScript::asCOMP_ADD_TO_MODULE, &function), 0)
                << code << m_system.All();
            function->Release();
        }
        m_game->m_gameState = GS_LEVEL;
        m_game->m_pendingGameState = GAMESTATE_NONE;
    }
    void TearDown() override {
        m_game->m_gameState = GAMESTATE_NONE;
        m_game->m_pendingGameState = GAMESTATE_NONE;
        ScriptTest::TearDown();
    }
    // Runs the bytes as one slot from the host; answers where reading stopped.
    int32 Run(const Bytes& bytes) {
        qelPacketBuffer slot;
        slot.SetData(bytes.data(), static_cast<int32>(bytes.size()));
        qelNetProtocol::DoCommand(0, slot);
        return slot.GetPosition();
    }

    ScopedGame<> m_game;
    SessionInRole m_net{NETROLE_CLIENT};
};

TEST_F(ScriptMessage, TheFunctionReadsItsFieldsAndTheNextMessageRuns) {
    const Bytes slot = Message("void takeTwo()", {0, 0, 0, 7, 0, 0, 1, 0}) + CHAT;
    EXPECT_EQ(Run(slot), int32(slot.size()));
    EXPECT_EQ(Notes(), (std::vector<int>{7, 256}));
    EXPECT_EQ(m_net.Role(), NETROLE_CLIENT);
    EXPECT_EQ(qelNetProtocol::ScriptReceiveBuffer(), nullptr) << "only while the message runs";
}

TEST_F(ScriptMessage, ADeclarationOfAnotherShapeIsRefusedAndTheMessageAfterItRuns) {
    const std::string tooLong = "void " + std::string(251, 'x') + "()";
    for (const std::string& declaration :
         {std::string("void takeOne(int)"), std::string("int answer()"), std::string("void missing()"),
          std::string("not a declaration"), tooLong}) {
        SCOPED_TRACE(declaration.substr(0, 20));
        m_system.Forget();
        const int32 refused = qelNetProtocol::RefusedMessages();
        const Bytes slot = Message(declaration, {0, 0, 0, 5}) + CHAT;
        EXPECT_EQ(Run(slot), int32(slot.size()));
        EXPECT_EQ(qelNetProtocol::RefusedMessages(), refused + 1);
        EXPECT_TRUE(Notes().empty());
        EXPECT_NE(m_system.All().find("qelNetProtocol::RunScriptMessage: refused \"" + declaration),
                  std::string::npos);
        EXPECT_EQ(m_net.Role(), NETROLE_CLIENT) << "the game goes on";
    }
}

TEST_F(ScriptMessage, AnExceptionEndsTheNetworkGameNotTheProgram) {
    Run(Message("void divide()", {}) + CHAT);
    EXPECT_EQ(m_net.Role(), NETROLE_LOCAL);
    EXPECT_EQ(m_game->m_pendingGameState, GAMESTATE_TITLE);
    qelStack<gameMessage_t>& messages = m_game->Messages();
    ASSERT_GT(messages.Count(), 0u);
    // The script's report, as every script error gives it, ending its line.
    EXPECT_STREQ(messages[messages.Count() - 1].text,
                 "Script exception has occured:\nException: Divide by zero\nFunction: divide\nLine: 1\n"
                 "Column: 35\nSection: message\n");
    // The shared context still serves calls.
    Notes().clear();
    m_net.SetRole(NETROLE_CLIENT);
    m_game->m_pendingGameState = GAMESTATE_NONE;
    Run(Message("void takeTwo()", {0, 0, 0, 1, 0, 0, 0, 2}));
    EXPECT_EQ(Notes(), (std::vector<int>{1, 2}));
}

// A function that reads one field too many: its message's payload ends
// there, so the read gives 0, a warning names the function, and the message
// after it arrives intact.
TEST_F(ScriptMessage, AFunctionThatReadsPastItsMessageLeavesTheNextOneIntact) {
    const int32 refused = qelNetProtocol::RefusedMessages();
    const Bytes slot = Message("void takeTwo()", {0, 0, 0, 1}) + Message("void takeShorts()", {0, 5, 0, 6}) + CHAT;
    EXPECT_EQ(Run(slot), int32(slot.size()));
    EXPECT_EQ(Notes(), (std::vector<int>{1, 0, 5, 6}));
    EXPECT_NE(m_system.All().find("qelNetProtocol::RunScriptMessage: \"void takeTwo()\" from 0 read past the end "
                                  "of its 4 bytes; those reads gave 0\n"),
              std::string::npos)
        << m_system.All();
    EXPECT_EQ(m_system.All().find("takeShorts()\" from 0 read past"), std::string::npos) << m_system.All();
    EXPECT_EQ(qelNetProtocol::RefusedMessages(), refused);
    EXPECT_EQ(m_net.Role(), NETROLE_CLIENT);
}

// A payload said to be longer than what is left of the slot is a bad
// command: nothing of it runs.
TEST_F(ScriptMessage, APayloadLongerThanTheSlotEndsTheClientsGame) {
    Bytes slot = Message("void takeTwo()", {0, 0, 0, 1, 0, 0, 0, 2});
    slot.resize(slot.size() - 1);
    const int32 refused = qelNetProtocol::RefusedMessages();
    Run(slot);
    EXPECT_TRUE(Notes().empty());
    EXPECT_EQ(qelNetProtocol::RefusedMessages(), refused + 1);
    EXPECT_NE(m_system.All().find("truncated command 23 from 0"), std::string::npos) << m_system.All();
    EXPECT_EQ(m_net.Role(), NETROLE_LOCAL);
}

TEST_F(ScriptMessage, TheGamesEchoPrintsWhatTheHostSent) {
    const int32 refused = qelNetProtocol::RefusedMessages();
    // 1002 and -2, most significant byte first.
    const Bytes slot = Message("void NetEcho(void)", {0x00, 0x00, 0x03, 0xEA, 0xFF, 0xFE}) +
                       Message("void takeShorts()", {0xFF, 0xFE, 0x80, 0x00}) + CHAT;
    EXPECT_EQ(Run(slot), int32(slot.size()));
    EXPECT_NE(m_system.All().find("NetEcho 1002 -2\n"), std::string::npos) << m_system.All();
    EXPECT_EQ(Notes(), (std::vector<int>{-2, -32768}));
    EXPECT_EQ(qelNetProtocol::RefusedMessages(), refused);
    EXPECT_EQ(m_net.Role(), NETROLE_CLIENT);
}

TEST_F(ScriptMessage, AnEmptyDeclarationRunsNothing) {
    const int32 refused = qelNetProtocol::RefusedMessages();
    const Bytes slot = Message("", {}) + CHAT;
    EXPECT_EQ(Run(slot), int32(slot.size()));
    EXPECT_TRUE(Notes().empty());
    EXPECT_EQ(m_system.All().find("RunScriptMessage"), std::string::npos) << m_system.All();
    EXPECT_EQ(qelNetProtocol::RefusedMessages(), refused);
    EXPECT_EQ(m_net.Role(), NETROLE_CLIENT);
}

// Once a read runs past the message every later read gives 0, even one that
// would fit in what is left.
TEST_F(ScriptMessage, ReadsPastTheMessageGiveZeroFromThenOn) {
    Run(Message("void readPast()", {0, 0, 0, 9, 0x12, 0x34}));
    EXPECT_EQ(Notes(), (std::vector<int>{9, 0, 0}));
    EXPECT_EQ(m_net.Role(), NETROLE_CLIENT);
}

// What the function leaves unread goes with its message: even bytes that
// would read as a message of their own.
TEST_F(ScriptMessage, WhatTheFunctionLeavesIsSkipped) {
    const int32 refused = qelNetProtocol::RefusedMessages();
    const Bytes slot = Message("void takeNothing()", {0xFF, 0xFE}) + Message("void takeNothing()", CHAT) +
                       Message("void takeShorts()", {0, 3, 0, 4});
    EXPECT_EQ(Run(slot), int32(slot.size()));
    EXPECT_EQ(Notes(), (std::vector<int>{1, 1, 3, 4}));
    EXPECT_EQ(qelNetProtocol::RefusedMessages(), refused);
    EXPECT_EQ(m_net.Role(), NETROLE_CLIENT);
}

// A host reads past a script message (it runs only on clients) to the
// messages after it.
TEST_F(ScriptMessage, AHostSkipsAScriptMessageWhole) {
    m_net.SetRole(NETROLE_HOST);
    const int32 refused = qelNetProtocol::RefusedMessages();
    const Bytes slot = Message("void takeTwo()", {0xFF, 0xFE, 0, 0, 0, 0, 0, 0}) + CHAT;
    EXPECT_EQ(Run(slot), int32(slot.size()));
    EXPECT_TRUE(Notes().empty());
    EXPECT_EQ(qelNetProtocol::RefusedMessages(), refused);
}

}  // namespace scriptMessageTest
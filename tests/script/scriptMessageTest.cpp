// The host's script message on a client: the named core-module function
// runs and reads its own fields from the message's slot, so the message
// after it runs too; a declaration of another shape, or one the module does
// not have, is refused with a warning; an exception in the function ends the
// network game through the game's error, not the program.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/gameLoop.h"
#include "network/netProtocol.h"
#include "script/scriptTestSupport.h"
#include "support/sessionInRole.h"
#include "support/standInGame.h"

namespace {

using Bytes = std::vector<uint8>;

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Added to the core module once the test's functions exist.
const char* const MESSAGE_FUNCTIONS[] = {
    "void takeTwo(void) { note(readInt()); note(readInt()); }",
    "void takeOne(int n) { note(n); }",
    "int answer(void) { return 1; }",
    "void divide(void) { int zero = 0; note(1 / zero); }",
};

// The message being run's next int32, as the script's receive side reads it.
int Script_ReadInt() {
    qelPacketBuffer* slot = qelNetProtocol::ScriptReceiveBuffer();
    return slot ? slot->ReadInt32() : -1;
}

Bytes Message(const std::string& declaration, const Bytes& fields) {
    Bytes bytes = {NETCMD_SCRIPTMESSAGE, static_cast<uint8>(declaration.size())};
    bytes.insert(bytes.end(), declaration.begin(), declaration.end());
    bytes.insert(bytes.end(), fields.begin(), fields.end());
    return bytes;
}

// A chat line from the host: the message after the script's.
const Bytes CHAT = {NETCMD_CHATMESSAGE, 1, 2, 'o', 'k'};

class ScriptMessage : public ScriptTest {
protected:
    void SetUp() override {
        StartWith({{"scripts/main.txt", "void main(void) { }\n"}});
        RegisterNote();
        g_scriptManagerLocal.m_pEngine->RegisterGlobalFunction(
            "int readInt()", AngelScript::asFunctionPtr(Script_ReadInt), AngelScript::asCALL_CDECL);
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

TEST_F(ScriptMessage, ADeclarationOfAnotherShapeIsRefusedAndTheRestOfTheSlotGoes) {
    for (const char* declaration : {"void takeOne(int)", "int answer()", "void missing()", "not a declaration"}) {
        SCOPED_TRACE(declaration);
        m_system.Forget();
        const int32 refused = qelNetProtocol::RefusedMessages();
        const Bytes slot = Message(declaration, {0, 0, 0, 5}) + CHAT;
        EXPECT_EQ(Run(slot), int32(slot.size())) << "its fields cannot be told from the next message";
        EXPECT_EQ(qelNetProtocol::RefusedMessages(), refused + 1);
        EXPECT_TRUE(Notes().empty());
        EXPECT_NE(m_system.All().find(std::string("qelNetProtocol::RunScriptMessage: refused \"") + declaration),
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
    EXPECT_STREQ(messages[messages.Count() - 1].text, "Divide by zero");
    // The shared context still serves calls.
    Notes().clear();
    m_net.SetRole(NETROLE_CLIENT);
    m_game->m_pendingGameState = GAMESTATE_NONE;
    Run(Message("void takeTwo()", {0, 0, 0, 1, 0, 0, 0, 2}));
    EXPECT_EQ(Notes(), (std::vector<int>{1, 2}));
}

// A script that reads past its message leaves nothing to read: the slot is
// a bad one.
TEST_F(ScriptMessage, AScriptThatReadsPastTheSlotEndsTheClientsGame) {
    const int32 refused = qelNetProtocol::RefusedMessages();
    Run(Message("void takeTwo()", {0, 0, 0, 1}));
    EXPECT_EQ(qelNetProtocol::RefusedMessages(), refused + 1);
    EXPECT_EQ(m_net.Role(), NETROLE_LOCAL);
}

}  // namespace

// Running a received command slot: each message's fields are read by the
// table whatever the role, so the next opcode is always found; role and
// state decide only whether the message acts.

#include "network/netProtocol.h"

#include "game/gameLoop.h"
#include "network/netGameText.h"
#include "network/netMessageTable.h"
#include "network/network.h"

namespace Recv = qelNetProtocol::Recv;

namespace {

using receiver_t = bool (*)(int32 node, qelNetFields& in);

// The game-event receivers come with their own work: until then their
// messages are read and do nothing.
const receiver_t RECEIVERS[NETCMD_COUNT] = {
    Recv::GameSettings, Recv::ObjectListEntry,    Recv::SpawnObject, Recv::StartGame, Recv::NetTickRate,
    Recv::ChatMessage,  Recv::PrintMessage,       Recv::HudMessage,  Recv::Obituary,  Recv::PlayerConnected,
    Recv::NodePlayers,  Recv::PlayerDisconnected, Recv::NewGame,     Recv::EndGame,   Recv::ClientReady,
};

int32 s_refused = 0;

bool LoopChangePending() { return qelGame::cLocal && qelGame::cLocal->m_pendingGameState != GAMESTATE_NONE; }

// A peer that sends what cannot be run is not talked to any more: a client
// leaves the game, a host drops the node.
void BadCommand(int32 node, const qelStr& text) {
    s_refused++;
    NetGame_Printf("%s\n", text.c_str());
    if (g_pNetwork->IsClient()) {
        g_pNetwork->Shutdown();
    } else if (g_pNetwork->IsServer()) {
        g_pNetwork->DisconnectNode(node, text.c_str());
    }
}

void DropRest(int32 node, uint8 opcode, qelPacketBuffer& slot) {
    s_refused++;
    NetGame_Warning(
        "qelNetProtocol::DoCommand: %d bytes from %d dropped after command %d, whose length is not "
        "known here\n",
        slot.GetLength() - slot.GetPosition(), node, opcode);
    slot.Skip(slot.GetLength() - slot.GetPosition());
}

int32 NodePlayers(int32 node) {
    return g_pNetwork->IsNodeInUse(node) ? static_cast<int32>(g_pNetwork->NetNodes[node].players.Length()) : 0;
}

}  // namespace

int32 qelNetProtocol::RefusedMessages() { return s_refused; }

void qelNetProtocol::DoCommand(int32 node, qelPacketBuffer& slot) {
    while (slot.GetPosition() < slot.GetLength()) {
        if (LoopChangePending() || !g_pNetwork->IsNodeInUse(node)) return;
        const uint8 opcode = slot.ReadByte();
        if (opcode >= NETCMD_COUNT) {
            BadCommand(node, qelStr::Format("qelNetProtocol::DoCommand: bad command %i from %i", opcode, node));
            return;
        }
        if (!qelNetFields::LengthKnown(opcode)) {
            DropRest(node, opcode, slot);
            return;
        }
        qelNetFields fields;
        if (!fields.Read(opcode, slot, NodePlayers(node))) {
            BadCommand(node, qelStr::Format("qelNetProtocol::DoCommand: truncated command %i from %i", opcode, node));
            return;
        }
        if (!NetMessage_TakenHere(opcode) || !RECEIVERS[opcode]) continue;
        if (!RECEIVERS[opcode](node, fields)) {
            BadCommand(node,
                       qelStr::Format("qelNetProtocol::DoCommand: bad fields in command %i from %i", opcode, node));
            return;
        }
    }
}

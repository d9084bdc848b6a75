// Running a received command slot: each message's fields are read by the
// table whatever the role, so the next opcode is always found; role and
// state decide only whether the message acts.

#include "network/netProtocol.h"

#include <algorithm>
#include <new>
#include <utility>

#include "game/gameLoop.h"
#include "game/gameScriptCall.h"
#include "network/netGameText.h"
#include "network/netMessageTable.h"
#include "network/network.h"

namespace Recv = qelNetProtocol::Recv;

namespace {

using receiver_t = bool (*)(int32 node, qelNetFields& in);

// The script message and player input are run by DoCommand itself: their
// lengths are read, not fixed by the table.
const receiver_t RECEIVERS[NETCMD_COUNT] = {
    Recv::GameSettings,      Recv::ObjectListEntry,    Recv::SpawnObject,      Recv::StartGame,
    Recv::NetTickRate,       Recv::ChatMessage,        Recv::PrintMessage,     Recv::HudMessage,
    Recv::Obituary,          Recv::PlayerConnected,    Recv::NodePlayers,      Recv::PlayerDisconnected,
    Recv::NewGame,           Recv::EndGame,            Recv::ClientReady,      Recv::SimOnDamage,
    Recv::SimOnDeath,        Recv::RespawnPlayer,      Recv::SpawnParticle,    Recv::SpawnPickup,
    Recv::SpawnModdedWeapon, Recv::PickupObject,       Recv::RemoveObject,     nullptr,
    Recv::BeginIntermission, Recv::RoundReset,         Recv::RoundStart,       Recv::FragTagMonkey,
    Recv::GiveWeapon,        nullptr,                  Recv::AutoSwitchWeapon, Recv::SelectWeapon,
    Recv::PlayerOutOfPlay,   Recv::PlayerInPlay,       Recv::PlayerEliminated, Recv::SetTeam,
    Recv::TeamChangeRequest,
};

int32 s_refused = 0;
qelPacketBuffer* s_scriptSlot = nullptr;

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

bool Playing() { return qelGame::cLocal && qelGame::cLocal->m_gameState == GS_LEVEL; }

// A host in a level reads a client's input itself; anywhere else the
// message is read past by the field table.
bool RunsInput(uint8 opcode) { return opcode == NETCMD_PLAYERINPUT && g_pNetwork->IsServer() && Playing(); }

int32 NodePlayers(int32 node) {
    return g_pNetwork->IsNodeInUse(node) ? static_cast<int32>(g_pNetwork->NetNodes[node].players.Length()) : 0;
}

}  // namespace

int32 qelNetProtocol::RefusedMessages() { return s_refused; }

qelPacketBuffer* qelNetProtocol::ScriptReceiveBuffer() { return s_scriptSlot; }

// Never destroyed: scripts may write into it until the program ends, and
// its storage stays charged to the packet heap. Built in place on first use.
qelPacketBuffer& qelNetProtocol::ScriptSendBuffer() {
    alignas(qelPacketBuffer) static unsigned char storage[sizeof(qelPacketBuffer)];
    static qelPacketBuffer* buffer = new (storage) qelPacketBuffer(qelPacketBuffer::DEFAULT_SIZE);
    return *buffer;
}

// The payload's length travels with it: whatever the function reads, the
// next message starts where the host put it. A failing script ends the
// network game, not the program.
bool qelNetProtocol::RunScriptMessage(int32 node, qelPacketBuffer& slot) {
    const qelStr declaration = slot.ReadString();
    const int32 length = static_cast<uint16>(slot.ReadInt16());
    qelPacketBuffer payload(std::max(length, 1));
    if (slot.Error() || !slot.ReadBuffer(payload, length)) {
        BadCommand(node, qelStr::Format("qelNetProtocol::DoCommand: truncated command %i from %i",
                                        int32(NETCMD_SCRIPTMESSAGE), node));
        return false;
    }
    if (!NetMessage_TakenHere(NETCMD_SCRIPTMESSAGE) || declaration.IsEmpty()) return true;
    qelStr failure;
    gameScriptCall_t result = GAMESCRIPT_REFUSED;
    if (declaration.Length() > MAX_SCRIPT_DECLARATION) {
        failure = qelStr::Format("longer than %d bytes", MAX_SCRIPT_DECLARATION);
    } else {
        qelPacketBuffer* outer = std::exchange(s_scriptSlot, &payload);
        result = GameScript_CallPlain(declaration.c_str(), failure);
        s_scriptSlot = outer;
    }
    if (result == GAMESCRIPT_DONE) {
        if (payload.Error()) {
            NetGame_Warning("qelNetProtocol::RunScriptMessage: \"%s\" from %i read past the end of its %i bytes; "
                            "those reads gave 0\n",
                            declaration.c_str(), node, length);
        }
        return true;
    }
    if (result == GAMESCRIPT_REFUSED) {
        s_refused++;
        NetGame_Warning("qelNetProtocol::RunScriptMessage: refused \"%s\" from %i: %s\n", declaration.c_str(), node,
                        failure.c_str());
        return true;
    }
    s_refused++;
    if (qelGame::cLocal && qelGame::cLocal->m_gameState != GAMESTATE_NONE) {
        qelGame::cLocal->Error("%s\n", failure.c_str());
    } else {
        NetGame_Printf("%s\n", failure.c_str());
        g_pNetwork->Shutdown();
    }
    return false;
}

void qelNetProtocol::DoCommand(int32 node, qelPacketBuffer& slot) {
    while (slot.GetPosition() < slot.GetLength()) {
        if (LoopChangePending() || !g_pNetwork->IsNodeInUse(node)) return;
        const uint8 opcode = slot.ReadByte();
        if (opcode >= NETCMD_COUNT) {
            BadCommand(node, qelStr::Format("qelNetProtocol::DoCommand: bad command %i from %i", opcode, node));
            return;
        }
        if (RunsInput(opcode)) {
            g_pNetwork->ReadInput(node, slot);
            continue;
        }
        if (opcode == NETCMD_SCRIPTMESSAGE) {
            if (!qelNetProtocol::RunScriptMessage(node, slot)) return;
            continue;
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

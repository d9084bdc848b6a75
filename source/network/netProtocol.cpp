#include "network/netProtocol.h"

#include "framework/kstring.h"
#include "network/network.h"
#include "system/system.h"

namespace {

class qelSkippingExecutor : public qelNetCommandExecutor {
public:
    void DoCommand(int32 node, qelPacketBuffer& slot) override {
        skipped++;
        g_pSystem->DPrintf("qelNetProtocol::DoCommand: slot of %d bytes from node %d skipped (no receivers yet)\n",
                           slot.GetLength(), node);
        slot.Skip(slot.GetLength() - slot.GetPosition());
    }
    int32 skipped = 0;
};

qelSkippingExecutor s_skippingExecutor;
qelNetCommandExecutor* s_pExecutor = &s_skippingExecutor;

bool InRole(bool hostMay, bool clientMay) {
    return (hostMay && g_pNetwork->IsServer()) || (clientMay && g_pNetwork->IsClient());
}

}  // namespace

void qelNetProtocol::DoCommand(int32 node, qelPacketBuffer& slot) { s_pExecutor->DoCommand(node, slot); }

qelNetCommandExecutor* qelNetProtocol::SetCommandExecutor(qelNetCommandExecutor* executor) {
    qelNetCommandExecutor* previous = s_pExecutor;
    s_pExecutor = executor ? executor : &s_skippingExecutor;
    return previous == &s_skippingExecutor ? nullptr : previous;
}

int32 qelNetProtocol::SkippedSlots() { return s_skippingExecutor.skipped; }

qelPacketBuffer qelNetProtocol::CommandToMessage(const qelNetCommand& command) {
    qelPacketBuffer message;
    message.WriteByte(command.type);
    for (uint8 byte : command.data) message.WriteByte(byte);
    return message;
}

qelPacketBuffer qelNetProtocol::Send::ChatMessage(uint8 playerId, const qelStr& text) {
    qelPacketBuffer message;
    if (!InRole(true, true)) return message;
    message.WriteByte(NETCMD_CHATMESSAGE);
    message.WriteByte(playerId);
    message.WriteString(text);
    return message;
}

qelPacketBuffer qelNetProtocol::Send::PlayerDisconnected(uint8 node, const char* reason) {
    qelPacketBuffer message;
    if (!InRole(true, false)) return message;
    message.WriteByte(NETCMD_PLAYERDISCONNECTED);
    message.WriteByte(node);
    message.WriteString(qelStr(reason));
    return message;
}

qelPacketBuffer qelNetProtocol::Send::RemoveObject(int16 netID) {
    qelPacketBuffer message;
    if (!InRole(true, false)) return message;
    message.WriteByte(NETCMD_REMOVEOBJECT);
    message.WriteInt16(netID);
    return message;
}

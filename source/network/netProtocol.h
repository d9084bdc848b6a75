#pragma once
// The game messages as the reliable command stream sees them: the builders
// it needs of its own (chat, a dropped node), the one that turns the older
// builders' records into messages, and the executor of a received slot.

#include "core/types.h"
#include "network/mpGameSettings.h"
#include "network/packetbuff/packetBuffer.h"

class qelStr;

enum : uint8 {
    NETCMD_CHATMESSAGE = 5,
    NETCMD_PLAYERDISCONNECTED = 11,
    NETCMD_REMOVEOBJECT = 22,
};

// Runs the messages of a received slot from its read position.
class qelNetCommandExecutor {
public:
    virtual ~qelNetCommandExecutor() = default;
    virtual void DoCommand(int32 node, qelPacketBuffer& slot) = 0;
};

namespace qelNetProtocol {

// Runs the slot through the installed executor. Until the messages have
// their receivers, the default executor skips the slot whole and counts it.
void DoCommand(int32 node, qelPacketBuffer& slot);
// Installs an executor (null: the default one); answers the one it replaces.
qelNetCommandExecutor* SetCommandExecutor(qelNetCommandExecutor* executor);
// Slots the default executor skipped.
int32 SkippedSlots();

// The record of an older builder as a message: its opcode, then its bytes.
// A stand-in until every builder writes a packet buffer itself.
qelPacketBuffer CommandToMessage(const qelNetCommand& command);

namespace Send {
// Host or client: player id, text. Empty in the other roles.
qelPacketBuffer ChatMessage(uint8 playerId, const qelStr& text);
// Host: the node dropped and why. Empty in the other roles.
qelPacketBuffer PlayerDisconnected(uint8 node, const char* reason);
// Host: the NETID of an object removed from the game. Empty in the other roles.
qelPacketBuffer RemoveObject(int16 netID);
}  // namespace Send

}  // namespace qelNetProtocol

#pragma once
// The player input sections of the network messages: what a client writes
// for each of its local players into its input message, what the host reads
// of them, and the host's per-tick echo of every playing player's command.
// The network session frames the messages and calls these.

#include "core/types.h"

class qelPacketBuffer;
class qelPlayer;
struct qelPlayerCmd;

namespace netInput {

// The reasons the host drops a node whose input it cannot take.
inline constexpr const char* ILLEGAL_FLAG = "Illegal input flag";
inline constexpr const char* ILLEGAL_LENGTH = "Illegal input length";

// A client's section for a local slot: the slot's command, its flags (the
// alternate-ammo mode; a position report while clients move their own
// puppets and this one lives) and the report. Then the command is the
// player's own at once (client movement) or, for slot 0, goes to prediction
// with the inputs the host has not acknowledged.
void WriteLocalSection(qelPacketBuffer& buffer, int32 localSlot, int32 unacknowledged);

// One section as the host reads it; null, or the reason to drop the node.
const char* ReadSection(qelPacketBuffer& buffer, qelPlayerCmd& command);

// Every section of a node's message with the message's input number. A
// message newer than lastReceived queues one command on each player and
// moves lastReceived on; any section in error drops the node (the reason is
// returned) and queues nothing.
const char* ReceiveSections(qelPacketBuffer& buffer, int32 inputTic, qelPlayer* const* players, int32 count,
                            int32& lastReceived);

// The host's echo: for each player in play its number, command and
// alternate-ammo flag.
void WriteEcho(qelPacketBuffer& buffer);
// A client takes the remote players' commands and alternate-ammo modes; its
// own players' commands only while the host moves their puppets.
void ReadEcho(qelPacketBuffer& buffer);

}  // namespace netInput

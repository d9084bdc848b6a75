#pragma once
// The table of the game messages as the protocol's own files use it: who
// sends each message, the kinds of its fields in order, and the writer that
// every builder writes through, which holds each field to the table.
//
// Field kinds: 'b' byte, 'h' int16, 'i' int32, 'u' uint32, 'l' int64,
// 'f' float, 's' counted string, 'p' a byte count and that many player ids,
// 'd' the damage values (a mask byte and an int16 for each bit set).

#include "core/types.h"
#include "framework/kstring.h"
#include "math/quaternion.h"
#include "math/vector.h"
#include "network/packetbuff/packetBuffer.h"

enum netSender_t : uint8 {
    NETSENDER_HOST = 1,
    NETSENDER_CLIENT = 2,
    NETSENDER_BOTH = NETSENDER_HOST | NETSENDER_CLIENT,
};

struct netMessageInfo_t {
    const char* name;
    uint8 senders;  // netSender_t bits
    // Null where the length is not in the table (script messages, input).
    const char* fields;
};

// The entry of an opcode below NETCMD_COUNT.
const netMessageInfo_t& NetMessage_Info(uint8 opcode);
// This machine's role sends the message.
bool NetMessage_SentHere(uint8 opcode);
// This machine's role takes the message: the other side of its senders.
bool NetMessage_TakenHere(uint8 opcode);

// Writes one message into the protocol's scratch buffer, field by field in
// table order; Done answers a copy of it, or an empty buffer when this
// machine's role does not send the message.
class qelNetMessageWriter {
public:
    explicit qelNetMessageWriter(uint8 opcode);
    qelNetMessageWriter(const qelNetMessageWriter&) = delete;
    qelNetMessageWriter& operator=(const qelNetMessageWriter&) = delete;

    qelNetMessageWriter& Byte(uint8 value);
    qelNetMessageWriter& Int16(int16 value);
    qelNetMessageWriter& Int32(int32 value);
    qelNetMessageWriter& UInt32(uint32 value);
    qelNetMessageWriter& Int64(int64 value);
    qelNetMessageWriter& Float(float value);
    qelNetMessageWriter& Vec3(const qelVec3& value);
    qelNetMessageWriter& Quat(const qelQuat& value);
    qelNetMessageWriter& String(const qelStr& text);
    qelNetMessageWriter& PlayerList(const int32* ids, int32 count);
    qelNetMessageWriter& DamageValues(const float values[8]);
    qelPacketBuffer Done();

    // Value i of the damage values as it travels: truncated toward zero and
    // kept to its low 16 bits; 0 (absent) for a value that is not finite.
    static int16 DamageValue(float value);

private:
    void Expect(char kind);

    qelPacketBuffer& m_buffer;
    const char* m_kinds;
    int32 m_next = 0;
    bool m_sent;
};

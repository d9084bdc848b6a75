#pragma once
// The network layer's one byte buffer: every message, command block, delta
// frame and datagram is composed in one and read back from one. It fixes the
// wire encoding (big-endian scalars, 7-bit varints, counted strings) and
// keeps a sticky error flag in place of reporting each failure: once set,
// every read yields 0 and every write stores nothing until Clear, so a
// reader checks the flag once after a whole message.
//
// Its content comes from peers: every read stays inside the content, every
// write inside the storage, and every count is compared before it is used.

#include "core/types.h"

class qelStr;

class qelPacketBuffer {
public:
    // The size of one protocol message slot.
    static constexpr int32 DEFAULT_SIZE = 1196;
    // The most a compressed datagram may inflate to.
    static constexpr int32 MAX_INFLATED_SIZE = 1196;
    // The datagram type byte in front of a compressed stream.
    static constexpr uint8 COMPRESSED_TYPE = 10;
    // The longest varint: ten groups of 7 bits hold 64 bits.
    static constexpr int32 MAX_VARINT_BYTES = 10;

    qelPacketBuffer();
    // A size of 0 or less yields a buffer without storage, in error.
    explicit qelPacketBuffer(int32 nBufferSize);
    qelPacketBuffer(const qelPacketBuffer& other);
    qelPacketBuffer& operator=(const qelPacketBuffer& other);
    ~qelPacketBuffer();

    void Clear();
    void Resize(int32 size);
    void Rewind() { m_position = 0; }

    uint8 ReadByte();
    // The byte at the position without consuming it; 0 at the end.
    uint8 PeekByte() const;
    int16 ReadInt16();
    int32 ReadInt32();
    float ReadFloat();
    int64 ReadInt64();
    uint64 ReadVarInt();
    qelStr ReadString();
    // Replaces the destination's content with the next count bytes.
    bool ReadBuffer(qelPacketBuffer& dst, int32 count);

    bool WriteByte(uint8 value);
    bool WriteInt16(int16 value);
    bool WriteUInt16(uint16 value);
    // Overwrites two bytes of the content already written (a length known
    // only once what it counts is written); false when they are not there.
    bool OverwriteUInt16(int32 offset, uint16 value);
    bool WriteInt32(int32 value);
    bool WriteUInt32(uint32 value);
    bool WriteFloat(float value);
    bool WriteInt64(int64 value);
    bool WriteVarInt(uint64 value);
    bool WriteString(const qelStr& text);
    bool WriteString(const char* bytes, int32 count);
    // Stores the other buffer's whole content at the position.
    bool AppendBuffer(const qelPacketBuffer& other);

    static int32 VarIntSize(uint64 value);
    bool HasRoom(int32 count) const;
    bool SetData(const void* bytes, int32 count);
    bool CopyTo(void* memory) const;
    bool Skip(int32 count);

    // Replaces the content with the type byte and its zlib stream when that
    // is shorter; false (content unchanged) otherwise.
    bool Compress();
    // Inflates the content in place; false (content unchanged) when the
    // stream is corrupt or inflates past MAX_INFLATED_SIZE or the capacity.
    bool Decompress();
    // Appends the content as "%02X " per byte, the last one ending the line.
    void HexDump(qelStr& out) const;

    bool Error() const { return m_error; }
    // A writer that refuses a field sets the sticky error itself, so that
    // nothing written after it is sent either.
    void SetError() { m_error = true; }
    int32 GetCapacity() const { return m_capacity; }
    int32 GetLength() const { return m_length; }
    int32 GetPosition() const { return m_position; }
    const uint8* GetData() const { return m_pData; }

private:
    bool CanWrite(int64 count) const;
    bool CanRead(int64 count) const;
    bool PutBytes(const void* bytes, int32 count);
    bool TakeBytes(uint8* out, int32 count);
    uint64 TakeBigEndian(int32 count);
    bool PutBigEndian(uint64 value, int32 count);
    void ReplaceContent(const uint8* bytes, int32 count);
    void FreeStorage();

    int32 m_capacity;
    uint8* m_pData;
    int32 m_length;
    int32 m_position;
    bool m_error;
};

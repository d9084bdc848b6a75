#include "network/packetbuff/packetBuffer.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "core/assert.h"
#include "core/memHeap.h"
#include "framework/kstring.h"

namespace {

// A whole datagram, type byte included, is never longer than this.
constexpr int32 DATAGRAM_SIZE = 1200;
// Inflating stops here: a stream that would grow further is refused without
// being inflated to its end.
constexpr int32 INFLATE_ROOM = 2000;

// One deflate state per thread, reset for each datagram: zlib's one-call
// form builds and frees a quarter megabyte of state every time, which costs
// more than compressing a datagram. The stream is the same byte for byte.
class qelDeflater {
public:
    qelDeflater() { m_ready = deflateInit(&m_stream, Z_DEFAULT_COMPRESSION) == Z_OK; }
    ~qelDeflater() {
        if (m_ready) deflateEnd(&m_stream);
    }
    qelDeflater(const qelDeflater&) = delete;
    qelDeflater& operator=(const qelDeflater&) = delete;

    // False when the stream does not fit in outSize bytes.
    bool Compress(uint8* out, uLong& outSize, const uint8* in, uLong inSize) {
        if (!m_ready || deflateReset(&m_stream) != Z_OK) return false;
        m_stream.next_in = const_cast<Bytef*>(in);
        m_stream.avail_in = static_cast<uInt>(inSize);
        m_stream.next_out = out;
        m_stream.avail_out = static_cast<uInt>(outSize);
        if (deflate(&m_stream, Z_FINISH) != Z_STREAM_END) return false;
        outSize = m_stream.total_out;
        return true;
    }

private:
    z_stream m_stream = {};
    bool m_ready = false;
};

thread_local qelDeflater t_deflater;

}  // namespace

qelPacketBuffer::qelPacketBuffer() : qelPacketBuffer(DEFAULT_SIZE) {}

qelPacketBuffer::qelPacketBuffer(int32 nBufferSize)
    : m_capacity(0), m_pData(nullptr), m_length(0), m_position(0), m_error(true) {
    qelAssert(nBufferSize != 0);
    if (nBufferSize <= 0) return;
    // Zeroed, so that bytes skipped over and never written are not stale.
    m_pData = static_cast<uint8*>(QEL_CALLOC(static_cast<uint64>(nBufferSize), g_tagPacket));
    m_capacity = nBufferSize;
    m_error = m_pData == nullptr;
}

qelPacketBuffer::qelPacketBuffer(const qelPacketBuffer& other)
    : m_capacity(0), m_pData(nullptr), m_length(0), m_position(0), m_error(true) {
    *this = other;
}

qelPacketBuffer& qelPacketBuffer::operator=(const qelPacketBuffer& other) {
    if (this == &other) return *this;
    if (!other.m_pData) {
        // Nothing to copy: the copy is as unusable as its source.
        FreeStorage();
        m_capacity = 0;
        m_length = 0;
        m_position = 0;
        m_error = true;
        return *this;
    }
    m_pData = static_cast<uint8*>(QEL_REALLOC(m_pData, static_cast<uint64>(other.m_capacity), g_tagPacket));
    std::memcpy(m_pData, other.m_pData, static_cast<size_t>(other.m_capacity));
    m_capacity = other.m_capacity;
    m_length = other.m_length;
    m_position = other.m_position;
    m_error = other.m_error;
    return *this;
}

qelPacketBuffer::~qelPacketBuffer() { FreeStorage(); }

void qelPacketBuffer::FreeStorage() {
    if (m_pData) QEL_FREE(m_pData);
    m_pData = nullptr;
}

void qelPacketBuffer::Clear() {
    // A buffer that never got storage stays in error: nothing may be written.
    if (!m_pData) return;
    m_length = 0;
    m_position = 0;
    m_error = false;
}

void qelPacketBuffer::Resize(int32 size) {
    if (size == m_capacity) return;
    if (size < 0) {
        m_error = true;
        return;
    }
    if (size == 0) {
        FreeStorage();
    } else if (!m_pData) {
        m_pData = static_cast<uint8*>(QEL_CALLOC(static_cast<uint64>(size), g_tagPacket));
        m_length = 0;
        m_position = 0;
        m_error = m_pData == nullptr;
    } else {
        m_pData = static_cast<uint8*>(QEL_REALLOC(m_pData, static_cast<uint64>(size), g_tagPacket));
    }
    m_capacity = size;
    m_length = std::min(m_length, size);
    m_position = std::min(m_position, size);
}

// Counts are compared in 64 bits so that no count from a peer can wrap the
// sum past the limit.
bool qelPacketBuffer::CanWrite(int64 count) const {
    return !m_error && m_pData && count >= 0 && int64(m_position) + count <= int64(m_capacity);
}

bool qelPacketBuffer::CanRead(int64 count) const {
    return !m_error && count >= 0 && int64(m_position) + count <= int64(m_length);
}

bool qelPacketBuffer::HasRoom(int32 count) const { return CanWrite(count); }

bool qelPacketBuffer::PutBytes(const void* bytes, int32 count) {
    if (!CanWrite(count)) {
        m_error = true;
        return false;
    }
    if (count > 0) std::memmove(m_pData + m_position, bytes, static_cast<size_t>(count));
    m_position += count;
    // A write over content already there (after Rewind) must not push the
    // length past the storage.
    m_length = std::max(m_length, m_position);
    return true;
}

bool qelPacketBuffer::TakeBytes(uint8* out, int32 count) {
    if (!CanRead(count)) {
        m_error = true;
        return false;
    }
    std::memcpy(out, m_pData + m_position, static_cast<size_t>(count));
    m_position += count;
    return true;
}

uint64 qelPacketBuffer::TakeBigEndian(int32 count) {
    uint8 bytes[8];
    if (!TakeBytes(bytes, count)) return 0;
    uint64 value = 0;
    for (int32 i = 0; i < count; i++) value = (value << 8) | bytes[i];
    return value;
}

bool qelPacketBuffer::PutBigEndian(uint64 value, int32 count) {
    uint8 bytes[8];
    for (int32 i = count - 1; i >= 0; i--) {
        bytes[i] = static_cast<uint8>(value);
        value >>= 8;
    }
    return PutBytes(bytes, count);
}

uint8 qelPacketBuffer::ReadByte() { return static_cast<uint8>(TakeBigEndian(1)); }

uint8 qelPacketBuffer::PeekByte() const {
    if (m_position < 0 || m_position >= m_length) return 0;
    return m_pData[m_position];
}

int16 qelPacketBuffer::ReadInt16() { return static_cast<int16>(TakeBigEndian(2)); }

int32 qelPacketBuffer::ReadInt32() { return static_cast<int32>(TakeBigEndian(4)); }

float qelPacketBuffer::ReadFloat() {
    const uint32 bits = static_cast<uint32>(TakeBigEndian(4));
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// One take of eight bytes: the high half first, and nothing consumed when
// fewer than eight are left.
int64 qelPacketBuffer::ReadInt64() { return static_cast<int64>(TakeBigEndian(8)); }

uint64 qelPacketBuffer::ReadVarInt() {
    uint8 group = ReadByte();
    uint64 value = group & 0x7F;
    for (int32 i = 1; !m_error && (group & 0x80); i++) {
        // An eleventh group would shift past 64 bits: no writer makes one.
        if (i == MAX_VARINT_BYTES) m_error = true;
        if (m_error) break;
        group = ReadByte();
        value |= uint64(group & 0x7F) << (7 * i);
    }
    return m_error ? 0 : value;
}

qelStr qelPacketBuffer::ReadString() {
    const uint64 count = ReadVarInt();
    qelStr text;
    if (m_error || count > uint64(m_length) || !CanRead(static_cast<int64>(count))) {
        m_error = true;
        return text;
    }
    // Byte by byte: a string may hold any byte, NUL included.
    text.Reserve(static_cast<int32>(count) + 1, false);
    for (uint64 i = 0; i < count; i++) text += static_cast<char>(ReadByte());
    return text;
}

bool qelPacketBuffer::ReadBuffer(qelPacketBuffer& dst, int32 count) {
    if (&dst == this) {
        m_error = true;
        return false;
    }
    dst.Clear();
    if (count < 0 || count > dst.m_capacity || !dst.m_pData) {
        dst.m_error = true;
        m_error = true;
        return false;
    }
    if (!CanRead(count)) {
        m_error = true;
        return false;
    }
    dst.ReplaceContent(m_pData + m_position, count);
    m_position += count;
    return true;
}

void qelPacketBuffer::ReplaceContent(const uint8* bytes, int32 count) {
    if (count > 0) std::memmove(m_pData, bytes, static_cast<size_t>(count));
    m_length = count;
    m_position = 0;
}

bool qelPacketBuffer::WriteByte(uint8 value) { return PutBigEndian(value, 1); }
bool qelPacketBuffer::WriteInt16(int16 value) { return PutBigEndian(static_cast<uint16>(value), 2); }
bool qelPacketBuffer::WriteUInt16(uint16 value) { return PutBigEndian(value, 2); }
bool qelPacketBuffer::WriteInt32(int32 value) { return PutBigEndian(static_cast<uint32>(value), 4); }

bool qelPacketBuffer::OverwriteUInt16(int32 offset, uint16 value) {
    if (m_error || offset < 0 || offset > m_length - 2) return false;
    m_pData[offset] = static_cast<uint8>(value >> 8);
    m_pData[offset + 1] = static_cast<uint8>(value);
    return true;
}
bool qelPacketBuffer::WriteUInt32(uint32 value) { return PutBigEndian(value, 4); }

bool qelPacketBuffer::WriteFloat(float value) {
    uint32 bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return PutBigEndian(bits, 4);
}

bool qelPacketBuffer::WriteInt64(int64 value) { return PutBigEndian(static_cast<uint64>(value), 8); }

int32 qelPacketBuffer::VarIntSize(uint64 value) {
    int32 size = 1;
    for (; value >= 128; value >>= 7) size++;
    return size;
}

bool qelPacketBuffer::WriteVarInt(uint64 value) {
    uint8 bytes[MAX_VARINT_BYTES];
    int32 count = 0;
    for (; value >= 128; value >>= 7) bytes[count++] = static_cast<uint8>((value & 0x7F) | 0x80);
    bytes[count++] = static_cast<uint8>(value);
    return PutBytes(bytes, count);
}

bool qelPacketBuffer::WriteString(const qelStr& text) { return WriteString(text.c_str(), text.Length()); }

bool qelPacketBuffer::WriteString(const char* bytes, int32 count) {
    // Both parts or neither: the count is never written without its bytes.
    if (count < 0 || !CanWrite(int64(VarIntSize(static_cast<uint64>(count))) + count)) {
        m_error = true;
        return false;
    }
    return WriteVarInt(static_cast<uint64>(count)) && PutBytes(bytes, count);
}

bool qelPacketBuffer::AppendBuffer(const qelPacketBuffer& other) {
    return PutBytes(other.m_pData, other.m_length);
}

bool qelPacketBuffer::SetData(const void* bytes, int32 count) {
    Clear();
    if (!m_pData || count < 0 || count > m_capacity) {
        m_error = true;
        return false;
    }
    ReplaceContent(static_cast<const uint8*>(bytes), count);
    return true;
}

bool qelPacketBuffer::CopyTo(void* memory) const {
    if (m_length > 0) std::memcpy(memory, m_pData, static_cast<size_t>(m_length));
    return true;
}

bool qelPacketBuffer::Skip(int32 count) {
    if (!CanWrite(count)) {
        m_error = true;
        return false;
    }
    m_position += count;
    return true;
}

bool qelPacketBuffer::Compress() {
    if (!m_pData || m_length <= 0) return false;
    uint8 scratch[DATAGRAM_SIZE];
    scratch[0] = COMPRESSED_TYPE;
    uLong streamSize = static_cast<uLong>(std::min(m_capacity, DATAGRAM_SIZE) - 1);
    if (!t_deflater.Compress(scratch + 1, streamSize, m_pData, static_cast<uLong>(m_length))) return false;
    // Only worth sending when the type byte and the stream are shorter.
    if (1 + int64(streamSize) >= int64(m_length)) return false;
    ReplaceContent(scratch, 1 + static_cast<int32>(streamSize));
    m_position = m_length;
    return true;
}

bool qelPacketBuffer::Decompress() {
    if (!m_pData || m_length <= 0) return false;
    auto* block = static_cast<uint8*>(QEL_MALLOC(INFLATE_ROOM, g_tagPacket));
    uLongf inflated = INFLATE_ROOM;
    const bool inflatedWhole = uncompress(block, &inflated, m_pData, static_cast<uLong>(m_length)) == Z_OK;
    const int64 limit = std::min(MAX_INFLATED_SIZE, m_capacity);
    const bool fits = inflatedWhole && int64(inflated) <= limit;
    if (fits) ReplaceContent(block, static_cast<int32>(inflated));
    QEL_FREE(block);
    return fits;
}

void qelPacketBuffer::HexDump(qelStr& out) const {
    static const char DIGITS[] = "0123456789ABCDEF";
    for (int32 i = 0; i < m_length; i++) {
        out += DIGITS[m_pData[i] >> 4];
        out += DIGITS[m_pData[i] & 0x0F];
        out += i + 1 < m_length ? ' ' : '\n';
    }
}

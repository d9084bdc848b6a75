/*
 * Turns calls, hellos, status requests and answers into bytes and back. Encoders append fields to
 * a Writer, which puts the body length in front; decoders walk a received body with a Reader,
 * which checks each field against the bytes left. FrameAt reads the length prefix and tells
 * whether a whole body has arrived. The fields carry no tags, so each encoder and its decoder must
 * keep the same fields in the same order. A decoder that returns false may already have filled
 * part of its output.
 */
#include "social/online/onlineWire.h"

namespace qelOnline {

namespace {

// Wire-side bounds: an outside text or byte block is never longer than a
// message, and an event takes at least its fixed fields.
constexpr uint32 EVENT_FIXED_SIZE = 1 + 1 + 8 + 8 + 4 + 4;

// Builds one message in a buffer whose first four bytes wait for the length. Numbers go out lowest
// byte first through shifts, so the result does not depend on the machine's byte order: U32(258)
// appends 2, 1, 0, 0.
class Writer {
public:
    Writer() { m_bytes.resize(4); }  // room for the length

    void U8(uint8 value) { m_bytes.push_back(value); }
    void U32(uint32 value) {
        for (int32 shift = 0; shift < 32; shift += 8) m_bytes.push_back(static_cast<uint8>(value >> shift));
    }
    void U64(uint64 value) {
        for (int32 shift = 0; shift < 64; shift += 8) m_bytes.push_back(static_cast<uint8>(value >> shift));
    }
    void Text(const std::string& text) {
        U32(static_cast<uint32>(text.size()));
        m_bytes.insert(m_bytes.end(), text.begin(), text.end());
    }
    void Bytes(const std::vector<uint8>& bytes) {
        U32(static_cast<uint32>(bytes.size()));
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    }
    // The length counts the body without its own four bytes. The buffer is moved out, so a Writer
    // makes one message and is then used up.
    std::vector<uint8> Finish() {
        const uint32 size = static_cast<uint32>(m_bytes.size() - 4);
        for (int32 i = 0; i < 4; i++) m_bytes[i] = static_cast<uint8>(size >> (8 * i));
        return std::move(m_bytes);
    }

private:
    std::vector<uint8> m_bytes;
};

// Borrows the bytes, which must outlive it. m_at never passes m_size, because each read checks
// Left() first, so the subtraction in Left() cannot wrap. After a failed read the position may
// already be past a length field, so decoding has to stop there.
class Reader {
public:
    Reader(const uint8* bytes, size_t size) : m_bytes(bytes), m_size(size) {}

    bool U8(uint8& value) {
        if (Left() < 1) return false;
        value = m_bytes[m_at++];
        return true;
    }
    bool U32(uint32& value) {
        if (Left() < 4) return false;
        value = 0;
        for (int32 i = 0; i < 4; i++) value |= static_cast<uint32>(m_bytes[m_at++]) << (8 * i);
        return true;
    }
    bool U64(uint64& value) {
        if (Left() < 8) return false;
        value = 0;
        for (int32 i = 0; i < 8; i++) value |= static_cast<uint64>(m_bytes[m_at++]) << (8 * i);
        return true;
    }
    bool I64(int64& value) {
        uint64 bits = 0;
        if (!U64(bits)) return false;
        value = static_cast<int64>(bits);
        return true;
    }
    // The length is checked against what is left before anything is taken.
    bool Text(std::string& text) {
        uint32 length = 0;
        // Left() is taken after U32 has consumed the length, so it counts only bytes that can
        // belong to the text: a length of 5 with 3 bytes left is refused.
        if (!U32(length) || length > Left()) return false;
        text.assign(reinterpret_cast<const char*>(m_bytes + m_at), length);
        m_at += length;
        return true;
    }
    bool Bytes(std::vector<uint8>& bytes) {
        uint32 length = 0;
        if (!U32(length) || length > Left()) return false;
        bytes.assign(m_bytes + m_at, m_bytes + m_at + length);
        m_at += length;
        return true;
    }
    size_t Left() const { return m_size - m_at; }
    bool AtEnd() const { return m_at == m_size; }

private:
    const uint8* m_bytes;
    size_t m_size;
    size_t m_at = 0;
};

// Reads the fields in the order EncodeAnswer writes them. The kind is checked last, so an event
// with a kind above EVENT_LOST is refused even when all its fields were readable.
bool ReadEvent(Reader& reader, Event& event) {
    uint8 type = 0;
    uint8 kind = 0;
    if (!reader.U8(type) || !reader.U8(kind) || !reader.U64(event.first) || !reader.U64(event.second) ||
        !reader.U32(event.number) || !reader.Text(event.text)) {
        return false;
    }
    event.type = static_cast<listenerType_t>(type);
    event.kind = static_cast<eventKind_t>(kind);
    return kind <= EVENT_LOST;
}

bool ReadEvents(Reader& reader, std::vector<Event>& events) {
    uint32 count = 0;
    // An event takes at least 26 bytes, so the count is bounded before resize allocates anything:
    // with 60 bytes left, 60 / 26 allows 2 events and a count of 3 is refused. Dividing also
    // avoids the overflow that multiplying the count could cause.
    if (!reader.U32(count) || count > reader.Left() / EVENT_FIXED_SIZE) return false;
    events.resize(count);
    for (Event& event : events) {
        if (!ReadEvent(reader, event)) return false;
    }
    return true;
}

}  // namespace

// No element counts are sent for ids, numbers and texts, so both ends must be built with the same
// number of each in Request. Unused elements are sent as well.
std::vector<uint8> EncodeCall(Identity asUser, const Request& request) {
    Writer writer;
    writer.U8(request.op);
    writer.U64(asUser);
    for (Identity id : request.ids) writer.U64(id);
    for (int64 number : request.numbers) writer.U64(static_cast<uint64>(number));
    for (const std::string& text : request.texts) writer.Text(text);
    writer.Bytes(request.bytes);
    return writer.Finish();
}

// For the name "Ann" the body is 1 + (4 + 11) + (4 + 3) = 23 bytes, and the whole message 27.
std::vector<uint8> EncodeHello(const std::string& name) {
    Writer writer;
    writer.U8(WIRE_HELLO);
    writer.Text(WIRE_PROTOCOL);
    writer.Text(name);
    return writer.Finish();
}

// The body is the operation byte alone, so the message is 1, 0, 0, 0, 201.
std::vector<uint8> EncodeStatusRequest() {
    Writer writer;
    writer.U8(WIRE_STATUS);
    return writer.Finish();
}

// The first byte chooses between two layouts: 1 is followed by an error type and its text only, 0
// by the full result with its events.
std::vector<uint8> EncodeAnswer(const Answer& answer) {
    Writer writer;
    writer.U8(answer.failed ? 1 : 0);
    if (answer.failed) {
        writer.U8(static_cast<uint8>(answer.errorType));
        writer.Text(answer.errorMessage);
        return writer.Finish();
    }
    writer.U64(answer.id);
    // DecodeAnswer reads exactly numbers[0] and numbers[1], so a change in the size of this array
    // needs a change there too.
    for (int64 number : answer.numbers) writer.U64(static_cast<uint64>(number));
    writer.Text(answer.text);
    writer.Bytes(answer.bytes);
    writer.U32(static_cast<uint32>(answer.events.size()));
    for (const Event& event : answer.events) {
        writer.U8(static_cast<uint8>(event.type));
        writer.U8(event.kind);
        writer.U64(event.first);
        writer.U64(event.second);
        writer.U32(event.number);
        writer.Text(event.text);
    }
    return writer.Finish();
}

bool DecodeCall(const uint8* body, size_t size, Identity& asUser, Request& request, std::string& error) {
    Reader reader(body, size);
    uint8 op = 0;
    // After the first failed read the && chain skips the rest, so one test at the end covers all
    // fields.
    bool read = reader.U8(op) && reader.U64(asUser);
    for (Identity& id : request.ids) read = read && reader.U64(id);
    for (int64& number : request.numbers) read = read && reader.I64(number);
    for (std::string& text : request.texts) read = read && reader.Text(text);
    read = read && reader.Bytes(request.bytes);
    // Tested before the read result, so that an unknown operation is named as such, and so that
    // OperationName below gets only values under OP_COUNT. The hello and status bytes, 200 and
    // 201, are not handled here; the receiver must tell them apart by the first byte.
    if (op >= OP_COUNT) {
        error = "unknown operation " + std::to_string(op);
        return false;
    }
    // Bytes left over are refused like missing ones, which catches a peer whose layout has an
    // extra field.
    if (!read || !reader.AtEnd()) {
        error = "malformed call of " + std::string(OperationName(static_cast<op_t>(op)));
        return false;
    }
    request.op = static_cast<op_t>(op);
    return true;
}

// The protocol text is handed back without being compared to WIRE_PROTOCOL, so the caller decides
// whether it can talk to this peer.
bool DecodeHello(const uint8* body, size_t size, std::string& protocol, std::string& name, std::string& error) {
    Reader reader(body, size);
    uint8 op = 0;
    if (!reader.U8(op) || op != WIRE_HELLO || !reader.Text(protocol) || !reader.Text(name) || !reader.AtEnd()) {
        error = "malformed hello";
        return false;
    }
    return true;
}

bool DecodeAnswer(const uint8* body, size_t size, Answer& answer, std::string& error) {
    Reader reader(body, size);
    uint8 failed = 0;
    // Only 0 and 1 are accepted as the flag; any other value leaves read false, so neither layout
    // is tried and the answer is malformed.
    bool read = reader.U8(failed) && failed <= 1;
    answer.failed = failed != 0;
    if (read && answer.failed) {
        uint8 type = 0;
        read = reader.U8(type) && type <= ERROR_RUNTIME && reader.Text(answer.errorMessage);
        answer.errorType = static_cast<errorType_t>(type);
    } else if (read) {
        read = reader.U64(answer.id) && reader.I64(answer.numbers[0]) && reader.I64(answer.numbers[1]) &&
               reader.Text(answer.text) && reader.Bytes(answer.bytes) && ReadEvents(reader, answer.events);
    }
    if (!read || !reader.AtEnd()) {
        error = "malformed answer from the broker";
        return false;
    }
    return true;
}

// Needs four bytes before it can judge a length, and sets bodySize even for FRAME_BAD, which lets
// ReceiveMessage name the refused size.
frameState_t FrameAt(const uint8* bytes, size_t available, uint32& bodySize) {
    if (available < 4) return FRAME_INCOMPLETE;
    bodySize = 0;
    for (int32 i = 0; i < 4; i++) bodySize |= static_cast<uint32>(bytes[i]) << (8 * i);
    if (bodySize == 0 || bodySize > MAX_MESSAGE_SIZE) return FRAME_BAD;
    // With a length of 6, 9 available bytes are incomplete and 10 are ready. Bytes beyond the
    // frame do not matter, so a buffer may already hold the start of the next message.
    return available - 4 < bodySize ? FRAME_INCOMPLETE : FRAME_READY;
}

}  // namespace qelOnline

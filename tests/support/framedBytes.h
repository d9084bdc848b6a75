#pragma once
// Datagrams as a peer frames them, written here from the wire's description
// with zlib's CRC-32 as the oracle, never with the session's own framing:
// the CRC-32 big-endian, then the payload with byte i masked by key byte
// i mod 4, the most significant first. Strings as a peer writes them: a
// 7-bit varint count, low groups first, then the bytes.

#include <zlib.h>

#include <string>
#include <vector>

#include "core/types.h"

namespace framedbytes {

using Bytes = std::vector<uint8>;

inline uint32 ZlibCRC(const Bytes& bytes) {
    return static_cast<uint32>(crc32(0L, bytes.data(), static_cast<uInt>(bytes.size())));
}

inline void PutBigEndian(Bytes& out, uint32 value) {
    for (int32 shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8>(value >> shift));
}

inline Bytes Frame(const Bytes& payload, uint32 key) {
    Bytes out;
    PutBigEndian(out, ZlibCRC(payload));
    for (size_t i = 0; i < payload.size(); i++) out.push_back(payload[i] ^ static_cast<uint8>(key >> (24 - 8 * (i % 4))));
    return out;
}

// The payload of a framed datagram when its CRC holds under the key.
inline bool Unframe(const Bytes& datagram, uint32 key, Bytes& payload) {
    if (datagram.size() < 4) return false;
    payload.clear();
    for (size_t i = 4; i < datagram.size(); i++) {
        payload.push_back(datagram[i] ^ static_cast<uint8>(key >> (24 - 8 * ((i - 4) % 4))));
    }
    const uint32 crc = uint32(datagram[0]) << 24 | uint32(datagram[1]) << 16 | uint32(datagram[2]) << 8 | datagram[3];
    return crc == ZlibCRC(payload);
}

// A payload as its sender wrote it: one sent compressed (type 10, then zlib's
// stream) inflated back; empty when it does not inflate.
inline Bytes Inflated(const Bytes& payload) {
    if (payload.empty() || payload[0] != 10) return payload;
    Bytes plain(1200);
    uLongf size = plain.size();
    if (uncompress(plain.data(), &size, payload.data() + 1, static_cast<uLong>(payload.size() - 1)) != Z_OK) return {};
    plain.resize(size);
    return plain;
}

inline void PutString(Bytes& out, const std::string& text) {
    uint64 count = text.size();
    for (; count >= 128; count >>= 7) out.push_back(static_cast<uint8>((count & 0x7F) | 0x80));
    out.push_back(static_cast<uint8>(count));
    out.insert(out.end(), text.begin(), text.end());
}

// Reads what PutString wrote from the position on; false past the end.
inline bool TakeString(const Bytes& in, size_t& at, std::string& text) {
    uint64 count = 0;
    for (int32 shift = 0;; shift += 7) {
        if (at >= in.size() || shift > 63) return false;
        const uint8 b = in[at++];
        count |= uint64(b & 0x7F) << shift;
        if (!(b & 0x80)) break;
    }
    if (count > in.size() - at) return false;
    text.assign(in.begin() + static_cast<long>(at), in.begin() + static_cast<long>(at + count));
    at += count;
    return true;
}

}  // namespace framedbytes

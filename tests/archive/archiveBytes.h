/*
 * A chain of calls appends to one vector, which then serves as the expected bytes; BytesOf goes
 * the other way and copies an archive's buffer or a raw range into the same type, so both sides
 * meet in one comparison. The results are copies, so they stay usable after the archive changes.
 */
#pragma once
// Expected archive bytes written out by hand, and the bytes an archive holds.

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/blockArchive.h"
#include "core/chunkArchive.h"
#include "core/types.h"

using ByteVector = std::vector<uint8>;

// Builds little-endian test buffers: Words(2, 16) then Text("name") ...
class Bytes {
public:
    Bytes& Words(std::initializer_list<int32> words) {
        for (int32 word : words) {
            // The lowest byte goes first whatever the host's own byte order. Shifting the unsigned
            // value keeps negative words exact: -1 gives four 0xff bytes.
            for (int shift = 0; shift < 32; shift += 8) {
                m_bytes.push_back(static_cast<uint8>(static_cast<uint32>(word) >> shift));
            }
        }
        return *this;
    }
    // The characters and, unless told otherwise, the NUL.
    Bytes& Text(const std::string& text, bool withNul = true) {
        m_bytes.insert(m_bytes.end(), text.begin(), text.end());
        if (withNul) m_bytes.push_back(0);
        return *this;
    }
    Bytes& Raw(const ByteVector& bytes) {
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
        return *this;
    }
    Bytes& Zeros(int count) {
        m_bytes.insert(m_bytes.end(), static_cast<size_t>(count), 0);
        return *this;
    }
    // Zero bytes up to the next multiple of 8.
    Bytes& Pad() { return Zeros(static_cast<int>((8 - m_bytes.size() % 8) % 8)); }

    // Lets a chain initialise a ByteVector directly; in EXPECT_EQ, a template, no conversion is
    // applied, so tests call Get() there.
    operator ByteVector() const { return m_bytes; }
    ByteVector Get() const { return m_bytes; }

private:
    ByteVector m_bytes;
};

inline ByteVector BytesOf(const qelBlockArchive& archive) {
    void* data = nullptr;
    int32 size = 0;
    archive.GetData(&data, &size);
    const uint8* bytes = static_cast<const uint8*>(data);
    // A pointer that is still null gives an empty vector, so size is not used.
    return bytes ? ByteVector(bytes, bytes + size) : ByteVector();
}

inline ByteVector BytesOf(const qelChunkArchive& list) {
    void* data = nullptr;
    int32 size = 0;
    list.GetData(&data, &size);
    const uint8* bytes = static_cast<const uint8*>(data);
    return bytes ? ByteVector(bytes, bytes + size) : ByteVector();
}

inline ByteVector BytesOf(const void* data, int size) {
    const uint8* bytes = static_cast<const uint8*>(data);
    return ByteVector(bytes, bytes + size);
}

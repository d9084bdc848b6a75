/*
 * Appends values to a growing byte vector, lowest byte first, so I16(-1) gives FF FF and I32(1)
 * gives 01 00 00 00. The append calls return the object, so a file is one chain whose call order
 * is its layout. Header adds 44 bytes and checks no count against what the caller appends next.
 * The free functions work on finished vectors: reading a file in, picking out values, or
 * overwriting them in place without changing the size.
 */
#pragma once
// Builds ".anim" bytes field by field, independently of the engine's writer,
// and reads little-endian values back out of a file's bytes.

#include <bit>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

class AnimBytes {
public:
    AnimBytes& I32(int32_t v) { return U(static_cast<uint32_t>(v), 4); }
    AnimBytes& I16(int16_t v) { return U(static_cast<uint16_t>(v), 2); }
    AnimBytes& F(float v) { return U(std::bit_cast<uint32_t>(v), 4); }
    AnimBytes& Floats(std::initializer_list<float> values) {
        for (float v : values) F(v);
        return *this;
    }
    // An animation header: id, F, E, K, T, R, A, loop key scale, blend-in,
    // blend slopes, frame rate, loop frame.
    AnimBytes& Header(int32_t id, int32_t frames, int32_t entries, int32_t nodes, int32_t translations,
                      int32_t rotations, int32_t actions, int16_t loopFrame = 0) {
        I32(id).I32(frames).I32(entries).I32(nodes).I32(translations).I32(rotations).I32(actions);
        return F(1.0f).I16(2).I16(0).I16(0).F(15.0f).I16(loopFrame);
    }

    std::vector<uint8_t> bytes;

private:
    AnimBytes& U(uint32_t v, int count) {
        for (int i = 0; i < count; i++) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
};

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
    // at() throws std::out_of_range past the end. The casts come before the shifts because a byte
    // of 0x80 or more, shifted by 24 as an int, would reach the sign bit.
    return static_cast<uint32_t>(b.at(at)) | static_cast<uint32_t>(b.at(at + 1)) << 8 |
           static_cast<uint32_t>(b.at(at + 2)) << 16 | static_cast<uint32_t>(b.at(at + 3)) << 24;
}
inline int16_t I16At(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<int16_t>(b.at(at) | b.at(at + 1) << 8);
}
inline float FloatAt(const std::vector<uint8_t>& b, size_t at) { return std::bit_cast<float>(U32At(b, at)); }

inline void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) b.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
}
inline void PutI16(std::vector<uint8_t>& b, size_t at, int16_t v) {
    b.at(at) = static_cast<uint8_t>(static_cast<uint16_t>(v));
    b.at(at + 1) = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
}

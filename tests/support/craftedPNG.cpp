/*
 * Assembles PNG files in memory from length, type, data and CRC records. CraftedPNG writes a whole
 * file without comparing the header's fields with the raw bytes, so the two may disagree. The
 * other functions splice chunks into a finished file at fixed offsets, and PalettePNG combines
 * both steps.
 */
#include "support/craftedPNG.h"

#include <zlib.h>

namespace {

void PutBigEndian32(std::vector<uint8>& out, uint32 value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8>(value >> shift));
}

void PutChunk(std::vector<uint8>& out, const char* type, const std::vector<uint8>& data) {
    PutBigEndian32(out, static_cast<uint32>(data.size()));
    const size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    // The CRC covers the type and the data but not the length before them.
    const uLong crc = crc32(0, out.data() + typeAt, static_cast<uInt>(out.size() - typeAt));
    PutBigEndian32(out, static_cast<uint32>(crc));
}

}  // namespace

std::vector<uint8> CraftedPNG(uint32 width, uint32 height, uint8 bitDepth, uint8 colorType, bool interlaced,
                              const std::vector<uint8>& raw) {
    static const uint8 SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8> out(SIGNATURE, SIGNATURE + 8);
    std::vector<uint8> header;
    PutBigEndian32(header, width);
    PutBigEndian32(header, height);
    // The two zeros are the compression and filter methods, the only ones PNG defines.
    header.insert(header.end(), {bitDepth, colorType, 0, 0, static_cast<uint8>(interlaced ? 1 : 0)});
    PutChunk(out, "IHDR", header);
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8> packed(packedSize);
    compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), Z_BEST_COMPRESSION);
    // compress2 has replaced the upper bound in packedSize with the real length.
    packed.resize(packedSize);
    PutChunk(out, "IDAT", packed);
    PutChunk(out, "IEND", {});
    return out;
}

std::vector<uint8> ChunkBeforeHeader(const std::vector<uint8>& png, const char* type) {
    static const char TEXT[] = "key\0a chunk before the header";
    std::vector<uint8> chunk;
    // The size drops the closing null but keeps the one after "key".
    PutChunk(chunk, type, std::vector<uint8>(TEXT, TEXT + sizeof(TEXT) - 1));
    std::vector<uint8> out(png.begin(), png.begin() + 8);
    out.insert(out.end(), chunk.begin(), chunk.end());
    out.insert(out.end(), png.begin() + 8, png.end());
    return out;
}

std::vector<uint8> WithChunksAfterHeader(const std::vector<uint8>& png, const char* type,
                                         const std::vector<uint8>& data, int32 count) {
    // The signature (8 bytes) and the IHDR chunk (its length, type, 13 bytes and CRC).
    constexpr size_t HEADER_END = 8 + 4 + 4 + 13 + 4;
    std::vector<uint8> chunk;
    PutChunk(chunk, type, data);
    // The file must begin with the signature and a 13-byte IHDR, 33 bytes in all, or the splice
    // lands inside another chunk.
    std::vector<uint8> out(png.begin(), png.begin() + HEADER_END);
    for (int32 i = 0; i < count; i++) out.insert(out.end(), chunk.begin(), chunk.end());
    out.insert(out.end(), png.begin() + HEADER_END, png.end());
    return out;
}

std::vector<uint8> PalettePNG(uint32 width, uint32 height) {
    std::vector<uint8> raw;
    // Each row is a filter byte (0, no filter) and one index per pixel: a width of 3 gives 4
    // bytes.
    for (uint32 row = 0; row < height; row++) raw.insert(raw.end(), width + 1, 0);
    const std::vector<uint8> png = CraftedPNG(width, height, 8, 3, false, raw);
    // The palette has to stand before the IDAT chunk, so it goes right behind the header.
    return WithChunksAfterHeader(png, "PLTE", {255, 0, 0, 0, 0, 255}, 1);
}

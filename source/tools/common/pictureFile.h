#pragma once
// How the picture tools write their files: by the rule every tool keeps
// (system/outputFile.h), under a temporary name beside the target renamed
// into place, so a failed run leaves nothing half-made, and never over a
// folder or a file the user may not write. Pictures go out as PNG, or as
// the plain BMP the toolkit's reader takes (24 bits a pixel, uncompressed,
// rows bottom first, each padded to four bytes).

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <vector>

#include "renderer/image.h"
#include "system/outputFile.h"

// Writes through `write` (given the temporary path) and renames into place,
// making the target's folder when missing; false with errno saying why.
inline bool Tool_WriteFileInPlace(const std::filesystem::path& path,
                                  const std::function<bool(const char* temporary)>& write) {
    std::error_code error;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), error);
    const int32 failure = Sys_ReplaceFile(path.c_str(), write);
    errno = failure;
    return failure == 0;
}

inline bool Tool_WritePNGInPlace(const std::filesystem::path& path, const qelImage& image) {
    return Tool_WriteFileInPlace(path, [&image](const char* temporary) { return image.WritePNGFile(temporary); });
}

// The BMP file of a width x height picture; `texel` gives the RGB(A) bytes
// of a pixel by column and row, row 0 the top.
inline std::vector<uint8> Tool_BMPBytes(int32 width, int32 height,
                                        const std::function<const uint8*(int32 x, int32 row)>& texel) {
    constexpr uint32 HEADER = 54;
    const uint32 rowBytes = (static_cast<uint32>(width) * 3 + 3) & ~3u;
    const uint32 size = HEADER + rowBytes * static_cast<uint32>(height);
    std::vector<uint8> bytes(size, 0);
    auto put = [&bytes](uint32 at, uint32 value, int32 count) {
        for (int32 i = 0; i < count; i++) bytes[at + i] = static_cast<uint8>(value >> (8 * i));
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put(2, size, 4);
    put(10, HEADER, 4);
    put(14, 40, 4);  // the information header's size
    put(18, static_cast<uint32>(width), 4);
    put(22, static_cast<uint32>(height), 4);
    put(26, 1, 2);   // planes
    put(28, 24, 2);  // bits a pixel
    put(34, rowBytes * static_cast<uint32>(height), 4);
    put(38, 2835, 4);  // 72 dots an inch, both ways
    put(42, 2835, 4);
    for (int32 row = 0; row < height; row++) {
        uint8* out = bytes.data() + HEADER + static_cast<size_t>(height - 1 - row) * rowBytes;
        for (int32 x = 0; x < width; x++, out += 3) {
            const uint8* rgb = texel(x, row);
            out[0] = rgb[2];
            out[1] = rgb[1];
            out[2] = rgb[0];
        }
    }
    return bytes;
}

inline bool Tool_WriteBytesInPlace(const std::filesystem::path& path, const std::vector<uint8>& bytes) {
    return Tool_WriteFileInPlace(path, [&bytes](const char* temporary) {
        return Sys_WriteBytes(temporary, bytes.data(), bytes.size());
    });
}

// The TGA and BMP readers. Package files are outside input: every size the
// header gives is checked against the file before a byte is read, in size_t,
// and a header or data that does not fit refuses the file. Variants the
// engine does not read at all stay fatal.

#include <cstdlib>
#include <cstring>

#include "renderer/image.h"
#include "system/system.h"

namespace {

constexpr size_t TGA_HEADER = 18;
constexpr size_t BMP_HEADER = 54;
constexpr size_t BMP_PALETTE = 256 * 4;

uint16 U16(const uint8* p) { return static_cast<uint16>(p[0] | (p[1] << 8)); }
int16 S16(const uint8* p) { return static_cast<int16>(U16(p)); }
uint32 U32(const uint8* p) {
    return static_cast<uint32>(p[0]) | (static_cast<uint32>(p[1]) << 8) | (static_cast<uint32>(p[2]) << 16) |
           (static_cast<uint32>(p[3]) << 24);
}
int32 S32(const uint8* p) { return static_cast<int32>(U32(p)); }

// Fatal variants of the TGA image type, by type.
const char* UnsupportedTGAType(uint8 type) {
    switch (type) {
        case 3: return "grayscale images is not supported for %s";
        case 9: return "RLE indexed images is not supported for %s";
        case 10: return "RLE images is not supported for %s";
        case 11: return "RLE grayscale images is not supported for %s";
        default: return "%s has unknown tga type";
    }
}

}  // namespace

void qelImage::ReadTGA(const uint8* data, size_t size) {
    if (size < TGA_HEADER) return Refuse("file shorter than its header");
    const uint8 idLength = data[0];
    const uint8 type = data[2];
    const uint16 mapLength = U16(data + 5);
    const uint8 entrySize = data[7];
    const int16 width = S16(data + 12);
    const int16 height = S16(data + 14);
    const uint8 depth = data[16];

    size_t entryBytes = 0;
    if (type == 2) {
        if (depth != 24 && depth != 32) g_pSystem->Error("unknown pixel bit for %s", m_fileName);
    } else if (type == 1) {
        if (depth == 24) g_pSystem->Error("24 bits (indexed) is not supported for %s", m_fileName);
        if (depth == 32) g_pSystem->Error("32 bits (indexed) is not supported for %s", m_fileName);
        if (depth != 8) g_pSystem->Error("unknown pixel bit for %s", m_fileName);
        if (entrySize != 24 && entrySize != 32) {
            g_pSystem->Error("%i-bit color map not supported for %s", entrySize, m_fileName);
        }
        entryBytes = entrySize / 8;
    } else {
        g_pSystem->Error(UnsupportedTGAType(type), m_fileName);
    }
    if (!AcceptSize(width, height)) return;

    const size_t mapBytes = static_cast<size_t>(mapLength) * entryBytes;
    const size_t pixelBytes = type == 1 ? 1 : depth / 8;
    const size_t pixelsAt = TGA_HEADER + idLength + mapBytes;
    const size_t needed = static_cast<size_t>(width) * static_cast<size_t>(height) * pixelBytes;
    if (pixelsAt > size || needed > size - pixelsAt) return Refuse("pixel data past the end of the file");
    const uint8* map = data + TGA_HEADER + idLength;
    const uint8* pixels = data + pixelsAt;

    Resize(width, height);
    for (int32 r = 0; r < height; r++) {
        uint8* out = Pixel(0, height - 1 - r);
        for (int32 column = 0; column < width; column++, out += 4) {
            const uint8* in = pixels;
            size_t inBytes = pixelBytes;
            if (type == 1) {
                if (pixels[0] >= mapLength) return Refuse("colour-map index past the map");
                in = map + pixels[0] * entryBytes;
                inBytes = entryBytes;
            }
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            out[3] = inBytes == 4 ? in[3] : 255;
            pixels += pixelBytes;
        }
    }
}

void qelImage::ReadBMP(const uint8* data, size_t size) {
    if (size < BMP_HEADER) return Refuse("file shorter than its header");
    if (data[0] != 'B' || data[1] != 'M') {
        g_pSystem->Error("bitmap (%s) has unknown header ID ('BM' only supported\n", m_fileName);
    }
    if (U32(data + 30) != 0) g_pSystem->Error("compression not supported for bitmap (%s)\n", m_fileName);
    const uint16 bits = U16(data + 28);
    if (bits < 8) g_pSystem->Error("monochrome and 4-bit pixels not supported for bitmap (%s)\n", m_fileName);
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        g_pSystem->Error("bitmap (%s) has unknown pixel format (%i)\n", m_fileName, bits);
    }
    // The sign of the height (the row order) is not used; sizes are absolute.
    const int64 width = std::llabs(static_cast<int64>(S32(data + 18)));
    const int64 height = std::llabs(static_cast<int64>(S32(data + 22)));
    if (!AcceptSize(width, height)) return;

    const size_t pixelsAt = bits == 8 ? BMP_HEADER + BMP_PALETTE : BMP_HEADER;
    const size_t pixelBytes = bits / 8;
    const size_t rowBytes = (static_cast<size_t>(width) * pixelBytes + 3) & ~static_cast<size_t>(3);
    if (pixelsAt > size || rowBytes * static_cast<size_t>(height) > size - pixelsAt) {
        return Refuse("pixel data past the end of the file");
    }
    const uint8* palette = data + BMP_HEADER;

    Resize(static_cast<int32>(width), static_cast<int32>(height));
    for (int32 r = 0; r < m_pictureHeight; r++) {
        const uint8* in = data + pixelsAt + static_cast<size_t>(r) * rowBytes;
        uint8* out = Pixel(0, m_pictureHeight - 1 - r);
        for (int32 column = 0; column < m_pictureWidth; column++, in += pixelBytes, out += 4) {
            if (bits == 16) {
                // 5 bits per channel: red 10-14, green 5-9, blue 0-4.
                const uint16 v = U16(in);
                out[0] = static_cast<uint8>(((v >> 10) & 31) * 255 / 31);
                out[1] = static_cast<uint8>(((v >> 5) & 31) * 255 / 31);
                out[2] = static_cast<uint8>((v & 31) * 255 / 31);
                out[3] = 255;
                continue;
            }
            const uint8* bgr = bits == 8 ? palette + in[0] * 4 : in;
            out[0] = bgr[2];
            out[1] = bgr[1];
            out[2] = bgr[0];
            out[3] = bits == 32 ? in[3] : 255;
        }
    }
}

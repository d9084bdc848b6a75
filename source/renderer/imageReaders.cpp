// The TGA and BMP readers, and the size a header gives. Package files are outside input: every size the
// header gives is checked against the file before a byte is read, in size_t,
// and a header or data that does not fit refuses the file. Variants the
// engine's own data never holds stay fatal there; an author's picture read
// by a tool is read in those of them a paint program saves (grey and
// run-length TGA) and refused with a warning in the rest.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "renderer/image.h"
#include "system/system.h"

namespace {

constexpr size_t TGA_HEADER = 18;
constexpr size_t TGA_DESCRIPTOR = 17;
constexpr uint8 TGA_TOP_ORIGIN = 0x20;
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

struct tgaHeader_t {
    uint8 idLength;
    uint8 type;
    uint16 mapLength;
    uint8 entrySize;
    int16 width;
    int16 height;
    uint8 depth;
};

tgaHeader_t TGAHeader(const uint8* data) {
    return {data[0], data[2], U16(data + 5), data[7], S16(data + 12), S16(data + 14), data[16]};
}

bool IsRunLength(uint8 type) { return type >= 9 && type <= 11; }
// 1 indexed, 2 true colour, 3 grey, whether run-length or not.
uint8 PixelKind(uint8 type) { return IsRunLength(type) ? static_cast<uint8>(type - 8) : type; }

// The engine's own textures are uncompressed true colour or 8-bit indexed;
// anything else there is a fault in the game's data.
void FailOnEngineVariant(const tgaHeader_t& h, const char* name) {
    if (h.type == 2) {
        if (h.depth != 24 && h.depth != 32) g_pSystem->Error("unknown pixel bit for %s", name);
    } else if (h.type == 1) {
        if (h.depth == 24) g_pSystem->Error("24 bits (indexed) is not supported for %s", name);
        if (h.depth == 32) g_pSystem->Error("32 bits (indexed) is not supported for %s", name);
        if (h.depth != 8) g_pSystem->Error("unknown pixel bit for %s", name);
        if (h.entrySize != 24 && h.entrySize != 32) {
            g_pSystem->Error("%i-bit color map not supported for %s", h.entrySize, name);
        }
    } else {
        g_pSystem->Error(UnsupportedTGAType(h.type), name);
    }
}

// Why an author's picture of this variant is not read; null when it is.
const char* AuthorVariantRefusal(const tgaHeader_t& h) {
    switch (PixelKind(h.type)) {
        case 1:
            if (h.depth != 8) return "indexed pixels of other than 8 bits are not read";
            if (h.entrySize != 24 && h.entrySize != 32) {
                return "colour-map entries of other than 24 or 32 bits are not read";
            }
            return nullptr;
        case 2:
            return h.depth == 24 || h.depth == 32 ? nullptr : "colour pixels of other than 24 or 32 bits are not read";
        case 3: return h.depth == 8 || h.depth == 16 ? nullptr : "grey pixels of other than 8 or 16 bits are not read";
        default: return "the TGA image type is unknown";
    }
}

// The pixels in file order, stored one after another or as run-length
// packets (a byte whose high bit marks a run of one pixel repeated, its low
// seven bits the count less one, followed by the pixel or by that many
// pixels). A packet may run on across rows. Next() is null once the data
// ends before the pixel it asks for.
class tgaPixelReader {
public:
    tgaPixelReader(const uint8* at, const uint8* end, size_t pixelBytes, bool runLength)
        : m_at(at), m_end(end), m_pixelBytes(pixelBytes), m_bRunLength(runLength) {}

    const uint8* Next() {
        if (!m_bRunLength) return Take();
        if (m_left == 0) {
            if (m_at >= m_end) return nullptr;
            const uint8 packet = *m_at++;
            m_left = (packet & 0x7F) + 1;
            m_bRepeat = (packet & 0x80) != 0;
            if (m_bRepeat && !(m_pRepeated = Take())) return nullptr;
        }
        m_left--;
        return m_bRepeat ? m_pRepeated : Take();
    }

private:
    const uint8* Take() {
        if (static_cast<size_t>(m_end - m_at) < m_pixelBytes) return nullptr;
        const uint8* pixel = m_at;
        m_at += m_pixelBytes;
        return pixel;
    }

    const uint8* m_at;
    const uint8* m_end;
    size_t m_pixelBytes;
    bool m_bRunLength;
    int32 m_left = 0;
    bool m_bRepeat = false;
    const uint8* m_pRepeated = nullptr;
};

// A run-length packet gives at most 128 pixels and takes at least its byte
// and one pixel: a header that claims more than the file can give is
// refused before the picture is allocated.
bool FileCanHoldPixels(size_t pixels, size_t pixelBytes, size_t available, bool runLength) {
    if (!runLength) return pixels * pixelBytes <= available;
    return (pixels + 127) / 128 * (1 + pixelBytes) <= available;
}

}  // namespace

void qelImage::ReadTGA(const uint8* data, size_t size) {
    if (size < TGA_HEADER) return Refuse("file shorter than its header");
    const tgaHeader_t h = TGAHeader(data);
    if (!m_bAuthorPicture) {
        FailOnEngineVariant(h, m_fileName);
    } else if (const char* reason = AuthorVariantRefusal(h)) {
        return Refuse(reason);
    }
    if (!AcceptSize(h.width, h.height)) return;

    const uint8 kind = PixelKind(h.type);
    const bool runLength = IsRunLength(h.type);
    const size_t entryBytes = kind == 1 ? h.entrySize / 8 : 0;
    const size_t mapBytes = static_cast<size_t>(h.mapLength) * entryBytes;
    const size_t pixelBytes = h.depth / 8;
    const size_t pixelsAt = TGA_HEADER + h.idLength + mapBytes;
    const size_t count = static_cast<size_t>(h.width) * static_cast<size_t>(h.height);
    if (pixelsAt > size || !FileCanHoldPixels(count, pixelBytes, size - pixelsAt, runLength)) {
        return Refuse("pixel data past the end of the file");
    }
    const uint8* map = data + TGA_HEADER + h.idLength;
    tgaPixelReader pixels(data + pixelsAt, data + size, pixelBytes, runLength);

    // Bottom row first unless the descriptor's origin bit says top row first.
    const bool topFirst = (data[TGA_DESCRIPTOR] & TGA_TOP_ORIGIN) != 0;
    Resize(h.width, h.height);
    for (int32 r = 0; r < h.height; r++) {
        uint8* out = Pixel(0, topFirst ? r : h.height - 1 - r);
        for (int32 column = 0; column < h.width; column++, out += 4) {
            const uint8* in = pixels.Next();
            if (!in) return Refuse("pixel data past the end of the file");
            if (kind == 3) {
                out[0] = out[1] = out[2] = in[0];
                out[3] = pixelBytes == 2 ? in[1] : 255;
                continue;
            }
            size_t inBytes = pixelBytes;
            if (kind == 1) {
                if (in[0] >= h.mapLength) return Refuse("colour-map index past the map");
                in = map + in[0] * entryBytes;
                inBytes = entryBytes;
            }
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            out[3] = inBytes == 4 ? in[3] : 255;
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

namespace {

bool HeaderSize(int64 width, int64 height, int32& outWidth, int32& outHeight) {
    if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX) return false;
    outWidth = static_cast<int32>(width);
    outHeight = static_cast<int32>(height);
    return true;
}

}  // namespace

bool qelImage::ReadHeaderSize(const char* name, const uint8* data, size_t size, int32& width, int32& height) {
    switch (FileKindOfName(name)) {
        case fileKind_t::TGA:
            return size >= TGA_HEADER && HeaderSize(S16(data + 12), S16(data + 14), width, height);
        case fileKind_t::BMP:
            return size >= BMP_HEADER && data[0] == 'B' && data[1] == 'M' &&
                   HeaderSize(std::llabs(static_cast<int64>(S32(data + 18))),
                              std::llabs(static_cast<int64>(S32(data + 22))), width, height);
        case fileKind_t::PNG: {
            int64 sides[2] = {0, 0};
            return ReadPNGHeaderSides(data, size, sides[0], sides[1]) && HeaderSize(sides[0], sides[1], width, height);
        }
        case fileKind_t::UNKNOWN: break;
    }
    return false;
}

/*
 * Makes, converts and copies pictures in memory. New allocates cleared pixels and passes them to
 * FromPixels, which checks the layout and builds the surface around them, adding a palette for the
 * indexed format. Single pixels are read and written by moving their bytes as one packed value and
 * translating that value to or from a colour through the channel masks or the palette. Blits and
 * conversions between formats are built on this, one pixel at a time. BMP files are left to a
 * decoder that has to be installed first.
 */
#include "ui/toolkit/tkSurface.h"

#include <cstring>

#include "ui/toolkit/tkAlloc.h"
#include "ui/toolkit/tkCore.h"

namespace {

qelTkImageDecoder g_imageDecoder = nullptr;

bool ValidFormat(const qelTkPixelFormat& format) {
    const int32 bits = format.bitsPerPixel;
    return bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

bool ValidSide(int32 side) { return side >= 1 && side <= QEL_TK_SURFACE_MAX_SIDE; }

// Counts the zero bits below the mask: 0x00FF0000 gives 16. The test for an empty mask keeps the
// loop from running forever.
int32 MaskShift(uint32 mask) {
    int32 shift = 0;
    while (mask && !(mask & 1u)) {
        mask >>= 1;
        shift++;
    }
    return shift;
}

// A channel's value widened or narrowed to 8 bits.
uint8 ReadChannel(uint32 value, uint32 mask) {
    // A channel the format lacks reads as full, which makes pixels without an alpha mask opaque.
    if (!mask) return 255;
    const uint32 raw = (value & mask) >> MaskShift(mask);
    const uint32 max = mask >> MaskShift(mask);
    // Adding half of max rounds to the nearest value: with mask 0xF800 max is 31, and a raw 16
    // becomes (4080 + 15) / 31 = 132.
    return static_cast<uint8>((raw * 255 + max / 2) / max);
}

// The way back from ReadChannel: 132 under mask 0xF800 gives (4092 + 127) / 255 = 16, shifted up
// to 0x8000.
uint32 WriteChannel(uint8 channel, uint32 mask) {
    if (!mask) return 0;
    const uint32 max = mask >> MaskShift(mask);
    return ((channel * max + 127) / 255) << MaskShift(mask);
}

// Puts the lowest byte first whatever the machine's own byte order, and needs no alignment, which
// 24-bit pixels could not offer.
uint32 LoadPacked(const uint8* at, int32 bytes) {
    uint32 value = 0;
    for (int32 i = 0; i < bytes; i++) value |= static_cast<uint32>(at[i]) << (8 * i);
    return value;
}

void StorePacked(uint8* at, int32 bytes, uint32 value) {
    for (int32 i = 0; i < bytes; i++) at[i] = static_cast<uint8>(value >> (8 * i));
}

}  // namespace

qelTkSurface* qelTkSurface::New(int32 w, int32 h, const qelTkPixelFormat& format) {
    if (!ValidSide(w) || !ValidSide(h) || !ValidFormat(format)) {
        qelTkSetError("Bad surface %dx%d at %d bits", w, h, format.bitsPerPixel);
        return nullptr;
    }
    const int64 pitch = static_cast<int64>(w) * format.BytesPerPixel();
    const int64 bytes = pitch * h;
    uint8* pixels = static_cast<uint8*>(QEL_TK_MALLOC(static_cast<size_t>(bytes)));
    if (!pixels) return nullptr;
    memset(pixels, 0, static_cast<size_t>(bytes));
    qelTkSurface* surface = FromPixels(pixels, w, h, static_cast<int32>(pitch), format, true);
    // FromPixels takes the pixels over only when it succeeds, so after a failure they are still
    // New's to free.
    if (!surface) QEL_TK_FREE(pixels);
    return surface;
}

qelTkSurface* qelTkSurface::FromPixels(uint8* pixels, int32 w, int32 h, int32 pitch,
                                       const qelTkPixelFormat& format, bool adopt) {
    // The pitch may exceed the packed row, leaving padding at the end of each row, but may not
    // fall short of it.
    if (!pixels || !ValidSide(w) || !ValidSide(h) || !ValidFormat(format) ||
        static_cast<int64>(pitch) < static_cast<int64>(w) * format.BytesPerPixel()) {
        qelTkSetError("Bad surface %dx%d at %d bits", w, h, format.bitsPerPixel);
        return nullptr;
    }
    qelTkSurface* surface = static_cast<qelTkSurface*>(QEL_TK_MALLOC(sizeof(qelTkSurface)));
    if (!surface) return nullptr;
    *surface = {format, nullptr, w, h, pitch, pixels, 0, adopt};
    if (format.IsIndexed()) {
        surface->palette = static_cast<qelTkPalette*>(QEL_TK_MALLOC(sizeof(qelTkPalette)));
        if (!surface->palette) {
            QEL_TK_FREE(surface);
            return nullptr;
        }
        memset(surface->palette, 0, sizeof(qelTkPalette));
        surface->palette->count = 256;
        // The memset left alpha at 0 as well; this turns the entries into opaque black.
        for (qelTkColor& color : surface->palette->colors) color.a = 255;
    }
    if (format == QEL_TK_FORMAT_RGBA32) surface->flags |= QEL_TK_SURFACE_GL_TEXTURE;
    return surface;
}

qelTkSurface* qelTkSurface::FromBMP(const char* name, const uint8* data, size_t size) {
    if (!g_imageDecoder || !data) return nullptr;
    return g_imageDecoder(name, data, size);
}

void qelTkSurface::Free(qelTkSurface* surface) {
    if (!surface) return;
    // Pixels wrapped without adopt still belong to the caller and are left alone.
    if (surface->ownsPixels) QEL_TK_FREE(surface->pixels);
    QEL_TK_FREE(surface->palette);
    QEL_TK_FREE(surface);
}

qelTkSurface* qelTkSurface::ConvertTo(const qelTkPixelFormat& target) const {
    qelTkSurface* copy = New(w, h, target);
    if (!copy) return nullptr;
    // Has to come before the blit, which picks indices by searching the copy's palette.
    if (palette && copy->palette) *copy->palette = *palette;
    // Equal formats are copied as bytes, which keeps palette indices exactly. It goes row by row
    // because the copy is packed while the source may be padded: ten 24-bit pixels copy 30 bytes
    // even from rows 32 apart.
    if (format == target) {
        for (int32 y = 0; y < h; y++) {
            memcpy(copy->pixels + static_cast<size_t>(y) * copy->pitch, pixels + static_cast<size_t>(y) * pitch,
                   static_cast<size_t>(copy->pitch));
        }
    } else {
        qelTkBlitSurface(*this, nullptr, *copy, 0, 0);
    }
    return copy;
}

uint32 qelTkSurface::MapColor(qelTkColor color) const {
    if (!format.IsIndexed()) {
        return WriteChannel(color.r, format.rMask) | WriteChannel(color.g, format.gMask) |
               WriteChannel(color.b, format.bMask) | WriteChannel(color.a, format.aMask);
    }
    uint32 best = 0;
    // Above the largest possible distance, 3 * 255 * 255 = 195075, so the first entry is always
    // taken. Ties keep the lower index, and alpha does not count.
    int32 bestDistance = 0x7FFFFFFF;
    for (int32 i = 0; i < palette->count; i++) {
        const qelTkColor& entry = palette->colors[i];
        const int32 dr = entry.r - color.r, dg = entry.g - color.g, db = entry.b - color.b;
        const int32 distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = static_cast<uint32>(i);
        }
    }
    return best;
}

qelTkColor qelTkSurface::UnmapColor(uint32 value) const {
    if (format.IsIndexed()) {
        return value < static_cast<uint32>(palette->count) ? palette->colors[value] : qelTkColor{0, 0, 0, 255};
    }
    return {ReadChannel(value, format.rMask), ReadChannel(value, format.gMask), ReadChannel(value, format.bMask),
            ReadChannel(value, format.aMask)};
}

// x and y must lie inside the surface; the blit clips its rectangles before it calls this and
// PutPixel.
qelTkColor qelTkSurface::GetPixel(int32 x, int32 y) const {
    const int32 bytes = format.BytesPerPixel();
    const uint8* at = pixels + static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * bytes;
    return UnmapColor(LoadPacked(at, bytes));
}

void qelTkSurface::PutPixel(int32 x, int32 y, qelTkColor color) {
    const int32 bytes = format.BytesPerPixel();
    uint8* at = pixels + static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * bytes;
    StorePacked(at, bytes, MapColor(color));
}

void qelTkSurface::Fill(qelTkColor color) {
    for (int32 y = 0; y < h; y++) {
        for (int32 x = 0; x < w; x++) PutPixel(x, y, color);
    }
}

// Replaces the target's pixels, alpha included, without blending. A source 10 wide placed at x =
// -3 on a target 5 wide is cut to columns 3 to 7, which land at 0 to 4.
void qelTkBlitSurface(const qelTkSurface& source, const qelTkRect* sourceRect, qelTkSurface& target, int32 x,
                      int32 y) {
    qelTkRect from = sourceRect ? *sourceRect : qelTkRect{0, 0, source.w, source.h};
    // Clip the source rectangle to the source, moving the target corner along.
    if (from.x < 0) { from.w += from.x; x -= from.x; from.x = 0; }
    if (from.y < 0) { from.h += from.y; y -= from.y; from.y = 0; }
    // The left and top edges are clipped first, so the corner is no longer negative when the far
    // edges are measured from it.
    if (from.x + from.w > source.w) from.w = source.w - from.x;
    if (from.y + from.h > source.h) from.h = source.h - from.y;
    // Then the target rectangle to the target.
    if (x < 0) { from.x -= x; from.w += x; x = 0; }
    if (y < 0) { from.y -= y; from.h += y; y = 0; }
    if (x + from.w > target.w) from.w = target.w - x;
    if (y + from.h > target.h) from.h = target.h - y;
    // A rectangle wholly outside either surface has ended up with a width or height of zero or
    // less, so nothing is copied.
    for (int32 row = 0; row < from.h; row++) {
        for (int32 col = 0; col < from.w; col++) {
            target.PutPixel(x + col, y + row, source.GetPixel(from.x + col, from.y + row));
        }
    }
}

bool qelTkFlipPixelRows(uint8* pixels, int32 rows, int32 pitch) {
    if (!pixels || rows < 1 || pitch < 1) return false;
    uint8* spare = static_cast<uint8*>(QEL_TK_MALLOC(static_cast<size_t>(pitch)));
    if (!spare) return false;
    // Swaps rows from the outside in, padding included. With five rows, 0 and 4 then 1 and 3
    // change places and the middle one stays.
    for (int32 top = 0, bottom = rows - 1; top < bottom; top++, bottom--) {
        uint8* a = pixels + static_cast<size_t>(top) * pitch;
        uint8* b = pixels + static_cast<size_t>(bottom) * pitch;
        memcpy(spare, a, static_cast<size_t>(pitch));
        memcpy(a, b, static_cast<size_t>(pitch));
        memcpy(b, spare, static_cast<size_t>(pitch));
    }
    QEL_TK_FREE(spare);
    return true;
}

// Replaces any decoder set before; null makes FromBMP give null again.
void qelTkSetImageDecoder(qelTkImageDecoder decoder) { g_imageDecoder = decoder; }

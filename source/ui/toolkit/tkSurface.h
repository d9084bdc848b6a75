#pragma once
// Surfaces: pictures in memory that the toolkit draws into and hands to the
// driver as textures. A surface has a pixel format (8-bit palette, or 16, 24
// or 32 bits a pixel with a mask per channel), rows `pitch` bytes apart, top
// row first, and flags the driver reads.
//
// The standard format is 32-bit RGBA in the byte order OpenGL uploads (red
// in the lowest byte). Sides are 1..16384; every byte count is worked out in
// 64 bits before anything is allocated.

#include <cstddef>

#include "core/types.h"
#include "ui/toolkit/tkWidget.h"

constexpr int32 QEL_TK_SURFACE_MAX_SIDE = 16384;

// The texture made from the surface is out of date: the driver uploads it
// again and clears the flag.
constexpr uint32 QEL_TK_SURFACE_REGENERATE = 0x2;
// The pixels are in the standard format already; the driver uploads them
// without a converted copy.
constexpr uint32 QEL_TK_SURFACE_GL_TEXTURE = 0x4;

struct qelTkPalette {
    int32 count;
    qelTkColor colors[256];
};

struct qelTkPixelFormat {
    int32 bitsPerPixel;  // 8 (palette), 16, 24 or 32
    uint32 rMask;
    uint32 gMask;
    uint32 bMask;
    uint32 aMask;  // 0: opaque

    int32 BytesPerPixel() const { return (bitsPerPixel + 7) / 8; }
    bool IsIndexed() const { return bitsPerPixel == 8; }
    bool operator==(const qelTkPixelFormat&) const = default;
};

constexpr qelTkPixelFormat QEL_TK_FORMAT_RGBA32 = {32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000};
constexpr qelTkPixelFormat QEL_TK_FORMAT_INDEXED8 = {8, 0, 0, 0, 0};

struct qelTkSurface {
    qelTkPixelFormat format;
    qelTkPalette* palette;  // indexed surfaces only
    int32 w;
    int32 h;
    int32 pitch;
    uint8* pixels;
    uint32 flags;
    bool ownsPixels;

    // Cleared pixels (and a black palette of 256 for the indexed format);
    // null for a bad side, a bad format or when memory runs out.
    static qelTkSurface* New(int32 w, int32 h, const qelTkPixelFormat& format);
    static qelTkSurface* NewStandard(int32 w, int32 h) { return New(w, h, QEL_TK_FORMAT_RGBA32); }
    // Wraps pixels made elsewhere (rows `pitch` bytes apart); they are freed
    // with the surface through the toolkit's allocator when `adopt` is set.
    static qelTkSurface* FromPixels(uint8* pixels, int32 w, int32 h, int32 pitch, const qelTkPixelFormat& format,
                                    bool adopt);
    // A surface from the bytes of a BMP file (through the decoder a higher
    // layer installs); null when the bytes are not a readable BMP. The name
    // is for messages.
    static qelTkSurface* FromBMP(const char* name, const uint8* data, size_t size);
    static void Free(qelTkSurface* surface);

    qelTkSurface* Duplicate() const { return ConvertTo(format); }
    // A new surface in the format, every pixel converted.
    qelTkSurface* ConvertTo(const qelTkPixelFormat& target) const;

    qelTkColor GetPixel(int32 x, int32 y) const;
    void PutPixel(int32 x, int32 y, qelTkColor color);
    // The nearest palette entry for indexed surfaces.
    uint32 MapColor(qelTkColor color) const;
    qelTkColor UnmapColor(uint32 value) const;
    void Fill(qelTkColor color);
};

// Copies the source rectangle (the whole source when null) to (x, y) of the
// destination, converting the pixels; the parts outside either surface are
// left out.
void qelTkBlitSurface(const qelTkSurface& source, const qelTkRect* sourceRect, qelTkSurface& target, int32 x,
                      int32 y);

// Turns the rows of packed pixels upside down in place; false for a bad
// size.
bool qelTkFlipPixelRows(uint8* pixels, int32 rows, int32 pitch);

// The image decoder the toolkit reads BMP files through: fills a
// standard-format surface from the file bytes, or gives null. The renderer
// owns the decoders; the user-interface layer installs this hook.
using qelTkImageDecoder = qelTkSurface* (*)(const char* name, const uint8* data, size_t size);
void qelTkSetImageDecoder(qelTkImageDecoder decoder);

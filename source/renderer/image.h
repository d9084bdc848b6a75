#pragma once
// A decoded image: 8-bit RGB or RGBA pixels, rows bottom-up as OpenGL reads
// and uploads them. Screenshots and bug reports write it as PNG; textures
// are decoded into it.

#include <png.h>

#include <cstdio>

#include "core/types.h"

class qelImage {
public:
    qelImage() = default;
    // A zeroed image of the size.
    qelImage(int32 width, int32 height, int32 bytesPerPixel);
    ~qelImage();
    qelImage(const qelImage&) = delete;
    qelImage& operator=(const qelImage&) = delete;

    // A write structure whose errors come back as a false WritePNG instead
    // of ending the program; null when libpng cannot make one.
    static png_structp CreatePNGWriteStruct();
    static void DestroyPNGWriteStruct(png_structp png);

    // Writes the image to the open file as PNG, top row first; false when
    // libpng reports an error (the file then holds a partial image). The
    // write structure is the caller's; it cannot be reused after an error.
    bool WritePNG(FILE* file, png_structp png) const;
    // Decodes a PNG held in memory into RGBA; false when it is not a PNG
    // libpng can read.
    bool ReadPNG(const void* data, int32 size);

    void Allocate(int32 width, int32 height, int32 bytesPerPixel);
    void Free();

    int32 RowBytes() const { return m_width * m_bytesPerPixel; }
    int32 SizeInBytes() const { return RowBytes() * m_height; }

    int32 m_width = 0;
    int32 m_height = 0;
    int32 m_bytesPerPixel = 0;  // 3 or 4
    uint8* m_pPixels = nullptr;
};

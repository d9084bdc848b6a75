#pragma once
// The engine's in-memory picture: 8-bit RGBA (or RGB) pixels, rows one after
// another. Decoded from TGA, BMP and PNG files of the packages, captured from
// the back buffer or a render target, written as TGA or PNG, copied into
// other images and packed into atlases.
//
// Row order: BMP files are stored bottom-up, TGA files bottom-up unless their
// descriptor's origin bit (0x20) says top row first, and PNG top-down; the
// readers keep row 0 the top of the picture. Captures from the GPU hold
// the bottom row first; the PNG writer writes the last row first.

#include <png.h>

#include <atomic>
#include <cstddef>
#include <cstdio>

#include "core/types.h"

class qelStr;

// What a long PNG write reports and obeys, read and written from the writing
// thread while another looks on: after each row the row's pixels are added
// to pixelsWritten; once stop is set, the write ends before its next row
// and fails. Either may be null.
struct imageWriteWatch_t {
    std::atomic<int32>* pixelsWritten = nullptr;
    const std::atomic<uint8>* stop = nullptr;
};

class qelRHIRenderTarget;

class qelImage {
public:
    // Sides above this are refused by the readers.
    static constexpr int32 MAX_SIDE = 16384;
    static constexpr int32 FILE_NAME_SIZE = 512;

    // No pixels; has alpha.
    qelImage() = default;
    // Stored size the power-of-two rounding of each side, zeroed pixels.
    qelImage(int32 width, int32 height);
    // Wraps foreign pixels (stored size rounded as above); never frees them.
    qelImage(uint8* data, int32 width, int32 height);
    ~qelImage();
    qelImage(const qelImage&) = delete;
    qelImage& operator=(const qelImage&) = delete;

    // The least power of two >= size (0 gives 1); 2^30 or more stays as it is.
    static int32 RoundToPowerOfTwo(int32 size);

    // Zeroed pixels of the stored size, 4 or 3 bytes each by has alpha.
    void Allocate();
    // As the sized constructor, on an existing image.
    void Resize(int32 width, int32 height);
    void Free();

    enum class fileKind_t { UNKNOWN, TGA, BMP, PNG };
    // The reader a name asks for: its last extension, ".tga", ".bmp" or
    // ".png" (case-sensitive), looked for after its last folder separator.
    static fileKind_t FileKindOfName(const char* name);
    // The picture's size as the file's header gives it, read without
    // decoding; false when the data is too short for its header, is not of
    // the name's kind or gives a side of 0 or less. A PNG's header is read
    // by the decoder's own reader, set as the decoder sets it, so the two
    // agree on where its IHDR chunk may stand (after ancillary chunks, which
    // both skip but for the transparency table, never after a critical one).
    static bool ReadHeaderSize(const char* name, const uint8* data, size_t size, int32& width, int32& height);

    // Decodes the package file by its name's kind. A file that cannot be
    // read, or whose header or data does not fit, leaves the image empty
    // (the latter with a warning).
    void LoadFromFile(const char* name);
    // The same from bytes in memory.
    void Decode(const char* name, const uint8* data, size_t size);

    // The whole window at its exact size, bottom row first.
    void CaptureBackBuffer(bool alpha);
    void CaptureRenderTarget(qelRHIRenderTarget* target, int32 selector);

    // Uncompressed true-colour TGA; false when the file cannot be written.
    bool WriteTGA(FILE* file) const;
    // A write structure whose errors come back as a false WritePNG instead
    // of ending the program; null when libpng cannot make one.
    static png_structp CreatePNGWriteStruct();
    static void DestroyPNGWriteStruct(png_structp png);
    // Writes the image as an 8-bit PNG, its last row first; false when
    // libpng reports an error or the watch's stop was set. The write
    // structure stays the caller's.
    bool WritePNG(FILE* file, png_structp png, const imageWriteWatch_t* watch = nullptr) const;
    // The same with a write structure of its own.
    bool WritePNG(FILE* file, const imageWriteWatch_t* watch = nullptr) const;
    // Writes the image as a PNG file at a disk path; false when the file
    // cannot be opened, written or closed, or the write was stopped.
    bool WritePNGFile(const char* path, const imageWriteWatch_t* watch = nullptr) const;

    // Copies a block of pixels to (x, y); the part outside the stored size
    // is left out. A destination pixel that already has alpha is kept.
    void Blit(const uint8* source, int32 x, int32 y, int32 width, int32 height, bool sourceHasAlpha);
    void Blit(const qelImage& source, int32 x, int32 y);
    // Finds a free place with a 4-pixel margin, blits the block there and
    // returns its corner; false when it does not fit.
    bool Pack(const uint8* source, int32 width, int32 height, bool sourceHasAlpha, int32& x, int32& y);
    bool Pack(const qelImage& source, int32& x, int32& y);

    void MirrorHorizontally();
    void FlipVertically();

    bool IsEmpty() const { return m_pData == nullptr; }
    int32 BytesPerPixel() const { return m_hasAlpha ? 4 : 3; }
    size_t RowBytes() const { return static_cast<size_t>(m_width) * static_cast<size_t>(BytesPerPixel()); }
    size_t SizeInBytes() const { return RowBytes() * static_cast<size_t>(m_height); }
    uint8* Pixel(int32 x, int32 y) { return m_pData + static_cast<size_t>(y) * RowBytes() + static_cast<size_t>(x) * BytesPerPixel(); }

    uint8* m_pData = nullptr;
    int32 m_width = 0;  // stored size
    int32 m_height = 0;
    int32 m_pictureWidth = 0;  // the picture's own size
    int32 m_pictureHeight = 0;
    int32 m_hasAlpha = 1;
    char m_fileName[FILE_NAME_SIZE] = {};
    int32* m_pAllocBlocks = nullptr;  // packed height per stored column
    bool m_bOwnsData = false;
    // Whether the picture is an author's, read by a tool: a palette PNG is
    // read (as RGBA), grey and run-length TGAs are read, and a variant the
    // readers do not know is refused with a warning. The game's own packed
    // textures never hold these: there a palette PNG (which a mod may bring)
    // is refused with a warning, and an unread TGA variant stays a fatal
    // error; the tools that read pictures as editors save them set it before
    // loading.
    bool m_bAuthorPicture = false;
    // Where a decoder off the main thread has its refusals written, the
    // whole warning line each, instead of printing them: the console is the
    // main thread's. Null: printed.
    qelStr* m_pRefusals = nullptr;

    // Stored size = picture size = the given size, zeroed pixels (4 or 3
    // bytes each by alpha): a picture whose sides are not rounded, such as
    // a lookup table.
    void AllocateExact(int32 width, int32 height, bool alpha);

private:
    // Refuses the file with a warning naming it and leaves the image empty.
    void Refuse(const char* reason);
    // The warning, printed or kept in m_pRefusals.
    void Warn(const qelStr& line);
    void ReadTGA(const uint8* data, size_t size);
    void ReadBMP(const uint8* data, size_t size);
    void ReadPNG(const uint8* data, size_t size);
    // The sides a PNG's IHDR chunk gives, read as the decoder reads them;
    // false where the decoder would refuse the chunks before the picture.
    static bool ReadPNGHeaderSides(const uint8* data, size_t size, int64& width, int64& height);
    // The picture's size checked against the limits; false after Refuse.
    bool AcceptSize(int64 width, int64 height);
};

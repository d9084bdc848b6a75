// PNG through libpng. libpng reports an error by jumping back to the setjmp
// of the call that failed: the functions holding a setjmp hold no object
// with a destructor, and nothing they change after it is read afterwards.
// Decoding reads from memory with the cursor in libpng's io pointer, and
// every variant is turned into 8-bit RGBA.

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "core/assert.h"
#include "core/memHeap.h"
#include "framework/kstring.h"
#include "renderer/image.h"
#include "system/system.h"

namespace {

// Deflate codes a run of 258 bytes in two bits at best, so no compressed
// byte ever gives more than 1032 bytes back.
constexpr uint64 DEFLATE_MOST_OUT_PER_BYTE = 1032;

struct pngSource_t {
    const uint8* data;
    size_t size;
    size_t position;
};

// A write's file and watch, as libpng's io pointer.
struct pngTarget_t {
    FILE* file;
    const imageWriteWatch_t* watch;
    int32 rowPixels;
};

struct pngHeader_t {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int colorType = 0;
    // The rows as the file stores them, before any transform.
    uint64 fileRowBytes = 0;
    bool interlaced = false;
};

// The error pointer, when set, is the reading image's kept refusals.
// The jump skips this frame's destructors: the line is gone before it.
void PNGError(png_structp png, png_const_charp message) {
    {
        const qelStr line = qelStr::Format("libpng: %s\n", message ? message : "error");
        auto* refusals = static_cast<qelStr*>(png_get_error_ptr(png));
        if (refusals) {
            *refusals += line;
        } else {
            g_pSystem->Warning("%s", line.c_str());
        }
    }
    png_longjmp(png, 1);
}

void PNGWarning(png_structp, png_const_charp) {}

// Data that ends early fails the load instead of being read past.
void ReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
    auto* source = static_cast<pngSource_t*>(png_get_io_ptr(png));
    if (length > source->size - source->position) png_error(png, "file ends early");
    std::memcpy(out, source->data + source->position, length);
    source->position += length;
}

// The chunks before the picture data; false on a libpng error.
bool ReadPNGInfo(png_structp png, png_infop info) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_info(png, info);
    return true;
}

// Transforms to 8-bit RGBA and the size; false on a libpng error. A
// palette picture is left as it is unless it may be expanded.
bool ReadPNGHeader(png_structp png, png_infop info, bool expandPalette, pngHeader_t* header) {
    if (setjmp(png_jmpbuf(png))) return false;
    header->colorType = png_get_color_type(png, info);
    if (header->colorType == PNG_COLOR_TYPE_PALETTE && !expandPalette) return true;
    header->fileRowBytes = png_get_rowbytes(png, info);
    // A palette's entries become RGB and its transparency table alpha.
    const bool palette = header->colorType == PNG_COLOR_TYPE_PALETTE;
    const bool transparencyTable = palette && png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (palette) png_set_palette_to_rgb(png);
    if (transparencyTable) png_set_tRNS_to_alpha(png);
    header->interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    png_set_strip_16(png);
    png_set_interlace_handling(png);
    if (header->colorType == PNG_COLOR_TYPE_GRAY || header->colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
        png_set_expand_gray_1_2_4_to_8(png);
        png_set_gray_to_rgb(png);
    }
    if (!(header->colorType & PNG_COLOR_MASK_ALPHA) && !transparencyTable) png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    header->colorType = png_get_color_type(png, info);
    header->width = png_get_image_width(png, info);
    header->height = png_get_image_height(png, info);
    return true;
}

// The header's rows must be able to come out of the file's compressed data:
// a few bytes that claim a huge picture are refused before its pixel block
// is taken. Every stored row holds its pixels and a filter byte; the seven
// passes of an interlaced image hold every pixel once, their rows rounded
// up to whole bytes, so at least a row less a byte per row. The whole file
// stands in for the compressed data, which is part of it.
bool FileCanHoldRows(const pngHeader_t& header, size_t fileSize) {
    const uint64 leastPerRow = header.interlaced ? header.fileRowBytes - 1 : header.fileRowBytes + 1;
    const uint64 leastDecompressed = leastPerRow * header.height;
    return leastDecompressed <= static_cast<uint64>(fileSize) * DEFLATE_MOST_OUT_PER_BYTE;
}

bool ReadPNGRows(png_structp png, png_infop info, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_image(png, rows);
    png_read_end(png, info);
    return true;
}

void WriteToFile(png_structp png, png_bytep data, png_size_t length) {
    auto* target = static_cast<pngTarget_t*>(png_get_io_ptr(png));
    if (std::fwrite(data, 1, length, target->file) != length) png_error(png, "Write Error");
}

void FlushFile(png_structp png) { std::fflush(static_cast<pngTarget_t*>(png_get_io_ptr(png))->file); }

// Counts the row written and, once a stop is asked for, leaves the write as
// an error would but without a message: nothing went wrong.
void RowWritten(png_structp png, png_uint_32, int) {
    const auto* target = static_cast<const pngTarget_t*>(png_get_io_ptr(png));
    const imageWriteWatch_t& watch = *target->watch;
    if (watch.pixelsWritten) watch.pixelsWritten->fetch_add(target->rowPixels);
    if (watch.stop && watch.stop->load()) png_longjmp(png, 1);
}

bool WriteRows(png_structp png, png_infop info, pngTarget_t* target, png_bytepp rows, int32 width, int32 height,
               int colorType) {
    png_set_write_fn(png, target, WriteToFile, FlushFile);
    png_set_write_status_fn(png, target->watch ? RowWritten : nullptr);
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, colorType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, info);
    return true;
}

png_bytepp RowTable(uint8* pixels, size_t rowBytes, int32 height, bool lastFirst) {
    auto* rows = static_cast<png_bytepp>(QEL_MALLOC(sizeof(png_bytep) * static_cast<size_t>(height > 0 ? height : 1), g_tagStatic));
    for (int32 i = 0; i < height; i++) {
        const int32 row = lastFirst ? height - 1 - i : i;
        rows[i] = pixels + static_cast<size_t>(row) * rowBytes;
    }
    return rows;
}

// Every reader reads only the chunks the picture needs: the ancillary
// chunks other than the transparency table (texts, colour profiles,
// gamma, ...) change nothing here, and a file can carry any number of
// compressed texts that libpng would inflate and keep, each up to its
// chunk limit. They are skipped unread, their CRC still checked, as are
// ancillary chunks libpng does not know.
void SkipUnusedChunks(png_structp png) { png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1); }

// A header probe says nothing: the decoder names what is wrong.
void QuietError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

}  // namespace

bool qelImage::ReadPNGHeaderSides(const uint8* data, size_t size, int64& width, int64& height) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, QuietError, PNGWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    pngSource_t source = {data, size, 0};
    png_set_read_fn(png, &source, ReadFromMemory);
    // Any side the format can give: the caller judges it against its limits.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    SkipUnusedChunks(png);
    const bool read = ReadPNGInfo(png, info);
    width = read ? png_get_image_width(png, info) : 0;
    height = read ? png_get_image_height(png, info) : 0;
    png_destroy_read_struct(&png, &info, nullptr);
    return read;
}

void qelImage::ReadPNG(const uint8* data, size_t size) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, m_pRefusals, PNGError, PNGWarning);
    if (!png) g_pSystem->Error("Failed to create png read struct");
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        g_pSystem->Error("Failed to create png info struct");
    }
    pngSource_t source = {data, size, 0};
    png_set_read_fn(png, &source, ReadFromMemory);
    // The sides are judged here, not by libpng: its refusal of a side past
    // the limit names neither the side nor the limit.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    SkipUnusedChunks(png);

    const bool infoRead = ReadPNGInfo(png, info);
    if (infoRead && !AcceptSize(png_get_image_width(png, info), png_get_image_height(png, info))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return;
    }
    pngHeader_t header;
    const bool headerRead = infoRead && ReadPNGHeader(png, info, m_bAuthorPicture, &header);
    // The game's own pictures hold no palette; one in a mod's files is
    // refused as a damaged picture is, never the end of the game.
    if (headerRead && header.colorType == PNG_COLOR_TYPE_PALETTE) {
        png_destroy_read_struct(&png, &info, nullptr);
        return Refuse("Paletted PNGs is not yet supported");
    }
    if (!headerRead || !FileCanHoldRows(header, size)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return Refuse(headerRead ? "file too short for the rows its header gives" : "not a PNG that can be read");
    }
    qelAssert(header.colorType == PNG_COLOR_TYPE_RGB_ALPHA);
    AllocateExact(static_cast<int32>(header.width), static_cast<int32>(header.height), true);
    png_bytepp rows = RowTable(m_pData, RowBytes(), m_height, false);
    const bool read = ReadPNGRows(png, info, rows);
    QEL_FREE(rows);
    png_destroy_read_struct(&png, &info, nullptr);
    if (!read) Refuse("PNG data is damaged");
}

png_structp qelImage::CreatePNGWriteStruct() {
    return png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PNGError, PNGWarning);
}

void qelImage::DestroyPNGWriteStruct(png_structp png) {
    if (png) png_destroy_write_struct(&png, nullptr);
}

bool qelImage::WritePNG(FILE* file, png_structp png, const imageWriteWatch_t* watch) const {
    if (!file || !png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) g_pSystem->Error("Failed creating PNG info_ptr");
    png_bytepp rows = RowTable(m_pData, RowBytes(), m_height, true);
    const int colorType = m_hasAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
    pngTarget_t target = {file, watch, m_width};
    const bool written = m_pData && WriteRows(png, info, &target, rows, m_width, m_height, colorType);
    png_destroy_info_struct(png, &info);
    QEL_FREE(rows);
    return written;
}

bool qelImage::WritePNG(FILE* file, const imageWriteWatch_t* watch) const {
    png_structp png = CreatePNGWriteStruct();
    if (!png) g_pSystem->Error("Failed creating png_ptr");
    const bool written = WritePNG(file, png, watch);
    DestroyPNGWriteStruct(png);
    return written;
}

bool qelImage::WritePNGFile(const char* path, const imageWriteWatch_t* watch) const {
    FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    const bool written = WritePNG(file, watch);
    return std::fclose(file) == 0 && written;
}

#include "renderer/image.h"

#include <csetjmp>
#include <cstring>

#include "core/memHeap.h"
#include "system/system.h"

namespace {

// libpng reports an error by jumping back to the setjmp of the call that
// failed; the warning comes first.
void PNGError(png_structp png, png_const_charp message) {
    g_pSystem->Warning("libpng: %s\n", message ? message : "error");
    png_longjmp(png, 1);
}

void PNGWarning(png_structp, png_const_charp) {}

// The only frame that libpng may jump out of: no object with a destructor
// lives here, and nothing it changes after setjmp is read afterwards.
bool WriteRows(png_structp png, png_infop info, FILE* file, png_bytepp rows, int32 width, int32 height, int colorType) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, colorType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, info);
    return true;
}

}  // namespace

qelImage::qelImage(int32 width, int32 height, int32 bytesPerPixel) { Allocate(width, height, bytesPerPixel); }

qelImage::~qelImage() { Free(); }

void qelImage::Allocate(int32 width, int32 height, int32 bytesPerPixel) {
    Free();
    m_width = width > 0 ? width : 0;
    m_height = height > 0 ? height : 0;
    m_bytesPerPixel = bytesPerPixel;
    const uint64 size = static_cast<uint64>(SizeInBytes());
    m_pPixels = static_cast<uint8*>(QEL_MALLOC(size > 0 ? size : 1, g_tagStatic));
    std::memset(m_pPixels, 0, size > 0 ? size : 1);
}

void qelImage::Free() {
    if (m_pPixels) QEL_FREE(m_pPixels);
    m_pPixels = nullptr;
    m_width = 0;
    m_height = 0;
    m_bytesPerPixel = 0;
}

png_structp qelImage::CreatePNGWriteStruct() {
    return png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PNGError, PNGWarning);
}

void qelImage::DestroyPNGWriteStruct(png_structp png) {
    if (png) png_destroy_write_struct(&png, nullptr);
}

bool qelImage::WritePNG(FILE* file, png_structp png) const {
    if (!file || !png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) g_pSystem->Error("Failed creating PNG info_ptr");

    const int32 rowCount = m_height > 0 ? m_height : 1;
    auto* rows = static_cast<png_bytepp>(QEL_MALLOC(sizeof(png_bytep) * static_cast<uint64>(rowCount), g_tagStatic));
    // The pixels are stored bottom-up; a PNG starts with its top row.
    for (int32 i = 0; i < m_height; i++) rows[i] = m_pPixels + static_cast<int64>(m_height - 1 - i) * RowBytes();
    const int colorType = m_bytesPerPixel == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
    const bool written = m_pPixels && WriteRows(png, info, file, rows, m_width, m_height, colorType);
    png_destroy_info_struct(png, &info);
    QEL_FREE(rows);
    return written;
}

bool qelImage::ReadPNG(const void* data, int32 size) {
    if (!data || size <= 0) return false;
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, static_cast<size_t>(size))) return false;
    image.format = PNG_FORMAT_RGBA;
    Allocate(static_cast<int32>(image.width), static_cast<int32>(image.height), 4);
    // A negative stride stores the bottom row first.
    if (!png_image_finish_read(&image, nullptr, m_pPixels, -RowBytes(), nullptr)) {
        png_image_free(&image);
        Free();
        return false;
    }
    return true;
}

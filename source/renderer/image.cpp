/*
 * Keeps one block of pixels and sizes, fills, copies, packs, flips and saves it. A load runs from
 * LoadFromFile through Decode to a reader chosen by file name; the reader has AcceptSize check the
 * sides before it takes a block, and a failure ends in Refuse, which empties the image. Allocate
 * works from the sides and m_hasAlpha, so these are set before it is called. The stored sides give
 * the layout of the block and the picture's sides the part in use: WriteTGA goes by the picture,
 * while flips, blits and packing go by the stored size.
 */
#include "renderer/image.h"

#include <cstdarg>
#include <cstring>

#include "core/assert.h"
#include "core/memHeap.h"
#include "core/pakFile.h"
#include "framework/kstring.h"
#include "rhi/rhi.h"
#include "system/system.h"

namespace {

// The highest power of two an int32 holds; one more shift would overflow.
constexpr int32 LARGEST_ROUNDED = 1 << 30;
constexpr int32 PACK_MARGIN = 4;

}  // namespace

qelImage::qelImage(int32 width, int32 height)
    : m_width(RoundToPowerOfTwo(width)),
      m_height(RoundToPowerOfTwo(height)),
      m_pictureWidth(width),
      m_pictureHeight(height) {
    Allocate();
}

// m_bOwnsData stays false, which keeps Free and Allocate from releasing the caller's block. The
// block must have the rounded layout with four bytes a pixel: 100 x 50 is addressed as 128 x 64,
// so 32768 bytes.
qelImage::qelImage(uint8* data, int32 width, int32 height)
    : m_pData(data),
      m_width(RoundToPowerOfTwo(width)),
      m_height(RoundToPowerOfTwo(height)),
      m_pictureWidth(width),
      m_pictureHeight(height) {}

qelImage::~qelImage() {
    Free();
    // The packing table is apart from the pixels: Free leaves it alone, so it goes here.
    delete[] m_pAllocBlocks;
}

int32 qelImage::RoundToPowerOfTwo(int32 size) {
    // 100 doubles up to 128, while 64 stays 64. Above 2^30 the loop stops short of the size, and
    // the size itself is returned.
    int32 rounded = 1;
    while (rounded < size && rounded < LARGEST_ROUNDED) rounded <<= 1;
    return rounded < size ? size : rounded;
}

void qelImage::Allocate() {
    // Only an owned block is released; a foreign one is merely let go of.
    if (m_bOwnsData && m_pData) QEL_FREE(m_pData);
    const size_t size = SizeInBytes();
    // An image without pixels still asks for one byte, because IsEmpty goes by the pointer and not
    // by the sides.
    m_pData = static_cast<uint8*>(QEL_MALLOC(size > 0 ? size : 1, g_tagStatic));
    std::memset(m_pData, 0, size > 0 ? size : 1);
    m_bOwnsData = true;
}

void qelImage::Resize(int32 width, int32 height) {
    m_width = RoundToPowerOfTwo(width);
    m_height = RoundToPowerOfTwo(height);
    m_pictureWidth = width;
    m_pictureHeight = height;
    // The TGA and BMP readers write four bytes for each pixel after this call, so the block must
    // have alpha whatever it had before.
    m_hasAlpha = 1;
    Allocate();
}

void qelImage::AllocateExact(int32 width, int32 height, bool alpha) {
    m_width = m_pictureWidth = width;
    m_height = m_pictureHeight = height;
    m_hasAlpha = alpha ? 1 : 0;
    Allocate();
}

void qelImage::Free() {
    if (m_bOwnsData && m_pData) QEL_FREE(m_pData);
    m_pData = nullptr;
    m_bOwnsData = false;
}

void qelImage::Warn(const qelStr& line) {
    if (m_pRefusals) {
        *m_pRefusals += line;
    } else {
        // The line goes in as an argument, so a percent sign in a file name is not read as a
        // format.
        g_pSystem->Warning("%s", line.c_str());
    }
}

// The warning takes its name from m_fileName, which Decode fills before a reader can refuse
// anything.
void qelImage::Refuse(const char* reason) {
    Warn(qelStr::Format("qelImage::LoadFromFile(%s) - %s\n", m_fileName, reason));
    Free();
    m_width = m_height = m_pictureWidth = m_pictureHeight = 0;
}

// The sides come in as int64 so that a PNG's unsigned side or the absolute value of a BMP's -2^31
// is judged before it is narrowed to int32. A side of 16384 passes, 16385 does not.
bool qelImage::AcceptSize(int64 width, int64 height) {
    if (width <= 0 || height <= 0) {
        Refuse("width or height is 0");
        return false;
    }
    if (width > MAX_SIDE || height > MAX_SIDE) {
        const qelStr reason = qelStr::Format("%lld x %lld pixels, more than the largest side of %d",
                                             static_cast<long long>(width), static_cast<long long>(height), MAX_SIDE);
        Refuse(reason.c_str());
        return false;
    }
    return true;
}

void qelImage::LoadFromFile(const char* name) {
    std::snprintf(m_fileName, sizeof(m_fileName), "%s", name);
    void* buffer = nullptr;
    const int32 size = g_pPakFile ? g_pPakFile->OpenFile(name, &buffer, g_tagStatic) : -1;
    if (size > 0 && buffer) Decode(name, static_cast<const uint8*>(buffer), static_cast<size_t>(size));
    // The readers copy the pixels into the image's own block, so the file's bytes are no longer
    // needed.
    if (buffer) QEL_FREE(buffer);
}

void qelImage::Decode(const char* name, const uint8* data, size_t size) {
    std::snprintf(m_fileName, sizeof(m_fileName), "%s", name);
    switch (FileKindOfName(name)) {
        case fileKind_t::TGA: return ReadTGA(data, size);
        case fileKind_t::BMP: return ReadBMP(data, size);
        case fileKind_t::PNG: return ReadPNG(data, size);
        case fileKind_t::UNKNOWN: break;
    }
    Warn(qelStr::Format("qelImage::LoadFromFile(%s) - Unknown file format\n", name));
    Free();
}

qelImage::fileKind_t qelImage::FileKindOfName(const char* name) {
    // Dots in folder names must not count: "pics.tga/readme" has no extension, while "a.tga.png"
    // is a PNG.
    const char* fileName = name;
    for (const char* c = name; *c; c++) {
        if (*c == '/' || *c == '\\') fileName = c + 1;
    }
    const char* extension = std::strrchr(fileName, '.');
    if (!extension) return fileKind_t::UNKNOWN;
    if (std::strcmp(extension, ".tga") == 0) return fileKind_t::TGA;
    if (std::strcmp(extension, ".bmp") == 0) return fileKind_t::BMP;
    if (std::strcmp(extension, ".png") == 0) return fileKind_t::PNG;
    return fileKind_t::UNKNOWN;
}

void qelImage::CaptureBackBuffer(bool alpha) {
    int32 width = 0;
    int32 height = 0;
    g_pSystem->GetWindowSize(width, height);
    AllocateExact(width, height, alpha);
    qelRHIState* state = qelRHI::cState;
    // Without a state the image keeps the window's size with zeroed pixels.
    if (!state) return;
    // The state reads its viewport: the whole window, whatever it was.
    const qelRHIViewport viewport = *state->GetViewport();
    // The viewport was copied by value, so its old numbers outlast SetViewport and can be put back
    // after the read.
    const bool wholeWindow = viewport.x == 0 && viewport.y == 0 && viewport.width == width && viewport.height == height;
    if (!wholeWindow) state->SetViewport(0, 0, width, height);
    void* data = m_pData;
    state->ReadPixels(&data, alpha);
    if (!wholeWindow) state->SetViewport(viewport.x, viewport.y, viewport.width, viewport.height);
}

// The target must not be null. The block always has four bytes a pixel, whatever the target's
// format.
void qelImage::CaptureRenderTarget(qelRHIRenderTarget* target, int32 selector) {
    AllocateExact(target->m_width, target->m_height, true);
    void* data = m_pData;
    target->ReadPixels(selector, &data);
}

bool qelImage::WriteTGA(FILE* file) const {
    if (!file) return false;
    uint8 header[18] = {};
    header[2] = 2;
    // Sides are stored low byte first in 16 bits: 300 becomes 44, 1.
    header[12] = static_cast<uint8>(m_pictureWidth & 0xFF);
    header[13] = static_cast<uint8>((m_pictureWidth >> 8) & 0xFF);
    header[14] = static_cast<uint8>(m_pictureHeight & 0xFF);
    header[15] = static_cast<uint8>((m_pictureHeight >> 8) & 0xFF);
    header[16] = m_hasAlpha ? 32 : 24;
    // Eight alpha bits with the origin bit clear: a reader takes the first row written, row 0, as
    // the bottom one, which is how captures hold it.
    header[17] = 8;
    bool written = std::fwrite(header, sizeof(header), 1, file) == 1;
    // The picture's rows, each from its own place in the stored block (an
    // image rounded up to a power of two is wider than its picture), as
    // B, G, R (, A).
    const int32 bytes = BytesPerPixel();
    for (int32 y = 0; y < m_pictureHeight && written && m_pData; y++) {
        const uint8* p = m_pData + static_cast<size_t>(y) * RowBytes();
        for (int32 x = 0; x < m_pictureWidth && written; x++, p += bytes) {
            // The fourth byte is read only where it exists; in an RGB image it would belong to the
            // next pixel or lie past the block.
            const uint8 pixel[4] = {p[2], p[1], p[0], static_cast<uint8>(bytes == 4 ? p[3] : 0)};
            written = std::fwrite(pixel, static_cast<size_t>(bytes), 1, file) == 1;
        }
    }
    return written;
}

void qelImage::Blit(const uint8* source, int32 x, int32 y, int32 width, int32 height, bool sourceHasAlpha) {
    if (!m_pData || !source) return;
    const int32 sourceBytes = sourceHasAlpha ? 4 : 3;
    for (int32 i = 0; i < height; i++) {
        const int32 row = y + i;
        if (row < 0 || row >= m_height) continue;
        for (int32 j = 0; j < width; j++) {
            const int32 column = x + j;
            if (column < 0 || column >= m_width) continue;
            // The source is indexed by the full block, clipped or not, so the visible part stays
            // aligned: at x = -2, source column 2 lands in column 0.
            const uint8* from = source + (static_cast<size_t>(i) * width + j) * sourceBytes;
            uint8* to = Pixel(column, row);
            // Alpha 0 marks a pixel as still free. A source pixel of alpha 0 leaves its colour but
            // not its claim, so a later blit may still write there.
            if (m_hasAlpha && to[3] != 0) continue;
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
            if (!m_hasAlpha) continue;
            if (!sourceHasAlpha) {
                to[3] = 255;
            } else if (from[3] != 0) {
                to[3] = from[3];
            }
        }
    }
}

void qelImage::Blit(const qelImage& source, int32 x, int32 y) {
    // The stored sides are passed because the source's rows are that wide; its padding is copied
    // too.
    Blit(source.m_pData, x, y, source.m_width, source.m_height, source.m_hasAlpha != 0);
}

// Each table entry is the first free row of its column. A block rests on the highest entry under
// its span, and the lowest such place wins, the leftmost on a tie. In an empty 256 x 256 atlas a
// 60 x 20 block goes to (0, 0) and raises columns 0 to 63 to 24; the next three go to x = 64, 128
// and 192, and a fifth to (0, 24).
bool qelImage::Pack(const uint8* source, int32 width, int32 height, bool sourceHasAlpha, int32& x, int32& y) {
    qelAssert(m_pData);
    if (!m_pData) return false;
    if (!m_pAllocBlocks) {
        qelAssert(m_width > 0);
        m_pAllocBlocks = new int32[m_width > 0 ? m_width : 1]();
    }
    const int32 span = width + PACK_MARGIN;
    // Starting at the full height means that if no place is found, as for a block wider than the
    // atlas, the height test below fails.
    int32 best = m_height;
    int32 bestX = 0;
    for (int32 start = 0; start <= m_width - span; start++) {
        int32 highest = 0;
        int32 column = 0;
        for (; column < span; column++) {
            const int32 columnHeight = m_pAllocBlocks[start + column];
            // A column this high cannot beat the best place so far.
            if (columnHeight >= best) break;
            if (columnHeight > highest) highest = columnHeight;
        }
        if (column == span) {
            bestX = start;
            best = highest;
        }
    }
    // The margin lies right of and below the block, even at the atlas's edge, so 256 rows take a
    // block of at most 252. A failure leaves the table and the corner untouched.
    if (m_height < height + best + PACK_MARGIN) return false;
    // The whole span rises to one height, so gaps beneath the block are not used again.
    for (int32 column = 0; column < span; column++) m_pAllocBlocks[bestX + column] = best + height + PACK_MARGIN;
    Blit(source, bestX, best, width, height, sourceHasAlpha);
    x = bestX;
    y = best;
    return true;
}

bool qelImage::Pack(const qelImage& source, int32& x, int32& y) {
    // Padding takes room too: a 100 x 50 picture stored as 128 x 64 claims 132 columns and 68
    // rows.
    return Pack(source.m_pData, source.m_width, source.m_height, source.m_hasAlpha != 0, x, y);
}

void qelImage::MirrorHorizontally() {
    if (!m_pData) return;
    const int32 bytes = BytesPerPixel();
    for (int32 y = 0; y < m_height; y++) {
        // Halving leaves the middle column of an odd width in place. The stored row is mirrored,
        // so a 100-pixel picture in 128 columns ends up in columns 28 to 127.
        for (int32 x = 0; x < m_width / 2; x++) {
            uint8* a = Pixel(x, y);
            uint8* b = Pixel(m_width - 1 - x, y);
            for (int32 c = 0; c < bytes; c++) std::swap(a[c], b[c]);
        }
    }
}

void qelImage::FlipVertically() {
    if (!m_pData) return;
    const size_t rowBytes = RowBytes();
    // Stored rows are swapped, padding included: 50 picture rows in 64 move to rows 14 to 63.
    for (int32 y = 0; y < m_height / 2; y++) {
        uint8* a = m_pData + static_cast<size_t>(y) * rowBytes;
        uint8* b = m_pData + static_cast<size_t>(m_height - 1 - y) * rowBytes;
        for (size_t i = 0; i < rowBytes; i++) std::swap(a[i], b[i]);
    }
}

// Images: the TGA, BMP and PNG readers over fixtures made here (hand-made
// TGA and BMP bytes, PNGs written with libpng or put together chunk by
// chunk), hostile headers and truncated files, the writers read back, Blit,
// pack, mirror and flip.

#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>
#include <time.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "renderer/image.h"
#include "support/craftedPNG.h"
#include "support/peakMemory.h"
#include "support/recordingSystem.h"

namespace imageTest {

using Bytes = std::vector<uint8>;
using RGBA = std::array<uint8, 4>;

// Writes the low byte first, the order TGA and BMP headers use: 16385 (0x4001) becomes 01 40. The
// bytes must already exist, since this overwrites in place and never grows the vector; higher bits
// of the value are dropped.
void Put16(Bytes& b, size_t at, uint32 v) {
    b[at] = static_cast<uint8>(v);
    b[at + 1] = static_cast<uint8>(v >> 8);
}
// Low half first, so 16384 becomes 00 40 00 00.
void Put32(Bytes& b, size_t at, uint32 v) {
    Put16(b, at, v & 0xFFFF);
    Put16(b, at + 2, v >> 16);
}

// The colour of file pixel (column, file row) in every fixture.
RGBA FileColor(int column, int row) {
    // Red, green and blue each depend on the position, so swapped channels or a shifted row show
    // up as a wrong colour. The values wrap at 256, which the 100 x 60 fixtures stay below (198,
    // 177, 158). Alpha 200 is neither 0 nor 255, so a reader that drops it or fills it in is
    // caught.
    return {static_cast<uint8>(column * 2), static_cast<uint8>(row * 3), static_cast<uint8>(column + row), 200};
}

// An uncompressed true-colour TGA, rows as stored in the file.
Bytes TrueColorTGA(int width, int height, int depth, int idLength = 0) {
    // The id field lies between the 18-byte header and the pixels. Reserving it here makes the
    // appended pixels start after it, so a reader that ignores the id length reads zeros as its
    // first pixels.
    Bytes b(18 + idLength, 0);
    b[0] = static_cast<uint8>(idLength);
    b[2] = 2;
    Put16(b, 12, static_cast<uint32>(width));
    Put16(b, 14, static_cast<uint32>(height));
    b[16] = static_cast<uint8>(depth);
    // Eight alpha bits with the origin bit 0x20 clear: the first row in the file is the bottom one
    // of the picture.
    b[17] = 8;
    for (int r = 0; r < height; r++) {
        for (int c = 0; c < width; c++) {
            const RGBA p = FileColor(c, r);
            // TGA stores blue, green, red, hence the reversed indices.
            b.insert(b.end(), {p[2], p[1], p[0]});
            if (depth == 32) b.push_back(p[3]);
        }
    }
    return b;
}

// Sets only the origin bit; the pixel rows stay in the order they were stored, so the same bytes
// now describe a picture the other way up.
Bytes TopFirst(Bytes b) {
    b[17] |= 0x20;
    return b;
}

// A 2 x 2 colour-mapped TGA: a map of three entries, pixels 2, 0, 1, 2.
Bytes MappedTGA(int entrySize) {
    Bytes b(18, 0);
    b[1] = 1;
    b[2] = 1;
    // The map length is at byte 5 and the size of an entry in bits at byte 7. The pixels
    // themselves are 8-bit indices into that map, whatever the entry size.
    Put16(b, 5, 3);
    b[7] = static_cast<uint8>(entrySize);
    Put16(b, 12, 2);
    Put16(b, 14, 2);
    b[16] = 8;
    for (int i = 0; i < 3; i++) {
        const RGBA p = FileColor(i, i);
        b.insert(b.end(), {p[2], p[1], p[0]});
        if (entrySize == 32) b.push_back(p[3]);
    }
    // Bottom row first: indices 2 and 0 belong to image row 1, and 1 and 2 to image row 0. Entry i
    // has FileColor(i, i), so each index can be told from its colour.
    b.insert(b.end(), {2, 0, 1, 2});
    return b;
}

// A 24-bit BMP, rows padded to 4 bytes.
Bytes BMP24(int width, int height) {
    // A 14-byte file header and a 40-byte info header. Only the signature, the size and the bits
    // per pixel are filled in; the other fields stay zero.
    Bytes b(54, 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 18, static_cast<uint32>(width));
    // A positive height means the rows run from the bottom up.
    Put32(b, 22, static_cast<uint32>(height));
    Put16(b, 28, 24);
    // A row of 3 pixels takes 9 bytes and gets 3 bytes of 0xEE to reach 12. The filler is not
    // zero, so a reader that takes padding for pixels gives a visibly wrong second row.
    for (int r = 0; r < height; r++) {
        for (int c = 0; c < width; c++) {
            const RGBA p = FileColor(c, r);
            b.insert(b.end(), {p[2], p[1], p[0]});
        }
        while ((b.size() - 54) % 4) b.push_back(0xEE);
    }
    return b;
}

// A PNG written by libpng from pixels in the given format, top row first.
Bytes PNGBytes(int width, int height, uint32 format) {
    png_image image;
    // libpng's simplified interface wants the structure zeroed and its version set before any
    // call.
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = format;
    const size_t channels = PNG_IMAGE_SAMPLE_CHANNELS(format);
    const bool linear = (format & PNG_FORMAT_FLAG_LINEAR) != 0;
    // Both sample widths are filled in the same loop and the format decides below which one libpng
    // gets. Linear formats take 16-bit samples, the others 8-bit ones.
    std::vector<uint16> wide(static_cast<size_t>(width * height) * channels);
    Bytes narrow(wide.size());
    for (int r = 0; r < height; r++) {
        for (int c = 0; c < width; c++) {
            const RGBA p = FileColor(c, r);
            for (size_t k = 0; k < channels; k++) {
                const size_t at = (static_cast<size_t>(r * width + c)) * channels + k;
                // Gray images take the red value; the last channel of an
                // alpha format is the alpha.
                const uint8 v = (format & PNG_FORMAT_FLAG_ALPHA) && k == channels - 1 ? p[3] : p[k];
                narrow[at] = v;
                // Multiplying by 257 repeats the byte in both halves: 200 becomes 51400 (0xC8C8)
                // and 255 becomes 65535, so full range maps to full range.
                wide[at] = static_cast<uint16>(v * 257);
            }
        }
    }
    // Two passes: with no output buffer libpng only reports the size it needs, and the second call
    // writes into a buffer of that size. A row stride of 0 stands for tightly packed rows.
    png_alloc_size_t size = 0;
    const void* pixels = linear ? static_cast<const void*>(wide.data()) : narrow.data();
    EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels, 0, nullptr));
    Bytes out(size);
    EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, pixels, 0, nullptr));
    return out;
}

// Coordinates address the stored block, not just the picture, so the padding at (100, 10) of a 100
// x 60 image stored as 128 x 64 can be read too. Row 0 is the top.
RGBA At(qelImage& image, int x, int y) {
    const uint8* p = image.Pixel(x, y);
    return {p[0], p[1], p[2], p[3]};
}

// The name's extension selects the reader, so it is part of the test and not just a label. The
// bytes come from a function, which builds the fixture only when its case runs. Width and height
// are the stored size, the picture sizes what the file holds: a 3 x 2 BMP is stored as 4 x 2,
// while a 100 x 60 PNG stays 100 x 60.
struct DecodeCase {
    const char* name;
    std::function<Bytes()> bytes;
    int width, height, pictureWidth, pictureHeight;
    std::function<void(qelImage&)> check;
};

// Found by googletest through the namespace of its argument; without it a failing case would be
// printed as raw bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class ImageDecode : public testing::TestWithParam<DecodeCase> {};

// The expected colour for files that carry no alpha of their own.
RGBA Opaque(RGBA p) { return {p[0], p[1], p[2], 255}; }

// For bottom-first files, file row r is expected at image row pictureHeight - 1 - r: with 60 rows,
// image row 20 holds file row 39. PNG rows and top-first TGA rows are expected where they were
// written.
const DecodeCase DECODES[] = {
    {"tga24_100x60.tga", [] { return TrueColorTGA(100, 60, 24); }, 128, 64, 100, 60,
     [](qelImage& i) {
         EXPECT_EQ(At(i, 0, 59), Opaque(FileColor(0, 0)));
         EXPECT_EQ(At(i, 99, 0), Opaque(FileColor(99, 59)));
         EXPECT_EQ(At(i, 37, 20), Opaque(FileColor(37, 39)));
         // Columns 100 to 127 and rows 60 to 63 are padding and must be fully transparent.
         EXPECT_EQ(At(i, 100, 10), (RGBA{0, 0, 0, 0}));
         EXPECT_EQ(At(i, 5, 60), (RGBA{0, 0, 0, 0}));
     }},
    {"tga32_with_id.tga", [] { return TrueColorTGA(64, 64, 32, 5); }, 64, 64, 64, 64,
     [](qelImage& i) { EXPECT_EQ(At(i, 3, 63 - 7), FileColor(3, 7)); }},
    {"mapped24.tga", [] { return MappedTGA(24); }, 2, 2, 2, 2,
     [](qelImage& i) {
         // The first stored index is 2, and the first stored row is the bottom one, so map entry 2
         // is expected at the lower left.
         EXPECT_EQ(At(i, 0, 1), Opaque(FileColor(2, 2)));
         EXPECT_EQ(At(i, 1, 1), Opaque(FileColor(0, 0)));
         EXPECT_EQ(At(i, 0, 0), Opaque(FileColor(1, 1)));
     }},
    {"mapped32.tga", [] { return MappedTGA(32); }, 2, 2, 2, 2,
     [](qelImage& i) { EXPECT_EQ(At(i, 1, 0), FileColor(2, 2)); }},
    {"padded_3x2.bmp", [] { return BMP24(3, 2); }, 4, 2, 3, 2,
     [](qelImage& i) {
         EXPECT_EQ(At(i, 0, 1), Opaque(FileColor(0, 0)));
         EXPECT_EQ(At(i, 0, 0), Opaque(FileColor(0, 1)));
         // This pixel comes from the second file row, which is right only if the 3 padding bytes
         // after the first row were skipped.
         EXPECT_EQ(At(i, 2, 0), Opaque(FileColor(2, 1)));
     }},
    {"rgb_100x60.png", [] { return PNGBytes(100, 60, PNG_FORMAT_RGB); }, 100, 60, 100, 60,
     [](qelImage& i) {
         EXPECT_EQ(At(i, 0, 0), Opaque(FileColor(0, 0)));
         EXPECT_EQ(At(i, 99, 59), Opaque(FileColor(99, 59)));
     }},
    {"rgba16.png", [] { return PNGBytes(5, 3, PNG_FORMAT_RGBA | PNG_FORMAT_FLAG_LINEAR); }, 5, 3, 5, 3,
     [](qelImage& i) {
         // libpng's simplified writer stores linear data premultiplied.
         EXPECT_EQ(At(i, 4, 2)[3], 200);
     }},
    {"gray.png", [] { return PNGBytes(4, 2, PNG_FORMAT_GRAY); }, 4, 2, 4, 2,
     [](qelImage& i) {
         // The one gray sample, here 3 * 2 = 6, has to be repeated in red, green and blue.
         const uint8 g = FileColor(3, 1)[0];
         EXPECT_EQ(At(i, 3, 1), (RGBA{g, g, g, 255}));
     }},
    {"grayalpha.png", [] { return PNGBytes(4, 2, PNG_FORMAT_GA); }, 4, 2, 4, 2,
     [](qelImage& i) {
         const uint8 g = FileColor(2, 0)[0];
         EXPECT_EQ(At(i, 2, 0), (RGBA{g, g, g, 200}));
     }},
    // The reader is the one the name's last extension asks for, whatever
    // the rest of the path holds.
    {"both.png.tga", [] { return TrueColorTGA(2, 2, 24); }, 2, 2, 2, 2,
     [](qelImage& i) { EXPECT_EQ(At(i, 1, 1), Opaque(FileColor(1, 0))); }},
    {"spr/logo.bmp.png", [] { return PNGBytes(3, 2, PNG_FORMAT_RGB); }, 3, 2, 3, 2,
     [](qelImage& i) { EXPECT_EQ(At(i, 2, 1), Opaque(FileColor(2, 1))); }},
    {"spr/old.tga.d/pic.png", [] { return PNGBytes(3, 2, PNG_FORMAT_RGB); }, 3, 2, 3, 2,
     [](qelImage& i) { EXPECT_EQ(At(i, 0, 1), Opaque(FileColor(0, 1))); }},
    // The descriptor's origin bit: the file's first row is the top one.
    {"top_first.tga", [] { return TopFirst(TrueColorTGA(3, 2, 24)); }, 4, 2, 3, 2,
     [](qelImage& i) {
         EXPECT_EQ(At(i, 0, 0), Opaque(FileColor(0, 0)));
         EXPECT_EQ(At(i, 2, 1), Opaque(FileColor(2, 1)));
     }},
};

INSTANTIATE_TEST_SUITE_P(Decoders, ImageDecode, testing::ValuesIn(DECODES));

TEST_P(ImageDecode, DecodesTheFile) {
    const DecodeCase& c = GetParam();
    // Stands before the decode so that warnings raised during it are recorded.
    RecordingSystem system;
    const Bytes bytes = c.bytes();
    qelImage image;
    image.Decode(c.name, bytes.data(), bytes.size());
    // Stops the case here, since the checks below read pixels and an empty image has none.
    ASSERT_FALSE(image.IsEmpty()) << system.All();
    EXPECT_EQ(image.m_width, c.width);
    EXPECT_EQ(image.m_height, c.height);
    EXPECT_EQ(image.m_pictureWidth, c.pictureWidth);
    EXPECT_EQ(image.m_pictureHeight, c.pictureHeight);
    // Expected even for files without alpha, whose pixels come out with alpha 255.
    EXPECT_EQ(image.m_hasAlpha, 1);
    c.check(image);
    EXPECT_TRUE(system.Warnings().empty()) << system.All();
}

// The name both picks the reader and is the text the warning must contain.
struct RefusedCase {
    const char* name;
    std::function<Bytes()> bytes;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

// The drop must not exceed the size, or the unsigned subtraction wraps around to a huge length.
Bytes Truncated(Bytes b, size_t drop) {
    b.resize(b.size() - drop);
    return b;
}

// Each case spoils a size, an index or the length of the data. The name says which check it is
// aimed at. In "too_wide.png" the row is complete, so only its width can be the reason for
// refusing it.
const RefusedCase REFUSED[] = {
    {"id_past_end.tga", [] { return Truncated(TrueColorTGA(1, 1, 24, 200), 200); }},
    {"map_past_end.tga",
     [] {
         // 60000 entries of 4 bytes would need 240000 bytes, in a file of 34.
         Bytes b = MappedTGA(32);
         Put16(b, 5, 60000);
         return b;
     }},
    {"pixels_past_end.tga", [] { return Truncated(TrueColorTGA(10, 10, 32), 1); }},
    {"index_past_map.tga",
     [] {
         // The map has entries 0 to 2, so 3 is the first index outside it.
         Bytes b = MappedTGA(24);
         b.back() = 3;
         return b;
     }},
    {"zero_width.tga", [] { return TrueColorTGA(0, 4, 24); }},
    {"negative_height.tga",
     [] {
         // All bits set is -1 as a signed 16-bit number.
         Bytes b = TrueColorTGA(1, 1, 24);
         Put16(b, 14, 0xFFFF);
         return b;
     }},
    {"too_wide.tga",
     [] {
         Bytes b = TrueColorTGA(1, 1, 24);
         Put16(b, 12, 16385);
         return b;
     }},
    {"short_header.tga", [] { return Bytes(10, 0); }},
    {"huge_header.tga",
     [] {
         // The header asks for 16384 * 16384 pixels of 4 bytes, 1 GiB, and the file brings a
         // single pixel.
         Bytes b = TrueColorTGA(1, 1, 32);
         Put16(b, 12, 16384);
         Put16(b, 14, 16384);
         return b;
     }},
    {"zero_height.bmp",
     [] {
         Bytes b = BMP24(2, 2);
         Put32(b, 22, 0);
         return b;
     }},
    {"int_min_width.bmp",
     [] {
         // The smallest 32-bit integer: its negation does not fit in 32 bits, so it cannot be
         // turned into a positive width.
         Bytes b = BMP24(2, 2);
         Put32(b, 18, 0x80000000u);
         return b;
     }},
    {"huge.bmp",
     [] {
         Bytes b = BMP24(2, 2);
         Put32(b, 18, 20000);
         return b;
     }},
    {"palette_past_end.bmp",
     [] {
         // With 8 bits per pixel a palette of up to 256 entries of 4 bytes follows the header,
         // 1024 bytes, where only 16 bytes of rows are present.
         Bytes b = BMP24(2, 2);
         Put16(b, 28, 8);
         return b;
     }},
    {"pixels_past_end.bmp", [] { return Truncated(BMP24(3, 3), 1); }},
    {"huge_header.bmp",
     [] {
         Bytes b = BMP24(1, 1);
         Put32(b, 18, 16384);
         Put32(b, 22, 16384);
         return b;
     }},
    {"truncated.png", [] { return Truncated(PNGBytes(16, 16, PNG_FORMAT_RGBA), 40); }},
    {"header_only.png",
     [] {
         // The signature, the header chunk's length and type and its 13 bytes of data end at byte
         // 29, so the cut falls inside the chunk's checksum.
         Bytes b = PNGBytes(16, 16, PNG_FORMAT_RGBA);
         b.resize(30);
         return b;
     }},
    {"too_wide.png", [] { return PNGBytes(16385, 1, PNG_FORMAT_GRAY); }},
    // A mod may bring one; only the tools read palettes.
    {"palette.png", [] { return PalettePNG(4, 4); }},
};

class ImageRefused : public testing::TestWithParam<RefusedCase> {};
INSTANTIATE_TEST_SUITE_P(Hostile, ImageRefused, testing::ValuesIn(REFUSED));

TEST_P(ImageRefused, AFileThatDoesNotFitIsRefusedWithAWarning) {
    const RefusedCase& c = GetParam();
    RecordingSystem system;
    const Bytes bytes = c.bytes();
    qelImage image;
    image.Decode(c.name, bytes.data(), bytes.size());
    EXPECT_TRUE(image.IsEmpty());
    ASSERT_FALSE(system.Warnings().empty());
    // The warning has to name the file, so that a user can tell which one was refused.
    EXPECT_NE(system.All().find(c.name), std::string::npos) << system.All();
}

TEST(Image, APNGHeaderLargerThanItsDataIsRefusedBeforeItsPixelsAreTaken) {
    // 16384 x 16384 RGB over a few deflated bytes: 805 MB of rows that no
    // deflate stream of this size can give (and a 1 GiB RGBA block).
    const Bytes hostile = CraftedPNG(16384, 16384, 8, PNG_COLOR_TYPE_RGB, false, Bytes(16, 0));
    ASSERT_LT(hostile.size(), 80u);
    RecordingSystem system;
    // Taken after the fixture is built and before the decode, so the rise covers the decode alone.
    const PeakMemory peak;
    qelImage image;
    image.Decode("textures/huge_header.png", hostile.data(), hostile.size());
    // 64 MiB is far below both the 805 MB of rows and the 1 GiB block, so touching either one
    // would break the limit.
    EXPECT_LT(peak.RiseInBytes(), int64(64) << 20);
    EXPECT_TRUE(image.IsEmpty());
    EXPECT_EQ(system.Warnings(), std::vector<std::string>{"qelImage::LoadFromFile(textures/huge_header.png) - file "
                                                          "too short for the rows its header gives\n"});
}

TEST(Image, ThePNGsThatCompressBestStillDecode) {
    // Rows of zeros deflate about as far as deflate goes: close to the bound
    // but inside it, plain and interlaced (1920 pass rows), 8-bit gray and
    // 1-bit gray (512 bytes a row).
    const struct {
        // Raw size counts one filter byte per row: 4096 + 1 for 8-bit rows, 512 + 1 for 1-bit
        // rows. Interlaced rows are split over seven passes, which for a height of 1024 have 128 +
        // 128 + 128 + 256 + 256 + 512 + 512 = 1920 rows, hence 1920 filter bytes.
        uint8 depth;
        bool interlaced;
        size_t rawBytes;
    } cases[] = {{8, false, 1024 * 4097}, {8, true, 1024 * 4096 + 1920}, {1, false, 1024 * 513}};
    for (const auto& c : cases) {
        RecordingSystem system;
        const Bytes png = CraftedPNG(4096, 1024, c.depth, PNG_COLOR_TYPE_GRAY, c.interlaced, Bytes(c.rawBytes, 0));
        qelImage image;
        image.Decode("zeros.png", png.data(), png.size());
        ASSERT_FALSE(image.IsEmpty()) << int(c.depth) << c.interlaced << system.All();
        EXPECT_EQ(image.m_width, 4096);
        EXPECT_EQ(At(image, 4095, 1023), (RGBA{0, 0, 0, 255}));
    }
}

TEST(Image, HeaderSizeIsTheHeadersOwnAndNeedsNoPixels) {
    // A 21-byte file that claims 16000 x 9000: the size must be reported although the pixels are
    // not there.
    Bytes claimsMuch = TrueColorTGA(1, 1, 24);
    Put16(claimsMuch, 12, 16000);
    Put16(claimsMuch, 14, 9000);
    Bytes negative = TrueColorTGA(1, 1, 24);
    // 0x8000 is -32768 as a signed 16-bit height.
    Put16(negative, 14, 0x8000);
    const Bytes png = CraftedPNG(8193, 7, 8, PNG_COLOR_TYPE_GRAY, false, Bytes(16, 0));
    // Two cases stop one byte short: a TGA header is 18 bytes and gets 17, and a PNG's width and
    // height end at byte 24 and it gets 23. The "a.bmp.png" case holds TGA bytes, which the PNG
    // reader chosen by the last extension must reject.
    const struct {
        const char* name;
        Bytes bytes;
        bool read;
        int32 width, height;
    } cases[] = {
        {"a.tga", claimsMuch, true, 16000, 9000},
        {"a.tga", negative, false, 0, 0},
        {"a.tga", Bytes(17, 0), false, 0, 0},
        {"a.png", png, true, 8193, 7},
        {"a.png", Truncated(png, png.size() - 23), false, 0, 0},
        {"a.bmp.png", claimsMuch, false, 0, 0},
        {"a.bmp", BMP24(3, 2), true, 3, 2},
        {"a.txt", png, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + std::string(" ") + std::to_string(c.bytes.size()));
        int32 width = 0;
        int32 height = 0;
        EXPECT_EQ(qelImage::ReadHeaderSize(c.name, c.bytes.data(), c.bytes.size(), width, height), c.read);
        // After a refusal the two outputs are not looked at.
        if (!c.read) continue;
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
    }
}

// An ancillary chunk before the IHDR chunk is skipped, one libpng knows
// (which the readers leave unread) as one it does not; a critical one there
// is refused: the header's size is read exactly where the decoder reads the
// picture.
TEST(Image, HeaderSizeIsReadWhereTheDecoderReadsThePicture) {
    // Two rows of one filter byte and three RGB pixels, 20 bytes in all.
    const Bytes png = CraftedPNG(3, 2, 8, PNG_COLOR_TYPE_RGB, false, Bytes(2 * (1 + 3 * 3), 0));
    // The case of a chunk name's first letter tells its kind: lower case is ancillary, upper case
    // critical. So "prVt" may be skipped while "PRVT" and "IDAT" may not.
    const struct {
        const char* first;
        bool read;
    } cases[] = {
        {"prVt", true}, {"vpAg", true}, {"tEXt", true}, {"gAMA", true}, {"pHYs", true},
        {"PRVT", false}, {"IDAT", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        const Bytes bytes = ChunkBeforeHeader(png, c.first);
        int32 width = 0;
        int32 height = 0;
        EXPECT_EQ(qelImage::ReadHeaderSize("a.png", bytes.data(), bytes.size(), width, height), c.read);
        RecordingSystem system;
        qelImage image;
        image.Decode("a.png", bytes.data(), bytes.size());
        // The same expectation is applied to both readers, so a file whose size can be read but
        // whose picture cannot, or the reverse, fails.
        EXPECT_EQ(!image.IsEmpty(), c.read) << system.All();
        if (!c.read) continue;
        EXPECT_EQ(width, 3);
        EXPECT_EQ(height, 2);
        EXPECT_EQ(image.m_pictureWidth, 3);
        EXPECT_EQ(image.m_pictureHeight, 2);
    }
}

// The thread's CPU time of the fastest of a few decodes, in nanoseconds.
int64 FastestDecode(const Bytes& png) {
    // The minimum is kept because disturbances only add time. Starting from the largest value lets
    // the first run replace it.
    int64 fastest = INT64_MAX;
    for (int i = 0; i < 5; i++) {
        timespec start{};
        timespec end{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
        qelImage image;
        image.Decode("texts.png", png.data(), png.size());
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
        // The nanosecond part may be negative and the seconds make up for it: from 1.9 s to 2.1 s
        // gives 1000000000 - 800000000 = 200000000.
        const int64 spent = (end.tv_sec - start.tv_sec) * 1000000000LL + (end.tv_nsec - start.tv_nsec);
        fastest = std::min(fastest, spent);
    }
    return fastest;
}

// Forty compressed texts of 7.5 MB of zeros each between the header and the
// pixels (300 MB inflated from a 300 KB file), against the same picture
// carrying as many bytes of plain text: both read in about the same time,
// the texts' memory never taken, and the header's size read the same way.
TEST(Image, CompressedTextsInAPNGAreNeitherInflatedNorKept) {
    constexpr int32 CHUNKS = 40;
    constexpr size_t INFLATED = 7500000;
    const Bytes picture = PNGBytes(64, 64, PNG_FORMAT_RGBA);
    const Bytes zeros(INFLATED, 0);
    // compressBound gives room for the worst case; compress2 then overwrites packedSize with the
    // real length, to which the buffer is cut.
    uLongf packedSize = compressBound(static_cast<uLong>(zeros.size()));
    Bytes packed(packedSize);
    ASSERT_EQ(compress2(packed.data(), &packedSize, zeros.data(), static_cast<uLong>(zeros.size()), 9), Z_OK);
    packed.resize(packedSize);
    // A keyword, its NUL and the compression method (0), then the stream.
    Bytes compressedText = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0};
    compressedText.insert(compressedText.end(), packed.begin(), packed.end());
    Bytes plainText = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0};
    // Filled up to the length of the compressed chunk, so that the two files differ in the kind of
    // their chunks and not in their size. Otherwise the timings below could not be compared.
    plainText.resize(compressedText.size(), 'x');
    const Bytes texts = WithChunksAfterHeader(picture, "zTXt", compressedText, CHUNKS);
    const Bytes sameSize = WithChunksAfterHeader(picture, "tEXt", plainText, CHUNKS);
    ASSERT_EQ(texts.size(), sameSize.size());
    ASSERT_LT(texts.size(), size_t(400000));

    RecordingSystem system;
    // The 7.5 MB of zeros and both files exist by now and do not count towards the rise.
    const PeakMemory peak;
    int32 width = 0;
    int32 height = 0;
    EXPECT_TRUE(qelImage::ReadHeaderSize("texts.png", texts.data(), texts.size(), width, height));
    qelImage image;
    image.Decode("texts.png", texts.data(), texts.size());
    // Holding all forty inflated texts would take 300 MB, against 16 KB of pixels for the picture.
    EXPECT_LT(peak.RiseInBytes(), int64(32) << 20) << "one text alone inflates to 7.5 MB";
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 64);
    ASSERT_FALSE(image.IsEmpty()) << system.All();
    EXPECT_EQ(At(image, 5, 7), FileColor(5, 7));
    EXPECT_EQ(At(image, 63, 63), FileColor(63, 63));

    const int64 plainTime = FastestDecode(sameSize);
    const int64 textsTime = FastestDecode(texts);
    // The factor of 4 leaves room for timing noise, while inflating 300 MB would cost many times
    // the reading of a 300 KB file.
    EXPECT_LT(textsTime, 4 * plainTime) << "plain " << plainTime << " ns, compressed " << textsTime << " ns";
}

TEST(Image, AnUnknownExtensionIsNamedInTheWarning) {
    RecordingSystem system;
    const Bytes bytes = PNGBytes(2, 2, PNG_FORMAT_RGBA);
    qelImage image;
    // The bytes are a valid PNG, so the refusal comes from the name alone: extensions are matched
    // with their case.
    image.Decode("pictures/upper.PNG", bytes.data(), bytes.size());
    EXPECT_TRUE(image.IsEmpty());
    EXPECT_EQ(system.Warnings(),
              std::vector<std::string>{"qelImage::LoadFromFile(pictures/upper.PNG) - Unknown file format\n"});
}

TEST(Image, WritersAreReadBackFlipped) {
    RecordingSystem system;
    // Both sides are powers of two, so the stored block has no padding and can be compared whole
    // at the end.
    qelImage image(4, 2);
    for (int y = 0; y < 2; y++) {
        for (int x = 0; x < 4; x++) {
            const RGBA p = FileColor(x, y);
            std::memcpy(image.Pixel(x, y), p.data(), 4);
        }
    }

    char* buffer = nullptr;
    size_t size = 0;
    // The stream allocates the buffer itself. Pointer and size are valid only once the stream is
    // flushed or closed, so it is closed before decoding, and the buffer is freed before the next
    // stream reuses the variables.
    FILE* memory = open_memstream(&buffer, &size);
    png_structp png = qelImage::CreatePNGWriteStruct();
    ASSERT_TRUE(image.WritePNG(memory, png));
    qelImage::DestroyPNGWriteStruct(png);
    std::fclose(memory);
    qelImage fromPNG;
    fromPNG.Decode("shot.png", reinterpret_cast<const uint8*>(buffer), size);
    std::free(buffer);

    memory = open_memstream(&buffer, &size);
    ASSERT_TRUE(image.WriteTGA(memory));
    std::fclose(memory);
    ASSERT_EQ(size, 18u + 4 * 2 * 4);
    // Eight alpha bits and no origin bit, so a reader takes the first row written as the bottom
    // one.
    EXPECT_EQ(static_cast<uint8>(buffer[17]), 8);
    EXPECT_EQ(static_cast<uint8>(buffer[16]), 32);
    qelImage fromTGA;
    fromTGA.Decode("shot.tga", reinterpret_cast<const uint8*>(buffer), size);
    std::free(buffer);

    // Both files come back upside down, so the original is flipped once, after both were written,
    // and compared with each.
    image.FlipVertically();
    for (qelImage* read : {&fromPNG, &fromTGA}) {
        ASSERT_FALSE(read->IsEmpty()) << system.All();
        ASSERT_EQ(read->SizeInBytes(), image.SizeInBytes());
        EXPECT_EQ(std::memcmp(read->m_pData, image.m_pData, image.SizeInBytes()), 0);
    }
}

TEST(Image, TheTGAWriterTakesEachRowFromItsStoredPlace) {
    // 100 x 60 is stored 128 x 64: a row of the picture starts every 128 pixels.
    qelImage image(100, 60);
    ASSERT_EQ(image.m_width, 128);
    for (int y = 0; y < 64; y++) {
        for (int x = 0; x < 128; x++) {
            // The padding gets a colour of its own. A writer that ran straight through the block
            // would put columns 100 to 127 of row 0 where row 1 should begin.
            const RGBA p = x < 100 && y < 60 ? FileColor(x, y) : RGBA{1, 2, 3, 4};
            std::memcpy(image.Pixel(x, y), p.data(), 4);
        }
    }
    char* buffer = nullptr;
    size_t size = 0;
    FILE* memory = open_memstream(&buffer, &size);
    ASSERT_TRUE(image.WriteTGA(memory));
    std::fclose(memory);
    // Only the picture is written, 24000 bytes after the header, and not the 128 x 64 block.
    EXPECT_EQ(size, 18u + 100 * 60 * 4);
    RecordingSystem system;
    qelImage read;
    read.Decode("wide.tga", reinterpret_cast<const uint8*>(buffer), size);
    std::free(buffer);
    ASSERT_FALSE(read.IsEmpty()) << system.All();
    EXPECT_EQ(read.m_pictureWidth, 100);
    EXPECT_EQ(read.m_pictureHeight, 60);
    // The file's first row is the image's row 0; the reader puts it last.
    int wrong = 0;
    for (int y = 0; y < 60; y++) {
        // Mismatches are counted and checked once, instead of up to 6000 separate failures.
        for (int x = 0; x < 100; x++) wrong += At(read, x, 59 - y) != FileColor(x, y);
    }
    EXPECT_EQ(wrong, 0);
}

TEST(Image, WriteErrorsFailCleanly) {
    RecordingSystem system;
    // The full device refuses every byte: libpng's error comes back as false.
    FILE* full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    // Without a buffer the device's error is seen by the write itself and not first at fclose,
    // when the writers have already returned.
    std::setvbuf(full, nullptr, _IONBF, 0);
    qelImage image(64, 64);
    png_structp png = qelImage::CreatePNGWriteStruct();
    ASSERT_NE(png, nullptr);
    EXPECT_FALSE(image.WritePNG(full, png));
    qelImage::DestroyPNGWriteStruct(png);
    EXPECT_FALSE(image.WriteTGA(full));
    std::fclose(full);
    // Exactly one warning: the failed TGA write reports through its return value only.
    EXPECT_EQ(system.Warnings(), std::vector<std::string>{"libpng: Write Error\n"});

    // This sink accepts every byte, so the failure is due to the image having no pixels.
    qelImage empty;
    FILE* sink = std::fopen("/dev/null", "wb");
    png = qelImage::CreatePNGWriteStruct();
    EXPECT_FALSE(empty.WritePNG(sink, png));
    qelImage::DestroyPNGWriteStruct(png);
    std::fclose(sink);
}

TEST(Image, PackBlitMirror) {
    qelImage atlas(64, 64);
    Bytes block(10 * 10 * 4, 0);
    for (size_t i = 0; i < block.size(); i += 4) block[i] = 9, block[i + 3] = 255;
    int32 x = -1;
    int32 y = -1;
    ASSERT_TRUE(atlas.Pack(block.data(), 10, 10, true, x, y));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    // The 10 x 10 block reserves 14 x 14, 4 more each way. The array holds for each column the
    // height already taken.
    for (int column = 0; column < 14; column++) EXPECT_EQ(atlas.m_pAllocBlocks[column], 14) << column;
    EXPECT_EQ(atlas.m_pAllocBlocks[14], 0);
    ASSERT_TRUE(atlas.Pack(block.data(), 10, 10, true, x, y));
    EXPECT_EQ(x, 14);
    EXPECT_EQ(y, 0);
    // The second block covers columns 14 to 23, and column 24 is the gap kept beside it, still
    // transparent.
    EXPECT_EQ(atlas.Pixel(23, 9)[0], 9);
    EXPECT_EQ(atlas.Pixel(24, 9)[3], 0);
    // 61 rows and the 4 of spacing make 65, one more than the atlas has.
    EXPECT_FALSE(atlas.Pack(block.data(), 10, 61, true, x, y));

    // A pixel with alpha already is kept; the rest past the edge is left out.
    const uint8 red[4 * 4] = {255, 0, 0, 0, 255, 0, 0, 7, 255, 0, 0, 9, 255, 0, 0, 9};
    // Starting at column 62 of 64, only the first two of the four pixels fit.
    atlas.Blit(red, 62, 0, 4, 1, true);
    EXPECT_EQ(At(atlas, 62, 0), (RGBA{255, 0, 0, 0}));
    EXPECT_EQ(At(atlas, 63, 0), (RGBA{255, 0, 0, 7}));
    atlas.Blit(red, 0, 0, 1, 1, true);
    EXPECT_EQ(At(atlas, 0, 0), (RGBA{9, 0, 0, 255}));

    // Column x moves to 63 - x, so the pixel with alpha 7 goes from column 63 to 0 and the packed
    // one from 0 to 63.
    atlas.MirrorHorizontally();
    EXPECT_EQ(At(atlas, 0, 0), (RGBA{255, 0, 0, 7}));
    EXPECT_EQ(At(atlas, 63, 0), (RGBA{9, 0, 0, 255}));
}

}  // namespace imageTest

// Toolkit surfaces: pixel formats, wrapping outside pixels, the row flip,
// conversions, clipped blits, a widget's mapped surfaces and pictures read
// from BMP bytes.

#include <cstring>
#include <random>
#include <vector>

#include "toolkitGuiFixture.h"

// Colours print as their four channels in failure messages.
inline void PrintTo(qelTkColor c, std::ostream* out) {
    *out << "(" << +c.r << "," << +c.g << "," << +c.b << "," << +c.a << ")";
}

namespace toolkitSurfaceTest {

using Bytes = std::vector<uint8>;

// Groups the tests under their own suite name and adds nothing to ToolkitTest.
class SurfaceTest : public ToolkitTest {};

// A colour that differs in every channel from pixel to pixel.
qelTkColor Marker(int32 x, int32 y) {
    // No channel wraps for the sizes used here. The largest picture is 5 x 4, where x = 4 gives
    // red 170 and blue 80, and y = 3 gives green 170 and alpha 75.
    return {static_cast<uint8>(10 + 40 * x), static_cast<uint8>(20 + 50 * y), static_cast<uint8>(200 - 30 * x),
            static_cast<uint8>(255 - 60 * y)};
}

TEST_F(SurfaceTest, FormatsKeepEachChannelInItsMask) {
    // RGB565 keeps 5, 6 and 5 bits: the test values survive because they are
    // exact in those widths.
    const struct {
        const char* name;
        qelTkPixelFormat format;
        qelTkColor color;
        // The whole pixel as one number, its lowest stored byte in the lowest 8 bits.
        uint32 packed;
    } cases[] = {
        {"rgba32", QEL_TK_FORMAT_RGBA32, {0x11, 0x22, 0x33, 0x44}, 0x44332211},
        {"bgr24", {24, 0xFF0000, 0x00FF00, 0x0000FF, 0}, {0x11, 0x22, 0x33, 255}, 0x112233},
        {"argb32", {32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}, {0xAA, 0xBB, 0xCC, 0xDD}, 0xDDAABBCC},
        {"rgb565", {16, 0xF800, 0x07E0, 0x001F, 0}, {255, 0, 255, 255}, 0xF81F},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Two pixels wide, so that writing the second one also tests the offset into the row and
        // leaves the first as a witness for stray writes.
        qelTkSurface* surface = qelTkSurface::New(2, 1, c.format);
        ASSERT_NE(surface, nullptr);
        surface->PutPixel(1, 0, c.color);
        uint32 stored = 0;
        // Gathers the bytes lowest first, which makes the result independent of the host's byte
        // order. For bgr24 the stored bytes 0x33, 0x22, 0x11 become 0x112233.
        for (int32 i = 0; i < c.format.BytesPerPixel(); i++) {
            stored |= static_cast<uint32>(surface->pixels[c.format.BytesPerPixel() + i]) << (8 * i);
        }
        EXPECT_EQ(stored, c.packed);
        // Formats without an alpha mask must read back as opaque, hence the 255 in their rows. For
        // rgb565 the 5-bit maximum 31 has to widen to 255 again, not to 248.
        EXPECT_EQ(surface->GetPixel(1, 0), c.color);
        EXPECT_EQ(surface->GetPixel(0, 0).r, 0);
        qelTkSurface::Free(surface);
    }
}

TEST_F(SurfaceTest, WrappedReadBackFlipsToTopRowFirst) {
    // A 3 x 2 read-back: bottom row first, red in the low byte, no alpha.
    Bytes pixels = {1, 2, 3, 9, 4, 5, 6, 9, 7, 8, 9, 9,          // bottom row
                    10, 11, 12, 9, 13, 14, 15, 9, 16, 17, 18, 9};  // top row
    // The flip works inside the buffer and has to come before the checks below. Each row is 3
    // pixels of 4 bytes, so the two 12-byte halves swap and byte 0 changes from 1 to 10.
    ASSERT_TRUE(qelTkFlipPixelRows(pixels.data(), 2, 12));
    // The fourth byte of each pixel, 9, lies under no mask, so it must be ignored and alpha read
    // as 255. The final false leaves ownership with the vector, which frees its own memory.
    qelTkSurface* surface =
        qelTkSurface::FromPixels(pixels.data(), 3, 2, 12, {32, 0xFF, 0xFF00, 0xFF0000, 0}, false);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->GetPixel(0, 0), (qelTkColor{10, 11, 12, 255}));
    EXPECT_EQ(surface->GetPixel(2, 0), (qelTkColor{16, 17, 18, 255}));
    EXPECT_EQ(surface->GetPixel(1, 1), (qelTkColor{4, 5, 6, 255}));
    qelTkSurface::Free(surface);
    EXPECT_EQ(pixels[0], 10) << "a wrapped surface leaves the pixels to their owner";

    Bytes one = {1, 2, 3};
    // A single row is its own mirror, so the call succeeds and changes nothing, while zero rows or
    // a null buffer are refused with false.
    EXPECT_TRUE(qelTkFlipPixelRows(one.data(), 1, 3));
    EXPECT_EQ(one, (Bytes{1, 2, 3}));
    EXPECT_FALSE(qelTkFlipPixelRows(one.data(), 0, 3));
    EXPECT_FALSE(qelTkFlipPixelRows(nullptr, 1, 3));
}

TEST_F(SurfaceTest, PaletteConvertsToRGBAAndBack) {
    qelTkSurface* indexed = qelTkSurface::New(2, 2, QEL_TK_FORMAT_INDEXED8);
    ASSERT_NE(indexed, nullptr);
    // Just two entries are set. The pixels left alone hold index 0, which the check at (1, 0)
    // expects to be opaque black.
    indexed->palette->colors[1] = {200, 10, 20, 255};
    indexed->palette->colors[7] = {0, 90, 250, 255};
    indexed->pixels[0] = 1;
    // Byte 3 is pixel (1, 1) because rows of one-byte pixels follow each other without padding
    // here: 1 * 2 + 1 = 3.
    indexed->pixels[3] = 7;
    qelTkSurface* rgba = indexed->ConvertTo(QEL_TK_FORMAT_RGBA32);
    ASSERT_NE(rgba, nullptr);
    EXPECT_EQ(rgba->GetPixel(0, 0), (qelTkColor{200, 10, 20, 255}));
    EXPECT_EQ(rgba->GetPixel(1, 1), (qelTkColor{0, 90, 250, 255}));
    EXPECT_EQ(rgba->GetPixel(1, 0), (qelTkColor{0, 0, 0, 255}));
    // The conversion to RGBA32 marks the new surface as usable for a GL texture, and the indexed
    // source must stay unmarked.
    EXPECT_TRUE(rgba->flags & QEL_TK_SURFACE_GL_TEXTURE);
    EXPECT_FALSE(indexed->flags & QEL_TK_SURFACE_GL_TEXTURE);

    // Back into a surface with the same palette: every pixel finds its entry.
    qelTkSurface* back = qelTkSurface::New(2, 2, QEL_TK_FORMAT_INDEXED8);
    ASSERT_NE(back, nullptr);
    *back->palette = *indexed->palette;
    // A null source rectangle means the whole surface. The palette has to be in place before this
    // call, since the blit turns each colour into an index of the target's palette.
    qelTkBlitSurface(*rgba, nullptr, *back, 0, 0);
    EXPECT_EQ(back->pixels[0], 1);
    EXPECT_EQ(back->pixels[3], 7);
    // ConvertTo hands back a new surface and leaves its source alive, so all three need their own
    // Free.
    for (qelTkSurface* s : {indexed, rgba, back}) qelTkSurface::Free(s);
}

TEST_F(SurfaceTest, ConversionRoundTripKeepsEveryPixel) {
    qelTkSurface* source = qelTkSurface::NewStandard(3, 2);
    ASSERT_NE(source, nullptr);
    for (int32 y = 0; y < 2; y++) {
        for (int32 x = 0; x < 3; x++) source->PutPixel(x, y, Marker(x, y));
    }
    // All four channels keep 8 bits here and merely change places, so nothing may be lost.
    // Marker(0, 0) is stored as 10, 20, 200, 255 in RGBA and as 200, 20, 10, 255 in this format.
    qelTkSurface* argb = source->ConvertTo({32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000});
    ASSERT_NE(argb, nullptr);
    qelTkSurface* back = argb->ConvertTo(QEL_TK_FORMAT_RGBA32);
    ASSERT_NE(back, nullptr);
    // Comparing 3 * 2 * 4 = 24 bytes in one go relies on rows without padding between them.
    EXPECT_EQ(memcmp(back->pixels, source->pixels, 3 * 2 * 4), 0);
    EXPECT_NE(memcmp(argb->pixels, source->pixels, 3 * 2 * 4), 0) << "the middle format stores differently";
    for (qelTkSurface* s : {source, argb, back}) qelTkSurface::Free(s);
}

TEST_F(SurfaceTest, BlitIsClippedAtEveryEdge) {
    const qelTkColor white = {255, 255, 255, 255};
    const struct {
        const char* name;
        // Where the top left corner of the source rectangle lands in the target, even when that
        // corner itself is clipped away.
        int32 x, y;
        qelTkRect source;
        // In the "left" case two columns land on -1 and 0, so 0 alone is written. In the "source
        // past its own edges" case the rectangle starts at -1, which puts source pixel 0 on target
        // 1 and the last one, 2, on target 3. The outside case runs from 1 to 0, a range that
        // holds no pixel.
        int32 copiedX0, copiedY0, copiedX1, copiedY1;  // target pixels written, inclusive
    } cases[] = {
        {"inside", 1, 1, {0, 0, 2, 2}, 1, 1, 2, 2},
        {"left", -1, 1, {0, 0, 2, 2}, 0, 1, 0, 2},
        {"top", 1, -1, {0, 0, 2, 2}, 1, 0, 2, 0},
        {"right", 3, 1, {0, 0, 2, 2}, 3, 1, 3, 2},
        {"bottom", 1, 3, {0, 0, 2, 2}, 1, 3, 2, 3},
        {"source past its own edges", 0, 0, {-1, -1, 9, 9}, 1, 1, 3, 3},
        {"wholly outside", 9, 9, {0, 0, 2, 2}, 1, 1, 0, 0},
    };
    qelTkSurface* source = qelTkSurface::NewStandard(3, 3);
    ASSERT_NE(source, nullptr);
    // Opaque white makes alpha the sign of a copy: 255 where the blit wrote, 0 where the fresh
    // target is untouched.
    source->Fill(white);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a new target, or pixels copied by an earlier case would count as its
        // own.
        qelTkSurface* target = qelTkSurface::NewStandard(4, 4);
        ASSERT_NE(target, nullptr);
        qelTkBlitSurface(*source, &c.source, *target, c.x, c.y);
        for (int32 y = 0; y < 4; y++) {
            for (int32 x = 0; x < 4; x++) {
                const bool copied = x >= c.copiedX0 && x <= c.copiedX1 && y >= c.copiedY0 && y <= c.copiedY1;
                EXPECT_EQ(target->GetPixel(x, y).a, copied ? 255 : 0) << x << "," << y;
            }
        }
        qelTkSurface::Free(target);
    }
    qelTkSurface::Free(source);
}

TEST_F(SurfaceTest, SidesAreCheckedBeforeAnyAllocation) {
    // Taken before the refused calls and compared after them, so a block left behind by any of
    // them shows up.
    const int64 blocks = qelHeap::BlockCount(g_tagUI);
    // The accepted sides run from 1 to 16384. The last pair has a valid width and a height one too
    // large, so both sides must be tested.
    for (auto [w, h] : {std::pair{0, 1}, {1, 0}, {-5, 5}, {16385, 1}, {16384, 16385}}) {
        EXPECT_EQ(qelTkSurface::NewStandard(w, h), nullptr) << w << "x" << h;
    }
    // 12 bits per pixel do not fill whole bytes, and New must refuse them although the masks do
    // not overlap.
    EXPECT_EQ(qelTkSurface::New(2, 2, {12, 0xF, 0xF0, 0xF00, 0}), nullptr);
    uint8 pixels[8] = {};
    // Two RGBA pixels need 2 * 4 = 8 bytes a row, and a pitch of 4 would make rows overlap.
    EXPECT_EQ(qelTkSurface::FromPixels(pixels, 2, 1, 4, QEL_TK_FORMAT_RGBA32, false), nullptr) << "pitch too short";
    EXPECT_EQ(qelHeap::BlockCount(g_tagUI), blocks);
    // The largest side is accepted.
    qelTkSurface* tall = qelTkSurface::NewStandard(1, 16384);
    // One pixel wide, so the greatest height costs a mere 16384 * 4 = 65536 bytes of pixels.
    ASSERT_NE(tall, nullptr);
    qelTkSurface::Free(tall);
}

// A 24-bit BMP of Marker colours, rows bottom-up and padded to 4 bytes.
Bytes MarkerBMP(int32 w, int32 h) {
    // The two headers take 14 + 40 = 54 bytes, and the pixels are appended after them.
    Bytes b(54, 0);
    auto put32 = [&b](size_t at, uint32 v) {
        for (int i = 0; i < 4; i++) b[at + i] = static_cast<uint8>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    // The file size field stays 0, so FromBMP has to go by the length it is given.
    put32(2, 0);
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32>(w));
    put32(22, static_cast<uint32>(h));
    b[26] = 1;
    b[28] = 24;
    // A positive height means the bottom row comes first, hence the downward loop. Each row is
    // padded after its pixels: for w = 3 that is 9 bytes plus 3. The 54 header bytes are
    // subtracted there because they are no multiple of 4.
    for (int32 row = h - 1; row >= 0; row--) {
        for (int32 x = 0; x < w; x++) {
            const qelTkColor c = Marker(x, row);
            b.insert(b.end(), {c.b, c.g, c.r});
        }
        while ((b.size() - 54) % 4) b.push_back(0);
    }
    return b;
}

TEST_F(SurfaceTest, BMPBytesGiveTheirPixels) {
    const Bytes bmp = MarkerBMP(3, 2);
    qelTkSurface* surface = qelTkSurface::FromBMP("marker.bmp", bmp.data(), bmp.size());
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->w, 3);
    EXPECT_EQ(surface->h, 2);
    for (int32 y = 0; y < 2; y++) {
        for (int32 x = 0; x < 3; x++) {
            qelTkColor expected = Marker(x, y);
            // 24-bit pixels carry no alpha, so the lower alpha Marker gives to row 1 is lost and
            // the surface must read as opaque.
            expected.a = 255;
            EXPECT_EQ(surface->GetPixel(x, y), expected) << x << "," << y;
        }
    }
    qelTkSurface::Free(surface);
}

TEST_F(SurfaceTest, CorruptedBMPsNeverCrash) {
    const Bytes good = MarkerBMP(5, 4);
    // A fixed seed repeats the same 300 corruptions on each run, so a failure can be reproduced.
    std::mt19937 random(74);
    for (int32 round = 0; round < 300; round++) {
        Bytes bad = good;
        const int32 changes = 1 + static_cast<int32>(random() % 4);
        // Damage is kept to the 54 header bytes, where the sizes, depth and pixel offset are. One
        // byte may be hit twice.
        for (int32 i = 0; i < changes; i++) bad[random() % 54] = static_cast<uint8>(random());
        qelTkSurface* surface = qelTkSurface::FromBMP("bad.bmp", bad.data(), bad.size());
        if (surface) {
            // Corruption may still leave a readable picture, but its pixels must fit in the bytes
            // supplied. The good file has 54 + 4 * 16 = 118 bytes, and the product is taken in 64
            // bits so that large sides cannot overflow it.
            EXPECT_LE(static_cast<int64>(surface->w) * surface->h * 3, static_cast<int64>(bad.size()));
            qelTkSurface::Free(surface);
        }
    }
    // 53 is one byte short of the headers. The last length drops one byte of row padding and no
    // pixel data, and must be refused all the same.
    for (size_t length : {size_t{0}, size_t{2}, size_t{53}, good.size() - 1}) {
        EXPECT_EQ(qelTkSurface::FromBMP("short.bmp", good.data(), length), nullptr) << length;
    }
    const Bytes notBMP = {'x', 'y', 'z', 0, 1, 2};
    EXPECT_EQ(qelTkSurface::FromBMP("plain.bmp", notBMP.data(), notBMP.size()), nullptr);
}

class MappedSurfaceTest : public GuiTest {};

TEST_F(MappedSurfaceTest, DroppedSurfacesTakeTheirTexturesWithThem) {
    qelTkWidget* widget = qelTkWidget::New(nullptr, g_tkWidgetClass, 0);
    qelTkWidgetSurfaces& surfaces = widget->Surfaces();
    // The widget takes over the surfaces passed to Map, which is why the test never frees them.
    // Slots are numbered from 0.
    const int32 first = surfaces.Map(qelTkSurface::NewStandard(2, 2));
    const int32 second = surfaces.Map(qelTkSurface::NewStandard(4, 4));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    // Made-up texture numbers, set by hand so that the driver's log tells which surface lost its
    // texture.
    surfaces.At(first)->texture = 11;
    surfaces.At(second)->texture = 22;
    // The slot keeps its index, the old texture is deleted at once and the new surface starts
    // without one, as texture 0.
    surfaces.Replace(first, qelTkSurface::NewStandard(8, 8));
    EXPECT_EQ(driver->Lines("delete-texture"), (std::vector<std::string>{"delete-texture 11"}));
    EXPECT_EQ(surfaces.At(first)->texture, 0u);
    EXPECT_EQ(surfaces.SurfaceAt(first)->w, 8);
    surfaces.Unmap(second);
    EXPECT_EQ(surfaces.Map(qelTkSurface::NewStandard(1, 1)), second) << "a free slot is taken again";
    // An index without a slot gives null.
    EXPECT_EQ(surfaces.At(5), nullptr);
    surfaces.At(second)->texture = 33;
    // Destroying the widget adds just the line for 33: texture 22 went with Unmap, and the 8 x 8
    // surface in the first slot never had a texture to delete.
    widget->Destroy();
    EXPECT_EQ(driver->Lines("delete-texture"),
              (std::vector<std::string>{"delete-texture 11", "delete-texture 22", "delete-texture 33"}));
}

}  // namespace toolkitSurfaceTest

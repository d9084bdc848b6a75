// Toolkit fonts and text over DejaVu Sans (from fonts-dejavu-core): counted
// fetches, fonts from memory, text sizes against FreeType's own advances,
// the single-byte code page, the text cache and a rendered sample.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <filesystem>
#include <string>

#include "renderer/image.h"
#include "support/tempDir.h"
#include "toolkitFixture.h"

namespace toolkitFontTest {

constexpr const char* DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The face opened by the test itself at the toolkit's scale (72 dpi).
class FreeTypeFace {
public:
    explicit FreeTypeFace(int32 points) {
        FT_Init_FreeType(&m_library);
        FT_New_Face(m_library, DEJAVU, 0, &m_face);
        // FreeType takes the size in 1/64 points. At 72 dpi a point is a pixel, so 12 points go in
        // as 768 and give 12 pixels to the em.
        FT_Set_Char_Size(m_face, points * 64, 0, 72, 72);
    }
    ~FreeTypeFace() {
        // The face goes first: FT_Done_FreeType also frees the faces still open in the library,
        // which would leave m_face dangling.
        FT_Done_Face(m_face);
        FT_Done_FreeType(m_library);
    }
    int32 Advance(uint32 codePoint) {
        FT_Load_Char(m_face, codePoint, FT_LOAD_RENDER);
        // The advance is in 1/64 pixels, so the shift gives whole pixels: 448 becomes 7.
        return static_cast<int32>(m_face->glyph->advance.x >> 6);
    }
    // The total coverage of the glyph's bitmap.
    int64 Ink(uint32 codePoint) {
        FT_Load_Char(m_face, codePoint, FT_LOAD_RENDER);
        const FT_Bitmap& bitmap = m_face->glyph->bitmap;
        int64 sum = 0;
        for (uint32 row = 0; row < bitmap.rows; row++) {
            // Rows lie pitch bytes apart, which may be more than width, so the row offset has to
            // come from pitch.
            for (uint32 col = 0; col < bitmap.width; col++) sum += bitmap.buffer[row * bitmap.pitch + col];
        }
        return sum;
    }

private:
    FT_Library m_library = nullptr;
    FT_Face m_face = nullptr;
};

// Sums alpha as the counterpart of FreeTypeFace::Ink: the totals agree when a glyph surface
// carries FreeType's coverage as its alpha.
int64 Ink(const qelTkSurface& surface) {
    int64 sum = 0;
    for (int32 y = 0; y < surface.h; y++) {
        for (int32 x = 0; x < surface.w; x++) sum += surface.GetPixel(x, y).a;
    }
    return sum;
}

class FontTest : public ToolkitTest {
protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        ASSERT_TRUE(std::filesystem::exists(DEJAVU)) << "fonts-dejavu-core is not installed";
    }
    // The default font at the size, as the GUI driver hands one over.
    void UseDefaultFont(int32 points) {
        qelTkFont* font = qelTkFont::Fetch(DEJAVU, points);
        ASSERT_NE(font, nullptr) << qelTkGetError();
        qelTkSetDefaultFont(font);
        // Gives back the reference Fetch took; the tests go on using the font through the default
        // font setting.
        font->Release();
    }
};

TEST_F(FontTest, FetchesAreCountedByNameAndSize) {
    qelTkFont* first = qelTkFont::Fetch(DEJAVU, 12);
    ASSERT_NE(first, nullptr) << qelTkGetError();
    qelTkFont* again = qelTkFont::Fetch(DEJAVU, 12);
    qelTkFont* other = qelTkFont::Fetch(DEJAVU, 13);
    EXPECT_EQ(again, first);
    EXPECT_EQ(first->RefCount(), 2);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, first);
    EXPECT_EQ(other->RefCount(), 1);
    EXPECT_STREQ(first->GetClassName(), "AG_Font");

    other->Release();
    // FetchCached only looks, whereas Fetch would load the font again and hide that it had gone.
    EXPECT_EQ(qelTkFont::FetchCached(DEJAVU, 13), nullptr) << "the last release takes it out of the cache";
    first->Release();
    EXPECT_EQ(first->RefCount(), 1);
    first->Release();
    EXPECT_EQ(qelTkFont::FetchCached(DEJAVU, 12), nullptr);
}

TEST_F(FontTest, FontFromMemoryDrawsAsTheFontFromTheFile) {
    TempDir dir;
    const std::string bytes = ReadWholeFile(DEJAVU);
    ASSERT_FALSE(bytes.empty());
    qelTkFont* fromMemory = qelTkFont::NewFromMemory("Menu", reinterpret_cast<const uint8*>(bytes.data()),
                                                     bytes.size(), 20);
    ASSERT_NE(fromMemory, nullptr) << qelTkGetError();
    qelTkFont::AddToCache(fromMemory);
    EXPECT_EQ(qelTkFont::FetchCached("Menu", 20), fromMemory);
    qelTkFont* fromFile = qelTkFont::Fetch(DEJAVU, 20);
    ASSERT_NE(fromFile, nullptr);
    EXPECT_EQ(fromMemory->Height(), fromFile->Height());
    EXPECT_EQ(fromMemory->Ascent(), fromFile->Ascent());
    for (uint8 c : {uint8('g'), uint8('W'), uint8(0xE9)}) {
        const qelTkGlyph* a = fromMemory->Glyph(c);
        const qelTkGlyph* b = fromFile->Glyph(c);
        ASSERT_TRUE(a && b && a->surface && b->surface);
        ASSERT_EQ(a->surface->w, b->surface->w);
        ASSERT_EQ(a->surface->h, b->surface->h);
        EXPECT_EQ(memcmp(a->surface->pixels, b->surface->pixels, static_cast<size_t>(a->surface->pitch) * a->surface->h),
                  0) << c;
    }
    // Two references are held: one from NewFromMemory and one from the FetchCached that found the
    // font.
    fromMemory->Release();
    fromMemory->Release();
    fromFile->Release();
}

TEST_F(FontTest, BadFacesAndSizesGiveNoFont) {
    TempDir dir;
    const std::string garbage(4096, 'x');
    const std::string file = dir.Write("garbage.ttf", garbage);
    const std::string font = ReadWholeFile(DEJAVU);
    const auto* fontBytes = reinterpret_cast<const uint8*>(font.data());
    EXPECT_EQ(qelTkFont::Fetch(file.c_str(), 12), nullptr);
    EXPECT_EQ(qelTkFont::Fetch(dir.File("missing.ttf").c_str(), 12), nullptr);
    EXPECT_EQ(qelTkFont::NewFromMemory("g", reinterpret_cast<const uint8*>(garbage.data()), garbage.size(), 12),
              nullptr);
    // The opening bytes are a real font's, unlike the garbage above, so it is the missing rest
    // that has to be noticed.
    EXPECT_EQ(qelTkFont::NewFromMemory("cut", fontBytes, 200, 12), nullptr) << "a truncated face";
    // 0 and 257 are the near misses, since 256 is accepted below; -3 and 100000 are far out. The
    // font data is good, so only the size can be the reason for null.
    for (int32 points : {0, -3, 257, 100000}) {
        EXPECT_EQ(qelTkFont::NewFromMemory("size", fontBytes, font.size(), points), nullptr) << points;
        EXPECT_EQ(qelTkFont::Fetch(DEJAVU, points), nullptr) << points;
    }
    qelTkFont* largest = qelTkFont::Fetch(DEJAVU, 256);
    ASSERT_NE(largest, nullptr);
    largest->Release();
}

TEST_F(FontTest, TextSizeFollowsFreeTypeAdvances) {
    UseDefaultFont(12);
    FreeTypeFace face(12);
    int32 hello = 0;
    // A line's width is the plain sum of its advances, with no kerning. The cast keeps a char
    // above 0x7F from turning negative and then into a huge code point.
    for (char c : std::string("Hello")) hello += face.Advance(static_cast<uint8>(c));
    const qelTkTextSize size = qelTkMeasureText("Hello");
    EXPECT_EQ(size.w, hello);
    EXPECT_EQ(size.h, qelTkDefaultFont()->Height());

    const qelTkTextSize twoLines = qelTkMeasureText("a\nbcd");
    const qelTkTextSize widest = qelTkMeasureText("bcd");
    EXPECT_EQ(twoLines.w, widest.w);
    EXPECT_EQ(twoLines.h, 2 * qelTkDefaultFont()->Height());
    EXPECT_EQ(qelTkMeasureText("").h, qelTkDefaultFont()->Height()) << "an empty text is one empty line";
    EXPECT_EQ(qelTkMeasureText("x\n").h, 2 * qelTkDefaultFont()->Height());

    qelTkSurface* rendered = qelTkRenderText("a\nbcd");
    ASSERT_NE(rendered, nullptr);
    EXPECT_EQ(rendered->w, twoLines.w);
    EXPECT_EQ(rendered->h, twoLines.h);
    qelTkSurface::Free(rendered);
}

// Widths come from FreeType's advances: a row's width is that of the text
// named, less the spare pixels (so that one more glyph never fits).
TEST_F(FontTest, WrappingBreaksAtBlanksAfterSlashesAndInsideWordsLongerThanALine) {
    UseDefaultFont(12);
    FreeTypeFace face(12);
    auto width = [&face](const std::string& text) {
        int32 sum = 0;
        for (char c : text) sum += face.Advance(static_cast<uint8>(c));
        return sum;
    };
    // The limit is the exact width of the widest text, so a line that fills it still fits. With
    // room for "three four", "one two three" is too long and breaks after "two", and "three four"
    // then just fits. A blank at a break gives way to the newline, while a slash stays at the end
    // of its line. "abcdefgh" offers neither, so it is cut after the last glyph that fits.
    const struct {
        const char* text;
        const char* widest;  // the line that just fits
        const char* wrapped;
    } rows[] = {
        {"fits on one line", "fits on one line", "fits on one line"},
        {"cannot write here", "cannot write", "cannot write\nhere"},
        {"one two three four", "three four", "one two\nthree four"},
        {"/levels/sub/ro.map", "/levels/sub/", "/levels/sub/\nro.map"},
        {"abcdefgh", "abcde", "abcde\nfgh"},
        {"kept\nline breaks stay", "line breaks", "kept\nline breaks\nstay"},
    };
    for (const auto& row : rows) {
        char out[64];
        qelTkWrapText(row.text, width(row.widest), out, sizeof(out));
        EXPECT_STREQ(out, row.wrapped) << row.text;
    }
    // Six bytes hold five characters and the terminator. The 1000 pixel limit is far wider than
    // the text, so only the buffer can shorten it.
    char small[6];
    qelTkWrapText("abcdefgh", 1000, small, sizeof(small));
    EXPECT_STREQ(small, "abcde") << "cut where the buffer ends";
}

TEST_F(FontTest, HighBytesDrawTheirCodePageGlyphs) {
    UseDefaultFont(24);
    FreeTypeFace face(24);
    const qelTkFont* font = qelTkDefaultFont();
    // 0xE9 has the same number as its code point, but 0x80 and 0x99 do not: as in Windows-1252
    // they stand for the euro sign U+20AC and the trade mark sign U+2122. A lookup by the raw byte
    // would pass for 0xE9 and 'A' and fail for those two.
    const struct {
        uint8 byte;
        uint32 codePoint;
    } cases[] = {{0xE9, 0x00E9}, {0x80, 0x20AC}, {0x99, 0x2122}, {'A', 'A'}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.byte);
        const qelTkGlyph* glyph = font->Glyph(c.byte);
        ASSERT_TRUE(glyph && glyph->surface);
        EXPECT_EQ(glyph->advance, face.Advance(c.codePoint));
        EXPECT_EQ(Ink(*glyph->surface), face.Ink(c.codePoint));
    }
    EXPECT_NE(Ink(*font->Glyph(0x80)->surface), Ink(*font->Glyph(0xC0)->surface));
}

TEST_F(FontTest, TextStateStackRestoresWhatItCovered) {
    UseDefaultFont(12);
    qelTkFont* big = qelTkFont::Fetch(DEJAVU, 30);
    ASSERT_NE(big, nullptr);
    const int32 small = qelTkMeasureText("M").h;
    ASSERT_TRUE(qelTkPushTextState());
    qelTkTextFont(big);
    qelTkTextColor({255, 0, 0, 255});
    EXPECT_GT(qelTkMeasureText("M").h, small);
    qelTkSurface* red = qelTkRenderText("M");
    ASSERT_NE(red, nullptr);
    qelTkPopTextState();
    EXPECT_EQ(qelTkMeasureText("M").h, small);
    // A null font in the state means that the default font is used, which is why the height is
    // back to the small one.
    EXPECT_EQ(qelTkTextStateTop().font, nullptr);
    // The red M: some pixel is opaque red.
    bool sawRed = false;
    for (int32 y = 0; y < red->h; y++) {
        // Only a fully covered pixel has alpha 255; the smoothed edges of the letter have less.
        // One such pixel is enough.
        for (int32 x = 0; x < red->w; x++) sawRed |= red->GetPixel(x, y) == qelTkColor{255, 0, 0, 255};
    }
    EXPECT_TRUE(sawRed);
    qelTkSurface::Free(red);
    qelTkPopTextState();
    EXPECT_EQ(qelTkMeasureText("M").h, small) << "the bottom state is never popped";
    big->Release();
}

TEST_F(FontTest, TextCacheEvictsTheLeastRecentlyUsed) {
    UseDefaultFont(12);
    qelTkWidget* widget = qelTkWidget::New(nullptr, g_tkWidgetClass, 0);
    ASSERT_NE(widget, nullptr);
    {
        // The cache keeps its surfaces on the widget, so the inner block ends the cache's life
        // before the widget is destroyed.
        qelTkTextCache cache(widget);
        int32 first = -1;
        for (int32 i = 0; i < qelTkTextCache::CAPACITY; i++) {
            const int32 index = cache.Get(std::to_string(i).c_str());
            ASSERT_GE(index, 0);
            if (i == 0) first = index;
        }
        EXPECT_EQ(cache.Get("0"), first) << "a cached text comes back in its surface";
        // Each Get makes its text the most recent. Asking for "1", then "0", then "2" onwards
        // leaves the order, oldest first, as "1", "0", "2", "3" and so on, so the next new text
        // evicts "1" although "0" was added earlier.
        const int32 oneIndex = cache.Get("1");
        cache.Get("0");
        for (int32 i = 2; i < qelTkTextCache::CAPACITY; i++) cache.Get(std::to_string(i).c_str());
        // "1" is now the least recently used of the hundred.
        const int32 newIndex = cache.Get("new");
        EXPECT_EQ(newIndex, oneIndex) << "the evicted text's surface is reused";
        EXPECT_FALSE(cache.Holds("1"));
        EXPECT_TRUE(cache.Holds("0"));
        EXPECT_TRUE(cache.Holds("new"));
        EXPECT_EQ(cache.Count(), qelTkTextCache::CAPACITY);
        EXPECT_EQ(widget->Surfaces().Count(), qelTkTextCache::CAPACITY);

        // Another colour is another text.
        qelTkPushTextState();
        qelTkTextColor({0, 255, 0, 255});
        EXPECT_FALSE(cache.Holds("0"));
        qelTkPopTextState();
    }
    widget->Destroy();
}

// Renders a sample line at three sizes, top to bottom on white, for a
// person to look at; each line must leave ink in its own band only.
TEST_F(FontTest, SampleTextAtThreeSizes) {
    // The blank after \xE9 also ends the escape: a hex digit there would be read as part of it.
    const char* sample = "Sorvan \xE9 0123";
    const int32 sizes[] = {12, 24, 48};
    int32 bands[4] = {0};
    int32 width = 0;
    for (int32 i = 0; i < 3; i++) {
        UseDefaultFont(sizes[i]);
        const qelTkTextSize size = qelTkMeasureText(sample);
        // Line i occupies the rows from bands[i] up to, but not including, bands[i + 1]. All sizes
        // are measured first because the page needs the total height and the greatest width.
        bands[i + 1] = bands[i] + size.h;
        width = std::max(width, size.w);
    }
    qelTkSurface* page = qelTkSurface::NewStandard(width + 8, bands[3]);
    ASSERT_NE(page, nullptr);
    page->Fill({255, 255, 255, 255});
    qelTkPushTextState();
    qelTkTextColor({0, 0, 0, 255});
    for (int32 i = 0; i < 3; i++) {
        // The pushed state sets only the colour and leaves its font null, so each draw follows the
        // default font chosen here.
        UseDefaultFont(sizes[i]);
        qelTkDrawText(*page, 4, bands[i], sample);
    }
    qelTkPopTextState();

    int32 inkWidth[3] = {0};
    for (int32 i = 0; i < 3; i++) {
        // Starts as an empty range: a band without a dark pixel keeps right at -1, below left, and
        // the ASSERT stops the test before a width is worked out from it.
        int32 left = page->w, right = -1;
        for (int32 y = bands[i]; y < bands[i + 1]; y++) {
            for (int32 x = 0; x < page->w; x++) {
                if (page->GetPixel(x, y).r < 128) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        }
        ASSERT_GE(right, left) << "no ink at " << sizes[i] << " points";
        inkWidth[i] = right - left + 1;
    }
    // Each size is twice the one before, so the ink should be about twice as wide. Asking for more
    // than one and a half times leaves room for rounding: 80 pixels must grow past 120, where
    // doubling gives 160.
    EXPECT_GT(inkWidth[1], inkWidth[0] * 3 / 2);
    EXPECT_GT(inkWidth[2], inkWidth[1] * 3 / 2);

    std::filesystem::create_directories("test-output");
    qelImage image;
    image.AllocateExact(page->w, page->h, true);
    // The PNG writer writes the last row first: hand it the rows bottom-up.
    for (int32 y = 0; y < page->h; y++) {
        // Row 0 of the page goes to row h - 1 of the image. Only the four bytes of each pixel are
        // copied, since the page's pitch may be larger than its width needs.
        memcpy(image.Pixel(0, page->h - 1 - y), page->pixels + static_cast<size_t>(y) * page->pitch,
               static_cast<size_t>(page->w) * 4);
    }
    EXPECT_TRUE(image.WritePNGFile("test-output/toolkit_text.png"));
    qelTkSurface::Free(page);
}

}  // namespace toolkitFontTest

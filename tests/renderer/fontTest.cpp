// Bitmap fonts and text: ".qfont" files read once per name, glyph records,
// widths and heights of bitmap and TrueType fonts, and glyphs drawn where
// their records say.

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/cvar.h"
#include "core/pakFile.h"
#include "renderer/batchedVertices.h"
#include "renderer/draw2D.h"
#include "renderer/renderFont.h"
#include "renderer/renderResources.h"
#include "renderer/rendererGL.h"
#include "support/neededTools.h"

using namespace gltest;
using namespace rendertest;

namespace fontTest {

// A mapchar row is code, x, y, width, height and vertical offset: 65 is "A", 8 x 10 pixels and
// drawn 2 pixels lower. Both glyphs start at the same corner of the texture, which does no harm
// because every texel is white.
constexpr const char* TEST_QFONT = R"(// a test font
filter nearest
texture "fonts/test.tga"
padwidth 1
mapchar {
    65 0 0 8 10 2
    233 0 0 6 4 0
}
)";

// A white 16 x 16 TGA with alpha.
std::string WhiteTGA() {
    // The 18 bytes are the TGA header: type 2 is uncompressed true colour, bytes 12 and 14 are the
    // low bytes of width and height, then come 32 bits per pixel and 8 alpha bits. Fields left at
    // zero mean no image id and no colour map.
    std::string tga(18, '\0');
    tga[2] = 2;
    tga[12] = 16;
    tga[14] = 16;
    tga[16] = 32;
    tga[17] = 8;
    // 16 * 16 texels of 4 bytes each make 1024 bytes of 255, so the byte order of the channels
    // does not matter.
    tga.append(16 * 16 * 4, static_cast<char>(255));
    return tga;
}

// Fixture that writes the test font and its texture anew for each test, so a test may overwrite
// them without affecting the next one.
class FontGL : public RendererGLTest {
protected:
    void SetUp() override {
        RendererGLTest::SetUp();
        m_baseDir.Write("fonts/test.tga", WhiteTGA());
        m_baseDir.Write("fonts/test.qfont", TEST_QFONT);
    }
    void TearDown() override {
        // Fonts hold counted references to their textures, so the font registry is emptied before
        // the render resources shut down.
        qelFont::Clear();
        g_pRenderResources->Shutdown();
    }
};
INSTANTIATE_TEST_SUITE_P(Emulated, FontGL, testing::Values(false), ModeName);

// A TrueType font by its metrics alone: every glyph advances 10 pixels,
// a line is 3 + 20 pixels.
void TrueTypeMetrics(qelFont& font) {
    font.m_bTrueType = true;
    font.m_bLoaded = true;
    font.m_boxHeight = 20;
    font.m_underlineThickness = 3;
    // Advances are stored in 1/64 pixel, so 10 << 6 = 640 stands for 10 pixels.
    for (qelTrueTypeGlyph& glyph : font.m_trueTypeGlyphs) glyph.advanceX = 10 << 6;
    // Without this the line feed would add 10 pixels to a width that should count only the visible
    // characters.
    font.m_trueTypeGlyphs['\n'].advanceX = 0;
}

TEST_P(FontGL, AFontFileIsReadOncePerName) {
    qelFont* font = qelFont::Get("test");
    ASSERT_TRUE(font->m_bLoaded) << m_system.All();
    EXPECT_EQ(font->m_filter, 2);
    EXPECT_FALSE(font->m_bNoDistanceField);
    EXPECT_EQ(font->m_padWidth, 1.0f);
    ASSERT_TRUE(font->m_pTexture.IsValid());
    EXPECT_EQ(font->m_pTexture->m_width, 16);
    const qelGlyph& a = font->m_glyphs['A'];
    EXPECT_EQ((std::vector<int32>{a.x, a.y, a.width, a.height, a.offsetY}), (std::vector<int32>{0, 0, 8, 10, 2}));
    // "B" has no mapchar row, and its record stays at width 0.
    EXPECT_EQ(font->m_glyphs['B'].width, 0);
    EXPECT_EQ(font->m_glyphs[233].width, 6);

    // The new file would give "A" a width of 1. The same pointer and the old width of 8 below show
    // that the second Get does not read it.
    m_baseDir.Write("fonts/test.qfont", "mapchar { 65 1 1 1 1 1 }\n");
    EXPECT_EQ(qelFont::Get("test"), font);
    EXPECT_EQ(font->m_glyphs['A'].width, 8);

    // A missing file leaves the font registered and not loaded.
    qelFont* missing = qelFont::Get("nothere");
    EXPECT_FALSE(missing->m_bLoaded);
    EXPECT_EQ(qelFont::Get("nothere"), missing);
    EXPECT_NE(m_system.All().find("qelFont::LoadQFont: fonts/nothere.qfont not found\n"), std::string::npos);
}

TEST_P(FontGL, AFontOverAnExistingTextureSamplesItAsItLastWas) {
    // Loaded with linear filtering on purpose, so that a font which set its own nearest filter
    // would be noticed.
    qelTexture* texture = g_pRenderResources->LoadTextureFromFile("fonts/test.tga", RTW_CLAMP, RTF_LINEAR);
    ASSERT_TRUE(texture->m_pTexture.IsValid());
    // Taken before the font exists, so the check below measures only the one reference the font
    // adds.
    const int32 references = texture->RefCount();
    qelFont* font = qelFont::CreateFromTexture("overTexture", texture, 2.0f, 0.5f);
    EXPECT_TRUE(font->m_bLoaded);
    EXPECT_EQ(font->m_pTexture.Get(), texture);
    EXPECT_EQ(texture->RefCount(), references + 1);
    EXPECT_EQ(font->m_filter, RTF_LINEAR) << "a new font would sample nearest";
    EXPECT_EQ(font->m_padWidth, 2.0f);
    EXPECT_EQ(font->m_scale, 0.5f);
    EXPECT_STREQ(font->m_keyName.c_str(), "overTexture");
    EXPECT_EQ(qelFont::Get("overTexture"), font) << "registered, not read from a file";

    // The name is already registered, so the null texture and the two 9s have no effect on the
    // font that comes back.
    EXPECT_EQ(qelFont::CreateFromTexture("overTexture", nullptr, 9.0f, 9.0f), font);
    EXPECT_EQ(font->m_padWidth, 2.0f) << "an existing font stays as it was";
}

TEST_P(FontGL, WidthsAndHeights) {
    qelFont* bitmap = qelFont::Get("test");
    // TrueType text is measured by lines: "ab\nabc" is as wide as its longer line, 30, and 2 * 23
    // = 46 high. "ab\n\nc" at scale 0.5 is 20 * 0.5 = 10 wide, and its empty line counts, so the
    // height is 3 * 23 * 0.5 = 34.5.
    qelFont trueType;
    TrueTypeMetrics(trueType);
    // A bitmap glyph takes its width plus the pad of 1, times the scale: "AA" at 2 is 2 * 9 * 2 =
    // 36. A limit of 0 measures the whole text, a limit of 1 only the first glyph, 18. The line
    // feed has an empty record but still takes its pad, so "AA\nAAA" is 5 * 9 + 1 = 46 wide and
    // one glyph high.
    struct Case {
        const char* name;
        const qelFont* font;
        const char* text;
        float scale;
        int32 limit;
        float width, height;
    } cases[] = {
        {"bitmap pair", bitmap, "AA", 2.0f, 0, 36.0f, 20.0f},
        {"bitmap limit", bitmap, "AA", 2.0f, 1, 18.0f, 20.0f},
        {"limit past the end", bitmap, "A", 1.0f, 5, 9.0f, 10.0f},
        {"bitmap line feed is a glyph", bitmap, "AA\nAAA", 1.0f, 0, 46.0f, 10.0f},
        {"high byte", bitmap, "\xE9", 1.0f, 0, 7.0f, 4.0f},
        {"empty", bitmap, "", 1.0f, 0, 0.0f, 0.0f},
        {"TrueType widest line", &trueType, "ab\nabc", 1.0f, 0, 30.0f, 46.0f},
        {"TrueType scaled", &trueType, "ab\n\nc", 0.5f, 0, 10.0f, 34.5f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(qelFont::StringWidth(c.font, c.text, c.scale, c.limit), c.width) << c.name;
        EXPECT_FLOAT_EQ(qelFont::StringHeight(c.font, c.text, c.scale), c.height) << c.name;
    }
    // Measuring stops at the line feed: 4 * 10 = 40, where the "x" behind it would make 50.
    EXPECT_FLOAT_EQ(qelFont::LineWidth(&trueType, "abcd\nx", 1.0f), 40.0f);
}

TEST_P(FontGL, GlyphsLandWhereTheirRecordsSay) {
    qelFont* font = qelFont::Get("test");
    Clear(0.0f, 0.0f, 0.0f);
    // One unit is one pixel with y counted downwards, so the text positions below can be checked
    // as pixel coordinates.
    Draw_SetOrtho2D(0.0f, 0.0f, static_cast<float>(W), static_cast<float>(H));
    // Scale 0 counts as 1; the high byte picks glyph 233 (6 x 4).
    qelFont::DrawString(font, "A\xE9", 20.0f, 30.0f, 0.0f, false, {255, 0, 0, 255}, {255, 0, 0, 255});
    // DrawString has to submit its own vertices; any left in the batch would be missing from the
    // readback that follows.
    EXPECT_EQ(g_batchedVertices.m_drawVertices.CurrentLength(), 0u);
    const std::vector<uint8> pixels = ReadViewport();
    SaveReadback(pixels, W, H, "fontGlyphs");
    // The readback's rows start at the bottom of the window, so the row is flipped to match the
    // text's downward y.
    auto pixel = [&](int x, int yDown) { return At(pixels, W, x, H - 1 - yDown); };
    // "A": x 20..27, y 32..41 (offset 2).
    EXPECT_EQ(pixel(20, 32), RED);
    EXPECT_EQ(pixel(27, 41), RED);
    EXPECT_EQ(pixel(20, 31), BLACK);
    EXPECT_EQ(pixel(20, 42), BLACK);
    // Glyph 233 after an advance of 8 + 1: x 29..34, y 30..33.
    EXPECT_EQ(pixel(28, 33), BLACK);
    EXPECT_EQ(pixel(29, 30), RED);
    EXPECT_EQ(pixel(34, 33), RED);
    EXPECT_EQ(pixel(35, 30), BLACK);
    EXPECT_EQ(pixel(29, 34), BLACK);

    // Centred: floor(100 - 9 / 2) = 95.
    Clear(0.0f, 0.0f, 0.0f);
    qelFont::DrawString(font, "A", 100.0f, 100.0f, 1.0f, true, {0, 255, 0, 255}, {0, 255, 0, 255});
    const std::vector<uint8> centred = ReadViewport();
    // Row 102 is the glyph's first lit row, the text's y of 100 plus the offset of 2. Column 94
    // lies just left of the centred glyph and must stay black.
    EXPECT_EQ(At(centred, W, 95, H - 1 - 102), GREEN);
    EXPECT_EQ(At(centred, W, 94, H - 1 - 102), BLACK);
}

#ifdef QEL_GAME_PACKAGE
// The console font the build makes from a monospaced face: every character
// one cell wide, and glyphs upright (a "T" has its bar in its top row).
TEST_P(FontGL, TheConsoleFontOfTheGamePackageDrawsUprightMonospacedGlyphs) {
    // The font comes from the built game package instead of the fixture's directory, so the
    // package is opened before the first Get of "confont".
    g_pPakFile->Init();
    g_pPakFile->LoadZipFile(QEL_GAME_PACKAGE, false);
    qelFont* font = qelFont::Get("confont");
    ASSERT_TRUE(font->m_bLoaded) << m_system.All();
    EXPECT_TRUE(font->m_bNoDistanceField);
    // "W" serves as the reference cell; the codes below cover narrow and wide letters, the space,
    // a digit and two codes above 127.
    const qelGlyph& cell = font->m_glyphs['W'];
    for (int code : {int('i'), int('m'), int(' '), int('0'), 0xE9, 0x80}) {
        EXPECT_EQ(font->m_glyphs[code].width, cell.width) << code;
        EXPECT_EQ(font->m_glyphs[code].height, cell.height) << code;
    }
    // Equal sizes would also hold for a table of empty records, so the cell must have a real width
    // before anything is measured in it.
    ASSERT_GT(cell.width, 4);

    Clear(0.0f, 0.0f, 0.0f);
    Draw_SetOrtho2D(0.0f, 0.0f, static_cast<float>(W), static_cast<float>(H));
    qelFont::DrawString(font, "T ", 40.0f, 40.0f, 1.0f, false, {255, 0, 0, 255}, {255, 0, 0, 255});
    const std::vector<uint8> pixels = ReadViewport();
    SaveReadback(pixels, W, H, "consoleFont");
    g_pPakFile->Shutdown();
    // Lit pixels of one cell's rows top..bottom-1 (rows counted downwards).
    auto lit = [&](int left, int top, int bottom) {
        int count = 0;
        for (int y = top; y < bottom; y++) {
            for (int x = left; x < left + cell.width; x++) count += At(pixels, W, x, H - 1 - y)[0] > 128 ? 1 : 0;
        }
        return count;
    };
    // Only rows with lit pixels are kept, so blank space above or below the T within its cell does
    // not disturb the comparison of first and last row.
    std::vector<int> rows;
    for (int y = 40; y < 40 + cell.height; y++) {
        if (lit(40, y, y + 1) > 0) rows.push_back(y);
    }
    ASSERT_GE(rows.size(), 3u);
    EXPECT_GT(lit(40, rows.front(), rows.front() + 1), lit(40, rows.back(), rows.back() + 1))
        << "the T's bar is its first lit row, its stem its last";
    // The second cell starts one cell width to the right of the T, where the space was drawn.
    EXPECT_EQ(lit(40 + cell.width, 40, 40 + cell.height), 0) << "a space draws nothing";
}
#endif

TEST(FontDeathTest, AMapCharCodeOutsideTheTableIsReportedWithTheFile) {
    // The statement runs in a child process, so neither the exit nor the changed console variables
    // reach the other tests. It must end with code 1, and its error output must match the pattern.
    EXPECT_EXIT(
        {
            TempDir dir;
            qf_basepath.Set(dir.Path().c_str());
            developer.Set("1");
            dir.Write("fonts/broken.qfont", "mapchar { 300 0 0 8 8 0 }\n");
            PrintingErrors system;
            qelFont::Get("broken");
        },
        testing::ExitedWithCode(1), "mapchar 300 is not a code 0..255 in fonts/broken.qfont");
}

TEST(FontAtlas, SideForAGlyphSum) {
    // In these cases the side is twice the smallest power of two whose square holds the sum, and
    // never below 4: 5000 needs 128 * 128 = 16384, which gives 256, and 16385 needs 256 * 256,
    // which gives 512. One past 4096 * 4096 the result is 0, meaning no side is offered.
    const struct {
        int64 sum;
        int32 side;
    } cases[] = {{1, 4}, {4, 4}, {5, 8}, {5000, 256}, {16384, 256}, {16385, 512}, {int64(4096) * 4096, 8192},
                 {int64(4096) * 4096 + 1, 0}};
    for (const auto& c : cases) EXPECT_EQ(qelFont::AtlasSide(c.sum), c.side) << c.sum;
}

constexpr const char* DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Adds a real TrueType face to the fixture by copying the system's DejaVu Sans into the test
// directory, so that fonts load it by a path relative to the game's files.
class TrueTypeGL : public FontGL {
protected:
    void SetUp() override {
        FontGL::SetUp();
        std::ifstream file(DEJAVU, std::ios::binary);
        // An empty string means the need is met; otherwise it names the package that provides the
        // font file.
        REQUIRE_OR_SKIP(file ? "" : "fonts-dejavu-core");
        std::stringstream bytes;
        bytes << file.rdbuf();
        m_baseDir.Write("fonts/DejaVuSans.ttf", bytes.str());
    }
};
INSTANTIATE_TEST_SUITE_P(Emulated, TrueTypeGL, testing::Values(false), ModeName);

TEST_P(TrueTypeGL, AtlasesPerSizeAndSharedFonts) {
    // The atlas grows with the point size, since larger glyphs cover more texels.
    const struct {
        float size;
        int32 side;
    } sizes[] = {{12.0f, 256}, {18.0f, 512}, {48.0f, 1024}};
    for (const auto& s : sizes) {
        qelFont* font = qelFont::AllocTrueType("fonts/DejaVuSans.ttf", s.size, false, 2);
        ASSERT_TRUE(font->m_bLoaded) << s.size;
        ASSERT_TRUE(font->m_pTexture.IsValid());
        EXPECT_EQ(font->m_pTexture->m_width, s.side) << s.size;
        EXPECT_EQ(font->m_pTexture->m_height, s.side) << s.size;
        // The last two arguments differ from the first call, yet the same font comes back: path
        // and size alone decide which font is shared.
        EXPECT_EQ(qelFont::AllocTrueType("fonts/DejaVuSans.ttf", s.size, true, 1), font);
    }
    qelFont* font = qelFont::AllocTrueType("fonts/DejaVuSans.ttf", 18.0f, false, 2);
    // The key is the path without its extension, an underscore and the size printed with six
    // decimals, so sizes that differ only beyond the sixth decimal would get the same key.
    EXPECT_STREQ(font->m_keyName.c_str(), "fonts/DejaVuSans_18.000000");
    EXPECT_TRUE(font->m_bTrueType);
    EXPECT_TRUE(font->m_bNoDistanceField);
    // Windows-1252: 128 is the euro sign, not the face's box for a missing
    // character (which 129, a hole in the set, gets).
    EXPECT_GT(font->m_glyphs[128].width, 0);
    EXPECT_NE(font->m_glyphs[128].height, font->m_glyphs[129].height);
    EXPECT_GT(font->m_trueTypeGlyphs['A'].advanceX, 0);

    // A missing face still gives a font object, so callers have to look at m_bLoaded and not at
    // the pointer.
    qelFont* missing = qelFont::AllocTrueType("fonts/none.ttf", 18.0f, false, 2);
    EXPECT_FALSE(missing->m_bLoaded);
}

TEST_P(TrueTypeGL, ARebuildKeepsTheFontObjects) {
    qelFont* font = qelFont::AllocTrueType("fonts/DejaVuSans.ttf", 12.0f, false, 2);
    qelTexture* atlas = font->m_pTexture.Get();
    // Copied by value, because the rebuild writes into the same font object and a reference would
    // compare the new record with itself.
    const qelGlyph before = font->m_glyphs['g'];
    g_pRenderResources->Restart();
    EXPECT_EQ(qelFont::AllocTrueType("fonts/DejaVuSans.ttf", 12.0f, false, 2), font);
    // Both the font and its qelTexture keep their addresses across the restart, so pointers held
    // elsewhere stay usable; the check after this one looks at the GPU texture inside.
    EXPECT_EQ(font->m_pTexture.Get(), atlas);
    ASSERT_TRUE(atlas->m_pTexture.IsValid());
    EXPECT_EQ(font->m_glyphs['g'].x, before.x);
    EXPECT_EQ(font->m_glyphs['g'].height, before.height);
}

TEST_P(FontGL, TheDistanceFieldProgramBuildsAndShapesTheEdge) {
    // The fixture's directory starts without shaders, so the real source is copied in from the
    // game data.
    m_baseDir.Write("progs/distanceField.shader", ReadGameDataFile("progs/distanceField.shader"));
    // An earlier test's registry may have asked for the program before the
    // file was here; reading every program again finds it now.
    g_rhiShaderManagerGL.ReloadShaders();
    auto* program = static_cast<qelRHIShaderGL*>(g_rhiShaderManagerGL.FindShader("progs/distanceField"));
    ASSERT_TRUE(program->IsLinked()) << m_system.All();
    // FindShader's result is compared by GL program id, to make sure the default shader was not
    // handed back in place of this one.
    EXPECT_NE(program->m_program, static_cast<qelRHIShaderGL*>(g_rhiShaderManagerGL.DefaultShader())->m_program);

    // Full coverage stays opaque, none vanishes.
    const uint8 coverage[2 * 4] = {255, 255, 255, 255, 255, 255, 255, 0};
    qelRefCountPtr<qelRHITexture> texture =
        State().Create2DTexture(coverage, RTW_CLAMP, RTF_NEAREST, RTDF_RGBA, RTPF_RGBA8, 0, 2, 1, 1);
    State().BindTexture(texture.Get());
    program->Bind();
    Clear(0.0f, 0.0f, 1.0f);
    State().SetBlend(true);
    State().SetBlendFunc(RBF_SRC_ALPHA, RBF_ONE_MINUS_SRC_ALPHA, RBF_ZERO, RBF_ZERO);
    // The quad spans the whole viewport, so each texel covers one half of it. W / 4 and 3 * W / 4
    // sample the middle of each half: red where the coverage is full, the blue clear colour where
    // there is none.
    DrawClientQuad(Quad(-1, -1, 1, 1, RED));
    State().SetBlend(false);
    const std::vector<uint8> pixels = ReadViewport();
    EXPECT_EQ(At(pixels, W, W / 4, H / 2), RED);
    EXPECT_EQ(At(pixels, W, 3 * W / 4, H / 2), BLUE);
}

}  // namespace fontTest

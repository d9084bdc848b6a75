// The console font the build makes, as the console draws it: every glyph of
// the face whole in its cell, and an underscore typed into the console
// shown below the baseline through the renderer's own canvas. Also the
// statistics rows drawn in it, which go on in a further column rather than
// below the window's bottom.

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/statsOverlay.h"
#include "core/pakFile.h"
#include "core/session.h"
#include "renderer/debugText.h"
#include "renderer/image.h"
#include "renderer/renderFont.h"
#include "renderer/renderResources.h"
#include "renderer/rendererGL.h"
#include "system/input.h"
#include "support/neededTools.h"
#include "support/scopedCvar.h"

extern qelCvar con_showfps;

#ifdef QEL_GAME_PACKAGE

using namespace gltest;
using namespace rendertest;

namespace consoleFontTest {

// The face and pixel size data/CMakeLists.txt makes "confont" from.
constexpr const char* CONSOLE_FACE = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
constexpr int CONSOLE_PIXELS = 13;

class ConsoleFontGL : public RendererGLTest {
protected:
    void SetUp() override {
        RendererGLTest::SetUp();
        g_pPakFile->Init();
        g_pPakFile->LoadZipFile(QEL_GAME_PACKAGE, false);
    }
    void TearDown() override {
        g_pPakFile->Shutdown();
        qelFont::Clear();
        g_pRenderResources->Shutdown();
    }
};
INSTANTIATE_TEST_SUITE_P(Emulated, ConsoleFontGL, testing::Values(false), ModeName);

// The total coverage FreeType gives the character's glyph at the size.
int64 FaceInk(FT_Face face, int code) {
    if (FT_Load_Char(face, Font_CodePoint1252(code), FT_LOAD_RENDER)) return 0;
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    int64 ink = 0;
    for (unsigned row = 0; row < bitmap.rows; row++) {
        for (unsigned x = 0; x < bitmap.width; x++)
            ink += bitmap.buffer[static_cast<int>(row) * bitmap.pitch + static_cast<int>(x)];
    }
    return ink;
}

// Each cell of the atlas holds all the coverage the face gives its glyph:
// nothing above the cell's top or below its bottom is cut away.
TEST_P(ConsoleFontGL, EveryGlyphOfTheFaceLiesWholeInItsCell) {
    qelFont* font = qelFont::Get("confont");
    ASSERT_TRUE(font->m_bLoaded) << m_system.All();
    qelImage atlas;
    atlas.LoadFromFile("fonts/confont.tga");
    ASSERT_FALSE(atlas.IsEmpty());

    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    if (FT_New_Face(library, CONSOLE_FACE, 0, &face) != 0) {
        FT_Done_FreeType(library);
        REQUIRE_OR_SKIP("fonts-dejavu-core");
    }
    FT_Set_Pixel_Sizes(face, 0, CONSOLE_PIXELS);
    std::string cut;
    for (int code = 32; code < 256; code++) {
        const qelGlyph& g = font->m_glyphs[code];
        int64 ink = 0;
        for (int y = g.y; y < g.y + g.height; y++) {
            for (int x = g.x; x < g.x + g.width; x++) ink += atlas.Pixel(x, y)[3];
        }
        if (ink != FaceInk(face, code)) cut += std::to_string(code) + " ";
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    EXPECT_EQ(cut, "") << "the glyphs of these codes are cut";
}

// "r_wireframe 1" typed into the open console and drawn there: the "r"
// stands on the baseline, the underscore after it lies wholly below it, and
// both stay inside the input line, above its bottom border.
TEST_P(ConsoleFontGL, AnUnderscoreTypedIntoTheConsoleShowsBelowTheBaseline) {
    auto console = std::make_unique<qelConsole>();
    console->Init();
    auto type = [&](int32 code, int32 modifiers) {
        for (int32 kind : {IEV_KEYDOWN, IEV_KEYUP}) {
            console->ProcessInput(qelInputEvent{kind, code, 0, 0, KEYMOD_CARRIED | modifiers, -1});
        }
    };
    type(KEY_BACKQUOTE, 0);
    for (const char* c = "r-wireframe 1"; *c; c++) type(*c, *c == '-' ? KEYMOD_SHIFT : 0);
    ASSERT_STREQ(console->Input(), "r_wireframe 1");
    console->m_bBlinkOn = false;

    Clear(0.0f, 0.0f, 0.0f);
    console->Draw(W, H);
    const std::vector<uint8> pixels = ReadViewport();
    SaveReadback(pixels, W, H, "consoleUnderscore");

    // The console's input line: from 15 rows above its bottom border.
    const int border = static_cast<int>(H * 0.6875f);
    const int lineTop = border - 15;
    const int glyphWidth = static_cast<int>(qelFont::CharAdvance(qelFont::Get("confont"), 'r'));
    auto litRows = [&](int column) {
        std::vector<int> rows;
        for (int y = lineTop - 4; y < border + 4; y++) {
            for (int x = 16 + column * glyphWidth; x < 16 + (column + 1) * glyphWidth; x++) {
                const Pixel p = At(pixels, W, x, H - 1 - y);
                if (p[0] > 128 && p[1] > 128 && p[2] > 128) {
                    rows.push_back(y);
                    break;
                }
            }
        }
        return rows;
    };
    const std::vector<int> r = litRows(0);
    const std::vector<int> underscore = litRows(1);
    ASSERT_FALSE(r.empty());
    ASSERT_FALSE(underscore.empty()) << "the underscore draws nothing";
    EXPECT_GT(underscore.front(), r.back()) << "the underscore lies below the baseline the r stands on";
    EXPECT_GE(r.front(), lineTop);
    EXPECT_LT(underscore.back(), border) << "inside the input line";
}

// The open console with the frame counter on: the counter's text binds the
// font's glyph sheet, and the background drawn after it must not take the
// sheet for its own texture. Outside the counter's corner the picture is
// the one drawn with the counter off.
TEST_P(ConsoleFontGL, TheFrameCounterLeavesTheOpenConsoleAsItIs) {
    auto console = std::make_unique<qelConsole>();
    console->Init();
    for (int32 kind : {IEV_KEYDOWN, IEV_KEYUP}) {
        console->ProcessInput(qelInputEvent{kind, KEY_BACKQUOTE, 0, 0, KEYMOD_CARRIED, -1});
    }
    console->m_bBlinkOn = false;
    g_pSession->m_fps = 60;
    auto picture = [&](const char* showFps) {
        ScopedCvar fps(con_showfps, showFps);
        Clear(0.0f, 0.0f, 0.0f);
        console->Draw(W, H);
        return ReadViewport();
    };
    const std::vector<uint8> plain = picture("0");
    const std::vector<uint8> counted = picture("1");
    SaveReadback(counted, W, H, "consoleWithFps");

    // The counter's text: from 64 pixels left of the right edge, from row
    // 32 down by less than two lines of the console font.
    auto inCounter = [&](int x, int y) { return x >= W - 64 - 2 && y >= 32 - 2 && y < 32 + 32; };
    int differing = 0;
    int counterInk = 0;
    for (int y = 0; y < H; y++) {
        for (int x = 0; x < W; x++) {
            const Pixel a = At(plain, W, x, H - 1 - y);
            const Pixel b = At(counted, W, x, H - 1 - y);
            if (a == b) continue;
            if (inCounter(x, y)) {
                counterInk++;
            } else {
                differing++;
            }
        }
    }
    EXPECT_GT(counterInk, 0) << "the counter draws";
    EXPECT_EQ(differing, 0) << "pixels outside the counter that the counter changed";
}

// A report of more rows than the window holds (the network's with a few
// clients) goes on in a further column right of the rows so far: its last
// row, a green label, is drawn inside the window, near its top, instead of
// below its bottom.
TEST_P(ConsoleFontGL, StatisticsRowsPastTheBottomGoOnInAFurtherColumn) {
    constexpr int TOP = 32;
    constexpr int STEP = 16;
    constexpr int VALUE_X = 192;
    const int rowsInWindow = (H - TOP) / STEP;
    g_pStatsOverlay->Reset();
    Clear(0.0f, 0.0f, 0.0f);
    for (int i = 0; i < rowsInWindow + 3; i++) Draw_DebugText(nullptr, "%d", i);
    Draw_DebugText("Hostile dropped", "%i", 7);
    const std::vector<uint8> pixels = ReadViewport();
    g_pStatsOverlay->Reset();
    int green = 0;
    int left = W;
    int lowest = -1;
    for (int y = 0; y < H; y++) {
        for (int x = 0; x < W; x++) {
            const Pixel p = At(pixels, W, x, H - 1 - y);
            if (p[1] < 128 || p[0] > 64 || p[2] > 64) continue;
            green++;
            left = std::min(left, x);
            lowest = std::max(lowest, y);
        }
    }
    EXPECT_GT(green, 10) << "the last row's label is drawn";
    EXPECT_GT(left, VALUE_X) << "right of the first column's values";
    EXPECT_LT(lowest, TOP + 5 * STEP) << "in the new column's first rows";
}

#endif

}  // namespace consoleFontTest

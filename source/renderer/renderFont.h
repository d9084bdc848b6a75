#pragma once
// Fonts of the 2D text drawing: a bitmap font described by a ".qfont" file
// (a glyph table over one texture), or a TrueType font whose metrics the
// drawing and measuring read. Fonts live in one table keyed by name for the
// whole run. Text is a byte string: every byte selects one of 256 glyphs.

#include "core/types.h"
#include "framework/hashMap.h"
#include "framework/kstring.h"
#include "framework/refCount.h"

class qelTexture;

struct qelGlyph {
    int32 x, y;  // top-left corner in the texture
    int32 width, height;
    int32 offsetY;  // added to the glyph's top when drawn
};

struct qelTrueTypeGlyph {
    int32 width, rows;
    int32 bearingX, bearingY;
    int32 verticalBearingX, verticalBearingY;
    int32 advanceX, advanceY;  // 26.6 fixed point
};

class qelFont {
public:
    static constexpr int32 NUM_GLYPHS = 256;

    qelFont();
    ~qelFont();
    qelFont(const qelFont&) = delete;
    qelFont& operator=(const qelFont&) = delete;

    // The font registered under the name, reading "fonts/<name>.qfont" on
    // the first request; a missing file leaves it registered, not loaded.
    static qelFont* Get(const char* name);
    static void LoadQFont(qelFont* font, const char* path);
    // A font over an existing texture, sampled as that texture last was; a
    // name already registered keeps its font unchanged.
    static qelFont* CreateFromTexture(const char* name, qelTexture* texture, float padWidth, float scale);
    static void SetGlyph(qelFont* font, int32 code, int32 x, int32 y, int32 width, int32 height, int32 offsetY);
    // Unscaled: the TrueType advance, or the bitmap glyph's width plus the pad.
    static float CharAdvance(const qelFont* font, uint8 code);
    // Removes every font.
    static void Clear();
    // The TrueType font of the file at the size, rasterised into one atlas
    // on the first request; a missing file gives a font not loaded.
    static qelFont* AllocTrueType(const char* path, float size, bool distanceField, int32 filter);
    // Builds every TrueType font again in place (after a renderer restart),
    // so pointers that the user interface and HUD hold stay valid.
    static void RebuildTrueTypeFonts();
    // The side of the square atlas for glyphs covering `sum` pixels: 2s for
    // the least s = 2^j (j 1..12) with s * s >= sum; 0 when none fits.
    static int32 AtlasSide(int64 sum);

    // One quad per byte into the batch, one draw; a scale of 0.01 or less
    // counts as 1. Nothing happens for an empty text or a font not loaded.
    static void DrawString(qelFont* font, const char* text, float x, float y, float scale, bool centre,
                           const qelColor4b& top, const qelColor4b& bottom);
    static void DrawStringColor(qelFont* font, const char* text, float x, float y, float scale, bool centre,
                                const qelColor4b& color);
    static void DrawStringShadowed(qelFont* font, const char* text, float x, float y, float scale, bool centre,
                                   float dx, float dy, const qelColor4b& top, const qelColor4b& bottom,
                                   const qelColor4b& shadowTop, const qelColor4b& shadowBottom);
    static void DrawStringBlackShadow(qelFont* font, const char* text, float x, float y, float scale, bool centre,
                                      float dx, float dy, const qelColor4b& top, const qelColor4b& bottom);
    // At the given scale (not the font's); at most `limit` characters when positive.
    static float StringWidth(const qelFont* font, const char* text, float scale, int32 limit);
    static float LineWidth(const qelFont* font, const char* text, float scale);
    static float StringHeight(const qelFont* font, const char* text, float scale);

    qelGlyph m_glyphs[NUM_GLYPHS] = {};
    bool m_bLoaded = false;
    bool m_bNoDistanceField = false;
    bool m_bTrueType = false;
    float m_padWidth = 0.0f;
    float m_scale = 1.0f;
    qelRefCountPtr<qelTexture> m_pTexture;
    int32 m_filter = 2;
    // TrueType face metrics, pixels.
    int32 m_boxHeight = 0;
    int32 m_ascent = 0;
    int32 m_descent = 0;
    int32 m_lineHeight = 0;
    int32 m_unused = 0;
    int32 m_sizeClass = 0;
    float m_boxHeightFraction = 0.0f;
    int32 m_underlinePosition = 0;
    int32 m_underlineThickness = 1;
    double m_size = 0.0;
    int32 m_strike = 0;
    qelTrueTypeGlyph m_trueTypeGlyphs[NUM_GLYPHS] = {};
    qelStr m_filePath;
    qelStr m_keyName;
};

// The Unicode code point of a Windows-1252 byte: the set fonts are made of.
uint32 Font_CodePoint1252(int32 code);

// A rendered glyph's 8-bit coverage (rows of `pitch` bytes) as white texels
// with the coverage as alpha, placed with its top left at (left, top) in an
// RGBA image; what falls outside the image is cut off. A texel the glyph
// leaves uncovered keeps its old value unless `writeUncovered`.
struct qelGlyphCoverage {
    const uint8* buffer;
    int32 width;
    int32 rows;
    int32 pitch;
};
void Font_CoverageToRGBA(const qelGlyphCoverage& glyph, uint8* rgba, int32 imageWidth, int32 imageHeight, int32 left,
                         int32 top, bool writeUncovered);

// The font table by name; the fonts are its entries' own.
qelHashMap<qelStr, qelFont*>& Font_Table();

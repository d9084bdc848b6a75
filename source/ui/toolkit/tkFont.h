#pragma once
// Fonts: FreeType faces at a point size (72 dots an inch, so a point is a
// pixel), with the line height, the ascent and a table of glyphs rendered on
// first use. Texts are the engine's single-byte strings (Windows-1252), so
// the table has one glyph for each byte.
//
// Fonts are counted: the cache holds every font made through it under its
// name and size; a fetch raises the count and Release lowers it, the last
// one destroying the font. The default font is the one the GUI driver
// hands over at start-up ("fonts/Vera.ttf" at "font.size").

#include <cstddef>

#include "core/types.h"
#include "ui/toolkit/tkObject.h"
#include "ui/toolkit/tkWidgetSurfaces.h"

struct qelTkSurface;
class qelTkFont;

// A glyph's picture: white, its coverage in the alpha channel, one line
// high, its left edge at the pen and as wide as the pen advances or the ink
// reaches (ink left of the pen is cut off), so glyphs are drawn at the pen
// one after another, overlapping where the ink does. The driver's glyph operations
// fill the texture handle and coordinates.
struct qelTkGlyph {
    const qelTkFont* font;
    uint8 character;
    qelTkSurface* surface;
    int32 advance;
    uint32 texture;
    qelTkTexCoord coords;
};

class qelTkFont : public qelTkObject {
public:
    static constexpr int32 MIN_POINTS = 1;
    static constexpr int32 MAX_POINTS = 256;
    // Font files above this are refused before they are read.
    static constexpr int64 MAX_FILE_BYTES = 64 * 1024 * 1024;

    // The cached font of that name and size with its count raised, or else
    // one read from the file of that name (entering the cache with one
    // count); null when the size is out of range or the file is no face.
    static qelTkFont* Fetch(const char* name, int32 points);
    // The cached font only, its count raised; null when there is none.
    static qelTkFont* FetchCached(const char* name, int32 points);
    // A font from the bytes of a font file (copied), not yet in the cache.
    static qelTkFont* NewFromMemory(const char* name, const uint8* data, size_t size, int32 points);
    // Puts a new font in the cache with one count.
    static void AddToCache(qelTkFont* font);
    // Lowers the count; the last release destroys the font.
    void Release();

    int32 Points() const { return m_points; }
    int32 Height() const { return m_height; }
    int32 Ascent() const { return m_ascent; }
    int32 RefCount() const { return m_refCount; }
    bool IsCached() const { return m_bCached; }

    // The glyph of a text byte (rendered the first time it is asked for);
    // null only when memory runs out.
    qelTkGlyph* Glyph(uint8 character) const;
    int32 Advance(uint8 character) const;

    ~qelTkFont() override;

private:
    friend void qelTkSetDefaultFont(qelTkFont* font);
    friend void qelTkFreeFonts();
    qelTkFont() = default;
    bool Open(const uint8* data, size_t size, int32 points);
    void RenderGlyph(qelTkGlyph& glyph) const;

    void* m_pFace = nullptr;  // FT_Face
    uint8* m_pFileBytes = nullptr;
    int32 m_points = 0;
    int32 m_height = 0;
    int32 m_ascent = 0;
    int32 m_refCount = 0;
    bool m_bCached = false;
    qelTkFont* m_pNextCached = nullptr;
    mutable qelTkGlyph* m_pGlyphs[256] = {};
};

// The Unicode code point that a text byte stands for (Windows-1252; the
// five bytes it leaves unassigned stand for themselves).
uint32 qelTkCodePoint(uint8 character);

// The default font: set by the GUI driver at start-up (the toolkit keeps one
// count of it and releases it when replaced or on qelTkFreeFonts).
void qelTkSetDefaultFont(qelTkFont* font);
qelTkFont* qelTkDefaultFont();
// Drops the default font and every cached font whatever its count; for
// shutdown.
void qelTkFreeFonts();

// "AG_Font".
extern qelTkClass g_tkFontClass;

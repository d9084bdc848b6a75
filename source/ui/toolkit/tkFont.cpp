/*
 * Loads scalable fonts through FreeType and draws their characters, one byte each, into surfaces
 * on first use. Fetch looks in a cache keyed by name and size before it reads a file;
 * NewFromMemory and Open build the font around its own copy of the bytes, and Glyph fills a table
 * per font. Fonts in the cache are counted: Fetch and the default font each take a reference, and
 * Release gives one back and destroys the font at zero. The library handle, the cache and the
 * default font are shared by the whole program and have no locking here.
 */
#include "ui/toolkit/tkFont.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ui/toolkit/tkAlloc.h"
#include "ui/toolkit/tkCore.h"
#include "ui/toolkit/tkDriver.h"
#include "ui/toolkit/tkGui.h"
#include "ui/toolkit/tkSurface.h"

qelTkClass g_tkFontClass = {"AG_Font", sizeof(qelTkFont), nullptr, nullptr, nullptr, nullptr, nullptr,
                            {}, {}, nullptr};

namespace {

FT_Library g_library = nullptr;
// The list itself owns no reference: a font leaves it when its last user releases it.
qelTkFont* g_pCache = nullptr;
qelTkFont* g_pDefaultFont = nullptr;

// Windows-1252 bytes 0x80..0x9F; 0 marks the unassigned ones.
constexpr uint16 CP1252_HIGH[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

FT_Library Library() {
    // Opened at first use; after a failure the handle stays null and the next call tries again.
    if (!g_library && FT_Init_FreeType(&g_library)) g_library = nullptr;
    return g_library;
}

// FreeType measures in 64ths of a pixel, and this rounds up: 64 gives 1, 65 gives 2.
int32 CeilPixels(FT_Pos value) { return static_cast<int32>((value + 63) >> 6); }

// The whole file in a toolkit block; null when it cannot be read or is
// larger than a font file may be.
uint8* ReadFile(const char* path, size_t* size) {
    FILE* file = fopen(path, "rb");
    if (!file) return nullptr;
    uint8* bytes = nullptr;
    long length = -1;
    if (fseek(file, 0, SEEK_END) == 0) length = ftell(file);
    // The length stays -1 if seeking fails, so an unreadable file, an empty one and one that is
    // too large all end in null with size 0.
    if (length > 0 && length <= qelTkFont::MAX_FILE_BYTES && fseek(file, 0, SEEK_SET) == 0) {
        bytes = static_cast<uint8*>(QEL_TK_MALLOC(static_cast<size_t>(length)));
        if (bytes && fread(bytes, 1, static_cast<size_t>(length), file) != static_cast<size_t>(length)) {
            QEL_TK_FREE(bytes);
            bytes = nullptr;
        }
    }
    fclose(file);
    *size = bytes ? static_cast<size_t>(length) : 0;
    return bytes;
}

}  // namespace

// Byte 0x80 gives 0x20AC, the euro sign. Bytes outside 0x80 to 0x9F equal their Unicode values, so
// 0xE9 stays 0xE9, and an unassigned byte such as 0x81 is also returned unchanged.
uint32 qelTkCodePoint(uint8 character) {
    if (character >= 0x80 && character <= 0x9F && CP1252_HIGH[character - 0x80]) {
        return CP1252_HIGH[character - 0x80];
    }
    return character;
}

qelTkFont* qelTkFont::FetchCached(const char* name, int32 points) {
    for (qelTkFont* font = g_pCache; font; font = font->m_pNextCached) {
        if (font->m_points == points && strcmp(font->GetName(), name) == 0) {
            // The caller gets a reference of its own and must give it back with Release.
            font->m_refCount++;
            return font;
        }
    }
    return nullptr;
}

qelTkFont* qelTkFont::Fetch(const char* name, int32 points) {
    if (!name) return nullptr;
    if (qelTkFont* cached = FetchCached(name, points)) return cached;
    if (points < MIN_POINTS || points > MAX_POINTS) {
        qelTkSetError("Font size %d out of range", points);
        return nullptr;
    }
    size_t size = 0;
    uint8* bytes = ReadFile(name, &size);
    if (!bytes) {
        qelTkSetError("Cannot read font file %s", name);
        return nullptr;
    }
    qelTkFont* font = NewFromMemory(name, bytes, size, points);
    // Open has made its own copy, so the file's bytes can go whether or not the font was made.
    QEL_TK_FREE(bytes);
    if (font) AddToCache(font);
    return font;
}

qelTkFont* qelTkFont::NewFromMemory(const char* name, const uint8* data, size_t size, int32 points) {
    if (points < MIN_POINTS || points > MAX_POINTS) {
        qelTkSetError("Font size %d out of range", points);
        return nullptr;
    }
    if (!data || size == 0 || static_cast<int64>(size) > MAX_FILE_BYTES) {
        qelTkSetError("Bad font data");
        return nullptr;
    }
    qelTkFont* font = QEL_TK_NEW(qelTkFont)();
    if (!font) return nullptr;
    font->InitClass(g_tkFontClass);
    if (name) font->SetName(name);
    // Open leaves whatever it managed to create in the members, where the destructor finds it.
    if (!font->Open(data, size, points)) {
        font->Destroy();
        return nullptr;
    }
    return font;
}

bool qelTkFont::Open(const uint8* data, size_t size, int32 points) {
    FT_Library library = Library();
    // FreeType reads from this memory for as long as the face is open and makes no copy, so the
    // bytes must stay until the face is closed.
    m_pFileBytes = static_cast<uint8*>(QEL_TK_MALLOC(size));
    if (!library || !m_pFileBytes) return false;
    memcpy(m_pFileBytes, data, size);
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library, m_pFileBytes, static_cast<FT_Long>(size), 0, &face)) {
        qelTkSetError("Font data is no FreeType face");
        return false;
    }
    // Stored before the next checks, so that a face that cannot be scaled is still closed by the
    // destructor.
    m_pFace = face;
    // The size is given in 64ths of a point, and at 72 dots per inch a point is a pixel: 12 points
    // are passed as 768 and give 12 pixels per em.
    if (!FT_IS_SCALABLE(face) || FT_Set_Char_Size(face, points * 64, 0, 72, 72)) {
        qelTkSetError("Font cannot be scaled to %d points", points);
        return false;
    }
    m_points = points;
    m_ascent = CeilPixels(face->size->metrics.ascender);
    // The descender is negative below the baseline, hence the sign. An ascender of 736 gives 12
    // pixels and a descender of -144 gives 3, so the line is 15 high.
    m_height = m_ascent + CeilPixels(-face->size->metrics.descender);
    if (m_height < 1) m_height = 1;
    return true;
}

qelTkFont::~qelTkFont() {
    qelTkDriver* driver = qelTkGetDriver();
    for (qelTkGlyph* glyph : m_pGlyphs) {
        if (!glyph) continue;
        if (glyph->texture && driver) driver->DeleteTexture(glyph->texture);
        qelTkSurface::Free(glyph->surface);
        QEL_TK_FREE(glyph);
    }
    // The face is closed before its bytes are freed, since it still refers to them.
    if (m_pFace) FT_Done_Face(static_cast<FT_Face>(m_pFace));
    QEL_TK_FREE(m_pFileBytes);
}

void qelTkFont::AddToCache(qelTkFont* font) {
    // A font already in the list is left alone: linking it twice would break the chain and reset
    // its count.
    if (!font || font->m_bCached) return;
    font->m_bCached = true;
    font->m_refCount = 1;
    font->m_pNextCached = g_pCache;
    g_pCache = font;
}

void qelTkFont::Release() {
    if (--m_refCount > 0) return;
    if (m_bCached) {
        // Walks the links rather than the fonts, so the head needs no case of its own. The font
        // must be out of the list before Destroy, or FetchCached would read freed memory.
        for (qelTkFont** at = &g_pCache; *at; at = &(*at)->m_pNextCached) {
            if (*at == this) {
                *at = m_pNextCached;
                break;
            }
        }
    }
    Destroy();
}

qelTkGlyph* qelTkFont::Glyph(uint8 character) const {
    if (qelTkGlyph* glyph = m_pGlyphs[character]) return glyph;
    auto* glyph = static_cast<qelTkGlyph*>(QEL_TK_MALLOC(sizeof(qelTkGlyph)));
    if (!glyph) return nullptr;
    *glyph = {this, character, nullptr, 0, 0, {0, 0, 1, 1}};
    // A character that cannot be drawn is stored as well, with no surface and advance 0, so it is
    // not tried again at each use.
    RenderGlyph(*glyph);
    m_pGlyphs[character] = glyph;
    return glyph;
}

int32 qelTkFont::Advance(uint8 character) const {
    // Measuring a character also draws it the first time.
    const qelTkGlyph* glyph = Glyph(character);
    return glyph ? glyph->advance : 0;
}

void qelTkFont::RenderGlyph(qelTkGlyph& glyph) const {
    FT_Face face = static_cast<FT_Face>(m_pFace);
    if (FT_Load_Char(face, qelTkCodePoint(glyph.character), FT_LOAD_RENDER)) return;
    const FT_GlyphSlot slot = face->glyph;
    glyph.advance = static_cast<int32>(slot->advance.x >> 6);
    const FT_Bitmap& bitmap = slot->bitmap;
    const int32 inkRight = slot->bitmap_left + static_cast<int32>(bitmap.width);
    // Ink may reach past the advance: with advance 7, left edge 1 and bitmap width 8 the surface
    // is 9 wide, while the text still moves on by 7. The 1 keeps it from being empty.
    const int32 width = std::max({glyph.advance, inkRight, 1});
    glyph.surface = qelTkSurface::NewStandard(width, m_height);
    if (!glyph.surface || bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) return;
    const int32 left = slot->bitmap_left;
    // bitmap_top counts upwards from the baseline: with an ascent of 12 and a top of 9, the bitmap
    // starts at row 3.
    const int32 top = m_ascent - slot->bitmap_top;
    for (int32 row = 0; row < static_cast<int32>(bitmap.rows); row++) {
        const int32 y = top + row;
        if (y < 0 || y >= m_height) continue;
        for (int32 col = 0; col < static_cast<int32>(bitmap.width); col++) {
            const int32 x = left + col;
            // Ink left of the origin, from a negative bearing, is cut off here.
            if (x < 0 || x >= width) continue;
            // Rows are pitch bytes apart, which can be more than the bitmap's width.
            const uint8 coverage = bitmap.buffer[row * bitmap.pitch + col];
            glyph.surface->PutPixel(x, y, {255, 255, 255, coverage});
        }
    }
}

void qelTkSetDefaultFont(qelTkFont* font) {
    if (font == g_pDefaultFont) return;
    // The new font is counted before the old one is released. The caller's own reference is
    // untouched and still has to be released.
    if (font) font->m_refCount++;
    if (g_pDefaultFont) g_pDefaultFont->Release();
    g_pDefaultFont = font;
}

// Adds no reference, so the pointer holds only while the font stays the default or is otherwise
// referenced.
qelTkFont* qelTkDefaultFont() { return g_pDefaultFont; }

void qelTkFreeFonts() {
    // Dropped first, while the font is still intact: the loop below destroys cached fonts whatever
    // their count, so no pointer from Fetch may be used afterwards.
    qelTkSetDefaultFont(nullptr);
    while (g_pCache) {
        qelTkFont* font = g_pCache;
        g_pCache = font->m_pNextCached;
        font->m_bCached = false;
        font->Destroy();
    }
}

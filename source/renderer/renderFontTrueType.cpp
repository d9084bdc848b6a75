// TrueType fonts: FreeType rasterises the 256 characters of Windows-1252 into
// 8-bit coverage, which is packed into one RGBA atlas (white with the
// coverage as alpha). The distance-field look comes from the shader at draw
// time, not from the atlas.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstring>
#include <vector>

#include "core/assert.h"
#include "core/memHeap.h"
#include "core/pakFile.h"
#include "framework/hashMap.h"
#include "framework/stack.h"
#include "renderer/image.h"
#include "renderer/renderFont.h"
#include "renderer/renderResources.h"
#include "system/system.h"

namespace {

// The largest s is 4096, so the largest atlas side is 8192.
constexpr int32 LARGEST_ATLAS_EXPONENT = 12;

// Windows-1252 code points of bytes 128..159; the five holes keep their values.
constexpr uint32 WINDOWS_1252_HIGH[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                          0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                          0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                          0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};


// The path cut at its first "." and the size: "fonts/DejaVuSans_18.000000".
qelStr KeyName(const char* path, float size) {
    // The size is part of the key, so one file at two sizes makes two fonts with separate atlases.
    const char* dot = std::strchr(path, '.');
    const int length = dot ? static_cast<int>(dot - path) : static_cast<int>(std::strlen(path));
    return qelStr(qelStr::Format("%.*s_%f", length, path, static_cast<double>(size)));
}

// Reads the face metrics for the size; a size FreeType refuses is fatal.
void SetFaceMetrics(qelFont* font, FT_Face face, float size) {
    font->m_size = size;
    if (FT_IS_SCALABLE(face)) {
        // FreeType takes the size in 26.6 fixed point, so 18 becomes 1152. The zero width copies
        // the height, and zero resolutions mean 72 dpi, which makes a point equal a pixel.
        const FT_Error error = FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(size * 64.0f), 0, 0);
        if (error) {
            FT_Done_Face(face);
            g_pSystem->Error("FreeType error (0x%x)", error);
        }
        // This 16.16 factor takes font units to 26.6 pixels, hence the division by 64. At size 18
        // with 2048 units per em it is 0.5625: a yMax of 2000 becomes 17.58, rounded up to 18, and
        // a yMin of -480 becomes -4.22, rounded up to -4. The box height is then 18 + 4 + 1 = 23.
        const FT_Fixed scale = face->size->metrics.y_scale;
        font->m_ascent = static_cast<int32>(std::ceil(FT_MulFix(face->bbox.yMax, scale) / 64.0));
        font->m_descent = static_cast<int32>(std::ceil(FT_MulFix(face->bbox.yMin, scale) / 64.0));
        font->m_boxHeight = font->m_ascent - font->m_descent + 1;
        font->m_lineHeight = static_cast<int32>(std::ceil(FT_MulFix(face->height, scale) / 64.0));
        font->m_underlinePosition = static_cast<int32>(std::floor(FT_MulFix(face->underline_position, scale) / 64.0));
        // Never below one pixel, however thin the face's underline is; LineHeight adds this value
        // to the box.
        font->m_underlineThickness =
            std::max(1, static_cast<int32>(std::floor(FT_MulFix(face->underline_thickness, scale) / 64.0)));
        font->m_sizeClass = face->size->metrics.y_ppem / 10;
    } else {
        // A face without outlines has fixed bitmap sizes, and here the requested size serves as an
        // index into them. Size 18 with three of them is clamped to index 2.
        int32 strike = static_cast<int32>(size);
        if (strike > face->num_fixed_sizes - 1) strike = face->num_fixed_sizes - 1;
        if (strike < 0) strike = 0;
        font->m_strike = strike;
        // The clamped index replaces the requested size, so building the font again selects the
        // same strike.
        font->m_size = strike;
        FT_Select_Size(face, strike);
        const int32 height = face->available_sizes[strike].height;
        font->m_ascent = std::max(0, height - 4);
        font->m_descent = 0;
        font->m_boxHeight = font->m_lineHeight = height;
        font->m_underlinePosition = static_cast<int32>(std::floor(face->underline_position / 64.0));
        font->m_underlineThickness = std::max(1, static_cast<int32>(std::floor(face->underline_thickness / 64.0)));
    }
    font->m_boxHeightFraction = static_cast<float>(font->m_boxHeight) * 0.207f;
}

// Renders every character once just to add up bitmap areas, because the atlas size must be known
// before packing. Load flags match those in PackGlyphs, so both passes see the same bitmaps; a
// character that fails to load is left out of both.
int64 CoverageSum(FT_Face face) {
    int64 sum = 0;
    for (int32 code = 0; code < qelFont::NUM_GLYPHS; code++) {
        if (FT_Load_Char(face, Font_CodePoint1252(code), FT_LOAD_RENDER)) continue;
        sum += static_cast<int64>(face->glyph->bitmap.width) * face->glyph->bitmap.rows;
    }
    return sum;
}

void PackGlyphs(qelFont* font, FT_Face face, qelImage& atlas) {
    std::vector<uint8> block;
    for (int32 code = 0; code < qelFont::NUM_GLYPHS; code++) {
        if (FT_Load_Char(face, Font_CodePoint1252(code), FT_LOAD_RENDER)) continue;
        const FT_GlyphSlot slot = face->glyph;
        const int32 width = static_cast<int32>(slot->bitmap.width);
        const int32 rows = static_cast<int32>(slot->bitmap.rows);
        // Refilled with zeros for each glyph, since the copy below leaves uncovered texels alone
        // and would otherwise show remains of the previous glyph.
        block.assign(static_cast<size_t>(width) * rows * 4, 0);
        const qelGlyphCoverage coverage = {slot->bitmap.buffer, width, rows, slot->bitmap.pitch};
        Font_CoverageToRGBA(coverage, block.data(), width, rows, 0, 0, false);
        qelTrueTypeGlyph& metrics = font->m_trueTypeGlyphs[code];
        // Bearings are cut to whole pixels here, while the advances stay in 26.6 because
        // CharAdvance does the shift itself.
        metrics = {width,
                   rows,
                   static_cast<int32>(slot->metrics.horiBearingX >> 6),
                   static_cast<int32>(slot->metrics.horiBearingY >> 6),
                   static_cast<int32>(slot->metrics.vertBearingX >> 6),
                   static_cast<int32>(slot->metrics.vertBearingY >> 6),
                   static_cast<int32>(slot->metrics.horiAdvance),
                   static_cast<int32>(slot->metrics.vertAdvance)};
        int32 x = 0;
        int32 y = 0;
        // A glyph without pixels, such as a space, skips packing and is stored with no size, yet
        // its advance still moves the pen.
        if (width > 0 && rows > 0 && !atlas.Pack(block.data(), width, rows, true, x, y)) {
            // Drawn as nothing, but it still advances the pen.
            g_pSystem->Warning("qelFont::AllocTrueType: glyph %i of %s does not fit the atlas\n", code,
                               font->m_keyName.c_str());
            continue;
        }
        // The offset is 0 because GlyphQuad places TrueType glyphs vertically from their bearings.
        qelFont::SetGlyph(font, code, x, y, width, rows, 0);
    }
}

// Rasterises the font's file into its atlas; the font keeps its identity.
void Build(qelFont* font) {
    void* data = nullptr;
    // A missing file leaves the font as it was: not loaded on the first build, or with its earlier
    // glyphs and atlas on a rebuild.
    const int32 size = g_pPakFile ? g_pPakFile->OpenFile(font->m_filePath.c_str(), &data, g_tagStatic) : -1;
    if (size <= 0 || !data) {
        if (data) QEL_FREE(data);
        return;
    }
    FT_Library library = nullptr;
    FT_Error error = FT_Init_FreeType(&library);
    if (error) g_pSystem->Error("qelFont::AllocTrueType: FreeType error (0x%x)", error);
    FT_Face face = nullptr;
    // FreeType reads from this buffer without copying it, so the data must stay allocated until
    // the face is done.
    error = FT_New_Memory_Face(library, static_cast<const FT_Byte*>(data), size, 0, &face);
    if (error) g_pSystem->Error("FreeType error (0x%x)", error);
    SetFaceMetrics(font, face, static_cast<float>(font->m_size));

    const int64 sum = CoverageSum(face);
    qelAssert(sum != 0);
    const int32 side = qelFont::AtlasSide(sum);
    qelAssert(side != 0);
    if (sum != 0 && side != 0) {
        // Clears the previous build's rectangles, so a character that now fails to load or to fit
        // draws nothing instead of a stale part of the atlas.
        std::memset(font->m_glyphs, 0, sizeof(font->m_glyphs));
        qelImage atlas(side, side);
        PackGlyphs(font, face, atlas);
        // On a rebuild the existing texture object is refilled, so other holders of it see the new
        // atlas.
        if (font->m_pTexture.IsValid()) {
            font->m_pTexture->Upload(atlas, RTW_CLAMP, static_cast<uint32>(font->m_filter));
        } else {
            font->m_pTexture = g_pRenderResources->CreateTexture(atlas, font->m_keyName.c_str(), RTW_CLAMP,
                                                                 static_cast<uint32>(font->m_filter));
        }
        font->m_bLoaded = true;
    }
    // The order matters: the face goes before its library, and the file data last, since the face
    // still refers to it.
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    QEL_FREE(data);
}

}  // namespace

// Only bytes 128 to 159 differ from Unicode, so the rest map to themselves: 65 stays 65, while 128
// becomes 0x20AC, the euro sign.
uint32 Font_CodePoint1252(int32 code) {
    return code >= 128 && code < 160 ? WINDOWS_1252_HIGH[code - 128] : static_cast<uint32>(code);
}

void Font_CoverageToRGBA(const qelGlyphCoverage& glyph, uint8* rgba, int32 imageWidth, int32 imageHeight, int32 left,
                         int32 top, bool writeUncovered) {
    for (int32 row = 0; row < glyph.rows; row++) {
        const int32 y = top + row;
        if (y < 0 || y >= imageHeight) continue;
        for (int32 column = 0; column < glyph.width; column++) {
            const int32 x = left + column;
            if (x < 0 || x >= imageWidth) continue;
            // Rows are stepped by pitch, which may be larger than the width when rows are padded.
            const uint8 coverage = glyph.buffer[row * glyph.pitch + column];
            if (coverage == 0 && !writeUncovered) continue;
            // Widened before multiplying so that large images do not overflow 32 bits. In an image
            // 10 wide, texel (3, 2) starts at byte (2 * 10 + 3) * 4 = 92.
            uint8* pixel = &rgba[(static_cast<size_t>(y) * imageWidth + x) * 4];
            pixel[0] = pixel[1] = pixel[2] = 255;
            pixel[3] = coverage;
        }
    }
}

int32 qelFont::AtlasSide(int64 sum) {
    for (int32 j = 1; j <= LARGEST_ATLAS_EXPONENT; j++) {
        const int64 s = int64(1) << j;
        // Doubling s gives the atlas at least four times the covered area, which leaves room for
        // packing losses. A sum of 5000 is too much for 64 * 64 = 4096, so s is 128 and the side
        // 256.
        if (s * s >= sum) return static_cast<int32>(2 * s);
    }
    return 0;
}

qelFont* qelFont::AllocTrueType(const char* path, float size, bool distanceField, int32 filter) {
    const qelStr key = KeyName(path, size);
    // The key holds neither the filter nor the distance-field choice, so the first request for a
    // path and size settles both.
    if (auto* node = Font_Table().Find(key.c_str())) return node->value;
    auto* font = new qelFont();
    font->m_bTrueType = true;
    font->m_filter = filter;
    font->m_bNoDistanceField = !distanceField;
    font->m_filePath = path;
    font->m_keyName = key;
    font->m_size = size;
    // Registered before building, so a font whose file is missing stays in the table and
    // RebuildTrueTypeFonts tries it again.
    Font_Table().Add(key, font);
    Build(font);
    return font;
}

void qelFont::RebuildTrueTypeFonts() {
    Font_Table().ForEach([](auto& node) {
        qelFont* font = node.value;
        if (font->m_bTrueType) Build(font);
    });
}

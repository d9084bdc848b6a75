/*
 * Loads bitmap fonts from text descriptions, and draws and measures text for both kinds of font. A
 * description is read statement by statement into a font that the shared name table already holds.
 * Drawing walks the string with a pen position, turns each drawn byte into a textured quad in the
 * shared vertex batch, then flushes the batch in one draw. That batch must be empty beforehand,
 * because quad indices count from zero. Measuring uses the same unscaled advances as drawing, so
 * centring agrees with what appears.
 */
#include "renderer/renderFont.h"

#include <cmath>
#include <cstring>

#include "core/assert.h"
#include "core/lexer.h"
#include "core/pakFile.h"
#include "core/parser.h"
#include "framework/hashMap.h"
#include "renderer/batchedVertices.h"
#include "renderer/renderResourcesLocal.h"
#include "rhi/rhi.h"
#include "system/system.h"

// The fonts own their entries; they live until Clear.
qelHashMap<qelStr, qelFont*>& Font_Table() {
    // Made on first use and never deleted, so fonts can be looked up during static start-up and
    // the table outlasts static destruction.
    static auto* s_pFonts = new qelHashMap<qelStr, qelFont*>();
    return *s_pFonts;
}

namespace {

constexpr int32 FILTER_LINEAR = 1;
constexpr int32 FILTER_NEAREST = 2;
constexpr uint8 LINE_FEED = 10;

qelHashMap<qelStr, qelFont*>& Fonts() { return Font_Table(); }

// The measuring functions do not apply the font's own scale, so the drawing code passes them this
// product. A scale of 0 on a font scaled 0.5 gives 0.5.
float EffectiveScale(const qelFont* font, float scale) { return (scale <= 0.01f ? 1.0f : scale) * font->m_scale; }

// Reads glyph records of six numbers up to the closing brace or the end of the file: code, x, y,
// width, height, offset. The record 65 10 20 8 12 2 puts byte 65 at texel (10, 20), 8 by 12, drawn
// 2 lower.
void ReadMapChar(qelFont* font, qelLexer* lexer, const char* path) {
    lexer->Find();
    if (lexer->GetTokenType() != TK_LBRACE) {
        g_parser.Error("Expected %s, but found: %s (%i : %i)", "{", lexer->GetToken(), lexer->Line(), lexer->Column());
    }
    for (;;) {
        lexer->Find();
        if (lexer->GetTokenType() == TK_RBRACE || lexer->IsEndToken()) return;
        if (lexer->GetTokenType() != TK_NUMBER) g_parser.Error("%s is not a number", lexer->GetToken());
        // The code is already the current token, having been fetched to test for the brace; the
        // other five numbers are each read fresh.
        const int32 code = std::atoi(lexer->GetToken());
        const int32 x = lexer->GetNumber();
        const int32 y = lexer->GetNumber();
        const int32 width = lexer->GetNumber();
        const int32 height = lexer->GetNumber();
        const int32 offsetY = lexer->GetNumber();
        // The glyph table has 256 entries; a code past it is a broken file.
        if (code < 0 || code >= qelFont::NUM_GLYPHS) g_parser.Error("mapchar %i is not a code 0..255 in %s", code, path);
        qelFont::SetGlyph(font, code, x, y, width, height, offsetY);
    }
}

// Compares the word before any branch reads further, so it need not outlive the current token. An
// unknown word matches nothing and is passed over.
void ReadStatement(qelFont* font, qelLexer* lexer, const char* path) {
    const char* word = lexer->GetToken();
    if (std::strcmp(word, "texture") == 0) {
        lexer->ExpectString();
        // The texture is loaded with the filter read so far, so a filter statement must stand
        // before the texture statement to affect how it is sampled.
        font->m_pTexture = g_pRenderResources->LoadTextureFromFile(lexer->GetToken(), RTW_CLAMP,
                                                                    static_cast<uint32>(font->m_filter));
    } else if (std::strcmp(word, "filter") == 0) {
        lexer->Find();
        if (std::strcmp(lexer->GetToken(), "linear") == 0) {
            font->m_filter = FILTER_LINEAR;
        } else if (std::strcmp(lexer->GetToken(), "nearest") == 0) {
            font->m_filter = FILTER_NEAREST;
        } else {
            g_parser.Error("unknown token for filter type: %s", lexer->GetToken());
        }
    } else if (std::strcmp(word, "padwidth") == 0) {
        font->m_padWidth = lexer->GetFloat();
    } else if (std::strcmp(word, "scale") == 0) {
        font->m_scale = lexer->GetFloat();
    } else if (std::strcmp(word, "mapchar") == 0) {
        ReadMapChar(font, lexer, path);
    } else if (std::strcmp(word, "nosdf") == 0) {
        font->m_bNoDistanceField = true;
    }
}

// The distance-field program when the font wants it and it is usable,
// else the default program.
void BindFontShader(const qelFont* font) {
    qelRHIShader* program = g_renderResourcesLocal.m_programs[qelRenderResourcesLocal::PROGRAM_DISTANCE_FIELD];
    // A nearest-filtered font takes the default program even without "nosdf". The program pointer
    // is tested before its flags because it may be null.
    if (!font->m_bNoDistanceField && font->m_filter != FILTER_NEAREST && program && !program->m_bLinkFailed &&
        program->m_bLoaded) {
        program->Bind();
        return;
    }
    qelRHI::cShaderManager->BindDefaultShader();
}

struct glyphQuad_t {
    float x0, y0, x1, y1;
    float s0, t0, s1, t1;
};

// Where glyph c lands with the pen at (x, y); TrueType glyphs also move by
// their bearing unless told otherwise.
glyphQuad_t GlyphQuad(const qelFont* font, uint8 c, float x, float y, float e, bool bearing) {
    const qelGlyph& g = font->m_glyphs[c];
    glyphQuad_t q;
    if (font->m_bTrueType) {
        const qelTrueTypeGlyph& t = font->m_trueTypeGlyphs[c];
        q.x0 = x + (bearing ? static_cast<float>(t.bearingX) : 0.0f);
        // Sits every glyph on one baseline, 0.7 of the box height below the pen. With box height
        // 20, scale 1, and a glyph of 12 rows with bearing 10, the top is y + (2 + 8) - 6 = y + 4,
        // and the baseline 10 further down at y + 14.
        q.y0 = y + static_cast<float>((t.rows - t.bearingY) + (font->m_boxHeight - g.height)) * e -
               static_cast<float>(font->m_boxHeight) * e * 0.3f + static_cast<float>(g.offsetY) * e;
    } else {
        q.x0 = x;
        q.y0 = y + static_cast<float>(g.offsetY) * e;
    }
    q.x1 = q.x0 + static_cast<float>(g.width) * e;
    q.y1 = q.y0 + static_cast<float>(g.height) * e;
    // Without a texture the divisor is 1, which avoids a null access. In a 256-wide texture, a
    // glyph at x 64 and 16 wide spans 0.25 to 0.3125.
    const float w = font->m_pTexture.IsValid() ? static_cast<float>(font->m_pTexture->m_width) : 1.0f;
    const float h = font->m_pTexture.IsValid() ? static_cast<float>(font->m_pTexture->m_height) : 1.0f;
    q.s0 = static_cast<float>(g.x) / w;
    q.t0 = static_cast<float>(g.y) / h;
    q.s1 = q.s0 + static_cast<float>(g.width) / w;
    q.t1 = q.t0 + static_cast<float>(g.height) / h;
    return q;
}

// The index n must be that of the first vertex added here. Vertices go top left, top right, bottom
// left, bottom right; the two triangles share a diagonal and wind the same way. The two colours
// make a vertical gradient.
void AddGlyphQuad(const glyphQuad_t& q, float dx, float dy, uint16 n, const qelColor4b& top, const qelColor4b& bottom) {
    g_batchedVertices.AddVertex(q.x0 + dx, q.y0 + dy, 0.0f, q.s0, q.t0, top);
    g_batchedVertices.AddVertex(q.x1 + dx, q.y0 + dy, 0.0f, q.s1, q.t0, top);
    g_batchedVertices.AddVertex(q.x0 + dx, q.y1 + dy, 0.0f, q.s0, q.t1, bottom);
    g_batchedVertices.AddVertex(q.x1 + dx, q.y1 + dy, 0.0f, q.s1, q.t1, bottom);
    g_batchedVertices.AddTriangle(n, static_cast<uint16>(n + 2), static_cast<uint16>(n + 1));
    g_batchedVertices.AddTriangle(static_cast<uint16>(n + 1), static_cast<uint16>(n + 2), static_cast<uint16>(n + 3));
}

// Glyph quads address the batch from index 0.
bool BatchIsEmpty() {
    // The result is returned as well as asserted, so callers give up instead of indexing vertices
    // that someone else queued.
    const bool empty = g_batchedVertices.m_drawVertices.CurrentLength() == 0;
    qelAssert(empty);
    return empty;
}

void Flush(const qelFont* font) {
    if (font->m_pTexture.IsValid() && font->m_pTexture->m_pTexture.IsValid()) {
        qelRHI::cState->BindTexture(font->m_pTexture->m_pTexture.Get());
    }
    qelRHI::cState->SetBlend(true);
    g_batchedVertices.DrawTriangles();
    // Puts the default program back so the distance-field one does not stay bound for later
    // drawing. Blending is left on.
    qelRHI::cShaderManager->BindDefaultShader();
}

// Unscaled distance between lines, shared by drawing and StringHeight so that the two agree.
float LineHeight(const qelFont* font) { return static_cast<float>(font->m_underlineThickness + font->m_boxHeight); }

}  // namespace

qelFont::qelFont() = default;

qelFont::~qelFont() = default;

qelFont* qelFont::Get(const char* name) {
    if (auto* node = Fonts().Find(name)) return node->value;
    auto* font = new qelFont();
    font->m_keyName = name;
    // Registered before loading, so a failed load is remembered: later requests return the same
    // font and do not look for the file again.
    Fonts().Add(qelStr(name), font);
    LoadQFont(font, qelStr::Format("fonts/%s.qfont", name));
    return font;
}

qelFont* qelFont::CreateFromTexture(const char* name, qelTexture* texture, float padWidth, float scale) {
    if (auto* node = Fonts().Find(name)) return node->value;
    auto* font = new qelFont();
    font->m_keyName = name;
    font->m_pTexture = texture;
    // The filter is copied because BindFontShader decides by it. The glyph table starts out empty,
    // so the caller has to fill it with SetGlyph.
    if (texture && texture->m_pTexture.IsValid()) font->m_filter = texture->m_pTexture->m_filter;
    font->m_padWidth = padWidth;
    font->m_scale = scale;
    font->m_bLoaded = true;
    Fonts().Add(qelStr(name), font);
    return font;
}

void qelFont::LoadQFont(qelFont* font, const char* path) {
    font->m_padWidth = 0.0f;
    font->m_scale = 1.0f;
    font->m_pTexture.Release();
    // Stays false until the whole file has been read, so each early return below leaves a font
    // that draws nothing.
    font->m_bLoaded = false;
    // Nearest is the starting value, so a described font gets the distance-field program only if
    // its file asks for linear filtering.
    font->m_filter = FILTER_NEAREST;
    if (!g_pPakFile || !g_pPakFile->FileExists(path)) {
        g_pSystem->Warning("qelFont::LoadQFont: %s not found\n", path);
        return;
    }
    qelLexer* lexer = g_parser.Open(path);
    if (!lexer) {
        g_pSystem->Warning("qelFont::LoadQFont: %s not found\n", path);
        return;
    }
    while (g_parser.TokensLeft(lexer)) {
        lexer->Find();
        // A statement starts at an identifier; stray tokens between statements are skipped.
        if (lexer->GetTokenType() == TK_IDENTIFIER) ReadStatement(font, lexer, path);
    }
    g_parser.Close();
    font->m_bLoaded = true;
}

void qelFont::SetGlyph(qelFont* font, int32 code, int32 x, int32 y, int32 width, int32 height, int32 offsetY) {
    if (code < 0 || code >= NUM_GLYPHS) return;
    font->m_glyphs[code] = {x, y, width, height, offsetY};
}

float qelFont::CharAdvance(const qelFont* font, uint8 code) {
    // The shift turns 26.6 fixed point into whole pixels and drops the fraction: 650 gives 10. A
    // bitmap glyph 8 wide with a pad of 1 advances 9.
    if (font->m_bTrueType) return static_cast<float>(font->m_trueTypeGlyphs[code].advanceX >> 6);
    return static_cast<float>(font->m_glyphs[code].width) + font->m_padWidth;
}

void qelFont::Clear() {
    // The table holds plain pointers, so the fonts must be deleted before its entries go. Pointers
    // handed out earlier are dead afterwards.
    Fonts().ForEach([](auto& node) { delete node.value; });
    Fonts().Clear();
}

void qelFont::DrawString(qelFont* font, const char* text, float x, float y, float scale, bool centre,
                         const qelColor4b& top, const qelColor4b& bottom) {
    if (!font || !font->m_bLoaded || !text || !*text || !qelRHI::cState) return;
    if (!BatchIsEmpty()) return;
    const float e = EffectiveScale(font, scale);
    auto centred = [&](const char* from, float startX) {
        // A TrueType line is measured up to its line feed, so each line is centred by itself.
        // Bitmap fonts have no line breaks and measure the whole string. Flooring keeps the start
        // on a whole pixel: centre 100 and width 25 give 87.
        const float w = font->m_bTrueType ? LineWidth(font, from, e) : StringWidth(font, from, e, 0);
        return std::floor(startX - w / 2.0f);
    };
    const float startX = x;
    if (centre) x = centred(text, startX);
    BindFontShader(font);
    uint16 n = 0;
    for (const char* p = text; *p; p++) {
        const auto c = static_cast<uint8>(*p);
        // In a bitmap font, byte 10 is an ordinary glyph and does not break the line.
        if (font->m_bTrueType && c == LINE_FEED) {
            y += LineHeight(font) * e;
            // The line feed draws nothing, so measuring starts at the byte after it.
            x = centre ? centred(p + 1, startX) : startX;
            continue;
        }
        AddGlyphQuad(GlyphQuad(font, c, x, y, e, true), 0.0f, 0.0f, n, top, bottom);
        n = static_cast<uint16>(n + 4);
        x += CharAdvance(font, c) * e;
    }
    Flush(font);
}

void qelFont::DrawStringColor(qelFont* font, const char* text, float x, float y, float scale, bool centre,
                              const qelColor4b& color) {
    DrawString(font, text, x, y, scale, centre, color, color);
}

void qelFont::DrawStringShadowed(qelFont* font, const char* text, float x, float y, float scale, bool centre,
                                 float dx, float dy, const qelColor4b& top, const qelColor4b& bottom,
                                 const qelColor4b& shadowTop, const qelColor4b& shadowBottom) {
    if (!font || !font->m_bLoaded || !text || !*text || !qelRHI::cState) return;
    if (!BatchIsEmpty()) return;
    const float e = EffectiveScale(font, scale);
    const float startX = x;
    if (centre) {
        const float length = static_cast<float>(std::strlen(text));
        // Each character adds dx to the pen, so part of that extra width joins the measure. For
        // width 100, ten characters, dx 1.5 and centre 200: (100 + 15 * 0.5) * 0.5 = 53.75, giving
        // 146 after flooring.
        x = std::floor(startX - (StringWidth(font, text, e, 0) + std::trunc(length * dx) * 0.5f) * 0.5f);
    }
    // StringWidth returns the widest line, so the text is centred as one block and later lines
    // return to this same left edge, unlike in DrawString.
    const float lineStartX = x;
    BindFontShader(font);
    uint16 n = 0;
    for (const char* p = text; *p; p++) {
        const auto c = static_cast<uint8>(*p);
        if (font->m_bTrueType && c == LINE_FEED) {
            y += LineHeight(font) * e;
            x = centre ? lineStartX : startX;
            continue;
        }
        const glyphQuad_t q = GlyphQuad(font, c, x, y, e, false);
        // The shadow goes in first so that the glyph blends over it. Each character therefore
        // takes eight vertices, with the glyph's own four starting at n + 4.
        AddGlyphQuad(q, dx, dy, n, shadowTop, shadowBottom);
        AddGlyphQuad(q, 0.0f, 0.0f, static_cast<uint16>(n + 4), top, bottom);
        n = static_cast<uint16>(n + 8);
        x += (CharAdvance(font, c) + dx) * e;
    }
    Flush(font);
}

void qelFont::DrawStringBlackShadow(qelFont* font, const char* text, float x, float y, float scale, bool centre,
                                    float dx, float dy, const qelColor4b& top, const qelColor4b& bottom) {
    if (!font || !font->m_bLoaded) return;
    // The shadow takes the alpha of the top colour, so it fades together with the text.
    const qelColor4b shadow = {0, 0, 0, top.a};
    DrawStringShadowed(font, text, x, y, scale, centre, dx, dy, top, bottom, shadow, shadow);
}

// Gives the widest line of a TrueType text, or the whole run of a bitmap one. With a limit of 3,
// advance 9 and scale 2, the result is 54. Line feeds count towards the limit.
float qelFont::StringWidth(const qelFont* font, const char* text, float scale, int32 limit) {
    if (!font || !text) return 0.0f;
    float widest = 0.0f;
    float line = 0.0f;
    int32 counted = 0;
    for (const char* p = text; *p && (limit <= 0 || counted < limit); p++, counted++) {
        const auto c = static_cast<uint8>(*p);
        line += CharAdvance(font, c) * scale;
        if (font->m_bTrueType && c == LINE_FEED) {
            if (line > widest) widest = line;
            line = 0.0f;
        }
    }
    return line > widest ? line : widest;
}

// Stops at the first line feed, which lets DrawString measure the rest of a text one line at a
// time.
float qelFont::LineWidth(const qelFont* font, const char* text, float scale) {
    if (!font || !text) return 0.0f;
    float width = 0.0f;
    for (const char* p = text; *p && static_cast<uint8>(*p) != LINE_FEED; p++) {
        width += CharAdvance(font, static_cast<uint8>(*p)) * scale;
    }
    return width;
}

float qelFont::StringHeight(const qelFont* font, const char* text, float scale) {
    if (!font || !text) return 0.0f;
    if (font->m_bTrueType) {
        int32 lineFeeds = 0;
        for (const char* p = text; *p; p++) lineFeeds += static_cast<uint8>(*p) == LINE_FEED;
        // An empty text still counts as one line. Two lines with box height 20 and underline
        // thickness 1 give 42 at scale 1.
        return static_cast<float>(1 + lineFeeds) * LineHeight(font) * scale;
    }
    // Bitmap text is a single line, as high as its tallest glyph; glyph offsets are not counted,
    // and an empty text gives 0.
    float tallest = 0.0f;
    for (const char* p = text; *p; p++) {
        const float h = static_cast<float>(font->m_glyphs[static_cast<uint8>(*p)].height) * scale;
        if (h > tallest) tallest = h;
    }
    return tallest;
}

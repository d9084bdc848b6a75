/*
 * Lays out, wraps and paints text under the top entry of a global state stack, and keeps rendered
 * texts for a widget. Drawing measures first: qelTkMeasureText gives the box, DrawLines places the
 * lines in it, and BlendGlyph mixes glyph coverage into the target. Measuring and drawing each
 * look up the current font themselves, so the state must not change between the two.
 * qelTkTextCache sits on top of qelTkRenderText, and its pictures live among the widget's mapped
 * surfaces.
 */
#include "ui/toolkit/tkText.h"

#include <cstring>

#include "ui/toolkit/tkAlloc.h"
#include "ui/toolkit/tkFont.h"
#include "ui/toolkit/tkSurface.h"

namespace {

constexpr qelTkTextState BOTTOM_STATE = {nullptr, {255, 255, 255, 255}, qelTkJustify::LEFT};
qelTkTextState g_states[QEL_TK_TEXT_STATE_DEPTH] = {BOTTOM_STATE};
int32 g_depth = 0;

int32 LineWidth(const qelTkFont& font, const char* line, const char* end) {
    int32 width = 0;
    // The cast keeps codes 128 to 255 positive where char is signed.
    for (const char* at = line; at < end; at++) width += font.Advance(static_cast<uint8>(*at));
    return width;
}

int32 FontAdvance(const void* font, uint8 code) { return static_cast<const qelTkFont*>(font)->Advance(code); }

const char* LineEnd(const char* line) {
    const char* end = strchr(line, '\n');
    return end ? end : line + strlen(line);
}

// Where a line may break after: the piece of text up to and with the next
// blank or '/', or up to a line end.
const char* PieceEnd(const char* at) {
    const char* end = at;
    while (*end && *end != '\n' && *end != ' ' && *end != '/') end++;
    return *end == ' ' || *end == '/' ? end + 1 : end;
}

// Appends to a fixed buffer, always ended; what does not fit is dropped.
struct TextWriter {
    char* out;
    size_t size;
    size_t length = 0;

    TextWriter(char* buffer, size_t bufferSize) : out(buffer), size(bufferSize) { out[0] = '\0'; }
    void Put(char c) {
        // One byte stays kept for the end mark: a size of 4 takes three characters.
        if (length + 1 >= size) return;
        out[length++] = c;
        out[length] = '\0';
    }
    // A blank that ends the line becomes its break.
    void BreakLine() {
        if (length > 0 && out[length - 1] == ' ') {
            out[length - 1] = '\n';
        } else {
            Put('\n');
        }
    }
};

// Adding 127 rounds to the nearest value: 10 to 20 at alpha 200 is 4550 / 255 = 17.8, which gives
// 18 and not 17.
uint8 Mix(uint8 from, uint8 to, uint32 alpha) { return static_cast<uint8>((from * (255 - alpha) + to * alpha + 127) / 255); }

qelTkColor BlendOver(qelTkColor under, qelTkColor color, uint32 alpha) {
    // What the new colour leaves uncovered keeps its old alpha: 64 over 128 gives 64 + 95 = 159,
    // and over an opaque 255 the result stays 255.
    const uint8 outAlpha = static_cast<uint8>(alpha + under.a * (255 - alpha) / 255);
    return {Mix(under.r, color.r, alpha), Mix(under.g, color.g, alpha), Mix(under.b, color.b, alpha), outAlpha};
}

// Paints the glyph's coverage in the colour over the target, source over.
// Glyphs are standard surfaces; a standard target is blended in place.
void BlendGlyph(qelTkSurface& target, const qelTkSurface& glyph, int32 x0, int32 y0, qelTkColor color) {
    const bool direct = target.format == QEL_TK_FORMAT_RGBA32;
    for (int32 y = 0; y < glyph.h; y++) {
        if (y0 + y < 0 || y0 + y >= target.h) continue;
        const uint8* coverage = glyph.pixels + static_cast<size_t>(y) * glyph.pitch + 3;
        uint8* row = target.pixels + static_cast<size_t>(y0 + y) * target.pitch;
        for (int32 x = 0; x < glyph.w; x++) {
            if (x0 + x < 0 || x0 + x >= target.w) continue;
            const uint32 alpha = coverage[4 * x] * color.a / 255;
            if (!alpha) continue;
            if (!direct) {
                target.PutPixel(x0 + x, y0 + y, BlendOver(target.GetPixel(x0 + x, y0 + y), color, alpha));
                continue;
            }
            uint8* at = row + 4 * static_cast<size_t>(x0 + x);
            const qelTkColor out = BlendOver({at[0], at[1], at[2], at[3]}, color, alpha);
            at[0] = out.r;
            at[1] = out.g;
            at[2] = out.b;
            at[3] = out.a;
        }
    }
}

// Needs a font: both callers come here only with a measured height above 0, which a missing font
// cannot give. boxWidth is the widest line, so spare is not negative.
void DrawLines(qelTkSurface& target, int32 x, int32 y, const char* text, int32 boxWidth) {
    const qelTkFont* font = qelTkTextCurrentFont();
    const qelTkTextState& state = qelTkTextStateTop();
    for (const char* line = text;; y += font->Height()) {
        const char* end = LineEnd(line);
        const int32 spare = boxWidth - LineWidth(*font, line, end);
        // In a box 50 wide a line of 20 leaves 30 spare: centred it starts at x + 15,
        // right-justified at x + 30.
        int32 pen = x + (state.justify == qelTkJustify::CENTER  ? spare / 2
                         : state.justify == qelTkJustify::RIGHT ? spare
                                                                : 0);
        for (const char* at = line; at < end; at++) {
            const qelTkGlyph* glyph = font->Glyph(static_cast<uint8>(*at));
            if (!glyph) continue;
            if (glyph->surface) BlendGlyph(target, *glyph->surface, pen, y, state.color);
            pen += glyph->advance;
        }
        if (!*end) break;
        line = end + 1;
    }
}

}  // namespace

bool qelTkPushTextState() {
    if (g_depth + 1 >= QEL_TK_TEXT_STATE_DEPTH) return false;
    g_states[g_depth + 1] = g_states[g_depth];
    g_depth++;
    return true;
}

void qelTkPopTextState() {
    if (g_depth > 0) g_depth--;
}

void qelTkResetTextStates() {
    g_depth = 0;
    // With nothing pushed the setters write into the bottom entry, so lowering the depth alone
    // would leave their font behind.
    g_states[0] = BOTTOM_STATE;
}

qelTkTextState& qelTkTextStateTop() { return g_states[g_depth]; }
void qelTkTextFont(const qelTkFont* font) { g_states[g_depth].font = font; }
void qelTkTextColor(qelTkColor color) { g_states[g_depth].color = color; }
void qelTkTextJustify(qelTkJustify justify) { g_states[g_depth].justify = justify; }

const qelTkFont* qelTkTextCurrentFont() {
    const qelTkFont* font = g_states[g_depth].font;
    return font ? font : qelTkDefaultFont();
}

qelTkTextSize qelTkMeasureText(const char* text) {
    const qelTkFont* font = qelTkTextCurrentFont();
    if (!font || !text) return {0, 0};
    qelTkTextSize size = {0, 0};
    // line is left on the '\n' and line++ steps past it, so "a\nb" and "a\n" both count two lines.
    for (const char* line = text;; line++) {
        const char* end = LineEnd(line);
        const int32 width = LineWidth(*font, line, end);
        if (width > size.w) size.w = width;
        size.h += font->Height();
        if (!*end) break;
        line = end;
    }
    return size;
}

void qelTkWrapText(const char* text, int32 width, char* out, size_t size) {
    const qelTkFont* font = qelTkTextCurrentFont();
    qelTkWrapTextBy(text, width, out, size, font ? FontAdvance : nullptr, font);
}

// Works piece by piece. With 10 per character and a width of 50, "ab cd ef" first puts "ab " (30).
// "cd " still fits, as its blank is not counted (30 + 20 = 50), and brings the line to 60. "ef"
// would need 80, so the blank before it turns into the break: "ab cd\nef".
void qelTkWrapTextBy(const char* text, int32 width, char* out, size_t size, qelTkAdvanceFn advanceOf,
                     const void* context) {
    if (size == 0) return;
    TextWriter writer{out, size};
    if (!text) return;
    auto piecesWidth = [&](const char* from, const char* end) {
        int32 sum = 0;
        for (const char* at = from; at < end; at++) sum += advanceOf(context, static_cast<uint8>(*at));
        return sum;
    };
    int32 lineWidth = 0;
    for (const char* at = text; *at;) {
        if (*at == '\n') {
            writer.Put(*at++);
            lineWidth = 0;
            continue;
        }
        // *at is neither the end nor '\n' here, so a piece has at least one character: end[-1] can
        // be read and the outer loop moves on.
        const char* end = PieceEnd(at);
        // A blank that ends a piece takes no room where the line ends.
        const char* inked = end[-1] == ' ' ? end - 1 : end;
        if (advanceOf && lineWidth > 0 && lineWidth + piecesWidth(at, inked) > width) {
            writer.BreakLine();
            lineWidth = 0;
        }
        for (; at < end; at++) {
            const int32 advance = advanceOf ? advanceOf(context, static_cast<uint8>(*at)) : 0;
            // Splits a piece wider than a whole line: at 10 per character and width 50, "abcdefg"
            // gives "abcde\nfg". Testing lineWidth > 0 lets a line take one character even when
            // that alone is too wide; a blank may hang over the edge.
            if (lineWidth > 0 && *at != ' ' && lineWidth + advance > width) {
                writer.Put('\n');
                lineWidth = 0;
            }
            writer.Put(*at);
            lineWidth += advance;
        }
    }
}

qelTkSurface* qelTkRenderText(const char* text) {
    const qelTkTextSize size = qelTkMeasureText(text);
    if (size.h == 0) return nullptr;
    // An empty text has width 0 but the height of one line, so it gets a picture one pixel wide.
    qelTkSurface* surface = qelTkSurface::NewStandard(size.w > 0 ? size.w : 1, size.h);
    if (surface) DrawLines(*surface, 0, 0, text, size.w);
    return surface;
}

void qelTkDrawText(qelTkSurface& target, int32 x, int32 y, const char* text) {
    const qelTkTextSize size = qelTkMeasureText(text);
    if (size.h > 0) DrawLines(target, x, y, text, size.w);
}

int32 qelTkTextCache::Find(const char* text, const qelTkTextState& state) const {
    // Entries hold the resolved font, so a state without a font also finds texts rendered with the
    // default font set outright.
    const qelTkFont* font = qelTkTextCurrentFont();
    for (int32 i = 0; i < m_count; i++) {
        const Entry& entry = m_entries[i];
        if (entry.font == font && entry.justify == state.justify && entry.color == state.color && strcmp(entry.text, text) == 0) {
            return i;
        }
    }
    return -1;
}

bool qelTkTextCache::Holds(const char* text) const { return Find(text, qelTkTextStateTop()) >= 0; }

int32 qelTkTextCache::SlotForNewText() {
    if (m_count < CAPACITY) {
        // Surface -1 tells Get to map a new surface. An evicted slot keeps its index instead, and
        // Get replaces the picture behind it.
        m_entries[m_count] = {nullptr, nullptr, {}, qelTkJustify::LEFT, -1, 0};
        return m_count++;
    }
    int32 oldest = 0;
    for (int32 i = 1; i < m_count; i++) {
        if (m_entries[i].lastUse < m_entries[oldest].lastUse) oldest = i;
    }
    QEL_TK_FREE(m_entries[oldest].text);
    m_entries[oldest].text = nullptr;
    return oldest;
}

int32 qelTkTextCache::Get(const char* text) {
    if (!text) return -1;
    const qelTkTextState& state = qelTkTextStateTop();
    int32 found = Find(text, state);
    if (found >= 0) {
        m_entries[found].lastUse = ++m_clock;
        return m_entries[found].surface;
    }
    // Picture and copy are both made before a slot is asked for, so a failure here evicts nothing.
    qelTkSurface* surface = qelTkRenderText(text);
    char* copy = surface ? QEL_TK_STRDUP(text) : nullptr;
    if (!copy) {
        qelTkSurface::Free(surface);
        return -1;
    }
    Entry& entry = m_entries[SlotForNewText()];
    qelTkWidgetSurfaces& surfaces = m_pWidget->Surfaces();
    // An index handed out for an evicted text now stands for the new one, so callers must ask Get
    // again rather than hold on to an index.
    if (entry.surface >= 0) {
        surfaces.Replace(entry.surface, surface);
    } else {
        entry.surface = surfaces.Map(surface);
    }
    entry.text = copy;
    entry.font = qelTkTextCurrentFont();
    entry.color = state.color;
    entry.justify = state.justify;
    entry.lastUse = ++m_clock;
    return entry.surface;
}

void qelTkTextCache::Clear() {
    for (int32 i = 0; i < m_count; i++) {
        QEL_TK_FREE(m_entries[i].text);
        if (m_entries[i].surface >= 0) m_pWidget->Surfaces().Unmap(m_entries[i].surface);
    }
    m_count = 0;
}

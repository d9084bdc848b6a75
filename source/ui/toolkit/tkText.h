#pragma once
// Text: measuring and rendering the engine's single-byte strings (every
// byte a glyph, '\n' ending a line) under a text state, and the per-widget
// cache of rendered texts.
//
// The text state (font, colour, justification) is a stack: a widget pushes,
// sets what it needs, renders and pops. A state without a font uses the
// default font.

#include "core/types.h"
#include "ui/toolkit/tkWidget.h"

class qelTkFont;
struct qelTkSurface;

enum class qelTkJustify : uint8 { LEFT, CENTER, RIGHT };

struct qelTkTextState {
    const qelTkFont* font;
    qelTkColor color;
    qelTkJustify justify;
};

constexpr int32 QEL_TK_TEXT_STATE_DEPTH = 32;

// Push copies the top state; false when the stack is full. Pop never
// removes the bottom state.
bool qelTkPushTextState();
void qelTkPopTextState();
qelTkTextState& qelTkTextStateTop();
void qelTkTextFont(const qelTkFont* font);
void qelTkTextColor(qelTkColor color);
void qelTkTextJustify(qelTkJustify justify);
// Back to the one bottom state (no font, white, left); for shutdown, as the
// fonts the states name go then.
void qelTkResetTextStates();
// The state's font, or the default font.
const qelTkFont* qelTkTextCurrentFont();

struct qelTkTextSize {
    int32 w;  // the widest line
    int32 h;  // lines x line height
};
// 0 x 0 without a font; an empty text is one empty line.
qelTkTextSize qelTkMeasureText(const char* text);

// Copies the text into out (size bytes, always ended, cut when full) with a
// line break put wherever a line would grow wider than width pixels in the
// state's font: at a blank (which the break replaces), after a '/', or,
// inside a word longer than a line, before the character that does not fit.
// The text's own line breaks stay.
void qelTkWrapText(const char* text, int32 width, char* out, size_t size);
// The same with each character's advance (in the units of width) told by
// the caller, for text drawn in a font other than the toolkit's; a null
// function breaks nothing.
using qelTkAdvanceFn = int32 (*)(const void* context, uint8 code);
void qelTkWrapTextBy(const char* text, int32 width, char* out, size_t size, qelTkAdvanceFn advance,
                     const void* context);

// The text in the state's colour on transparent pixels, each line placed by
// the justification; null without a font or memory.
qelTkSurface* qelTkRenderText(const char* text);
// The same drawn over an existing surface at (x, y), blending by coverage.
void qelTkDrawText(qelTkSurface& target, int32 x, int32 y, const char* text);

// A widget's rendered texts: looking a text up in the current state gives
// the index of a mapped surface of the widget holding it, rendered once.
// When the cache is full the least recently used text gives up its slot.
class qelTkTextCache {
public:
    static constexpr int32 CAPACITY = 100;

    explicit qelTkTextCache(qelTkWidget* widget) : m_pWidget(widget) {}
    ~qelTkTextCache() { Clear(); }
    qelTkTextCache(const qelTkTextCache&) = delete;
    qelTkTextCache& operator=(const qelTkTextCache&) = delete;

    // -1 when the text cannot be rendered.
    int32 Get(const char* text);
    // Forgets the texts and unmaps their surfaces.
    void Clear();
    int32 Count() const { return m_count; }
    bool Holds(const char* text) const;

private:
    struct Entry {
        char* text;
        const qelTkFont* font;
        qelTkColor color;
        qelTkJustify justify;
        int32 surface;
        uint64 lastUse;
    };

    int32 Find(const char* text, const qelTkTextState& state) const;
    int32 SlotForNewText();

    qelTkWidget* m_pWidget;
    Entry m_entries[CAPACITY] = {};
    int32 m_count = 0;
    uint64 m_clock = 0;
};

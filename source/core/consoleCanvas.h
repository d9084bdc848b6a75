#pragma once
// What the console draws with: 2D quads and text over the window, in window
// pixels from the top left. The renderer registers the canvas that draws
// through its 2D batch and fonts; until it does, the console draws on this
// base, which draws nothing. A test may give the console a canvas of its own.

#include "core/types.h"

class qelFont;

class qelConsoleCanvas {
public:
    constexpr qelConsoleCanvas() = default;
    virtual ~qelConsoleCanvas() = default;

    // Begins 2D drawing over the whole window: no depth test, alpha blending.
    virtual void Begin(float width, float height) {}
    // Queues an untextured quad (drawn with the white texture).
    virtual void Quad(float x, float y, float width, float height, const qelColor4b& color) {}
    // Draws the queued quads.
    virtual void Flush() {}
    virtual void Text(qelFont* font, const char* text, float x, float y, const qelColor4b& color) {}
    // Width of the text's first `limit` characters; 0 counts the whole text.
    virtual float TextWidth(qelFont* font, const char* text, int32 limit) { return 0.0f; }
    // The font of that name, or null where the canvas draws without fonts.
    virtual qelFont* FindFont(const char* name) { return nullptr; }
};

// The renderer's canvas once it has registered, the base before.
extern qelConsoleCanvas* g_pConsoleCanvas;

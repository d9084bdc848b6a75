#pragma once
// What the console draws with: 2D quads and text over the window, in window
// pixels from the top left. The renderer registers the canvas that draws
// through its 2D batch and fonts; a test may give the console one of its own.

#include "core/types.h"

class qelFont;

class qelConsoleCanvas {
public:
    virtual ~qelConsoleCanvas() = default;

    // Begins 2D drawing over the whole window: no depth test, alpha blending.
    virtual void Begin(float width, float height) = 0;
    // Queues an untextured quad (drawn with the white texture).
    virtual void Quad(float x, float y, float width, float height, const qelColor4b& color) = 0;
    // Draws the queued quads.
    virtual void Flush() = 0;
    virtual void Text(qelFont* font, const char* text, float x, float y, const qelColor4b& color) = 0;
    // Width of the text's first `limit` characters; 0 counts the whole text.
    virtual float TextWidth(qelFont* font, const char* text, int32 limit) = 0;
    // The font of that name, or null where the canvas draws without fonts.
    virtual qelFont* FindFont(const char* name) { return nullptr; }
};

// The renderer's canvas, once it has registered.
extern qelConsoleCanvas* g_pConsoleCanvas;

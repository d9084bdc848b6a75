#pragma once
// What the console draws with: 2D quads and text over the window, in window
// pixels from the top left. The default canvas goes to the renderer's 2D
// batch and font services; a test may put a canvas of its own in its place.

#include "core/types.h"

class qelFont;

class qelConsoleCanvas {
public:
    virtual ~qelConsoleCanvas() = default;

    // Begins 2D drawing over the whole window: no depth test, alpha blending.
    virtual void Begin(float width, float height);
    // Queues an untextured quad (drawn with the white texture).
    virtual void Quad(float x, float y, float width, float height, const qelColor4b& color);
    // Draws the queued quads.
    virtual void Flush();
    virtual void Text(qelFont* font, const char* text, float x, float y, const qelColor4b& color);
    // Width of the text's first `limit` characters; 0 counts the whole text.
    virtual float TextWidth(qelFont* font, const char* text, int32 limit);
};

extern qelConsoleCanvas g_defaultConsoleCanvas;

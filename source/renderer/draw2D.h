#pragma once
// 2D drawing over the window in pixels, origin at the top left: the
// orthographic set-up and textured rectangles drawn through the batch.

#include "core/types.h"

class qelRHITexture;

// Identity into the projection and the model-view, then the orthographic
// matrix of the rectangle (window pixels, y down) into the model-view, which
// stays the current mode.
void Draw_SetOrtho2D(float left, float top, float right, float bottom);
// Draws the texture at (x, y) of the 2D canvas with the bound shader; a width
// or height of 0 or less means the texture's own size.
void Draw_Texture(qelRHITexture* texture, float x, float y, const qelColor4b& color, float width, float height);

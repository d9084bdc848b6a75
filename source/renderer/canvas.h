#pragma once
// The virtual 2D canvas: menus, the HUD and full-screen pictures lay out on
// a fixed canvas (640 x 480, 1920 x 1440) that keeps a 4:3 picture centred
// on windows of any shape by widening the projection on both sides of a
// wider window and above and below a taller one. Pixels are not kept square
// on purpose: the canvas is stretched to the margins, not fitted.

#include "core/types.h"

class qelTexture;

// The boxing margins of a canvas on the current window: mx on a wider
// window, my on a taller one, both 0 on a 4:3 window.
void Draw_CanvasMargins(float width, float height, float& mx, float& my);

void Draw_SetVirtualCanvas(bool stretch, float width, float height);
// Drawn at once, without the batch.
void Draw_TexturedRect(float x, float width, float y, float height, float s0, float s1, float t0, float t1,
                       const qelColor4b& color);
void Draw_Rect(float x, float width, float y, float height);
void Draw_RectColor(float x, float width, float y, float height, const qelColor4b& color);
void Draw_Texture(qelTexture* texture, float x, float y, const qelColor4b& color, float width, float height);
void Draw_TextureWhite(qelTexture* texture, float x, float y, float width, float height);
// One texel per canvas unit.
void Draw_TextureTiled(qelTexture* texture, float x, float y, float width, float height);
// Grown by the margins: a picture laid over the whole canvas covers the window.
void Draw_TextureFillWindow(qelTexture* texture, float x, float y, float width, float height,
                            const qelColor4b& color);
void Draw_TextureFillCanvas(float canvasWidth, float canvasHeight, qelTexture* texture, float x, float y,
                            float width, float height);
void Draw_WindowToCanvas(float canvasWidth, float canvasHeight, float& x, float& y, bool keep4by3);
void Draw_FitRectToPicture(float canvasWidth, float canvasHeight, float& x, float& y, float& width, float& height);
// Inclusive on all four edges.
bool Draw_PointInPicture(const qelTexture* texture, float x, float y, float pointX, float pointY);

extern float g_canvasWidth;
extern float g_canvasHeight;

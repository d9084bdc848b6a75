#pragma once
// 2D and pass set-up over the matrix stack, scissor rectangles in window
// pixels, and quads written into the batch by absolute index. Colours are
// RGBA byte quadruples; 2D coordinates are pixels with y growing downwards.

#include "core/types.h"
#include "math/vector.h"

class qelRHIRenderTarget;
class qelRHITexture;
struct qelScreenRect;

// The window's size in pixels.
void Draw_WindowSize(float& width, float& height);
// Identity into the projection and the model-view, then the orthographic
// matrix of the rectangle into the model-view, which stays current.
void Draw_SetOrtho2D(float left, float top, float right, float bottom);
void Draw_SetOrtho2DWindow();
// Pushes both matrices for a full-window 2D pass; Draw_End2D pops them.
void Draw_BeginFullScreen2D();
void Draw_End2D();
// The whole window with the bound shader and textures (texture t flipped).
void Draw_FullScreenQuad(const qelColor4b& color);
// Black over the window, its alpha the fraction.
void Draw_ScreenFade(float fraction);
void Draw_BeginRenderTarget(qelRHIRenderTarget* target, float r, float g, float b, float a);

// The rectangle (window pixels, y down) grown by one pixel on each side and
// flipped to the rendering interface's bottom-up rows.
void Draw_SetScissorRect(int32 x0, int32 y0, int32 x1, int32 y1);
// A rectangle in reference pixels (the scene size override per axis when it
// is set, else the window) as the scissor of the scene's render size.
void Draw_SetSceneScissor(const qelScreenRect& rect);

// These write indices from 0: the batch must be empty when they start.
void Draw_VerticalQuad(const qelVec2& p1, const qelVec2& p2, float z1, float z2, const qelColor4b& color);
void Draw_VerticalQuadWhite(const qelVec2& p1, const qelVec2& p2, float z1, float z2, const qelColor4b& color);
void Draw_DebugQuad(const qelVec3* points, const qelColor4b& color);

// Binds the built-in white texture on the current unit.
void Draw_BindWhite();
// Draws the GPU texture at (x, y); a width or height of 0 or less means its
// own size. For textures outside the registry (the session's cursor).
void Draw_Texture(qelRHITexture* texture, float x, float y, const qelColor4b& color, float width, float height);

/*
 * Places a fixed-size 2D canvas on a window of any shape and draws textured rectangles on it.
 * Draw_CanvasMargins turns the window's aspect into margins, which widen the projection in
 * Draw_SetVirtualCanvas, grow pictures to the window's edges and map window pixels back to canvas
 * units. The canvas size is kept in two globals that Draw_TextureFillWindow reads, so the canvas
 * has to be set before that call. The rectangle calls end in Draw_TexturedRect, which draws with
 * whatever texture is bound at that moment.
 */
#include "renderer/canvas.h"

#include "renderer/draw2D.h"
#include "renderer/texture.h"
#include "rhi/rhi.h"
#include "system/system.h"

float g_canvasWidth = 0.0f;
float g_canvasHeight = 0.0f;

namespace {

// 4:3 in 16.16 fixed point, the fraction dropped.
constexpr int64 ASPECT_4_BY_3 = 87381;
// The last number of each element is a byte offset into rectVertex_t: 12 bytes of position, 8 of s
// and t, then the colour at 20. Table and struct must change together.
constexpr qelRHIVertexLayoutElement RECT_LAYOUT[] = {{0, 3, 0}, {1, 2, 12}, {2, 6, 20}};
// Corners run left to right, then down, so both triangles share the diagonal from corner 1 to
// corner 2.
constexpr uint16 RECT_INDICES[6] = {0, 2, 1, 1, 2, 3};
constexpr qelColor4b WHITE = {255, 255, 255, 255};

struct rectVertex_t {
    float x, y, z;
    float s, t;
    qelColor4b color;
};

// The window's aspect in 16.16; a window without height counts as 4:3.
int64 WindowAspect16(int32& width, int32& height) {
    g_pSystem->GetWindowSize(width, height);
    if (height <= 0) return ASPECT_4_BY_3;
    return (static_cast<int64>(width) << 16) / height;
}

}  // namespace

void Draw_CanvasMargins(float width, float height, float& mx, float& my) {
    mx = 0.0f;
    my = 0.0f;
    int32 windowWidth = 0;
    int32 windowHeight = 0;
    const int64 a16 = WindowAspect16(windowWidth, windowHeight);
    // The integer form makes this test exact: 640 x 480 and 1024 x 768 both divide down to 87381.
    if (a16 == ASPECT_4_BY_3) return;
    const float aspect = static_cast<float>(a16) / 65536.0f;
    if (a16 > ASPECT_4_BY_3) {
        // On a 1920 x 1080 window r is 0.75, so a 640 wide canvas gets mx = (640 - 480) / 2 = 80
        // and a projection from -80 to 720.
        const float r = 4.0f / (3.0f * aspect);
        mx = (width - width * r) * 0.5f;
    } else {
        // On a 1280 x 1024 window the aspect is 1.25, so a 640 x 480 canvas gives f = 384 and my =
        // 48.
        const float f = 3.0f / (4.0f * aspect) * width;
        my = (height - f) * 0.5f;
    }
}

void Draw_SetVirtualCanvas(bool stretch, float width, float height) {
    g_canvasWidth = width;
    g_canvasHeight = height;
    float mx = 0.0f;
    float my = 0.0f;
    // Stretching leaves both margins 0, so the canvas edges fall on the window edges.
    if (!stretch) Draw_CanvasMargins(width, height, mx, my);
    Draw_SetOrtho2D(-mx, -my, width + mx, height + my);
}

void Draw_TexturedRect(float x, float width, float y, float height, float s0, float s1, float t0, float t1,
                       const qelColor4b& color) {
    const rectVertex_t vertices[4] = {{x, y, 0.0f, s0, t0, color},
                                      {x + width, y, 0.0f, s1, t0, color},
                                      {x, y + height, 0.0f, s0, t1, color},
                                      {x + width, y + height, 0.0f, s1, t1, color}};
    // This does not flush g_batchedVertices: shapes still queued there are drawn at their own
    // flush, after this rectangle.
    qelRHI::cState->DrawElements(RPT_TRIANGLES, vertices, RECT_INDICES, 4, 6, RECT_LAYOUT, 3, sizeof(rectVertex_t), 2);
}

void Draw_Rect(float x, float width, float y, float height) {
    Draw_TexturedRect(x, width, y, height, 0.0f, 1.0f, 0.0f, 1.0f, WHITE);
}

void Draw_RectColor(float x, float width, float y, float height, const qelColor4b& color) {
    Draw_TexturedRect(x, width, y, height, 0.0f, 1.0f, 0.0f, 1.0f, color);
}

void Draw_Texture(qelTexture* texture, float x, float y, const qelColor4b& color, float width, float height) {
    // Each axis falls back to the texture's own size separately, so one may be given and the other
    // left at 0.
    if (width <= 0.0f) width = static_cast<float>(texture->m_width);
    if (height <= 0.0f) height = static_cast<float>(texture->m_height);
    qelRHI::cState->BindTexture(texture->m_pTexture.Get());
    Draw_TexturedRect(x, width, y, height, 0.0f, 1.0f, 0.0f, 1.0f, color);
}

void Draw_TextureWhite(qelTexture* texture, float x, float y, float width, float height) {
    Draw_Texture(texture, x, y, WHITE, width, height);
}

void Draw_TextureTiled(qelTexture* texture, float x, float y, float width, float height) {
    qelRHI::cState->BindTexture(texture->m_pTexture.Get());
    // A 256 texel wide texture over 640 units gets s1 = 2.5, which repeats it only if its wrap
    // mode repeats. A width of 0 is not replaced here.
    Draw_TexturedRect(x, width, y, height, 0.0f, width / static_cast<float>(texture->m_width), 0.0f,
                      height / static_cast<float>(texture->m_height), WHITE);
}

void Draw_TextureFillWindow(qelTexture* texture, float x, float y, float width, float height,
                            const qelColor4b& color) {
    float mx = 0.0f;
    float my = 0.0f;
    Draw_CanvasMargins(g_canvasWidth, g_canvasHeight, mx, my);
    qelRHI::cState->BindTexture(texture->m_pTexture.Get());
    // With margins of 80 on a 640 wide canvas, x 0 and width 640 become -80 and 800, the same span
    // as the projection.
    Draw_TexturedRect(x - mx, width + 2.0f * mx, y - my, height + 2.0f * my, 0.0f, 1.0f, 0.0f, 1.0f, color);
}

void Draw_TextureFillCanvas(float canvasWidth, float canvasHeight, qelTexture* texture, float x, float y,
                            float width, float height) {
    float mx = 0.0f;
    float my = 0.0f;
    // The caller's canvas size is used, so the result does not depend on the last
    // Draw_SetVirtualCanvas.
    Draw_CanvasMargins(canvasWidth, canvasHeight, mx, my);
    qelRHI::cState->BindTexture(texture->m_pTexture.Get());
    Draw_TexturedRect(x - mx, width + 2.0f * mx, y - my, height + 2.0f * my, 0.0f, 1.0f, 0.0f, 1.0f, WHITE);
}

// Takes x and y in window pixels and overwrites them with canvas units. keep4by3 has to be the
// opposite of the stretch flag the canvas was set with, or the point is off by the margins.
void Draw_WindowToCanvas(float canvasWidth, float canvasHeight, float& x, float& y, bool keep4by3) {
    float mx = 0.0f;
    float my = 0.0f;
    if (keep4by3) Draw_CanvasMargins(canvasWidth, canvasHeight, mx, my);
    int32 windowWidth = 0;
    int32 windowHeight = 0;
    g_pSystem->GetWindowSize(windowWidth, windowHeight);
    // A window without a size would divide by zero; the point is left as it came.
    if (windowWidth <= 0 || windowHeight <= 0) return;
    // For 1920 pixels, a 640 canvas and mx = 80, pixel 0 gives -80, 960 gives 320 and 1920 gives
    // 720.
    x = (canvasWidth + 2.0f * mx) * (x / static_cast<float>(windowWidth)) - mx;
    y = (canvasHeight + 2.0f * my) * (y / static_cast<float>(windowHeight)) - my;
}

// Moves a rectangle laid out on a canvas stretched over the whole window into the centred picture,
// scaling only the axis that has spare room.
void Draw_FitRectToPicture(float canvasWidth, float canvasHeight, float& x, float& y, float& width, float& height) {
    int32 windowWidth = 0;
    int32 windowHeight = 0;
    const int64 a16 = WindowAspect16(windowWidth, windowHeight);
    if (a16 == ASPECT_4_BY_3) return;
    const float aspect = static_cast<float>(a16) / 65536.0f;
    if (a16 < ASPECT_4_BY_3) {
        const float f = 3.0f / (4.0f * aspect) * canvasWidth;
        height = f / canvasHeight * height;
        y = (canvasHeight - f) * 0.5f + f / canvasHeight * y;
    } else {
        const float r = 4.0f / (3.0f * aspect);
        width = r * width;
        // With r = 0.75 on a 640 canvas, x becomes 80 + 0.75 * x, so a span of 0 to 640 ends up at
        // 80 to 560.
        x = (canvasWidth - canvasWidth * r) * 0.5f + r * x;
    }
}

bool Draw_PointInPicture(const qelTexture* texture, float x, float y, float pointX, float pointY) {
    // The area tested has the texture's picture size, not the size the texture was drawn at.
    return x <= pointX && pointX <= x + static_cast<float>(texture->m_pictureWidth) && y <= pointY &&
           pointY <= y + static_cast<float>(texture->m_pictureHeight);
}

/*
 * Prepares the matrices and scissor for 2D drawing and draws simple quads through the shared
 * batch. The orthographic matrix goes into the model-view while the projection stays identity;
 * Draw_SetOrtho2D replaces what was there, whereas Draw_BeginFullScreen2D saves it and needs a
 * matching Draw_End2D. Scene scissors are scaled to the scene's render size first and then take
 * the same path as window ones. Quads are drawn with the texture and state bound at their flush,
 * so those have to be set before it.
 */
#include "renderer/draw2D.h"

#include <algorithm>
#include <cmath>

#include "core/assert.h"
#include "renderer/batchedVertices.h"
#include "renderer/matrixStack.h"
#include "renderer/renderResources.h"
#include "renderer/renderView.h"
#include "renderer/scene/renderScene.h"
#include "rhi/rhi.h"
#include "system/system.h"

namespace {

// Beyond any window on either side, and far enough inside the 32-bit range
// that the scissor's sums cannot leave it: an empty rectangle (+1e30 ..
// -1e30) stays empty.
constexpr float PIXEL_LIMIT = 16777216.0f;

// Converting NaN or a float beyond the int32 range is undefined in C++. The clamp lets NaN
// through, so it is caught first; 1e30 becomes 16777216.
int32 TruncatePixel(float value) {
    if (std::isnan(value)) return 0;
    return static_cast<int32>(std::clamp(value, -PIXEL_LIMIT, PIXEL_LIMIT));
}

// Scene pixels per reference pixel; a reference without a size maps one to one.
float SceneScale(int32 sceneSize, float referenceSize) {
    return referenceSize > 0.0f ? static_cast<float>(sceneSize) / referenceSize : 1.0f;
}

// Column-major, with the translation in elements 12 and 13. Maps left and right to -1 and 1, top
// and bottom to 1 and -1: for 0, 0, 640, 480 a y of 0 gives 1 and a y of 480 gives -1. The
// opposite edges must differ, since their distance is a divisor.
qelMatrix Ortho(float left, float top, float right, float bottom) {
    qelMatrix ortho;
    for (float& element : ortho.m) element = 0.0f;
    ortho.m[0] = 2.0f / (right - left);
    ortho.m[5] = 2.0f / (top - bottom);
    ortho.m[10] = -1.0f;
    ortho.m[12] = -(left + right) / (right - left);
    ortho.m[13] = -(top + bottom) / (top - bottom);
    ortho.m[15] = 1.0f;
    return ortho;
}

// Quads that address the batch by absolute index would join whatever
// another client left queued.
bool BatchIsEmpty() {
    const bool empty = g_batchedVertices.m_drawVertices.CurrentLength() == 0;
    qelAssert(empty);
    return empty;
}

}  // namespace

void Draw_WindowSize(float& width, float& height) {
    int32 w = 0;
    int32 h = 0;
    g_pSystem->GetWindowSize(w, h);
    width = static_cast<float>(w);
    height = static_cast<float>(h);
}

// Without the rendering interface there is no view block to write.
void Draw_SetOrtho2D(float left, float top, float right, float bottom) {
    if (!qelRHI::cState) return;
    g_pMatrixStack->LoadIdentity(MM_PROJECTION);
    // The model-view comes second so that it is the current matrix when LoadCurrent writes; the
    // other order would put the orthographic matrix into the projection.
    g_pMatrixStack->LoadIdentity(MM_MODELVIEW);
    g_pMatrixStack->LoadCurrent(Ortho(left, top, right, bottom));
}

void Draw_SetOrtho2DWindow() {
    float width = 0.0f;
    float height = 0.0f;
    Draw_WindowSize(width, height);
    Draw_SetOrtho2D(0.0f, 0.0f, width, height);
}

void Draw_BeginFullScreen2D() {
    float width = 0.0f;
    float height = 0.0f;
    Draw_WindowSize(width, height);
    g_pMatrixStack->PushIdentity(MM_PROJECTION);
    g_pMatrixStack->PushIdentity(MM_MODELVIEW);
    g_pMatrixStack->LoadCurrent(Ortho(0.0f, 0.0f, width, height));
    g_pMatrixStack->LoadIdentity(MM_PROJECTION);
}

void Draw_End2D() {
    // Each pop names its matrix, so it does not matter which one the pass left current.
    g_pMatrixStack->PopMode(MM_PROJECTION);
    g_pMatrixStack->PopMode(MM_MODELVIEW);
}

void Draw_FullScreenQuad(const qelColor4b& color) {
    qelRHIState* state = qelRHI::cState;
    float width = 0.0f;
    float height = 0.0f;
    Draw_WindowSize(width, height);
    state->SetScissor(true);
    state->SetScissorHelper();
    Draw_BeginFullScreen2D();
    g_batchedVertices.AddQuad(0.0f, 0.0f, 0.0f, width, height, 0.0f, 1.0f, 1.0f, 0.0f, color);
    // Depth test and culling stay off after the call; only the depth mask is turned back on at the
    // end.
    state->SetDepthTest(false);
    state->SetDepthMask(0);
    state->SetCull(false);
    // The flush has to come before Draw_End2D, while the full-window matrix is still loaded.
    // Anything queued earlier is drawn with it.
    g_batchedVertices.DrawTriangles();
    Draw_End2D();
    state->SetDepthMask(1);
}

void Draw_ScreenFade(float fraction) {
    // Expects 0 to 1: 0.5 gives 127 and 1 gives 255, but the mask wraps instead of clamping, so
    // 1.01 gives 257 and ends as 1. Blending is left to the caller, and without it the alpha does
    // not fade anything.
    const auto alpha = static_cast<uint8>(static_cast<int32>(fraction * 255.0f) & 0xFF);
    Draw_BindWhite();
    Draw_FullScreenQuad({0, 0, 0, alpha});
}

void Draw_BeginRenderTarget(qelRHIRenderTarget* target, float r, float g, float b, float a) {
    qelRHIState* state = qelRHI::cState;
    state->BindRenderTarget(target);
    state->SetClearColor(r, g, b, a);
    state->Clear(RBB_COLOR | RBB_DEPTH | RBB_STENCIL);
    // The last pass may have used a target of another size, so viewport and scissor are both set
    // to cover this one.
    state->SetViewport(0, 0, target->m_width, target->m_height);
    state->SetScissor(true);
    state->SetScissorRect(0, 0, target->m_width, target->m_height);
}

void Draw_SetScissorRect(int32 x0, int32 y0, int32 x1, int32 y1) {
    const qelRHIViewport viewport = *qelRHI::cState->GetViewport();
    int32 windowWidth = 0;
    int32 windowHeight = 0;
    g_pSystem->GetWindowSize(windowWidth, windowHeight);
    // In a 480 high window with the viewport at 0, 0, the rectangle 10, 20 to 110, 70 becomes x 9,
    // y 409, width 102, height 52. An inverted rectangle ends with a size of 0, never a negative
    // one.
    qelRHI::cState->SetScissorRect(std::max(0, x0 - 1 - viewport.x), std::max(0, windowHeight - y1 - 1),
                                   std::max(0, x1 - x0 + viewport.x + 2), std::max(0, y1 - y0 + viewport.y + 2));
}

// The scene may render at another size than the window (or the override of
// a split-screen viewport or the editor): a rectangle measured against the
// reference size becomes scene pixels. The scissor applies to the scene's
// target, so its rows are flipped by the target's height: the lift by the
// window's height over the target's cancels the window-height flip of
// Draw_SetScissorRect.
void Draw_SetSceneScissor(const qelScreenRect& rect) {
    float windowWidth = 0.0f;
    float windowHeight = 0.0f;
    Draw_WindowSize(windowWidth, windowHeight);
    const float referenceWidth =
        g_sceneSizeOverride.width > 0 ? static_cast<float>(g_sceneSizeOverride.width) : windowWidth;
    const float referenceHeight =
        g_sceneSizeOverride.height > 0 ? static_cast<float>(g_sceneSizeOverride.height) : windowHeight;
    const float sx = SceneScale(g_sceneRenderSize.width, referenceWidth);
    const float sy = SceneScale(g_sceneRenderSize.height, referenceHeight);
    // With a 1080 high window and a 540 high scene, sy is 0.5 and the lift 540. A maxY of 200
    // becomes 640, which Draw_SetScissorRect flips to 1080 - 640 - 1 = 439, the same as 540 - 100
    // - 1 in the target.
    const float lift = windowHeight - static_cast<float>(g_sceneRenderSize.height);
    Draw_SetScissorRect(TruncatePixel(rect.minX * sx), TruncatePixel(rect.minY * sy + lift),
                        TruncatePixel(rect.maxX * sx), TruncatePixel(rect.maxY * sy + lift));
}

// An upright quad over the ground line from p1 to p2, reaching from z1 to z2; s runs along the
// line and t from z1 to z2.
void Draw_VerticalQuad(const qelVec2& p1, const qelVec2& p2, float z1, float z2, const qelColor4b& color) {
    if (!BatchIsEmpty()) return;
    g_batchedVertices.AddVertex(p1.x, p1.y, z1, 0.0f, 0.0f, color);
    g_batchedVertices.AddVertex(p2.x, p2.y, z1, 1.0f, 0.0f, color);
    g_batchedVertices.AddVertex(p1.x, p1.y, z2, 0.0f, 1.0f, color);
    g_batchedVertices.AddVertex(p2.x, p2.y, z2, 1.0f, 1.0f, color);
    g_batchedVertices.AddTriangle(0, 1, 2);
    g_batchedVertices.AddTriangle(2, 1, 3);
    g_batchedVertices.DrawTriangles();
}

void Draw_VerticalQuadWhite(const qelVec2& p1, const qelVec2& p2, float z1, float z2, const qelColor4b& color) {
    Draw_BindWhite();
    Draw_VerticalQuad(p1, p2, z1, z2, color);
}

void Draw_DebugQuad(const qelVec3* points, const qelColor4b& color) {
    Draw_BindWhite();
    if (!BatchIsEmpty()) return;
    const float st[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int32 i = 0; i < 4; i++) g_batchedVertices.AddVertexVec(points[i], st[i][0], st[i][1], color);
    // Points 0 and 3 are opposite corners. The winding is the reverse of Draw_VerticalQuad's for
    // the same point order, which decides the visible side while culling is on.
    g_batchedVertices.AddTriangle(0, 2, 1);
    g_batchedVertices.AddTriangle(1, 2, 3);
    g_batchedVertices.DrawTriangles();
}

void Draw_BindWhite() {
    if (!qelRHI::cState) return;
    qelTexture* white = g_pRenderResources->LoadTextureFromFile(TEXTURE_WHITE, RTW_CLAMP, RTF_NEAREST);
    // If the white texture has no GPU texture, the previous binding stays in place.
    if (white->m_pTexture.IsValid()) qelRHI::cState->BindTexture(white->m_pTexture.Get());
}

void Draw_Texture(qelRHITexture* texture, float x, float y, const qelColor4b& color, float width, float height) {
    if (!texture || !qelRHI::cState) return;
    const qelRHI2DTexture* texture2D = texture->Get2DTexture();
    // A texture that is not 2D has no size to fall back on, so a missing width or height becomes
    // 0.
    if (width <= 0.0f) width = texture2D ? static_cast<float>(texture2D->m_width) : 0.0f;
    if (height <= 0.0f) height = texture2D ? static_cast<float>(texture2D->m_height) : 0.0f;
    qelRHI::cState->BindTexture(texture);
    g_batchedVertices.AddQuad(x, y, 0.0f, width, height, 0.0f, 0.0f, 1.0f, 1.0f, color);
    // Flushed at once, because a later bind would change the texture under a quad still in the
    // queue.
    g_batchedVertices.DrawTriangles();
}

#include "renderer/draw2D.h"

#include "renderer/batchedVertices.h"
#include "renderer/matrixStack.h"
#include "rhi/rhi.h"

// Without the rendering interface there is no view block to write.
void Draw_SetOrtho2D(float left, float top, float right, float bottom) {
    if (!qelRHI::cState) return;
    g_pMatrixStack->LoadIdentity(MM_PROJECTION);
    g_pMatrixStack->LoadIdentity(MM_MODELVIEW);
    qelMatrix ortho;
    for (float& element : ortho.m) element = 0.0f;
    ortho.m[0] = 2.0f / (right - left);
    ortho.m[5] = 2.0f / (top - bottom);
    ortho.m[10] = -1.0f;
    ortho.m[12] = -(left + right) / (right - left);
    ortho.m[13] = -(top + bottom) / (top - bottom);
    ortho.m[15] = 1.0f;
    g_pMatrixStack->LoadCurrent(ortho);
}

void Draw_Texture(qelRHITexture* texture, float x, float y, const qelColor4b& color, float width, float height) {
    if (!texture || !qelRHI::cState) return;
    const qelRHI2DTexture* texture2D = texture->Get2DTexture();
    if (width <= 0.0f) width = texture2D ? static_cast<float>(texture2D->m_width) : 0.0f;
    if (height <= 0.0f) height = texture2D ? static_cast<float>(texture2D->m_height) : 0.0f;
    qelRHI::cState->BindTexture(texture);
    g_batchedVertices.AddQuad(x, y, 0.0f, width, height, 0.0f, 0.0f, 1.0f, 1.0f, color);
    g_batchedVertices.DrawTriangles();
}

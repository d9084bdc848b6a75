#include "renderer/draw2D.h"

#include "rhi/rhi.h"

// There is no matrix stack yet: the projection is not set. A flush draws
// through the rendering interface once it is up, and empties the batch.

namespace {

constexpr int32 MAX_INDICES = qelBatchedVertices::MAX_VERTICES / 4 * 6;

qelBatchedVertex s_vertices[qelBatchedVertices::MAX_VERTICES];
uint16 s_indices[MAX_INDICES];
int32 s_vertexCount = 0;
int32 s_indexCount = 0;

}  // namespace

void Draw_SetOrtho2D(float left, float top, float right, float bottom) {}

void qelBatchedVertices::AddQuad(float x, float y, float z, float width, float height, float s0, float t0,
                                 float s1, float t1, const qelColor4b& color) {
    if (s_vertexCount + 4 > MAX_VERTICES) DrawTriangles();
    const uint16 base = static_cast<uint16>(s_vertexCount);
    s_vertices[s_vertexCount++] = {x, y, z, s0, t0, color};
    s_vertices[s_vertexCount++] = {x + width, y, z, s1, t0, color};
    s_vertices[s_vertexCount++] = {x, y + height, z, s0, t1, color};
    s_vertices[s_vertexCount++] = {x + width, y + height, z, s1, t1, color};
    const uint16 order[6] = {0, 2, 1, 1, 2, 3};
    for (uint16 offset : order) s_indices[s_indexCount++] = static_cast<uint16>(base + offset);
}

// The batch's vertex layout: position, texture coordinates, colour.
constexpr qelRHIVertexLayoutElement BATCH_LAYOUT[] = {{0, 3, 0}, {1, 2, 12}, {2, 6, 20}};

void qelBatchedVertices::DrawTriangles() {
    if (s_vertexCount == 0) return;
    if (qelRHI::cState && s_vertexCount >= 3) {
        qelRHI::cState->DrawElements(RPT_TRIANGLES, s_vertices, s_indices, s_vertexCount, s_indexCount, BATCH_LAYOUT,
                                     3, static_cast<int32>(sizeof(qelBatchedVertex)), 2);
    }
    s_vertexCount = 0;
    s_indexCount = 0;
}

void Draw_Texture(qelRHITexture* texture, float x, float y, const qelColor4b& color, float width, float height) {
    if (!texture || !qelRHI::cState) return;
    const qelRHI2DTexture* texture2D = texture->Get2DTexture();
    if (width <= 0.0f) width = texture2D ? static_cast<float>(texture2D->m_width) : 0.0f;
    if (height <= 0.0f) height = texture2D ? static_cast<float>(texture2D->m_height) : 0.0f;
    qelRHI::cState->BindTexture(texture);
    qelBatchedVertices::AddQuad(x, y, 0.0f, width, height, 0.0f, 0.0f, 1.0f, 1.0f, color);
    qelBatchedVertices::DrawTriangles();
}

int32 qelBatchedVertices::VertexCount() { return s_vertexCount; }

int32 qelBatchedVertices::IndexCount() { return s_indexCount; }

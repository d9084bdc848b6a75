/*
 * Collects small shapes into one vertex list and one index list and submits both in a single draw.
 * Each shape takes its first index from m_vertexCounter, which AddVertexRGBA advances for every
 * vertex, so shapes can follow one another in a batch. The queue does not record whether it holds
 * lines or triangles: that is decided by the flush call, so the two kinds must not be mixed
 * between flushes.
 */
#include "renderer/batchedVertices.h"

#include "core/assert.h"
#include "rhi/rhi.h"

qelBatchedVertices g_batchedVertices;

namespace {

// Position, texture coordinates, colour.
constexpr qelRHIVertexLayoutElement BATCH_LAYOUT[] = {{0, 3, 0}, {1, 2, 12}, {2, 6, 20}};
// Bytes per index; it has to match the uint16 elements of m_indices.
constexpr int32 INDEX_SIZE = 2;

// Corners of AddBox as (x, y, z) picks: 0 the minimum, 1 the maximum.
constexpr uint8 BOX_CORNERS[8][3] = {{1, 0, 0}, {1, 0, 1}, {0, 0, 1}, {0, 0, 0},
                                     {1, 1, 0}, {1, 1, 1}, {0, 1, 1}, {0, 1, 0}};
// Two triangles for each of the six faces, all wound so that their right-hand normal points out of
// the box; reordering a triple can flip its facing.
constexpr uint8 BOX_TRIANGLES[12][3] = {{0, 1, 3}, {4, 7, 5}, {0, 4, 1}, {1, 5, 6}, {2, 6, 7}, {4, 0, 3},
                                        {1, 2, 3}, {7, 6, 5}, {2, 1, 6}, {3, 2, 7}, {7, 4, 3}, {4, 5, 1}};

}  // namespace

qelBatchedVertices::qelBatchedVertices() { m_indices.Init(INDEX_GROWTH); }

qelBatchedVertex* qelBatchedVertices::AddVertexRGBA(float x, float y, float z, float s, float t, uint8 r, uint8 g,
                                                    uint8 b, uint8 a) {
    qelBatchedVertex* vertex = m_drawVertices.PushNew();
    *vertex = {x, y, z, s, t, r, g, b, a};
    // Keeps the counter equal to the number of queued vertices. A vertex pushed without it would
    // shift the indices of later shapes.
    m_vertexCounter++;
    return vertex;
}

void qelBatchedVertices::AddVertex(float x, float y, float z, float s, float t, const qelColor4b& color) {
    AddVertexRGBA(x, y, z, s, t, color.r, color.g, color.b, color.a);
}

void qelBatchedVertices::AddVertexVec(const qelVec3& position, float s, float t, const qelColor4b& color) {
    AddVertex(position.x, position.y, position.z, s, t, color);
}

// The index counts from the start of the batch, not of the shape, and 16 bits reach vertices 0 to
// 65535 only.
void qelBatchedVertices::AddIndex(uint16 index) { m_indices.Push(index); }

void qelBatchedVertices::AddTriangle(uint16 a, uint16 b, uint16 c) {
    AddIndex(a);
    AddIndex(b);
    AddIndex(c);
}

void qelBatchedVertices::AddLine(float x1, float y1, float z1, float x2, float y2, float z2, const qelColor4b& color1,
                                 const qelColor4b& color2) {
    // Base is read before the vertex is added, while it still names that vertex: after four queued
    // vertices the line gets indices 4 and 5.
    AddIndex(Base());
    AddVertex(x1, y1, z1, 0.0f, 0.0f, color1);
    AddIndex(Base());
    AddVertex(x2, y2, z2, 0.0f, 0.0f, color2);
}

void qelBatchedVertices::AddLineColor(float x1, float y1, float z1, float x2, float y2, float z2,
                                      const qelColor4b& color) {
    AddLine(x1, y1, z1, x2, y2, z2, color, color);
}

void qelBatchedVertices::AddQuad(float x, float y, float z, float width, float height, float s0, float t0, float s1,
                                 float t1, const qelColor4b& color) {
    const uint16 base = Base();
    AddVertex(x, y, z, s0, t0, color);
    AddVertex(x + width, y, z, s1, t0, color);
    AddVertex(x, y + height, z, s0, t1, color);
    AddVertex(x + width, y + height, z, s1, t1, color);
    // The two triangles share the diagonal and the same winding: with base 4 they are 4, 6, 5 and
    // 5, 6, 7.
    AddTriangle(base, static_cast<uint16>(base + 2), static_cast<uint16>(base + 1));
    AddTriangle(static_cast<uint16>(base + 1), static_cast<uint16>(base + 2), static_cast<uint16>(base + 3));
}

void qelBatchedVertices::AddQuadFull(float x, float y, float z, float width, float height, const qelColor4b& color) {
    AddQuad(x, y, z, width, height, 0.0f, 0.0f, 1.0f, 1.0f, color);
}

void qelBatchedVertices::AddScreenQuad(float x, float y, float width, float height, const qelColor4b& color) {
    AddQuad(x, y, 0.0f, width, height, 0.0f, 0.0f, 1.0f, 1.0f, color);
}

void qelBatchedVertices::AddBox(const float* box, const qelColor4b& color) {
    const uint16 base = Base();
    for (const uint8* corner : BOX_CORNERS) {
        // A pick of 1 steps three floats on, from minimum to maximum: the first corner reads
        // box[3], box[1], box[2].
        AddVertex(box[corner[0] * 3], box[1 + corner[1] * 3], box[2 + corner[2] * 3], 0.0f, 0.0f, color);
    }
    for (const uint8* triangle : BOX_TRIANGLES) {
        AddTriangle(static_cast<uint16>(base + triangle[0]), static_cast<uint16>(base + triangle[1]),
                    static_cast<uint16>(base + triangle[2]));
    }
}

void qelBatchedVertices::DrawTriangles() {
    if (m_drawVertices.CurrentLength() == 0) return;
    qelAssert(m_drawVertices.CurrentLength() >= 3);
    if (m_drawVertices.CurrentLength() >= 3) Draw(RPT_TRIANGLES);
    Reset();
}

void qelBatchedVertices::DrawLines() {
    if (m_drawVertices.CurrentLength() == 0) return;
    qelAssert(m_drawVertices.CurrentLength() >= 2);
    if (m_drawVertices.CurrentLength() >= 2) Draw(RPT_LINES);
    Reset();
}

void qelBatchedVertices::Draw(int32 primitive) {
    // Without a render state nothing is submitted, yet the flush that called this still empties
    // the batch.
    if (!qelRHI::cState) return;
    // The literal 3 is the number of entries in BATCH_LAYOUT and must change with it.
    qelRHI::cState->DrawElements(static_cast<rhiPrimitive_t>(primitive), m_drawVertices.Begin(), m_indices.Begin(),
                                 static_cast<int32>(m_drawVertices.CurrentLength()),
                                 static_cast<int32>(m_indices.CurrentLength()), BATCH_LAYOUT, 3,
                                 static_cast<int32>(sizeof(qelBatchedVertex)), INDEX_SIZE);
}

void qelBatchedVertices::Reset() {
    m_drawVertices.Clear();
    m_indices.Clear();
    m_vertexCounter = 0;
}

// Vertices and counter stay, so the queued vertices can be indexed anew.
void qelBatchedVertices::ClearIndices() { m_indices.Clear(); }

void qelBatchedVertices::Free() {
    m_drawVertices.Free();
    m_indices.Free();
    m_vertexCounter = 0;
}

#pragma once
// The renderer's immediate-mode geometry batch: code that draws a handful of
// quads, lines or triangles queues vertices and indices here and flushes them
// in one indexed draw with the shader, textures and states it bound itself.
// Every client flushes what it queued before another client queues.

#include "core/types.h"
#include "framework/stack.h"
#include "math/vector.h"

struct qelBatchedVertex {
    float x, y, z;
    float s, t;
    uint8 r, g, b, a;
};
static_assert(sizeof(qelBatchedVertex) == 24);

class qelBatchedVertices {
public:
    static constexpr uint32 INDEX_GROWTH = 1024;
    static constexpr uint32 VERTEX_GROWTH = 128;

    qelBatchedVertices();

    void AddVertex(float x, float y, float z, float s, float t, const qelColor4b& color);
    qelBatchedVertex* AddVertexRGBA(float x, float y, float z, float s, float t, uint8 r, uint8 g, uint8 b, uint8 a);
    void AddVertexVec(const qelVec3& position, float s, float t, const qelColor4b& color);
    void AddIndex(uint16 index);
    void AddTriangle(uint16 a, uint16 b, uint16 c);
    void AddLine(float x1, float y1, float z1, float x2, float y2, float z2, const qelColor4b& color1,
                 const qelColor4b& color2);
    void AddLineColor(float x1, float y1, float z1, float x2, float y2, float z2, const qelColor4b& color);
    void AddQuad(float x, float y, float z, float width, float height, float s0, float t0, float s1, float t1,
                 const qelColor4b& color);
    void AddQuadFull(float x, float y, float z, float width, float height, const qelColor4b& color);
    void AddScreenQuad(float x, float y, float width, float height, const qelColor4b& color);
    // Box: min x, y, z, max x, y, z; eight corners and twelve triangles.
    void AddBox(const float* box, const qelColor4b& color);

    // Draw the queued geometry as a triangle list or a line list, then empty
    // the batch. Too few vertices for one primitive assert, draw nothing and
    // still empty it; an empty batch is left alone.
    void DrawTriangles();
    void DrawLines();
    // Empties the batch without drawing.
    void Reset();
    void ClearIndices();
    // Releases the storage.
    void Free();

    qelStack<uint16> m_indices{INDEX_GROWTH};
    qelStack<qelBatchedVertex> m_drawVertices{VERTEX_GROWTH};
    int32 m_vertexCounter = 0;  // the index base of the next shape

private:
    uint16 Base() const { return static_cast<uint16>(m_vertexCounter); }
    void Draw(int32 primitive);
};

extern qelBatchedVertices g_batchedVertices;

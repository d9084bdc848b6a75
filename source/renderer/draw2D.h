#pragma once
// 2D drawing over the window in pixels, origin at the top left: the
// projection set-up and the batch of coloured, textured quads that the
// console and the overlays queue and then draw in one go.

#include "core/types.h"

class qelRHITexture;

// Begins 2D drawing over the rectangle (window pixels).
void Draw_SetOrtho2D(float left, float top, float right, float bottom);
// Draws the texture at (x, y) of the 2D canvas with the bound shader; a width
// or height of 0 or less means the texture's own size.
void Draw_Texture(qelRHITexture* texture, float x, float y, const qelColor4b& color, float width, float height);

struct qelBatchedVertex {
    float x, y, z;
    float s, t;
    qelColor4b color;
};

class qelBatchedVertices {
public:
    static constexpr int32 MAX_VERTICES = 4096;

    // Queues a quad of four vertices and six indices into the global batch;
    // a full batch is drawn first.
    static void AddQuad(float x, float y, float z, float width, float height, float s0, float t0, float s1,
                        float t1, const qelColor4b& color);
    // Draws the queued quads with the bound shader and texture, then empties
    // the batch; nothing happens when it is empty.
    static void DrawTriangles();

    static int32 VertexCount();
    static int32 IndexCount();
};

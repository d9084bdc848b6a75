/*
 * Builds debug shapes out of lines and triangles in the shared vertex batch. The wire shapes queue
 * their edges through Line and then flush, while the solid box, the hexahedron and the triangle
 * write vertex indices counted from 0 and so give up when the batch already holds vertices.
 * Colours come from the caller, who can take them from a running seed that each request moves on.
 * State that affects a shape, such as the polygon mode or line width, has to surround its flush,
 * because queued vertices are drawn only then.
 */
#include "renderer/debugDraw.h"

#include <cmath>

#include "core/assert.h"
#include "math/mathlib.h"
#include "renderer/batchedVertices.h"
#include "renderer/draw2D.h"
#include "rhi/rhi.h"

namespace {

constexpr float DEG = qelMath::PI / 180.0f;
constexpr int32 CYLINDER_STEPS = 32;
constexpr float CYLINDER_STEP = 0.19198622f;  // 11 degrees
constexpr float SPHERE_STEP = 15.0f * DEG;
// 24 steps of 15 degrees make 360, a full turn for phi and for theta alike.
constexpr int32 SPHERE_STEPS = 24;

// Corners as (x, y, z) picks, 0 the minimum and 1 the maximum, in the
// batch's box order; the twelve edges between them.
constexpr uint8 BOX_CORNERS[8][3] = {{1, 0, 0}, {1, 0, 1}, {0, 0, 1}, {0, 0, 0},
                                     {1, 1, 0}, {1, 1, 1}, {0, 1, 1}, {0, 1, 0}};
// The first four edges go round the minimum y face, the next four round the maximum y face, and
// the last four join the two along y.
constexpr uint8 BOX_EDGES[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                    {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
// Two triangles to a face, though not next to each other: {0, 1, 3} and {1, 2, 3} together make
// the minimum y face.
constexpr uint8 BOX_TRIANGLES[12][3] = {{0, 1, 3}, {4, 7, 5}, {0, 4, 1}, {1, 5, 6}, {2, 6, 7}, {4, 0, 3},
                                        {1, 2, 3}, {7, 6, 5}, {2, 1, 6}, {3, 2, 7}, {7, 4, 3}, {4, 5, 1}};
// Corners are numbered as in BOX_CORNERS, with corner i + 4 across from corner i. Each row lists a
// face in two pairs, so its first and last entries are opposite corners, matching the texture
// coordinates given out in Draw_DebugHexahedron.
constexpr int32 HEXAHEDRON_FACES[6][4] = {{2, 1, 3, 0}, {5, 6, 4, 7}, {6, 5, 2, 1},
                                          {3, 0, 7, 4}, {1, 5, 0, 4}, {6, 2, 7, 3}};

// The maximum lies three floats after the minimum, so a pick times 3 chooses between them: corner
// 1, picked as {1, 0, 1}, reads box[3], box[1] and box[5].
qelVec3 BoxCorner(const float* box, int32 corner) {
    return qelVec3(box[BOX_CORNERS[corner][0] * 3], box[1 + BOX_CORNERS[corner][1] * 3],
                   box[2 + BOX_CORNERS[corner][2] * 3]);
}

// Only queues the line; the caller has to flush with DrawLines.
void Line(const qelVec3& a, const qelVec3& b, const qelColor4b& color) {
    g_batchedVertices.AddLineColor(a.x, a.y, a.z, b.x, b.y, b.z, color);
}

// Indices counted from 0 would point at vertices queued by someone else. The assert reports that
// case, and the result lets the caller leave its shape out.
bool BatchIsEmpty() {
    const bool empty = g_batchedVertices.m_drawVertices.CurrentLength() == 0;
    qelAssert(empty);
    return empty;
}

}  // namespace

uint32 qelDebugColorSeed = DEBUG_COLOR_SEED_START;

// Returns the colour of the current seed and then advances it, so the first call gives red 233,
// green 152, blue 1 from 104681 (0x0198E9). An extra call anywhere shifts the colours of all later
// ones.
qelColor4b Draw_NextDebugColor(uint8 alpha) {
    const uint32 seed = qelDebugColorSeed;
    const qelColor4b color{static_cast<uint8>(seed), static_cast<uint8>(seed >> 8), static_cast<uint8>(seed >> 16),
                           alpha};
    // The step is taken modulo 0xFFFFFFFF, so the seed never becomes
    // 0xFFFFFFFF; a step that lands on 0 is taken again.
    uint64 next = seed;
    // The sum is kept in 64 bits, since wrapping at 32 would be modulo 2^32 and give another
    // sequence. A sum of exactly 0xFFFFFFFF yields 0, and the second pass then yields 104681.
    do {
        next = (next + DEBUG_COLOR_SEED_START) % DEBUG_COLOR_SEED_MODULUS;
    } while (next == 0);
    qelDebugColorSeed = static_cast<uint32>(next);
    return color;
}

void Draw_DebugLine(const qelVec3& start, const qelVec3& end, const qelColor4b& color) {
    Draw_BindWhite();
    Line(start, end, color);
    g_batchedVertices.DrawLines();
}

void Draw_DebugBox(const float* box, const qelColor4b& color) {
    Draw_BindWhite();
    for (const uint8* edge : BOX_EDGES) Line(BoxCorner(box, edge[0]), BoxCorner(box, edge[1]), color);
    g_batchedVertices.DrawLines();
}

void Draw_DebugSolidBox(const float* box, const qelColor4b& color) {
    if (!BatchIsEmpty()) return;
    // The corners go in by table order, so the numbers in BOX_TRIANGLES are at once corner numbers
    // and batch indices.
    for (int32 corner = 0; corner < 8; corner++) g_batchedVertices.AddVertexVec(BoxCorner(box, corner), 0, 0, color);
    for (const uint8* t : BOX_TRIANGLES) g_batchedVertices.AddTriangle(t[0], t[1], t[2]);
    g_batchedVertices.DrawTriangles();
}

void Draw_DebugSolidBoxWhite(const float* box, const qelColor4b& color) {
    Draw_BindWhite();
    Draw_DebugSolidBox(box, color);
}

void Draw_DebugHexahedron(const qelVec3* corners, const qelColor4b& color, bool wireFrame) {
    if (!BatchIsEmpty()) return;
    // Set after the empty check, so an early return leaves the polygon mode alone. Line mode
    // outlines triangles, so each face shows its diagonal too.
    if (wireFrame) qelRHI::cState->SetPolygonMode(RPM_LINE);
    const float st[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    // Each face gets four vertices of its own, 24 in all, because a corner has different texture
    // coordinates on each face it belongs to.
    for (int32 face = 0; face < 6; face++) {
        for (int32 i = 0; i < 4; i++) {
            g_batchedVertices.AddVertexVec(corners[HEXAHEDRON_FACES[face][i]], st[i][0], st[i][1], color);
        }
        // Face 2 starts at vertex 8 and gives the triangles 8, 10, 9 and 9, 10, 11.
        const auto base = static_cast<uint16>(face * 4);
        g_batchedVertices.AddTriangle(base, static_cast<uint16>(base + 2), static_cast<uint16>(base + 1));
        g_batchedVertices.AddTriangle(static_cast<uint16>(base + 1), static_cast<uint16>(base + 2),
                                      static_cast<uint16>(base + 3));
    }
    g_batchedVertices.DrawTriangles();
    // Only after the flush: restoring the mode earlier would draw the faces filled.
    if (wireFrame) qelRHI::cState->SetPolygonMode(RPM_FILL);
}

// The next point is (i + 1) mod 31, so the last step closes onto point 0
// from point 30 and the 32nd point only gets its vertical edge.
void Draw_DebugCylinder(float x, float y, float z, float radius, float height, const qelColor4b& color) {
    Draw_BindWhite();
    // The angle starts at +y and turns towards +x, because the sine drives x.
    auto ring = [&](int32 i, float atZ) {
        const float a = static_cast<float>(i) * CYLINDER_STEP;
        return qelVec3(x + radius * std::sin(a), y + radius * std::cos(a), atZ);
    };
    for (int32 i = 0; i < CYLINDER_STEPS; i++) {
        const int32 next = (i + 1) % 31;
        Line(ring(i, z), ring(i, z + height), color);
        Line(ring(i, z), ring(next, z), color);
        Line(ring(i, z + height), ring(next, z + height), color);
    }
    g_batchedVertices.DrawLines();
}

void Draw_DebugSphere(float x, float y, float z, float radius, const qelColor4b& color) {
    Draw_BindWhite();
    const qelVec3 centre(x, y, z);
    auto point = [&](float theta, float phi) {
        return centre + qelVec3(std::sin(theta) * std::sin(phi), std::sin(theta) * std::cos(phi), std::cos(theta)) *
                            radius;
    };
    for (int32 t = 1; t <= SPHERE_STEPS; t++) {
        const float theta = static_cast<float>(t) * SPHERE_STEP;
        for (int32 p = 1; p <= SPHERE_STEPS; p++) {
            const float phi = static_cast<float>(p) * SPHERE_STEP;
            // Each step adds two lines from this point, one along its ring and one back to the
            // ring before, 1152 lines in a single flush.
            const qelVec3 from = point(theta, phi - SPHERE_STEP);
            Line(from, point(theta, phi), color);
            // The ring before the first is the pole itself, where all the lines of t = 1 meet.
            const qelVec3 previousRing = t == 1 ? centre + qelVec3(0, 0, radius) : point(theta - SPHERE_STEP, phi - SPHERE_STEP);
            Line(from, previousRing, color);
        }
    }
    g_batchedVertices.DrawLines();
}

void Draw_DebugAxes(float x, float y, float z, float length) {
    qelRHIState* state = qelRHI::cState;
    // A depth range of 0 to 0 puts the axes at the nearest depth, so a usual less-or-equal depth
    // test shows them through the scene.
    state->SetDepthRange(0.0f, 0.0f);
    state->SetLineWidth(2.0f);
    const qelVec3 origin(x, y, z);
    Line(origin, origin + qelVec3(length, 0, 0), {255, 0, 0, 255});
    Line(origin, origin + qelVec3(0, length, 0), {0, 255, 0, 255});
    Line(origin, origin + qelVec3(0, 0, length), {0, 0, 255, 255});
    g_batchedVertices.DrawLines();
    // Fixed values go back, not the caller's: a line width or depth range set before the call is
    // lost.
    state->SetLineWidth(1.0f);
    state->SetDepthRange(0.0f, 1.0f);
}

void Draw_DebugArrow(const qelVec3& start, const qelVec3& end, int32 size, const qelColor4b& color) {
    Draw_DebugLine(start, end, color);
    static float s_cos[7];
    static float s_sin[7];
    static bool s_tableBuilt = false;
    // The cosines and sines of the 60 degree steps are computed on the first call and kept.
    if (!s_tableBuilt) {
        for (int32 i = 0; i < 7; i++) {
            s_cos[i] = std::cos(static_cast<float>(i) * 60.0f * DEG);
            s_sin[i] = std::sin(static_cast<float>(i) * 60.0f * DEG);
        }
        s_tableBuilt = true;
    }
    qelVec3 d = end - start;
    d.Normalize();
    // Perpendicular to the arrow within the xy plane. An arrow along z makes it zero, and the x
    // axis stands in.
    qelVec3 p1(-d.y, d.x, 0.0f);
    if (p1.UnitSq() == 0.0f) {
        p1 = qelVec3(1, 0, 0);
    } else {
        p1.Normalize();
    }
    const qelVec3 p2 = p1.Cross(d);
    const float fSize = static_cast<float>(size);
    // The head's base lies size units back from the tip with a radius of half that: size 8 gives a
    // base 8 units back and 4 in radius.
    const qelVec3 c = end - d * fSize;
    qelVec3 ring[6];
    for (int32 n = 0; n < 6; n++) ring[n] = c + (p1 * s_cos[n] + p2 * s_sin[n]) * (fSize * 0.5f);
    // Six lines to the tip and six round the base, each one bound and flushed separately by
    // Draw_DebugLine.
    for (int32 n = 0; n < 6; n++) {
        Draw_DebugLine(ring[n], end, color);
        Draw_DebugLine(ring[n], ring[(n + 1) % 6], color);
    }
}

void Draw_DebugTriangle(const qelVec3* corners, const qelColor4b& color) {
    if (!BatchIsEmpty()) return;
    Draw_BindWhite();
    // All three corners share one texture coordinate, so the triangle takes a single plain colour.
    for (int32 i = 0; i < 3; i++) g_batchedVertices.AddVertexVec(corners[i], 0.0f, 0.0f, color);
    g_batchedVertices.AddTriangle(0, 1, 2);
    g_batchedVertices.DrawTriangles();
}

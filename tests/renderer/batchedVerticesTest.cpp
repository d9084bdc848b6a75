// The vertex batch: indices of queued shapes, storage growth, flushing with
// too few vertices, lines, and a 2D quad drawn through the orthographic
// model-view read back from the window in both uniform-block modes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/assertDumps.h"
#include "renderer/batchedVertices.h"
#include "renderer/draw2D.h"
#include "renderer/rendererGL.h"

using namespace gltest;
using namespace rendertest;

namespace batchedVerticesTest {

constexpr qelColor4b WHITE4 = {255, 255, 255, 255};
constexpr qelColor4b ORANGE4 = {255, 128, 0, 255};
constexpr qelColor4b GREEN4 = {0, 255, 0, 255};

// Copies the indices queued so far, not the 1024 slots of storage, so that a test can compare the
// whole list in one expectation.
std::vector<uint16> Indices(qelBatchedVertices& batch) {
    return std::vector<uint16>(batch.m_indices.Begin(), batch.m_indices.End());
}

class BatchTest : public testing::Test {
protected:
    // gtest builds a new fixture for each test, so every case starts with an empty batch of its
    // own and not with the shared g_batchedVertices.
    qelBatchedVertices m_batch;
};

using BatchGL = RendererGLTest;
INSTANTIATE_TEST_SUITE_P(BothModes, BatchGL, testing::Bool(), ModeName);

TEST_F(BatchTest, QuadsAndBoxesIndexFromTheVerticesQueuedBefore) {
    m_batch.AddQuad(10, 20, 0, 30, 40, 0, 0, 1, 1, WHITE4);
    m_batch.AddScreenQuad(0, 0, 1, 1, WHITE4);
    // Each quad adds four vertices and six indices. The second quad repeats the pattern 0, 2, 1,
    // 1, 2, 3 with 4 added, because four vertices were queued before it.
    EXPECT_EQ(Indices(m_batch), (std::vector<uint16>{0, 2, 1, 1, 2, 3, 4, 6, 5, 5, 6, 7}));
    // Vertex 3 is the corner opposite the quad's origin: 10 + 30 = 40 and 20 + 40 = 60. The fourth
    // and fifth arguments are therefore a size, not a second corner.
    const qelBatchedVertex& corner = m_batch.m_drawVertices[3];
    EXPECT_EQ(corner.x, 40.0f);
    EXPECT_EQ(corner.y, 60.0f);
    EXPECT_EQ(corner.s, 1.0f);
    EXPECT_EQ(m_batch.m_vertexCounter, 8);

    m_batch.Reset();
    // The minimum corner comes first, then the maximum.
    const float box[6] = {0, 0, 0, 1, 2, 3};
    m_batch.AddLineColor(0, 0, 0, 1, 1, 1, WHITE4);
    m_batch.AddBox(box, WHITE4);
    const std::vector<uint16> indices = Indices(m_batch);
    // The line gives 2 indices, the box 6 faces of 2 triangles with 3 indices each, which makes
    // 36.
    ASSERT_EQ(indices.size(), 2u + 36u);
    // The box's first triangle (0, 1, 3) starts after the line's two vertices.
    EXPECT_EQ(std::vector<uint16>(indices.begin(), indices.begin() + 5), (std::vector<uint16>{0, 1, 2, 3, 5}));
    const qelBatchedVertex& first = m_batch.m_drawVertices[2];  // (max, min, min)
    EXPECT_EQ(first.x, 1.0f);
    EXPECT_EQ(first.y, 0.0f);
    EXPECT_EQ(first.z, 0.0f);
}

TEST_F(BatchTest, VerticesGrowOnceByAStepAndResetKeepsTheStorage) {
    // Length() is the storage held and CurrentLength() the part in use: a new batch already has
    // room for indices but none for vertices.
    EXPECT_EQ(m_batch.m_indices.Length(), 1024u);
    EXPECT_EQ(m_batch.m_drawVertices.Length(), 0u);
    // The storage ends at 256 and not at 129, so it grows in steps larger than one vertex.
    for (int i = 0; i < 129; i++) m_batch.AddVertex(0, 0, 0, 0, 0, WHITE4);
    EXPECT_EQ(m_batch.m_drawVertices.Length(), 256u);
    m_batch.Reset();
    EXPECT_EQ(m_batch.m_drawVertices.CurrentLength(), 0u);
    EXPECT_EQ(m_batch.m_vertexCounter, 0);
    EXPECT_EQ(m_batch.m_drawVertices.Length(), 256u);
}

TEST_F(BatchTest, TooFewVerticesAssertAndStillEmptyTheBatch) {
    AssertDumps dumps;
    // This call must leave no assert behind: the list compared at the end holds only the
    // conditions of the two later flushes.
    m_batch.DrawTriangles();  // empty: nothing at all
    // A line queues two vertices, one short of a triangle, so the flush reports its condition and
    // still drops what was queued.
    m_batch.AddLineColor(0, 0, 0, 1, 1, 1, WHITE4);
    m_batch.DrawTriangles();
    EXPECT_EQ(m_batch.m_drawVertices.CurrentLength(), 0u);
    EXPECT_EQ(m_batch.m_indices.CurrentLength(), 0u);
    // One vertex is likewise one short of a line.
    m_batch.AddVertex(0, 0, 0, 0, 0, WHITE4);
    m_batch.DrawLines();
    EXPECT_EQ(m_batch.m_vertexCounter, 0);
    EXPECT_EQ(dumps.Conditions(), (std::vector<std::string>{"m_drawVertices.CurrentLength() >= 3",
                                                            "m_drawVertices.CurrentLength() >= 2"}));
}

TEST_P(BatchGL, AnOrthographicQuadLandsOnItsPixels) {
    Clear(0.0f, 0.0f, 1.0f);
    Draw_SetOrtho2D(0.0f, 0.0f, static_cast<float>(W), static_cast<float>(H));
    // The orthographic transform goes into the model-view matrix: that mode is left current, and
    // the projection equals a default-constructed matrix.
    EXPECT_EQ(g_matrixStackLocal.m_mode, MM_MODELVIEW);
    EXPECT_EQ(*g_pMatrixStack->Top(MM_PROJECTION), qelMatrix());

    // 80 x 40 pixels with its top left corner at (100, 60), y down.
    g_batchedVertices.AddQuad(100, 60, 0, 80, 40, 0, 0, 1, 1, ORANGE4);
    g_batchedVertices.DrawTriangles();
    const std::vector<uint8> pixels = ReadViewport();
    SaveReadback(pixels, W, H, std::string("batchQuad") + ModeName({GetParam(), 0}));

    // The read-back starts with the bottom row, while the quad is placed with y down, so row 0
    // from the top is row H - 1 of the data.
    auto pixel = [&](int x, int yDown) { return At(pixels, W, x, H - 1 - yDown); };
    EXPECT_EQ(pixel(140, 80), (Pixel{255, 128, 0, 255}));
    EXPECT_EQ(pixel(100, 60), (Pixel{255, 128, 0, 255}));
    // The last pixel inside: 100 + 80 - 1 = 179 and 60 + 40 - 1 = 99.
    EXPECT_EQ(pixel(179, 99), (Pixel{255, 128, 0, 255}));
    // The first four points lie one pixel outside the left, right, top and bottom edges, so a quad
    // shifted or enlarged by a single pixel fails here.
    for (auto [x, y] : {std::pair{99, 80}, {180, 80}, {140, 59}, {140, 100}, {10, 10}}) {
        EXPECT_EQ(pixel(x, y), BLUE) << x << "," << y;
    }
}

TEST_P(BatchGL, TwoVerticesDrawOneLine) {
    Clear(0.0f, 0.0f, 0.0f);
    Draw_SetOrtho2D(0.0f, 0.0f, static_cast<float>(W), static_cast<float>(H));
    // The height 50.5 is the centre of pixel row 50. A whole number would lie on the border
    // between two rows and leave the choice to rasterization.
    g_batchedVertices.AddLineColor(0.0f, 50.5f, 0.0f, static_cast<float>(W), 50.5f, 0.0f, GREEN4);
    g_batchedVertices.DrawLines();
    EXPECT_EQ(g_batchedVertices.m_vertexCounter, 0);
    const std::vector<uint8> pixels = ReadViewport();
    EXPECT_EQ(At(pixels, W, 160, H - 1 - 50), GREEN);
    EXPECT_EQ(At(pixels, W, 160, H - 1 - 52), BLACK);
}

}  // namespace batchedVerticesTest

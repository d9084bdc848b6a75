// The outline program over real GL: a covered square in the mask, drawn
// added onto a black scene, leaves the edge colour on the uncovered pixels
// within the thickness of the square and nothing inside or farther out.

#include <cmath>

#include "renderer/sceneStandIn.h"

#include "renderer/renderTargetCache.h"
#include "renderer/scene/renderSceneLocal.h"
#include "rhi/rhi.h"

using namespace scenetest;

namespace sceneOutlineTest {

// Draws the outline program once as a full-screen quad and compares the whole picture with a
// distance computed on the CPU. The test paints the scene colour opaque black, fills a mask
// texture with one white square, binds the mask as the program's input and blends the output onto
// the scene. DistanceToSquare then says for each pixel of the readback whether it must hold EDGE
// or BLACK. The square's far sides are exclusive, so it covers columns 100 to 139 and rows 60 to
// 99.
constexpr int MASK_X0 = 100, MASK_X1 = 140, MASK_Y0 = 60, MASK_Y1 = 100;  // covered: [x0, x1) x [y0, y1)
constexpr Pixel EDGE = {255, 64, 0, 255};
constexpr Pixel BLACK = {0, 0, 0, 255};

// Distance from a pixel to the nearest covered pixel, in pixels.
float DistanceToSquare(int x, int y) {
    // The last covered column is MASK_X1 - 1, so the distance counts from there: x = 141 gives 141
    // - 139 = 2, just as x = 98 gives 100 - 98 = 2. Columns across the square give 0.
    const int dx = x < MASK_X0 ? MASK_X0 - x : (x >= MASK_X1 ? x - (MASK_X1 - 1) : 0);
    const int dy = y < MASK_Y0 ? MASK_Y0 - y : (y >= MASK_Y1 ? y - (MASK_Y1 - 1) : 0);
    return std::sqrt(static_cast<float>(dx * dx + dy * dy));
}

class SceneOutlineGL : public SceneStandInTest {};

TEST_P(SceneOutlineGL, EdgeColourLiesAroundTheSilhouetteWithinTheThickness) {
    qelRHIShader* program = qelRenderScene_OwnProgram("progs/edgeDetection");
    ASSERT_NE(program, nullptr);
    qelRHIState* state = qelRHI::cState;

    std::vector<uint8> black(static_cast<size_t>(W * H * 4), 0);
    for (size_t i = 3; i < black.size(); i += 4) black[i] = 255;
    Upload(g_pRenderScene->SceneColorTexture(), black.data(), W, H);
    std::vector<uint8> covered(static_cast<size_t>(W * H * 4), 0);
    for (int y = MASK_Y0; y < MASK_Y1; y++) {
        for (int x = MASK_X0; x < MASK_X1; x++) {
            for (int c = 0; c < 4; c++) covered[static_cast<size_t>((y * W + x) * 4 + c)] = 255;
        }
    }
    qelRefCountPtr<qelRHITexture> mask(qelRenderTargetCache::GetTexture(g_pRenderScene->m_sceneColor.Get(),
                                                                         RTPF_RGBA8, RTDF_RGBA, RTF_LINEAR));
    Upload(mask.Get(), covered.data(), W, H);

    const float thickness = 2.5f;
    state->BindRenderTarget(g_pRenderScene->m_sceneColor.Get());
    program->Bind();
    qelRenderScene_SetSceneViewport();
    program->SetFloat("uThickness", thickness);
    const float color[4] = {EDGE[0] / 255.0f, EDGE[1] / 255.0f, EDGE[2] / 255.0f, 1.0f};
    program->SetVec4("uEdgeColor", color);
    state->SetBlend(true);
    // Both colour factors are one, so over black the sum is the program's own output and can be
    // compared exactly with EDGE.
    state->SetBlendFunc(RBF_ONE, RBF_ONE, RBF_ZERO, RBF_ZERO);
    state->SetActiveTextureUnit(1);
    state->BindTexture(mask.Get());
    state->SetActiveTextureUnit(0);
    state->BindTexture(mask.Get());
    g_pRenderScene->DrawFullScreenQuad(0xFFFFFFFF);
    state->SetBlend(false);

    const std::vector<uint8> after = SceneColor();
    Save(after, "scene_outline");
    int wrong = 0, edged = 0;
    for (int y = 0; y < H; y++) {
        for (int x = 0; x < W; x++) {
            const float d = DistanceToSquare(x, y);
            const bool edge = d > 0.0f && d <= thickness;
            edged += edge;
            const Pixel expected = edge ? EDGE : BLACK;
            if (At(after, x, y) != expected && wrong++ < 3) ADD_FAILURE() << "pixel " << x << ", " << y << " d " << d;
        }
    }
    EXPECT_EQ(wrong, 0);
    // Guards against a ring that is too thin to prove anything. At thickness 2.5 the four sides
    // give 4 x 40 x 2 = 320 pixels, and each corner adds the three at distances 1.41, 2.24 and
    // 2.24, while the one at 2.83 stays out: 332 in all.
    EXPECT_GT(edged, 4 * 40 * 2);
}

INSTANTIATE_TEST_SUITE_P(Emulated, SceneOutlineGL, testing::Values(false), gltest::ModeName);

}  // namespace sceneOutlineTest

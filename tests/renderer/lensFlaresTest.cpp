// Lens flares: definitions read from ".qlf" files and where the elements of
// a flare go on the screen for points around a view.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "math/matrix.h"
#include "math/vector.h"
#include "renderer/draw2D.h"
#include "renderer/lensFlares.h"
#include "renderer/renderResources.h"
#include "renderer/renderView.h"
#include "renderer/rendererGL.h"
#include "rhi/opengl/rhiShadersGL.h"
#include "rhi/rhi.h"
#include "rhi/rhiShaderManager.h"

using namespace gltest;
using namespace rendertest;

namespace lensFlaresTest {

class LensFlaresGL : public RendererGLTest {
protected:
    void SetUp() override {
        RendererGLTest::SetUp();
        g_pRenderResources->Init();
        g_materialManager.Init();
        std::filesystem::create_directories(m_baseDir.Path() / "lensflares");
        std::filesystem::create_directories(m_baseDir.Path() / "materials");
        std::ofstream(m_baseDir.File("materials/flares.qmat")) << "material ring { blend }\n";
        std::ofstream(m_baseDir.File("lensflares/test.qlf"))
            << "// three elements\nversion 1\nnumlensflares 3\n"
               "{ scale 8 offset 0.5 material \"materials/flares/ring\" }\n"
               "{ scale 4 glow 2 }\n"
               "{ material \"materials/flares/ring\" scale 2.5 }\n";
        std::ofstream(m_baseDir.File("lensflares/none.qlf")) << "numlensflares 0\n{ scale 1 }\n";
    }
    void TearDown() override {
        qelLensFlares::FreeAll();
        g_materialManager.Clear();
        g_pRenderResources->Shutdown();
    }

    // A view whose clip w is 128: every plane is 128 units from the origin.
    static qelRenderView WideView() {
        qelRenderView view;
        view.m_current.modelView = qelMatrix();
        qelMatrix projection;
        projection.m[15] = 128.0f;
        view.m_current.projection = projection;
        view.BuildFrustum();
        view.m_width = static_cast<float>(W);
        view.m_height = static_cast<float>(H);
        return view;
    }
};
INSTANTIATE_TEST_SUITE_P(Emulated, LensFlaresGL, testing::Values(false), ModeName);

TEST_P(LensFlaresGL, DefinitionsReadTheirElementBlocks) {
    qelLensFlares::LoadAll();
    qelLensFlares* flares = qelLensFlares::Parse("lensflares/test.qlf");
    EXPECT_TRUE(flares->m_bLoaded);
    EXPECT_STREQ(flares->m_name.c_str(), "lensflares/test.qlf");
    ASSERT_EQ(flares->m_elements.Length(), 3u);
    const struct {
        float scale, offset;
        bool ring;
    } elements[] = {{8, 0.5f, true}, {4, 0, false}, {2.5f, 0, true}};
    for (uint32 i = 0; i < 3; i++) {
        EXPECT_FLOAT_EQ(flares->m_elements[i].scale, elements[i].scale) << i;
        EXPECT_FLOAT_EQ(flares->m_elements[i].offset, elements[i].offset) << i;
        const qelMaterial* material = flares->m_elements[i].material.Get();
        EXPECT_STREQ(material->GetName(), elements[i].ring ? "materials/flares/ring" : "_default") << i;
    }

    qelLensFlares* none = qelLensFlares::Parse("lensflares/none.qlf");
    EXPECT_FALSE(none->m_bLoaded);
    EXPECT_EQ(none->m_elements.Length(), 0u);
    qelLensFlares* missing = qelLensFlares::Parse("lensflares/missing.qlf");
    EXPECT_FALSE(missing->m_bLoaded);
    EXPECT_EQ(missing->m_elements.Length(), 0u);
}

TEST_P(LensFlaresGL, ElementsStepThroughTheCentreAndFadeNearTheEdges) {
    // Emptied definitions stay in the list: this test reads a file of its own.
    std::filesystem::copy_file(m_baseDir.File("lensflares/test.qlf"), m_baseDir.File("lensflares/steps.qlf"));
    qelLensFlares* flares = qelLensFlares::Parse("lensflares/steps.qlf");
    const qelRenderView view = WideView();
    const float w = static_cast<float>(W), h = static_cast<float>(H);

    // At the centre the step is 0; 128 units inside every plane is half alpha.
    qelArray<qelLensFlares::placement_t> centre(64);
    ASSERT_TRUE(flares->Place(view, qelVec3(0, 0, 0), w, h, centre));
    ASSERT_EQ(centre.Length(), 3u);
    for (uint32 i = 0; i < 3; i++) {
        EXPECT_FLOAT_EQ(centre[i].x, w / 2) << i;
        EXPECT_FLOAT_EQ(centre[i].y, h / 2) << i;
        EXPECT_EQ(centre[i].alpha, 127) << i;
    }

    // A quarter of the width in: the step is a tenth of the width.
    qelArray<qelLensFlares::placement_t> left(64);
    ASSERT_TRUE(flares->Place(view, qelVec3(-64, 0, 0), w, h, left));
    EXPECT_NEAR(left[0].x, 0.25f * w, 1e-3f);
    EXPECT_NEAR(left[1].x, 0.35f * w, 1e-3f);
    EXPECT_NEAR(left[2].x, 0.45f * w, 1e-3f);
    EXPECT_FLOAT_EQ(left[1].y, h / 2);

    // Outside a side plane or behind the eye nothing is placed.
    qelArray<qelLensFlares::placement_t> outside(64);
    EXPECT_FALSE(flares->Place(view, qelVec3(200, 0, 0), w, h, outside));
    qelRenderView eye;
    eye.Setup();
    eye.BuildFrustum();
    EXPECT_TRUE(flares->Place(eye, qelVec3(0, -300, 0), w, h, outside));
    outside.Clear();
    EXPECT_FALSE(flares->Place(eye, qelVec3(0, 10, 0), w, h, outside));
    EXPECT_EQ(outside.Length(), 0u);
}

TEST_P(LensFlaresGL, DrawnInWindowPixelsUnderTwoDimensionalDrawing) {
    std::filesystem::copy_file(m_baseDir.File("lensflares/test.qlf"), m_baseDir.File("lensflares/drawn.qlf"));
    qelLensFlares* flares = qelLensFlares::Parse("lensflares/drawn.qlf");
    Draw_BeginFullScreen2D();
    flares->Draw(WideView(), qelVec3(0, 0, 0));
    Draw_End2D();
    const std::vector<uint8> pixels = ReadViewport();
    SaveReadback(pixels, W, H, "lens_flare");
    // All three squares lie on the centre, the largest 32 pixels wide.
    const Pixel centre = At(pixels, W, W / 2, H / 2);
    EXPECT_GT(centre[0] + centre[1] + centre[2], 0);
    EXPECT_EQ(At(pixels, W, W / 2 + 20, H / 2), BLACK);
    EXPECT_EQ(At(pixels, W, 2, 2), BLACK);
}

// The flares' own program tints each element's texture by its material's
// diffuse colour, which the default program would leave white.
TEST_P(LensFlaresGL, DrawnWithTheirOwnProgramInTheirMaterialsColour) {
    m_baseDir.Write("progs/lensFlares.shader", ReadDataFile("progs/lensFlares.shader"));
    m_baseDir.Write("materials/tinted.qmat",
                    "material red { color_diffuse \"1 0 0 1\" sampler \"diffuse\" 0 \"_white\" { } }\n");
    m_baseDir.Write("lensflares/tinted.qlf", "numlensflares 1\n{ scale 8 material \"materials/tinted/red\" }\n");
    // An earlier test drew flares while the folder had no such file: the
    // program it got then stands in for the default until it is read again.
    qelRHI::cShaderManager->ReloadShaders();
    qelLensFlares* flares = qelLensFlares::Parse("lensflares/tinted.qlf");
    Clear(0.0f, 0.0f, 1.0f);
    Draw_BeginFullScreen2D();
    flares->Draw(WideView(), qelVec3(0, 0, 0));
    Draw_End2D();

    const auto* program = static_cast<const qelRHIShaderGL*>(qelRHI::cShaderManager->FindShader("progs/lensFlares"));
    EXPECT_TRUE(program->IsLinked());
    EXPECT_FALSE(program->SharesObjects());
    const std::vector<uint8> pixels = ReadViewport();
    // Unblended, the element writes its faded alpha too: only its colour counts.
    const Pixel centre = At(pixels, W, W / 2, H / 2);
    EXPECT_EQ((std::vector<int>{centre[0], centre[1], centre[2]}), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(At(pixels, W, W / 2 + 20, H / 2), BLUE);
    qelRHI::cShaderManager->BindDefaultShader();
}

}  // namespace lensFlaresTest

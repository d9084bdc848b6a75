// The post-processing framework over real GL: the registration list, Init
// and Shutdown keeping exactly one set of programs, and the brightness
// overlay read back over a dark grey frame.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "renderer/postprocess/bilateralBlur.h"
#include "renderer/postprocess/bloom.h"
#include "renderer/postprocess/fxaa.h"
#include "renderer/postprocess/lightScatter.h"
#include "renderer/postprocess/perBoneMotionBlur.h"
#include "renderer/postprocess/sao.h"
#include "renderer/postprocess/saturation.h"
#include "renderer/postprocess/screenMotionBlur.h"
#include "renderer/postprocess/smaa.h"
#include "renderer/postprocess/ssao.h"
#include "renderer/postprocess/ssr.h"
#include "renderer/render.h"
#include "renderer/renderResourcesLocal.h"
#include "renderer/rendererGL.h"
#include "rhi/opengl/rhiShaderManagerGL.h"
#include "rhi/opengl/rhiShadersGL.h"
#include "support/scopedCvar.h"

using namespace gltest;
using namespace rendertest;

namespace postProcessTest {

// Live shader objects carrying the name.
int CountShaders(const char* name) {
    // The bucket is a ring closed by its head node, so the walk ends on coming back to the head
    // and an empty bucket counts 0. Names that hash alike share a bucket, hence the full string
    // comparison.
    const qelResourceNode& head = g_rhiShaderManagerGL.BucketHead(qelRHIShaderManagerGL::Bucket(name));
    int count = 0;
    for (const qelResourceNode* node = head.m_pNext; node != &head; node = node->m_pNext) {
        if (std::strcmp(node->m_pOwner->GetName(), name) == 0) count++;
    }
    return count;
}

// Names as the shader manager knows them, without the .shader ending of their source files. The
// blur program is listed once although both the bloom and the reflection pass point to it.
const char* const PASS_PROGRAMS[] = {
    "progs/bilateralBlur", "progs/blur", "progs/bloom", "progs/fxaa", "progs/lightScatter",
    "progs/perBoneMotionBlur", "progs/velocityMaskBlur", "progs/dilation", "progs/sao", "progs/saturation",
    "progs/screenMotionBlur", "progs/SMAA/SMAA_edgeDetection", "progs/SMAA/SMAA_blendWeights",
    "progs/SMAA/SMAA_neighborhoodBlending", "progs/ssao", "progs/reflection", "progs/water_reflection",
};

// SetUp builds only the shared render resources. A test that needs the pass programs calls Init
// itself.
class PostProcessGL : public RendererGLTest {
protected:
    void SetUp() override {
        RendererGLTest::SetUp();
        g_pRenderResources->Init();
    }
    void TearDown() override {
        // Also runs for tests that never called Init, such as the brightness ones, so Shutdown has
        // to cope with passes that hold no programs.
        g_pRenderPostProcess->Shutdown();
        g_pRenderResources->Shutdown();
    }
};

// A plain TEST without the GL fixture, because the list is already linked before any Init.
TEST(PostProcessList, HoldsTheElevenPassesInFileOrder) {
    const qelPostProcessPass* expected[] = {
        &g_postProcessBilateralBlur, &g_postProcessBloom,       &g_postProcessFXAA,
        &g_postProcessLightScatter,  &g_postProcessPerBoneMotionBlur, &g_postProcessSAO,
        &g_postProcessSaturation,    &g_postProcessScreenMotionBlur,  &g_postProcessSMAA,
        &g_postProcessSSAO,          &g_postProcessSSR,
    };
    const qelPostProcessPass* pass = RenderPostProcessLocal().Head();
    for (const qelPostProcessPass* want : expected) {
        // Must be an ASSERT: with a list that is too short, pass is null here and the test returns
        // before calling Next on it.
        ASSERT_EQ(pass, want);
        pass = pass->Next();
    }
    // A twelfth pass would show up here as a non-null pointer.
    EXPECT_EQ(pass, nullptr);
    EXPECT_EQ(RenderPostProcessLocal().Tail(), &g_postProcessSSR);
}

TEST_P(PostProcessGL, InitTwiceLeavesOneSetOfProgramsAndShutdownLeavesNone) {
    g_pRenderPostProcess->Init();
    // If the second Init added programs without releasing the first set, the counts below would be
    // 2.
    g_pRenderPostProcess->Init();
    for (const char* name : PASS_PROGRAMS) EXPECT_EQ(CountShaders(name), 1) << name;
    EXPECT_EQ(g_postProcessBloom.m_pBlurProgram, g_postProcessSSR.m_pBlurProgram);
    EXPECT_NE(g_postProcessSMAA.m_pEdgeDetectionProgram, nullptr);
    // This pass keeps its programs in members of its own, such as the edge detection one, and
    // leaves the common Program slot null.
    EXPECT_EQ(g_postProcessSMAA.Program(), nullptr);

    // The shared blur program goes once, with the bloom pass.
    g_pRenderPostProcess->Shutdown();
    for (const char* name : PASS_PROGRAMS) EXPECT_EQ(CountShaders(name), 0) << name;
    EXPECT_EQ(g_postProcessBloom.m_pBlurProgram, nullptr);
    EXPECT_EQ(g_postProcessSSR.m_pBlurProgram, nullptr);

    // Reload starts from nothing here, so it has to build the full set and share the blur program
    // again.
    g_pRenderPostProcess->Reload();
    for (const char* name : PASS_PROGRAMS) EXPECT_EQ(CountShaders(name), 1) << name;
    EXPECT_EQ(g_postProcessSSR.m_pBlurProgram, g_postProcessBloom.m_pBlurProgram);
}

TEST_P(PostProcessGL, EveryPassProgramHasAFileOfItsOwn) {
    // The stand-in programs are ours: a missing file would fall back to the
    // default program, so each one must be read from its own file and linked.
    const std::filesystem::path data(QEL_DATA_DIR);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(data / "progs")) {
        if (!entry.is_regular_file()) continue;
        // The path stays relative to the data directory with forward slashes, for example
        // progs/SMAA/SMAA_edgeDetection.shader, to match the names the programs are looked up by.
        const std::string name = entry.path().lexically_relative(data).generic_string();
        m_baseDir.Write(name, ReadDataFile(name));
    }
    // The registry's own programs were built before the files were here.
    m_system.messages.clear();
    g_pRenderPostProcess->Init();
    for (const char* name : PASS_PROGRAMS) {
        // Stops the test before the lookup result is dereferenced when the program is absent.
        ASSERT_EQ(CountShaders(name), 1) << name;
        const auto* program = static_cast<const qelRHIShaderGL*>(qelRHI::cShaderManager->FindShader(name));
        EXPECT_STREQ(program->m_pixelSource.c_str(), (std::string(name) + ".shader").c_str());
        EXPECT_FALSE(program->SharesObjects()) << name;
        EXPECT_TRUE(program->IsLinked()) << name;
        EXPECT_EQ(program->m_bLinkFailed, 0) << name;
    }
    for (const std::string& warning : m_system.Warnings()) {
        EXPECT_EQ(warning.find("qelShaderObj::Link"), std::string::npos) << warning;
        EXPECT_EQ(warning.find("progs/"), std::string::npos) << warning;
    }
}

struct BrightnessCase {
    const char* name;
    const char* value;
    // Result for each colour channel, not a plain product with the value: 0.5 gives 32 * 1.5 = 48,
    // 1.5 gives 32 * 3 = 96, and 5 gives only 32 * 4 = 128. Zero and negative values leave 32.
    int expected;  // of a frame of 32
};

class BrightnessGL : public PostProcessGL {};

TEST_P(BrightnessGL, MultipliesTheFrame) {
    const BrightnessCase cases[] = {
        {"zero", "0", 32}, {"half", "0.5", 48}, {"oneAndHalf", "1.5", 96}, {"five", "5", 128}, {"negative", "-1", 32},
    };
    for (const BrightnessCase& c : cases) {
        ScopedCvar brightness(r_brightness, c.value);
        // Cleared for each case, otherwise the brightening of the previous case would carry over.
        Clear(32.0f / 255.0f, 32.0f / 255.0f, 32.0f / 255.0f);
        qelRender::DrawBrightness();
        std::vector<uint8> pixels = ReadViewport();
        SaveReadback(pixels, W, H, std::string("brightness_") + c.name + (GetParam() ? "_ubo" : ""));
        // Byte offset of the middle pixel, at four bytes a pixel. The loop below compares red,
        // green and blue and skips alpha.
        const int centre = ((H / 2) * W + W / 2) * 4;
        for (int channel = 0; channel < 3; channel++) {
            EXPECT_NEAR(pixels[centre + channel], c.expected, 2) << c.name;
        }
        // The overlay has to leave ordinary alpha blending set for whatever is drawn next.
        EXPECT_EQ(qelRHI::cState->m_blendSrcColor, RBF_SRC_ALPHA) << c.name;
        EXPECT_EQ(qelRHI::cState->m_blendDstColor, RBF_ONE_MINUS_SRC_ALPHA) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Emulated, PostProcessGL, testing::Values(false), ModeName);
// A derived fixture does not inherit the instantiation of its base, so it needs its own line for
// its tests to run.
INSTANTIATE_TEST_SUITE_P(Emulated, BrightnessGL, testing::Values(false), ModeName);

}  // namespace postProcessTest

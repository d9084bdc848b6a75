// Anti-aliasing over the scene stand-in with the game's own programs: FXAA
// and SMAA soften a stair edge and leave a flat image as it was, each runs
// only in its own "r_antialiasmode", a broken SMAA program switches SMAA
// off, and a hundred frames leave the render-target pools at their size.

#include <cstdlib>
#include <string>
#include <vector>

#include "renderer/postprocess/fxaa.h"
#include "renderer/postprocess/smaa.h"
#include "renderer/postProcessPassScene.h"
#include "renderer/sceneStandIn.h"
#include "renderer/scene/renderSceneCvars.h"
#include "support/scopedCvar.h"

using namespace scenetest;

namespace postProcessAntiAliasingTest {

// Every fixture that initialises the post-processing leaves SMAA holding its
// lookup images (the default texture while they are absent), as the game
// does until exit. Tests of this program expect a registry that Shutdown has
// emptied, so the images are dropped after each test.
class ReleaseLookupTexturesAfterEachTest : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo&) override { g_postProcessSMAA.ReleaseLookupTextures(); }
};

const bool s_bReleaseListener = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new ReleaseLookupTexturesAfterEachTest);
    return true;
}();

const char* const PROGRAM_FILES[] = {
    "progs/fxaa.shader",
    "progs/SMAA/SMAA_edgeDetection.shader",
    "progs/SMAA/SMAA_blendWeights.shader",
    "progs/SMAA/SMAA_neighborhoodBlending.shader",
};

// White above a line that climbs one pixel every three, black below: a
// jagged edge across the whole window.
bool AboveStair(int x, int y) { return y * 3 > x + 60; }

bool FarFromStair(int x, int y) { return std::abs(y * 3 - (x + 60)) > 9; }

std::vector<uint8> StairPicture() {
    std::vector<uint8> pixels(static_cast<size_t>(W * H * 4));
    for (int y = 0; y < H; y++) {
        for (int x = 0; x < W; x++) {
            const uint8 v = AboveStair(x, y) ? 255 : 0;
            uint8* p = &pixels[static_cast<size_t>((y * W + x) * 4)];
            p[0] = p[1] = p[2] = v;
            p[3] = 255;
        }
    }
    return pixels;
}

std::vector<uint8> FlatPicture() {
    std::vector<uint8> pixels(static_cast<size_t>(W * H * 4));
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = 77;
        pixels[i + 1] = 140;
        pixels[i + 2] = 200;
        pixels[i + 3] = 255;
    }
    return pixels;
}

// Pixels whose red lies strictly between black and white.
int CountGreys(const std::vector<uint8>& pixels) {
    int greys = 0;
    for (size_t i = 0; i < pixels.size(); i += 4) greys += pixels[i] > 0 && pixels[i] < 255;
    return greys;
}

struct Technique {
    const char* name;
    const char* mode;
    qelPostProcessPass* pass;
};

const Technique TECHNIQUES[] = {
    {"fxaa", "1", &g_postProcessFXAA},
    {"smaa", "2", &g_postProcessSMAA},
};

class AntiAliasingGL : public SceneStandInTest {
protected:
    AntiAliasingGL() {
        WriteLookupImage(AREA_IMAGE);
        WriteLookupImage(SEARCH_IMAGE);
    }

    static constexpr const char* AREA_IMAGE = "progs/SMAA/smaa_area.png";
    static constexpr const char* SEARCH_IMAGE = "progs/SMAA/smaa_search.png";

    // A small grey PNG under the name, so that the pass finds a file.
    void WriteLookupImage(const char* name) {
        const std::string path = m_baseDir.Write(name, "");
        std::vector<uint8> pixels(4 * 4 * 4, 128);
        qelImage image;
        image.m_pData = pixels.data();
        image.m_width = image.m_pictureWidth = 4;
        image.m_height = image.m_pictureHeight = 4;
        EXPECT_TRUE(image.WritePNGFile(path.c_str()));
        image.m_pData = nullptr;
    }

    static void SetSceneColor(const std::vector<uint8>& pixels) {
        Upload(g_pRenderScene->SceneColorTexture(), pixels.data(), W, H);
    }

    // Runs the technique in its own mode and answers the scene after it.
    std::vector<uint8> Run(const Technique& t) {
        ScopedCvar mode(r_antialiasmode, t.mode);
        t.pass->Apply(m_view);
        return SceneColor();
    }
};

TEST_P(AntiAliasingGL, ProgramsAreTheGamesOwnAndLink) {
    passtest::ExpectOwnProgramsLinked(
        {g_postProcessFXAA.Program(), g_postProcessSMAA.m_pEdgeDetectionProgram,
         g_postProcessSMAA.m_pBlendWeightsProgram, g_postProcessSMAA.m_pNeighborhoodBlendingProgram},
        {std::begin(PROGRAM_FILES), std::end(PROGRAM_FILES)}, m_system.Warnings());
}

TEST_P(AntiAliasingGL, SoftensAStairEdgeAndLeavesTheRestAlone) {
    const std::vector<uint8> stair = StairPicture();
    for (const Technique& t : TECHNIQUES) {
        SetSceneColor(stair);
        ASSERT_EQ(CountGreys(SceneColor()), 0);
        const std::vector<uint8> after = Run(t);
        Save(stair, std::string("antialias_") + t.name + "_before");
        Save(after, std::string("antialias_") + t.name + "_after");
        // The line crosses about W pixels; most steps get a softened pixel.
        EXPECT_GT(CountGreys(after), W / 4) << t.name;
        // More than three rows from the line nothing moves.
        int moved = 0;
        for (int y = 0; y < H; y++) {
            for (int x = 0; x < W; x++) moved += FarFromStair(x, y) && At(after, x, y) != At(stair, x, y);
        }
        EXPECT_EQ(moved, 0) << t.name;
        EXPECT_EQ(qelRHI::cState->GetViewport()->width, W);
    }
}

TEST_P(AntiAliasingGL, LeavesAFlatImageByteIdentical) {
    const std::vector<uint8> flat = FlatPicture();
    for (const Technique& t : TECHNIQUES) {
        SetSceneColor(flat);
        EXPECT_TRUE(Run(t) == flat) << t.name;
    }
}

// Each pass tests the mode itself, whatever called it.
TEST_P(AntiAliasingGL, EachRunsOnlyInItsOwnMode) {
    const std::vector<uint8> stair = StairPicture();
    for (const char* mode : {"0", "1", "2", "3"}) {
        for (const Technique& t : TECHNIQUES) {
            SetSceneColor(stair);
            ScopedCvar setting(r_antialiasmode, mode);
            t.pass->Apply(m_view);
            EXPECT_EQ(SceneColor() == stair, std::string(mode) != t.mode) << t.name << " in mode " << mode;
        }
    }
}

TEST_P(AntiAliasingGL, PoolsKeepTheirSizeOverAHundredFrames) {
    SetSceneColor(StairPicture());
    passtest::ExpectPoolsSteadyOverAHundredFrames([this] {
        for (const Technique& t : TECHNIQUES) Run(t);
    });
}

// The lookup images are loaded clamped and filtered, and stay across
// Shutdown until the next Init or exit.
TEST_P(AntiAliasingGL, LookupTexturesOutliveShutdown) {
    const std::pair<const qelRefCountPtr<qelTexture>*, const char*> lookups[] = {
        {&g_postProcessSMAA.m_areaTexture, AREA_IMAGE}, {&g_postProcessSMAA.m_searchTexture, SEARCH_IMAGE}};
    for (const auto& [texture, name] : lookups) {
        ASSERT_TRUE(texture->IsValid()) << name;
        EXPECT_STREQ((*texture)->GetName(), name);
        EXPECT_EQ((*texture)->Wrap(), uint32(RTW_CLAMP)) << name;
        EXPECT_EQ((*texture)->Filter(), uint32(RTF_LINEAR)) << name;
    }
    qelTexture* area = g_postProcessSMAA.m_areaTexture.Get();
    const int32 references = area->RefCount();
    g_pRenderPostProcess->Shutdown();
    EXPECT_EQ(g_postProcessSMAA.m_areaTexture.Get(), area);
    EXPECT_EQ(area->RefCount(), references);
    g_pRenderPostProcess->Init();
    EXPECT_EQ(g_postProcessSMAA.m_areaTexture.Get(), area);
    EXPECT_EQ(area->RefCount(), references);
}

// The source with a use of an undeclared name at the start of each stage.
std::string WithCompileError(std::string source) {
    const std::string entry = "void main() {";
    for (size_t at = source.find(entry); at != std::string::npos; at = source.find(entry, at + 1))
        source.insert(at + entry.size(), " undeclaredName = 1;");
    return source;
}

// One SMAA program that does not build switches the whole technique off.
TEST_P(AntiAliasingGL, ABrokenSMAAProgramSwitchesSMAAOff) {
    const std::vector<uint8> stair = StairPicture();
    qelRHIShader* const* programs[] = {&g_postProcessSMAA.m_pEdgeDetectionProgram,
                                       &g_postProcessSMAA.m_pBlendWeightsProgram,
                                       &g_postProcessSMAA.m_pNeighborhoodBlendingProgram};
    for (size_t i = 0; i < std::size(programs); i++) {
        const char* file = PROGRAM_FILES[i + 1];
        m_baseDir.Write(file, WithCompileError(ReadDataFile(file)));
        g_pRenderPostProcess->Init();
        m_baseDir.Write(file, ReadDataFile(file));
        ASSERT_FALSE(PostProcess_ProgramUsable(*programs[i])) << file;
        SetSceneColor(stair);
        EXPECT_TRUE(Run(TECHNIQUES[1]) == stair) << file;
    }
    g_pRenderPostProcess->Init();
    SetSceneColor(stair);
    EXPECT_FALSE(Run(TECHNIQUES[1]) == stair);
}

INSTANTIATE_TEST_SUITE_P(Emulated, AntiAliasingGL, testing::Values(false), gltest::ModeName);

}  // namespace postProcessAntiAliasingTest
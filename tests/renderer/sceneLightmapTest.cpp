// The level's lightmap pages and the lightmap pass: pages inflated from
// raw deflate streams into 2048 x 2048 RGBA8 textures (the uploads recorded
// rather than made, so that many pages cost no memory), the surplus of a
// smaller level released, damaged streams reported; and the pass over a
// grey scene with the shipped program: scene x (1 + texel x brightness / 2),
// once per pixel however many surfaces cover it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "renderer/renderTargetCache.h"
#include "renderer/scene/renderSceneCvars.h"
#include "renderer/scene/renderSceneLocal.h"
#include "renderer/sceneStandIn.h"
#include "support/glHook.h"
#include "support/scopedCvar.h"
#include "zipWriter.h"

using namespace scenetest;

namespace sceneLightmapTest {

constexpr int PAGE_SIDE = 2048;
constexpr size_t PAGE_BYTES = size_t(PAGE_SIDE) * PAGE_SIDE * 4;

qelRenderSceneLocal& Scene() { return g_renderSceneLocal; }

// A whole page of one grey (alpha 255), as the level file stores it.
std::string GreyPageStream(uint8 grey) {
    std::string texels(PAGE_BYTES, static_cast<char>(grey));
    for (size_t i = 3; i < texels.size(); i += 4) texels[i] = static_cast<char>(255);
    return RawDeflate(texels);
}

qelBlockArchive PageArchive(const std::vector<std::string>& streams) {
    qelBlockArchive archive(qelBlockArchive::NEW);
    for (const std::string& stream : streams) archive.AddBlock(stream.data(), static_cast<int32>(stream.size()));
    return archive;
}

// What a page upload held: its size, its first texel and how many bytes
// after the first texel are not zero.
struct PageUpload {
    GLsizei width, height;
    GLenum format;
    uint8 first[4];
    size_t nonZeroAfterFirst;
};
std::vector<PageUpload> s_uploads;

void RecordUpload(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border,
                  GLenum format, GLenum type, const void* data) {
    PageUpload upload = {width, height, format, {0, 0, 0, 0}, 0};
    if (data && width == PAGE_SIDE && height == PAGE_SIDE) {
        const uint8* bytes = static_cast<const uint8*>(data);
        std::copy(bytes, bytes + 4, upload.first);
        for (size_t i = 4; i < PAGE_BYTES; i++) upload.nonZeroAfterFirst += bytes[i] != 0;
    }
    s_uploads.push_back(upload);
}

// The system answering message boxes with "Continue" and keeping their texts.
class ContinueOnAssertion : public GLTestSystem {
public:
    int32 ShowMessageBox(const qelMessageBoxDesc& desc) override {
        boxes.push_back(desc.message);
        return 1;
    }
    std::vector<std::string> boxes;
};

class LightmapPagesGL : public rendertest::RendererGLTest {
protected:
    void TearDown() override {
        Scene().m_lightmapPages.Empty();
        rendertest::RendererGLTest::TearDown();
    }
    // Loads with the uploads recorded, not made.
    static void Load(const std::vector<std::string>& streams) {
        ScopedGLHook<qglTexImage2D> hook(RecordUpload);
        s_uploads.clear();
        Scene().LoadLightmaps(PageArchive(streams));
    }
};

TEST_P(LightmapPagesGL, ASmallerLevelReleasesTheSurplusAndReplacesTheRest) {
    Load({GreyPageStream(1), GreyPageStream(2), GreyPageStream(3), GreyPageStream(4), GreyPageStream(5)});
    ASSERT_EQ(s_uploads.size(), 5u);
    EXPECT_EQ(s_uploads[4].width, PAGE_SIDE);
    EXPECT_EQ(s_uploads[4].height, PAGE_SIDE);
    EXPECT_EQ(s_uploads[4].format, static_cast<GLenum>(GL_RGBA));
    EXPECT_EQ(s_uploads[4].first[0], 5);
    EXPECT_EQ(s_uploads[4].first[3], 255);
    qelArray<qelRefCountPtr<qelRHITexture>>& pages = Scene().m_lightmapPages;
    ASSERT_EQ(pages.Length(), 5u);
    std::vector<qelRefCountPtr<qelRHITexture>> before;
    for (uint32 i = 0; i < 5; i++) before.push_back(pages[i]);
    EXPECT_EQ(before[3]->RefCount(), 2);

    // No pages: the level has none and the old ones stay.
    Load({});
    EXPECT_TRUE(s_uploads.empty());
    ASSERT_EQ(pages.Length(), 5u);
    EXPECT_EQ(pages[4].Get(), before[4].Get());

    Load({GreyPageStream(7), GreyPageStream(8), GreyPageStream(9)});
    ASSERT_EQ(pages.Length(), 3u);
    ASSERT_EQ(s_uploads.size(), 3u);
    EXPECT_EQ(s_uploads[2].first[0], 9);
    for (uint32 i = 0; i < 5; i++) EXPECT_EQ(before[i]->RefCount(), 1) << "page " << i << " is held by us alone";
    for (uint32 i = 0; i < 3; i++) EXPECT_NE(pages[i].Get(), before[i].Get()) << i;
}

TEST_P(LightmapPagesGL, AShortStreamAfterAFullOneLeavesTheRestOfItsPageZero) {
    const std::string shortStream = RawDeflate(std::string("\x07\x08\x09\x0a", 4));
    Load({GreyPageStream(200), shortStream});
    ASSERT_EQ(s_uploads.size(), 2u);
    EXPECT_EQ(s_uploads[0].nonZeroAfterFirst, PAGE_BYTES - 4);
    EXPECT_EQ(s_uploads[1].first[0], 7);
    EXPECT_EQ(s_uploads[1].first[3], 10);
    EXPECT_EQ(s_uploads[1].nonZeroAfterFirst, 0u);
}

TEST_P(LightmapPagesGL, ACorruptStreamIsReportedAndStillMakesAPage) {
    ContinueOnAssertion system;
    Load({std::string("\xff\xff\xff\xff", 4)});
    ASSERT_EQ(system.boxes.size(), 1u);
    EXPECT_NE(system.boxes[0].find("Condition: err == Z_OK || err == Z_STREAM_END\n"), std::string::npos)
        << system.boxes[0];
    EXPECT_NE(system.boxes[0].find("sceneLightmap"), std::string::npos) << system.boxes[0];
    ASSERT_EQ(s_uploads.size(), 1u);
    EXPECT_EQ(s_uploads[0].width, PAGE_SIDE);
    EXPECT_EQ(Scene().m_lightmapPages.Length(), 1u);
}

TEST_P(LightmapPagesGL, MoreThanSixtyFourPagesLoadTheFirstSixtyFourWithAWarning) {
    const std::string page = RawDeflate(std::string("\x01\x02\x03\x04", 4));
    m_system.Forget();
    Load(std::vector<std::string>(65, page));
    EXPECT_EQ(s_uploads.size(), 64u);
    EXPECT_EQ(Scene().m_lightmapPages.Length(), 64u);
    ASSERT_EQ(m_system.Warnings().size(), 1u);
    EXPECT_NE(m_system.Warnings()[0].find("65 lightmap pages, only the first 64"), std::string::npos)
        << m_system.Warnings()[0];
}

INSTANTIATE_TEST_SUITE_P(Emulated, LightmapPagesGL, testing::Values(false), gltest::ModeName);

// ---------------------------------------------------------------------------
// The pass

constexpr uint8 SCENE_GREY = 100;
// The view looks along -y with +z up and -x to its right: a square at
// y = -100 wound counter-clockwise as the view sees it covers the screen.
constexpr float WALL_Y = -100.0f;
constexpr float WALL_HALF = 1000.0f;

struct WallVertex {
    float x, y, z, s, t;
};
constexpr WallVertex WALL[4] = {{WALL_HALF, WALL_Y, -WALL_HALF, 0.0f, 0.0f},
                                {-WALL_HALF, WALL_Y, -WALL_HALF, 1.0f, 0.0f},
                                {-WALL_HALF, WALL_Y, WALL_HALF, 1.0f, 1.0f},
                                {WALL_HALF, WALL_Y, WALL_HALF, 0.0f, 1.0f}};
constexpr uint16 WALL_INDICES[6] = {0, 1, 2, 0, 2, 3};

class LightmapPassGL : public SceneStandInTest {
protected:
    void SetUp() override {
        SceneStandInTest::SetUp();
        // The scene's G-buffer as the frame makes it: with a stencil buffer,
        // its depth cleared to the far plane.
        qelRHIRenderTarget* gBuffer =
            qelRenderTargetCache::GetRenderTarget(W, H, RBB_COLOR | RBB_DEPTH | RBB_STENCIL);
        const int32 formats[4][2] = {{RTPF_R32F, RTDF_RED}, {RTPF_RGBA16F, RTDF_RGBA}, {RTPF_RGBA8, RTDF_RGBA},
                                     {RTPF_RGBA8, RTDF_RGBA}};
        for (int32 i = 0; i < 4; i++) {
            gBuffer->AttachColor(i, qelRenderTargetCache::GetTexture(gBuffer, formats[i][0], formats[i][1], RTF_LINEAR),
                                 static_cast<rhiPixelFormat_t>(formats[i][0]), 0);
        }
        m_surfaceColor = gBuffer->m_colorTextures[GBUFFER_COLOR];
        Scene().m_gBuffer = gBuffer;
        State().BindRenderTarget(gBuffer);
        State().SetDepthMask(1);
        State().SetClearDepth(1.0f);
        State().Clear(RBB_DEPTH | RBB_STENCIL);
        State().UnbindRenderTarget();
        Reset();
        m_vertices = State().CreateVertexBuffer(WALL, 4, sizeof(WallVertex), RBU_STATIC);
        m_indices = State().CreateIndexBuffer(WALL_INDICES, 6, sizeof(uint16), RBU_STATIC);
        Scene().m_lightmapBrightness = 2.0f;
    }
    void TearDown() override {
        Reset();
        // The list keeps its records' buffers until it is freed.
        Scene().m_lightmapSurfaces.Free();
        m_surfaceColor = nullptr;
        SceneStandInTest::TearDown();
    }

    // Between the cases of a table: a grey scene, no pages, no surfaces.
    static void Reset() {
        Scene().m_lightmapSurfaces.Clear();
        Scene().m_lightmapPages.Empty();
        Scene().m_bSubRender = 0;
        const std::vector<uint8> grey(static_cast<size_t>(W * H * 4), SCENE_GREY);
        Upload(g_pRenderScene->SceneColorTexture(), grey.data(), W, H);
    }

    void LoadPage(uint8 grey) { Scene().LoadLightmaps(PageArchive({GreyPageStream(grey)})); }
    void AddWall(int32 page = 0) { Scene().AddLightmapSurface(page, m_vertices.Get(), m_indices.Get()); }

    // The lit scene's grey at the centre and a corner after the pass.
    std::vector<int> Drawn() {
        Scene().DrawLightmaps(m_view);
        const std::vector<uint8> pixels = SceneColor();
        return {At(pixels, W / 2, H / 2)[0], At(pixels, 3, H - 4)[1]};
    }

    qelRefCountPtr<qelRHIBuffer> m_vertices;
    qelRefCountPtr<qelRHIBuffer> m_indices;
    qelRefCountPtr<qelRHITexture> m_surfaceColor;
};

struct BrightenCase {
    const char* name;
    uint8 texel;
    const char* show;
    int walls;
    int expected;  // 100 x (1 + texel / 255) once, or the texel shown alone
};

TEST_P(LightmapPassGL, TheSceneIsBrightenedOnceByTheTexelTimesHalfTheBrightness) {
    const BrightenCase cases[] = {
        {"texel 128", 128, "0", 1, 150},
        {"texel 0", 0, "0", 1, 100},
        {"shown alone", 128, "1", 1, 128},
        {"two coplanar surfaces", 128, "0", 2, 150},
    };
    for (const BrightenCase& c : cases) {
        Reset();
        ScopedCvar show(r_showlightmaps, c.show);
        LoadPage(c.texel);
        for (int i = 0; i < c.walls; i++) AddWall();
        for (int value : Drawn()) EXPECT_NEAR(value, c.expected, 2) << c.name;
    }
}

TEST_P(LightmapPassGL, NothingIsDrawnDuringTheSkyPassWithTheCvarOffOrWithoutSurfaces) {
    for (const char* when : {"sub-render", "r_lightmaps 0", "no surfaces", "surface past the pages"}) {
        Reset();
        LoadPage(255);
        const std::string w = when;
        if (w != "no surfaces") AddWall(w == "surface past the pages" ? 1 : 0);
        Scene().m_bSubRender = w == "sub-render" ? 1 : 0;
        ScopedCvar lightmaps(r_lightmaps, w == "r_lightmaps 0" ? "0" : "1");
        for (int value : Drawn()) EXPECT_EQ(value, SCENE_GREY) << when;
    }
}

TEST_P(LightmapPassGL, TheGBufferGetsItsSurfaceColourBackAndTheBlendItsDefault) {
    LoadPage(128);
    AddWall();
    Drawn();
    EXPECT_EQ(Scene().m_gBuffer->m_colorTextures[GBUFFER_COLOR].Get(), m_surfaceColor.Get());
    EXPECT_EQ(gltest::Integer(GL_BLEND_SRC_RGB), GL_SRC_ALPHA);
    EXPECT_EQ(gltest::Integer(GL_BLEND_DST_RGB), GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_FALSE(qglIsEnabled(GL_STENCIL_TEST));
    EXPECT_FALSE(qglIsEnabled(GL_DEPTH_TEST));
}

INSTANTIATE_TEST_SUITE_P(Emulated, LightmapPassGL, testing::Values(false), gltest::ModeName);

}  // namespace sceneLightmapTest
// The render-resources registry over real GL: built-in textures, loads by
// name, the fallback for missing files, newer entries, shutdown and restart,
// and the default texture drawn into the window.

#include <gtest/gtest.h>

#include <cstdarg>
#include <fstream>
#include <string>
#include <vector>

#include "core/cvar.h"
#include "renderer/batchedVertices.h"
#include "renderer/draw2D.h"
#include "renderer/image.h"
#include "renderer/postprocess/smaa.h"
#include "renderer/postprocess/ssao.h"
#include "renderer/renderResourcesLocal.h"
#include "renderer/rendererGL.h"
#include "rhi/opengl/rhiShadersGL.h"
#include "support/craftedPNG.h"
#include "support/recordingSystem.h"

using namespace gltest;
using namespace rendertest;

namespace renderResourcesTest {

using Local = qelRenderResourcesLocal;

// Drives the registry through its public interface and then looks inside the concrete object to
// see which slot or name entry holds the result. Every test starts with a live GL context and an
// initialised registry. Much of what is checked is identity and ownership: whether a request
// returns the same object as before, who keeps it alive, and whether it still has a GPU texture
// after a shutdown or restart. The last test draws and reads the pixels back.
class RenderResourcesGL : public RendererGLTest {
protected:
    // The base class goes first because Init creates GPU textures and programs and so needs the
    // context.
    void SetUp() override {
        RendererGLTest::SetUp();
        g_pRenderResources->Init();
    }
    // Some tests have already shut the registry down without a new Init, so Shutdown has to bear
    // being called twice in a row.
    void TearDown() override { g_pRenderResources->Shutdown(); }

    static Local& Registry() { return g_renderResourcesLocal; }

    // A 2 x 2 RGBA PNG in the base folder.
    void WritePNGFile(const std::string& name) {
        qelImage image(2, 2);
        // The comma keeps both writes inside the loop. They set the first and fourth byte of each
        // pixel: for i = 3, bytes 12 and 15 of 16.
        for (int i = 0; i < 4; i++) image.m_pData[i * 4] = 77, image.m_pData[i * 4 + 3] = 255;
        std::filesystem::create_directories((m_baseDir.Path() / name).parent_path());
        // A failed ASSERT leaves only this helper; the calling test carries on with the failure
        // recorded.
        ASSERT_TRUE(image.WritePNGFile(m_baseDir.File(name).c_str()));
    }
};
INSTANTIATE_TEST_SUITE_P(Emulated, RenderResourcesGL, testing::Values(false), ModeName);

TEST_P(RenderResourcesGL, BuiltInsAreFoundByName) {
    const struct {
        const char* name;
        int32 kind, size;
    } builtIns[] = {{"_default", Local::BT_DEFAULT, 64},
                    {"_white", Local::BT_WHITE, 4},
                    {"_wireframeMesh", Local::BT_WIREFRAME, 4},
                    {"_wireframeMeshSelected", Local::BT_WIREFRAME_SELECTED, 4},
                    {"_simpleShadow", Local::BT_SIMPLE_SHADOW, 16}};
    for (const auto& b : builtIns) {
        // Asks for repeat on purpose. A built-in keeps the wrap mode it was made with, so the
        // check below still expects clamp.
        qelTexture* texture = g_pRenderResources->LoadTextureFromFile(b.name, RTW_REPEAT, RTF_LINEAR);
        EXPECT_EQ(texture, Registry().m_builtIns[b.kind].Get()) << b.name;
        EXPECT_EQ(texture->m_width, b.size) << b.name;
        EXPECT_EQ(texture->Wrap(), static_cast<uint32>(RTW_CLAMP)) << b.name;
        EXPECT_TRUE(texture->m_pTexture.IsValid()) << b.name;
    }
    EXPECT_EQ(Registry().m_builtIns[Local::BT_SIMPLE_SHADOW]->Filter(), static_cast<uint32>(RTF_LINEAR));
    // Without the file the refraction map is the default texture.
    EXPECT_EQ(Registry().m_builtIns[Local::BT_REFRACTION_MAP].Get(), Registry().m_builtIns[Local::BT_DEFAULT].Get());
    // Programs that are not shipped yet stand in as the default program.
    for (qelRHIShader* program : Registry().m_programs) EXPECT_NE(program, nullptr);
    for (qelRHIShader* program : Registry().m_worldPrograms) EXPECT_NE(program, nullptr);
}

TEST_P(RenderResourcesGL, FilesLoadOnceAndMissingOnesGiveTheDefault) {
    WritePNGFile("textures/a.png");
    qelTexture* first = g_pRenderResources->LoadTextureFromFile("textures/a.png", RTW_CLAMP, RTF_NEAREST);
    // Wrap and filter differ from the first request, but the name alone decides: the entry already
    // loaded comes back with its first settings unchanged.
    qelTexture* second = g_pRenderResources->LoadTextureFromFile("textures/a.png", RTW_REPEAT, RTF_LINEAR);
    EXPECT_EQ(first, second);
    EXPECT_EQ(second->Wrap(), static_cast<uint32>(RTW_CLAMP));
    EXPECT_EQ(second->Filter(), static_cast<uint32>(RTF_NEAREST));
    EXPECT_EQ(std::string(first->GetName()), "textures/a.png");
    EXPECT_EQ(Registry().FindTexture("textures/a.png"), first);

    // Created just before the failing load, so that the comparison below sees that one message and
    // nothing from the earlier loads.
    DeveloperPrints prints;
    qelTexture* missing = g_pRenderResources->LoadTextureFromFile("textures/missing.png", RTW_CLAMP, RTF_NEAREST);
    EXPECT_EQ(missing, Registry().m_builtIns[Local::BT_DEFAULT].Get());
    EXPECT_EQ(prints.prints, std::vector<std::string>{
                                 "qelRenderResourcesLocal::LoadTextureFromFile: textures/missing.png not found, using "
                                 "default texture\n"});

    // A newer entry under a taken name is found first.
    qelImage image(8, 8);
    // CreateTexture does not reuse an entry of the same name, unlike a load. It adds a second one
    // that hides the first from later lookups.
    qelTexture* newer = g_pRenderResources->CreateTexture(image, "textures/a.png", RTW_REPEAT, RTF_LINEAR);
    EXPECT_NE(newer, first);
    EXPECT_EQ(g_pRenderResources->LoadTextureFromFile("textures/a.png", RTW_CLAMP, RTF_NEAREST), newer);
    // This test took no counted reference to these two, so it deletes them itself. The missing one
    // is left alone, as it is the registry's own default texture.
    delete newer;
    delete first;
}

// The header promises 16384 * 16384 = 268,435,456 pixels while only 16 bytes of data follow, so
// the load has to fail.
TEST_P(RenderResourcesGL, AHostileImageGivesTheDefaultTextureWithAWarning) {
    // A PNG header of 16384 x 16384 over a few bytes of data.
    const std::vector<uint8> hostile = CraftedPNG(16384, 16384, 8, 2, false, std::vector<uint8>(16, 0));
    std::filesystem::create_directories(m_baseDir.Path() / "textures");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the load reads it.
    std::ofstream(m_baseDir.File("textures/hostile.png"), std::ios::binary)
        .write(reinterpret_cast<const char*>(hostile.data()), static_cast<std::streamsize>(hostile.size()));
    RecordingSystem system;
    qelTexture* texture = g_pRenderResources->LoadTextureFromFile("textures/hostile.png", RTW_CLAMP, RTF_NEAREST);
    EXPECT_EQ(texture, Registry().m_builtIns[Local::BT_DEFAULT].Get());
    // An ASSERT, because the next line reads the first warning.
    ASSERT_EQ(system.Warnings().size(), 1u) << system.All();
    EXPECT_NE(system.Warnings()[0].find("textures/hostile.png"), std::string::npos) << system.All();
}

TEST_P(RenderResourcesGL, ShutdownReleasesTheBuiltInsAndTheyComeBackOnRequest) {
    // The anti-aliasing and ambient occlusion lookup images outlive the
    // registry's shutdown, and an earlier case without their files left the
    // default texture in their place: let go of them, so that nothing but
    // the registry holds a built-in.
    g_postProcessSMAA.ReleaseLookupTextures();
    g_postProcessSSAO.ReleaseNoiseTexture();
    g_pRenderResources->Shutdown();
    for (const char* name : {"_default", "_white", "_wireframeMesh", "_wireframeMeshSelected", "_simpleShadow"}) {
        EXPECT_EQ(Registry().FindTexture(name), nullptr) << name;
    }
    // The console asks for the white texture before the registry's Init.
    qelTexture* white = g_pRenderResources->LoadTextureFromFile("_white", RTW_CLAMP, RTF_NEAREST);
    // The request alone refills the slot, without Init, so the registry owns what it hands out.
    EXPECT_EQ(white, Registry().m_builtIns[Local::BT_WHITE].Get());
    EXPECT_EQ(white->m_width, 4);
}

// A material holding the white texture keeps it through the shutdown; the
// next request takes that one back rather than handing it out unowned.
TEST_P(RenderResourcesGL, ABuiltInHeldThroughShutdownIsTakenBackOnRequest) {
    qelRefCountPtr<qelTexture> holder = g_pRenderResources->LoadTextureFromFile("_white", RTW_CLAMP, RTF_NEAREST);
    g_pRenderResources->Shutdown();
    EXPECT_EQ(Registry().m_builtIns[Local::BT_WHITE].Get(), nullptr);
    // The slot is empty, yet the name is still found: a texture stays listed for as long as
    // someone holds it.
    EXPECT_EQ(Registry().FindTexture("_white"), holder.Get());

    qelTexture* white = g_pRenderResources->LoadTextureFromFile("_white", RTW_CLAMP, RTF_NEAREST);
    EXPECT_EQ(white, holder.Get());
    EXPECT_EQ(Registry().m_builtIns[Local::BT_WHITE].Get(), white);
    // Drops the outside reference. The texture survives only if the request above put a counted
    // reference back in the slot, which is the single one counted below.
    holder = nullptr;
    EXPECT_EQ(Registry().FindTexture("_white"), white);
    EXPECT_EQ(white->RefCount(), 1);
    EXPECT_TRUE(white->m_pTexture.IsValid());
}

TEST_P(RenderResourcesGL, ProgramsComeBackLinkedAfterShutdownAndInit) {
    g_pRenderResources->Shutdown();
    g_pRenderResources->Init();
    for (qelRHIShader* program : Registry().m_worldPrograms) {
        ASSERT_NE(program, nullptr);
        EXPECT_NE(static_cast<qelRHIShaderGL*>(program)->m_program, 0u) << program->GetName();
        // The name must lead to this very object, so an entry left from before the shutdown would
        // fail here.
        EXPECT_EQ(qelRHI::cShaderManager->FindShader(program->GetName()), program) << program->GetName();
    }
}

TEST_P(RenderResourcesGL, RestartKeepsEveryTextureObjectUsable) {
    WritePNGFile("textures/b.png");
    qelRefCountPtr<qelTexture> file = g_pRenderResources->LoadTextureFromFile("textures/b.png", RTW_CLAMP, RTF_NEAREST);
    // This one has no file to read again, so the restart must rebuild it from its stored size,
    // format and filter.
    qelRefCountPtr<qelTexture> empty =
        g_pRenderResources->CreateEmptyTexture("ui/surface", 16, 8, RTDF_RGBA, RTPF_RGBA8, RTW_CLAMP, RTF_LINEAR);
    std::vector<qelTexture*> builtIns;
    for (auto& texture : Registry().m_builtIns) builtIns.push_back(texture.Get());
    // Kept only to compare addresses; it must not be read through after the restart, which
    // replaces the GPU texture.
    const qelRHITexture* oldFileGPU = file->m_pTexture.Get();

    g_pRenderResources->Restart();
    for (int kind = 0; kind < Local::BT_COUNT; kind++) {
        // The texture object stays the same while its GPU side is replaced, so pointers held
        // elsewhere remain good.
        EXPECT_EQ(Registry().m_builtIns[kind].Get(), builtIns[kind]) << kind;
        ASSERT_TRUE(builtIns[kind]->m_pTexture.IsValid()) << kind;
    }
    ASSERT_TRUE(file->m_pTexture.IsValid());
    EXPECT_NE(file->m_pTexture.Get(), oldFileGPU);
    EXPECT_EQ(file->m_pTexture->Get2DTexture()->m_width, 2);
    ASSERT_TRUE(empty->m_pTexture.IsValid());
    EXPECT_EQ(empty->m_pTexture->Get2DTexture()->m_height, 8);
    EXPECT_EQ(empty->m_pTexture->m_filter, RTF_LINEAR);
    for (qelTexture* texture : {file.Get(), empty.Get(), builtIns[Local::BT_WHITE]}) {
        State().BindTexture(texture->m_pTexture.Get());
        // Asks GL itself what is bound, so a bind that never reached it, or that used an old id,
        // would show.
        EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), static_cast<GLint>(texture->m_pTexture->m_texid));
    }
}

TEST_P(RenderResourcesGL, TheDefaultTextureDrawsItsQuadrants) {
    Clear(0.0f, 0.0f, 0.0f);
    Draw_SetOrtho2D(0.0f, 0.0f, static_cast<float>(W), static_cast<float>(H));
    qelTexture* texture = g_pRenderResources->LoadTextureFromFile("_default", RTW_CLAMP, RTF_NEAREST);
    // A width and height of 0 draw the texture at its own size, here 64 x 64.
    Draw_Texture(texture->m_pTexture.Get(), 0.0f, 0.0f, {255, 255, 255, 255}, 0.0f, 0.0f);
    const std::vector<uint8> pixels = ReadViewport();
    SaveReadback(pixels, W, H, "defaultTexture");
    // The readback has its bottom row first, while the test counts from the top: yDown = 8 reads
    // row H - 9.
    auto pixel = [&](int x, int yDown) { return At(pixels, W, x, H - 1 - yDown); };
    // Quadrants are 32 pixels wide, so 8 falls in the first half and 40 in the second. Equal
    // halves give cyan and mixed ones white, while x = 70 lies outside the texture and keeps the
    // clear colour.
    EXPECT_EQ(pixel(8, 8), (Pixel{0, 255, 255, 255}));
    EXPECT_EQ(pixel(40, 8), (Pixel{255, 255, 255, 255}));
    EXPECT_EQ(pixel(8, 40), (Pixel{255, 255, 255, 255}));
    EXPECT_EQ(pixel(40, 40), (Pixel{0, 255, 255, 255}));
    EXPECT_EQ(pixel(70, 8), BLACK);
}

}  // namespace renderResourcesTest

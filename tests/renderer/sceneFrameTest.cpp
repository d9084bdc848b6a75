// The scene's frame over real GL: the order of its passes and timers as a
// call log and how the game's state changes it, the view it hands back, the
// half-size depth, the base light of the deferred lighting by its rules,
// and the deferred fog.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "game/cheats/cheatFlags.h"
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
#include "renderer/scene/renderSceneCvars.h"
#include "renderer/scene/renderSceneLocal.h"
#include "renderer/postProcessPassScene.h"
#include "renderer/sceneStandIn.h"
#include "support/scopedCvar.h"

using namespace scenetest;

namespace sceneFrameTest {

using Log = std::vector<std::string>;

// The order matters: ForgetOurPrograms deletes the first LOOKED_UP_PROGRAMS entries, so a program
// the render resources hold has to stay behind them. Each name is also a file path without its
// ending, to which ShipProgramsWithout adds ".shader".
constexpr const char* OUR_PROGRAMS[] = {"progs/downSampleDepth", "progs/superSor", "progs/displayNormals",
                                        "progs/blendVertexLighting", "progs/deferred_fog"};
// Of those, the render resources hold the last two from their start to
// their shutdown; the scene looks the others up by name.
constexpr int LOOKED_UP_PROGRAMS = 3;

// The next look-up of the scene's own programs builds them again from the
// files there are now (a test before may have found one while its folder
// had none).
void ForgetOurPrograms() {
    // With the default shader bound first, none of the programs deleted below is the one in use.
    qelRHI::cShaderManager->BindDefaultShader();
    // A look-up that yields null does no harm here, since deleting null does nothing.
    for (int i = 0; i < LOOKED_UP_PROGRAMS; i++) delete qelRHI::cShaderManager->FindShader(OUR_PROGRAMS[i]);
}

// Passes are told apart by address, not by type, so this knows only the global pass objects
// listed. A new pass of the frame needs a row here and its name in IN_PLAY.
const char* PassName(const qelPostProcessPass& pass) {
    const struct {
        const qelPostProcessPass* pass;
        const char* name;
    } passes[] = {{&g_postProcessSSAO, "ssao"},
                  {&g_postProcessSAO, "sao"},
                  {&g_postProcessSSR, "ssr"},
                  {&g_postProcessPerBoneMotionBlur, "perBoneMotionBlur"},
                  {&g_postProcessBloom, "bloom"},
                  {&g_postProcessSaturation, "saturation"},
                  {&g_postProcessLightScatter, "lightScatter"},
                  {&g_postProcessScreenMotionBlur, "screenMotionBlur"},
                  {&g_postProcessFXAA, "fxaa"},
                  {&g_postProcessSMAA, "smaa"}};
    for (const auto& p : passes) {
        if (p.pass == &pass) return p.name;
    }
    // The name still goes into the log, so an unlisted pass breaks the comparison with the
    // expected log instead of slipping through.
    return "unknown pass";
}

// The scene with every pass, timer and post-processing pass of the frame
// written to a log as it runs; each still does its own work.
class FrameRecorder : public qelRenderSceneLocal {
public:
    void BeginTimer(qelProfileItem& item) override {
        // The entry is written before the base method runs, here and in the overrides below, so
        // whatever that method calls in turn is logged after it. Swapping the two lines would put
        // nested passes ahead of their caller.
        log.push_back(std::string("begin ") + item.Name());
        qelRenderSceneLocal::BeginTimer(item);
    }
    void EndTimer(qelProfileItem& item) override {
        log.push_back(std::string("end ") + item.Name());
        qelRenderSceneLocal::EndTimer(item);
    }
    void RunPass(qelPostProcessPass& pass, qelRenderView& view) override {
        log.push_back(PassName(pass));
        qelRenderSceneLocal::RunPass(pass, view);
    }
    void UpdateAutoExposure(float& saturation, float& bloom) override {
        log.push_back("UpdateAutoExposure");
        qelRenderSceneLocal::UpdateAutoExposure(saturation, bloom);
    }
    void ApplySceneProgram() override {
        log.push_back("ApplySceneProgram");
        qelRenderSceneLocal::ApplySceneProgram();
    }

// The entry is the method's own name, made by the preprocessor, so renaming a pass changes the log
// that IN_PLAY must match. Only methods taking just the view fit; UpdateAutoExposure and
// ApplySceneProgram have other signatures and are written out above. The override keyword turns a
// name the base class lacks into a compile error.
#define RECORDED_PASS(name)                    \
    void name(qelRenderView& view) override {  \
        log.push_back(#name);                  \
        qelRenderSceneLocal::name(view);       \
    }
    RECORDED_PASS(DrawDeferredLighting)
    RECORDED_PASS(DrawShadowMaps)
    RECORDED_PASS(DrawLightmaps)
    RECORDED_PASS(DrawLights)
    RECORDED_PASS(DrawFlatShadows)
    RECORDED_PASS(DrawWaterRefraction)
    RECORDED_PASS(DrawSky)
    RECORDED_PASS(DrawParticles)
    RECORDED_PASS(DrawTrails)
    RECORDED_PASS(DrawTransparentSurfaces)
    RECORDED_PASS(DrawShockedActors)
    RECORDED_PASS(DrawLensFlares)
    RECORDED_PASS(DrawActorDebug)
    RECORDED_PASS(DrawCloakedActors)
    RECORDED_PASS(DrawViewWeapons)
    RECORDED_PASS(DrawWeaponScope)
    RECORDED_PASS(DrawLightScatterMask)
    RECORDED_PASS(DrawEdgeOutlines)
#undef RECORDED_PASS

    Log log;
};

// The frame of a game in play with one local player and the default
// settings: shadow maps on, so the mask is made and occluded first.
const Log IN_PLAY = {
    "DrawDeferredLighting",
    "begin Ambient Occlusion Time", "ssao", "end Ambient Occlusion Time", "DrawShadowMaps",
    "begin Lighting Time", "DrawLightmaps", "DrawLights", "end Lighting Time",
    "begin Fog Draw Time", "ApplySceneProgram", "end Fog Draw Time",
    "begin Reflection Draw Time", "end Reflection Draw Time",
    "begin Misc Draw Time", "DrawFlatShadows", "DrawWaterRefraction", "end Misc Draw Time",
    "begin Sky Draw Time", "DrawSky", "end Sky Draw Time",
    "begin Special Effects Draw Time", "DrawParticles", "DrawTrails", "end Special Effects Draw Time",
    "begin Transparent Effects Draw Time", "DrawTransparentSurfaces", "DrawShockedActors", "DrawLensFlares",
    "end Transparent Effects Draw Time",
    "DrawActorDebug",
    "DrawCloakedActors",
    "begin Post Process Time", "perBoneMotionBlur",
    "DrawViewWeapons", "DrawWeaponScope",
    "DrawLightScatterMask", "UpdateAutoExposure",
    "bloom", "saturation", "lightScatter", "screenMotionBlur", "fxaa",
    "DrawEdgeOutlines", "end Post Process Time",
};

// Works on a copy, so IN_PLAY stays whole. Each name takes out its first occurrence only; an entry
// that stands twice has to be named twice.
Log Without(Log log, const Log& names) {
    for (const std::string& name : names) {
        const auto at = std::find(log.begin(), log.end(), name);
        // A name that is not there fails the test, which keeps an expectation from going stale
        // unnoticed when IN_PLAY changes.
        EXPECT_NE(at, log.end()) << name;
        if (at != log.end()) log.erase(at);
    }
    return log;
}

// The entry named by after must be in the log: the new one goes in one place past where the search
// stops. With a repeated entry the first one counts.
Log With(Log log, const std::string& after, const std::string& name) {
    log.insert(std::find(log.begin(), log.end(), after) + 1, name);
    return log;
}

// Every entry equal to name is exchanged in place, so the order holds. A name that is absent
// leaves the log as it was, without failing the test.
Log Replaced(Log log, const std::string& name, const std::string& by) {
    std::replace(log.begin(), log.end(), name, by);
    return log;
}

class SceneFrameGL : public SceneStandInTest {
protected:
    void SetUp() override {
        SceneStandInTest::SetUp();
        ForgetOurPrograms();
        m_saved = g_pRenderScene;
        g_pRenderScene = &m_scene;
    }
    void TearDown() override {
        // The global pointer goes back first, so nothing reaches the recorder through it while its
        // targets are freed and it shuts down. The base class comes last, in the reverse of SetUp.
        g_pRenderScene = m_saved;
        m_scene.FreeTargets();
        m_scene.Shutdown();
        ForgetOurPrograms();
        SceneStandInTest::TearDown();
    }

    // A view's frame up to the G-buffer, then the frame itself; between the
    // two the test may change the G-buffer or the scene.
    template <typename BeforeFrame>
    Log Frame(BeforeFrame&& beforeFrame) {
        // These three calls fill the G-buffer. The callback has to follow them, because a depth or
        // colour it uploaded earlier would be drawn over.
        m_scene.BeginFrame(m_view);
        m_scene.DrawStaticSurfaces(m_view);
        m_scene.DrawSurfacesAndDecals(m_view);
        beforeFrame();
        // Drops what the calls above and the callback may have logged, so the result holds the
        // entries of RenderFrame alone.
        m_scene.log.clear();
        m_scene.RenderFrame(m_view);
        return m_scene.log;
    }
    Log Frame() {
        return Frame([] {});
    }

    // gtest builds a new fixture for each test, so every test starts with its own scene and an
    // empty log.
    FrameRecorder m_scene;
    qelRenderScene* m_saved = nullptr;
};

TEST_P(SceneFrameGL, PassesAndTimersRunInTheirOrder) {
    ScopedGame<> game;
    // The whole logs are compared, so a missing, an extra and a misplaced entry all fail.
    EXPECT_EQ(Frame(), IN_PLAY);
}

// Every block changes one thing, compares with IN_PLAY less or altered by that one thing, and puts
// it back before the next. A block that left its change behind would shift the expectations of
// those after it.
TEST_P(SceneFrameGL, TheGameStateLeavesOutItsPasses) {
    ScopedGame<> game;
    {
        game->m_gameState = GAMESTATE_EDITOR;
        // The special effects lose their timer along with their passes, while the transparent
        // timer stays, since DrawTransparentSurfaces still runs between its two ends.
        const Log editor = Without(IN_PLAY, {"begin Special Effects Draw Time", "DrawParticles", "DrawTrails",
                                             "end Special Effects Draw Time", "DrawShockedActors", "DrawLensFlares",
                                             "DrawViewWeapons", "DrawWeaponScope"});
        EXPECT_EQ(Frame(), editor) << "the editor";
        game->m_gameState = GS_LEVEL;
    }
    {
        game->m_localPlayers = 2;
        EXPECT_EQ(Frame(), Without(IN_PLAY, {"screenMotionBlur"})) << "two local players";
        game->m_localPlayers = 1;
    }
    {
        ScopedCvar visualize(r_visualizeShadowBuffer, "1");
        // UpdateAutoExposure stays in the expected log: only the two passes after it are left out.
        EXPECT_EQ(Frame(), Without(IN_PLAY, {"bloom", "saturation"})) << "the shadow buffer shown";
    }
    for (const char* mode : {"0", "2"}) {
        ScopedCvar antiAliasing(r_antialiasmode, mode);
        // Mode 0 takes the entry away and mode 2 puts the other pass in the same place. The
        // default mode needs no round here, as IN_PLAY already holds its "fxaa".
        const Log expected = mode[0] == '0' ? Without(IN_PLAY, {"fxaa"}) : Replaced(IN_PLAY, "fxaa", "smaa");
        EXPECT_EQ(Frame(), expected) << "anti-aliasing mode " << mode;
    }
    {
        ScopedCvar noShadows(r_shadowmaps, "0");
        // One setting removes two things: without shadow maps the occlusion goes as well, timer
        // included, although its own setting is untouched. The lighting timer and its two passes
        // stay.
        const Log expected = Without(
            IN_PLAY, {"begin Ambient Occlusion Time", "ssao", "end Ambient Occlusion Time", "DrawShadowMaps"});
        EXPECT_EQ(Frame(), expected) << "neither shadow maps nor ambient occlusion";
    }
}

TEST_P(SceneFrameGL, TheReflectiveByteAloneRunsTheReflections) {
    ScopedGame<> game;
    const Log log = Frame([this] {
        // No water surface may be listed, or the reflections could run for that reason and the
        // byte would prove nothing. A failed ASSERT leaves only this lambda, so the frame still
        // runs, but with the byte not set.
        ASSERT_EQ(m_scene.m_surfaces[qelRenderSceneLocal::SL_WORLD_WATER].Count(), 0u);
        m_scene.m_bReflective = 1;
    });
    // The reflection timer runs in IN_PLAY too, with nothing between its ends; the byte only adds
    // the pass inside it.
    EXPECT_EQ(log, With(IN_PLAY, "begin Reflection Draw Time", "ssr"));
}

TEST_P(SceneFrameGL, TheViewLeavesAtTheWindowSizeWithThisFrameAsItsPrevious) {
    ScopedGame<> game;
    Frame([this] {
        // Values the frame must overwrite: a size that is not the window's, and previous matrices
        // made to differ from the current ones. Without them the checks below could pass on a
        // frame that wrote nothing.
        m_view.m_width = 100.0f;
        m_view.m_height = 50.0f;
        m_view.m_previous.projection = qelMatrix();
        m_view.m_previous.clip.m[0] = 42.0f;
    });
    EXPECT_EQ(m_view.m_width, static_cast<float>(W));
    EXPECT_EQ(m_view.m_height, static_cast<float>(H));
    // Comparing the bytes of the whole struct covers all its matrices, not just the two disturbed
    // above.
    EXPECT_EQ(std::memcmp(&m_view.m_previous, &m_view.m_current, sizeof(qelViewMatrices)), 0);
    const qelRHIViewport* viewport = qelRHI::cState->GetViewport();
    EXPECT_EQ(viewport->width, W);
    EXPECT_EQ(viewport->height, H);
    EXPECT_FALSE(m_scene.m_gBuffer.IsValid()) << "the cache keeps the G-buffer, the scene lets it go";
}

TEST_P(SceneFrameGL, RepeatedFramesKeepTheTargetPoolsSteady) {
    ScopedGame<> game;
    // Each round goes through Frame, so the surface passes that fill the G-buffer are repeated
    // along with RenderFrame.
    passtest::ExpectPoolsSteadyOverAHundredFrames([this] { Frame(); }, 2);
}

// Depths that differ within every 2 x 2 block, the nearest at a different
// corner from block to block.
float PatternDepth(int x, int y) { return 500.0f + static_cast<float>((x * 7 + y * 13) % 50) * 10.0f; }

// The block at (0, 0) holds 500, 570 in its first row and 630, 700 in its second, so its nearest
// is the first texel. The block at (6, 0) holds 920, 990 and 550, 620, so there it is the third. A
// shader that took one fixed corner would fail on one of them.
TEST_P(SceneFrameGL, TheHalfDepthKeepsTheNearestOfItsFourTexels) {
    ScopedGame<> game;
    Frame([this] {
        std::vector<float> depth(static_cast<size_t>(W * H));
        for (int y = 0; y < H; y++) {
            for (int x = 0; x < W; x++) depth[static_cast<size_t>(y * W + x)] = PatternDepth(x, y);
        }
        // Replaces the drawn depth before RenderFrame runs, so the half-size depth is made from
        // the pattern.
        m_scene.GBufferTexture(GBUFFER_DEPTH)->Get2DTexture()->Upload(depth.data(), 0, 0, W, H);
    });
    ASSERT_TRUE(m_scene.m_halfDepth.IsValid());
    ASSERT_EQ(m_scene.m_halfDepth->m_width, W / 2);
    ASSERT_EQ(m_scene.m_halfDepth->m_height, H / 2);
    std::vector<float> half(static_cast<size_t>((W / 2) * (H / 2)));
    void* out = half.data();
    m_scene.m_halfDepth->m_colorTextures[0]->ReadBack(&out);
    int wrong = 0;
    for (int y = 0; y < H / 2; y++) {
        for (int x = 0; x < W / 2; x++) {
            const float nearest = std::min({PatternDepth(2 * x, 2 * y), PatternDepth(2 * x + 1, 2 * y),
                                            PatternDepth(2 * x, 2 * y + 1), PatternDepth(2 * x + 1, 2 * y + 1)});
            // An exact comparison works because the pattern's depths are whole numbers that a
            // float holds exactly and the result must be one of the four, not a blend. The mean of
            // the first block would be 600 instead of 500. Counting gives one failure for the
            // picture rather than one per texel.
            wrong += half[static_cast<size_t>(y * (W / 2) + x)] != nearest;
        }
    }
    EXPECT_EQ(wrong, 0);
}

// ---------------------------------------------------------------------------
// The deferred lighting's base light and the fog, over the stand-in scene's
// G-buffer.

// Surface colour and light (a quarter of it, as the G-buffer stores it)
// that tell the channels apart.
constexpr Pixel SURFACE = {200, 128, 64, 0};
// Four times these values gives 100, 200 and 240, all below 255, so the expected colours need no
// clamping.
constexpr Pixel QUARTER_LIGHT = {25, 50, 60, 255};

// The surface colour times the full light, for one channel. Red gives 200 * 100 / 255 = 78.4, so
// 78; green comes to 100 and blue to 60, each well apart from the bare surface colour.
uint8 Lit(int c) { return static_cast<uint8>(std::lround(SURFACE[c] * QUARTER_LIGHT[c] * 4 / 255.0)); }

// The weighted grey of the light alone, without the surface colour: 29.9 + 117.4 + 27.36 = 174.66,
// rounded to 175.
uint8 LightGrey() {
    const double r = QUARTER_LIGHT[0] * 4, g = QUARTER_LIGHT[1] * 4, b = QUARTER_LIGHT[2] * 4;
    return static_cast<uint8>(std::lround(0.299 * r + 0.587 * g + 0.114 * b));
}

struct BaseLightCase {
    const char* name;
    uint32 cheats;
    const char* vertexLighting;
    const char* visualize;
    const char* missing;  // a program the game came without, or null
    // Only the first three channels are compared; the alpha written in a case is not checked.
    Pixel expected;
};

class BaseLightGL : public SceneStandInTest {
protected:
    void SetUp() override {
        SceneStandInTest::SetUp();
        std::vector<uint8> color(static_cast<size_t>(W * H * 4));
        std::vector<uint8> light(color.size());
        for (size_t i = 0; i < color.size(); i++) {
            // The index modulo 4 is the channel, so every texel gets the same colour and light and
            // the result may not depend on the position.
            color[i] = SURFACE[i % 4];
            light[i] = QUARTER_LIGHT[i % 4];
        }
        Upload(g_pRenderScene->GBufferTexture(GBUFFER_COLOR), color.data(), W, H);
        Upload(g_pRenderScene->GBufferTexture(GBUFFER_LIGHT), light.data(), W, H);
    }
    void TearDown() override {
        ForgetOurPrograms();
        SceneStandInTest::TearDown();
    }

    // The game's programs as shipped, less the one the case goes without.
    void ShipProgramsWithout(const char* missing) {
        // Every case writes all files anew, so the one a case before removed is back. Null removes
        // none.
        for (const char* name : OUR_PROGRAMS) {
            const std::string file = std::string(name) + ".shader";
            if (missing && file == std::string(missing) + ".shader") {
                std::filesystem::remove(m_baseDir.Path() / file);
            } else {
                m_baseDir.Write(file, ReadDataFile(file));
            }
        }
        // The files must be in place before this point. Restarting the resources renews the
        // programs they hold from start to shutdown; ForgetOurPrograms then drops those that are
        // looked up by name.
        g_pRenderResources->Shutdown();
        g_pRenderResources->Init();
        ForgetOurPrograms();
    }
};

TEST_P(BaseLightGL, TheFirstRuleThatAppliesLightsTheScene) {
    // The rows with a missing program show what comes next in line: without the grey program the
    // scene falls back to vertex lighting (78, 100, 60), and without that program to the plain
    // surface colour (200, 128, 64).
    const BaseLightCase cases[] = {
        {"vertex lighting", 0, "1", "0", nullptr, {Lit(0), Lit(1), Lit(2), 255}},
        {"surface colour alone", 0, "0", "0", nullptr, SURFACE},
        {"vertex lighting program missing", 0, "1", "0", "progs/blendVertexLighting", SURFACE},
        {"light in grey", CHEAT_SUPERSOR_RED, "1", "0", nullptr, {LightGrey(), LightGrey(), LightGrey(), 255}},
        {"grey program missing", CHEAT_SUPERSOR_RED, "1", "0", "progs/superSor", {Lit(0), Lit(1), Lit(2), 255}},
        // No mask is made, so the white texture stands in and shows as white.
        {"shadow buffer shown", 0, "1", "1", nullptr, {255, 255, 255, 255}},
    };
    ScopedGame<> game;
    // With shadows and occlusion both off no mask is made. One would darken the expected colours,
    // and the last check of the loop wants the shadow buffer to be absent.
    ScopedCvar noShadows(r_shadowmaps, "0");
    ScopedCvar noOcclusion(r_ambientOcclusionMode, "0");
    for (const BaseLightCase& c : cases) {
        ShipProgramsWithout(c.missing);
        game->m_cheatFlags = c.cheats;
        ScopedCvar vertexLighting(r_vertexlighting, c.vertexLighting);
        ScopedCvar visualize(r_visualizeShadowBuffer, c.visualize);
        // Called directly rather than through a whole frame, so no later pass changes the colours
        // read back.
        g_renderSceneLocal.DrawDeferredLighting(m_view);
        const std::vector<uint8> scene = SceneColor();
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{W / 2, H / 2}, std::pair{W - 1, H - 1}}) {
            const Pixel p = At(scene, x, y);
            for (int ch = 0; ch < 3; ch++) {
                EXPECT_NEAR(p[ch], c.expected[ch], 1) << c.name << " at " << x << "," << y << " channel " << ch;
            }
        }
        EXPECT_FALSE(g_renderSceneLocal.m_shadowBuffer.IsValid()) << c.name;
    }
}

class DeferredFogGL : public SceneStandInTest {
protected:
    void SetUp() override {
        SceneStandInTest::SetUp();
        ForgetOurPrograms();
    }
    void TearDown() override {
        qelRenderSceneLocal& scene = g_renderSceneLocal;
        // The fog values live in the global scene, which outlasts the fixture. UpdateUniforms has
        // to follow the resets, or the programs would keep the last test's fog.
        std::fill(scene.m_fogColor, scene.m_fogColor + 3, 0.0f);
        scene.m_fogNear = scene.m_fogFar = 0.0f;
        scene.UpdateUniforms();
        ForgetOurPrograms();
        SceneStandInTest::TearDown();
    }
};

// Columns of four depths across the background (64, 96, 128) of the scene.
constexpr float EMPTY_DEPTH = 1000000.0f;
// Against a fog from 200 to 1200 these lie before it, halfway into it, beyond it and on the
// background.
constexpr float COLUMN_DEPTHS[4] = {100.0f, 700.0f, 5000.0f, EMPTY_DEPTH};
// Each x has to fall inside its column as the depth picture below divides it: up to 40, up to 120,
// up to 280 and the rest.
constexpr int COLUMN_X[4] = {10, 60, 240, 300};

TEST_P(DeferredFogGL, TheSceneTurnsTowardTheFogColourByDepthAndTheEmptyDepthIsAllFog) {
    const float fog[3] = {0.2f, 0.4f, 0.8f};
    struct Case {
        float near, far;
        // The amount is (depth - near) / (far - near), held between 0 and 1. For 200 to 1200,
        // depth 700 gives 500 / 1000 = 0.5, while 100 would fall below 0 and 5000 would give 4.8.
        float amount[4];  // of the fog, per column
    } cases[] = {
        {200.0f, 1200.0f, {0.0f, 0.5f, 1.0f, 1.0f}},
        // A far plane not beyond the near one fogs nothing but the background.
        {200.0f, 0.0f, {0.0f, 0.0f, 0.0f, 1.0f}},
    };
    std::vector<float> depth(static_cast<size_t>(W * H));
    for (int y = 0; y < H; y++) {
        for (int x = 0; x < W; x++) {
            const int column = x < 40 ? 0 : x < 120 ? 1 : x < 280 ? 2 : 3;
            depth[static_cast<size_t>(y * W + x)] = COLUMN_DEPTHS[column];
        }
    }
    qelRenderSceneLocal& scene = g_renderSceneLocal;
    for (const Case& c : cases) {
        // The fog is drawn over the scene colour, so each case needs a fresh picture; otherwise
        // the second would start from the first one's fogged colours.
        FillScene();
        Upload(scene.GBufferTexture(GBUFFER_DEPTH), depth.data(), W, H);
        std::copy(fog, fog + 3, scene.m_fogColor);
        scene.m_fogNear = c.near;
        scene.m_fogFar = c.far;
        // Has to stand between setting the fields and drawing, since it carries them to the
        // programs.
        scene.UpdateUniforms();
        scene.DrawDeferredFog();
        const std::vector<uint8> after = SceneColor();
        for (int column = 0; column < 4; column++) {
            const int x = COLUMN_X[column], y = 20;
            // The expected colour starts from the background, so the sampled points must not lie
            // on anything else in the picture.
            ASSERT_EQ(ScenePixel(x, y), BACKGROUND);
            const Pixel p = At(after, x, y);
            for (int ch = 0; ch < 3; ch++) {
                // In the second column of the first case red goes from 64 halfway to 51, which is
                // 57.5; the tolerance of 1 takes rounding to either side.
                const float expected = BACKGROUND[ch] + (fog[ch] * 255.0f - BACKGROUND[ch]) * c.amount[column];
                EXPECT_NEAR(p[ch], expected, 1.0f) << "far " << c.far << " column " << column << " channel " << ch;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Emulated, SceneFrameGL, testing::Values(false), gltest::ModeName);
INSTANTIATE_TEST_SUITE_P(Emulated, BaseLightGL, testing::Values(false), gltest::ModeName);
// The fog runs with both values of the parameter, the two suites above with false alone.
INSTANTIATE_TEST_SUITE_P(Modes, DeferredFogGL, testing::Bool(), gltest::ModeName);

}  // namespace sceneFrameTest

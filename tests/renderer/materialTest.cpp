// Materials over real GL: names and blocks, colours and sort classes,
// animated texture sets, sampler units, binding, and the parser's errors.

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <zlib.h>

#include "core/cvar.h"
#include "support/standInGame.h"
#include "renderer/image.h"
#include "renderer/material.h"
#include "renderer/renderResourcesLocal.h"
#include "renderer/rendererGL.h"
#include "rhi/opengl/rhiShaderManagerGL.h"
#include "rhi/opengl/rhiShadersGL.h"
#include "rhi/rhi.h"
#include "rhi/rhiContext.h"
#include "support/recordingSystem.h"

using namespace gltest;
using namespace rendertest;

namespace materialTest {

// The tests write .qmat texts and PNG files into a base directory, load materials by name through
// g_materialManager, and compare the parsed fields with fixed values. Several then call Bind() and
// read back GL state, the material uniform block or the uniforms of the current program. The
// fixture holds a reference to each material it loads, so the raw pointers used in the checks stay
// valid until TearDown(). Texture sets come from a second text that is read during the manager's
// Init(), so a test that changes the sets has to call Init() again. Malformed texts end the
// process, and the death tests check the exit code and message in a child process.
constexpr const char* TEST_QMAT = R"(// materials used by the material tests
material ROCK
{
    sort default
    cull back
    depthtest
    surface_type stone
    sampler "diffuse" 0 "textures/rock.png" { filter nearest wrap repeat }
}

material glass
{
    sort water
    color_diffuse "0.2 0.4 0.6 0.5"
    color_environment "1 0 0"
}

material pane
{
    cull front
    color_diffuse "1 1 1 0.5"
}

material flame
{
    sampler "diffuse" 0 "textures/flame.png" { filter linear }
}

material third
{
    sampler "detail" 2 "textures/rock.png" { wrap mirrored }
    param "uGlow" 1 "0.5"
    param "uSteps" 0 "3"
}

// Keywords are case-sensitive: the two capitalised words are skipped.
material flat
{
    cull back
    blend
    depthtest
    Nodepthmask
    FULLBRIGHT
}

material wide
{
    sampler "diffuse" 4 "textures/rock.png" { }
}
)";

// The set is keyed by the texture a sampler names, here flame.png, which is not itself one of the
// three frames. That difference lets the tests tell the sampler's own texture from frame 0 of the
// set.
constexpr const char* TEXTURE_SETS = R"(// one animated set of three frames
"textures/flame.png"
{
    animated 1
    speed 4
    selectable 1
    texture_1 "textures/flame_1.png"
    texture_2 "textures/flame_2.png"
    texture_3 "textures/flame_3.png"
}
)";

class MaterialGL : public RendererGLTest {
protected:
    // The files have to exist before the two Init() calls, since g_materialManager.Init() already
    // reads textureSetInfo.txt. The render resources come up before the materials, because
    // materials refer to textures, the built-in ones included.
    void SetUp() override {
        RendererGLTest::SetUp();
        m_baseDir.Write("materials/test.qmat", TEST_QMAT);
        m_baseDir.Write("defs/textureSetInfo.txt", TEXTURE_SETS);
        for (const char* name : {"textures/rock.png", "textures/flame.png", "textures/flame_1.png",
                                 "textures/flame_2.png", "textures/flame_3.png"}) {
            WritePNG(name);
        }
        g_pRenderResources->Init();
        g_materialManager.Init();
    }
    // Goes down in the reverse order: the test's own references first, then the manager's
    // materials, and the render resources last, because materials hold references to textures.
    void TearDown() override {
        m_held.clear();
        g_materialManager.Clear();
        g_pRenderResources->Shutdown();
    }

    // Creates the parent directory first, because the name contains a folder. A failed ASSERT_TRUE
    // returns from this helper only; the calling test goes on, marked as failed.
    void WritePNG(const std::string& name) {
        qelImage image(2, 2);
        std::filesystem::create_directories((m_baseDir.Path() / name).parent_path());
        ASSERT_TRUE(image.WritePNGFile(m_baseDir.File(name).c_str()));
    }
    // Checks the result against expectFound and returns what the manager put into the holder,
    // which after a failed load is the default material. The holder is copied into m_held, so the
    // returned raw pointer outlives this call.
    qelMaterial* Load(const char* name, bool expectFound = true) {
        qelRefCountPtr<qelMaterial> holder;
        EXPECT_EQ(g_materialManager.LoadMaterial(holder, name), expectFound) << name;
        m_held.push_back(holder);
        return holder.Get();
    }
    static qelTexture* Texture(const char* name) { return g_renderResourcesLocal.FindTexture(name); }
    // A parameter of the texture bound to the active unit.
    static GLint TexParameter(GLenum name) {
        GLint value = 0;
        qglGetTexParameteriv(GL_TEXTURE_2D, name, &value);
        return value;
    }

    // References that keep loaded materials alive for the whole test. Pointer comparisons between
    // two loads of one name rely on the first object still existing.
    std::vector<qelRefCountPtr<qelMaterial>> m_held;
};
// The single value false runs each test of the suite once. TEST_P bodies do not run at all without
// such an instantiation.
INSTANTIATE_TEST_SUITE_P(Emulated, MaterialGL, testing::Values(false), ModeName);

TEST_P(MaterialGL, NamesFindTheirBlockInAnyLetterCase) {
    qelMaterial* rock = Load("materials/test/rock");
    EXPECT_STREQ(rock->GetName(), "materials/test/rock");
    EXPECT_EQ(Load("materials/test/rock"), rock);
    // m_state collects one bit per feature the block switches on: rock has a cull line, a
    // depthtest line and a sampler on unit 0, and no blend.
    EXPECT_EQ(rock->m_state, static_cast<uint32>(MST_CULL | MST_DEPTH_TEST | MST_SAMPLER0));
    EXPECT_EQ(rock->m_cullFace, static_cast<uint32>(RCM_BACK));
    EXPECT_EQ(rock->m_surfaceType, 3u);
    EXPECT_EQ(rock->m_samplers[0].texture.Get(), Texture("textures/rock.png"));
    EXPECT_EQ(rock->m_samplers[0].wrap, static_cast<uint32>(RTW_REPEAT));
    EXPECT_EQ(rock->m_samplers[0].filter, static_cast<uint32>(RTF_NEAREST));
    // Another name finds the same block but is a material of its own.
    qelMaterial* otherCase = Load("materials/test/Rock");
    EXPECT_NE(otherCase, rock);
    EXPECT_EQ(Load("materials/test/Rock"), otherCase);
    // The pseudo colour depends on the texture's name only, not on the run.
    EXPECT_EQ(rock->m_pseudoColor, Load("materials/test/Rock")->m_pseudoColor);

    DeveloperPrints prints;
    qelMaterial* defaultMaterial = g_materialManager.DefaultMaterial();
    // "x" has no slash, just like "noslash" below, yet it gives the default material without a
    // message. The empty list is checked before the next loads add their prints.
    EXPECT_EQ(Load("x", false), defaultMaterial);
    EXPECT_TRUE(prints.prints.empty());
    EXPECT_EQ(Load("noslash", false), defaultMaterial);
    // With nothing after the last slash there is no block to look for, so the load fails although
    // materials/test.qmat exists.
    EXPECT_EQ(Load("materials/test/", false), defaultMaterial);
    EXPECT_EQ(Load("materials/missing/rock", false), defaultMaterial);
    // A missing block keeps the defaults, silently.
    qelMaterial* none = Load("materials/test/nothing");
    // The file exists here and only the block is absent, which counts as found: Load() expects
    // true, and the result is a material of its own rather than the shared default.
    EXPECT_NE(none, defaultMaterial);
    EXPECT_EQ(none->m_samplerCount, 0u);
    // The first two messages give the whole requested name, the third the file made from the part
    // before the last slash. Comparing the full list also proves that "x" and the missing block
    // printed nothing.
    EXPECT_EQ(prints.prints,
              (std::vector<std::string>{
                  "qelMaterialManager::LoadMaterial: noslash not found, using default material\n",
                  "qelMaterialManager::LoadMaterial: materials/test/ not found, using default material\n",
                  "qelMaterialManager::LoadMaterial: materials/missing.qmat not found, using default material\n"}));
}

TEST_P(MaterialGL, SeeThroughColoursSortLateWithoutDepthWrites) {
    // glass names its sort class, water, and keeps it as 3. pane has no sort line, and its diffuse
    // alpha of 0.5 moves it to class 2. glass gives three environment numbers, so its alpha is 0;
    // pane gives no environment colour and keeps the default alpha of 1.
    const struct {
        const char* name;
        uint32 sort;
        float environmentAlpha;
    } cases[] = {{"materials/test/glass", 3, 0.0f}, {"materials/test/pane", 2, 1.0f}};
    for (const auto& c : cases) {
        qelMaterial* material = Load(c.name);
        EXPECT_EQ(material->m_sort, c.sort) << c.name;
        EXPECT_EQ(material->m_depthMask, 0u) << c.name;
        EXPECT_FLOAT_EQ(material->m_diffuseColor[3], 0.5f) << c.name;
        // Missing numbers of a colour are 0.
        EXPECT_FLOAT_EQ(material->m_environmentColor[3], c.environmentAlpha) << c.name;
    }
}

TEST_P(MaterialGL, AnimatedSetsShowAFrameEveryFrameTime) {
    qelMaterial* flame = Load("materials/test/flame");
    EXPECT_EQ(flame->m_flags, static_cast<uint32>(MTF_ANIMATED | MTF_SELECTABLE));
    // The frame time is the set's speed times 30 ms: 4 x 30 = 120.
    EXPECT_EQ(flame->m_frameTime, 120);
    ASSERT_EQ(flame->m_frames.Length(), 3u);
    qelTexture* own = Texture("textures/flame.png");
    // The second argument is a fixed frame, and -1 asks for none. Before the first update the
    // animated material still shows the texture its sampler names.
    EXPECT_EQ(flame->SamplerTexture(0, -1), own);

    const int32 start = flame->m_nextFrameTime;
    // A frame changes only when the time is past m_nextFrameTime, not equal to it, and the next
    // change is then set to the current time plus 120. The update at start + 1 therefore sets
    // start + 121, where nothing happens yet; start + 122 moves on and sets start + 242, so start
    // + 243 wraps to frame 0. While m_currentFrame is 0 the sampler's own texture shows, not
    // flame_1.png.
    const struct {
        int32 at, frame;
        const char* texture;
    } steps[] = {{start, 0, "textures/flame.png"},
                 {start + 1, 1, "textures/flame_2.png"},
                 {start + 100, 1, "textures/flame_2.png"},
                 {start + 121, 1, "textures/flame_2.png"},
                 {start + 122, 2, "textures/flame_3.png"},
                 {start + 243, 0, "textures/flame.png"}};
    for (const auto& step : steps) {
        flame->UpdateAnimation(step.at);
        EXPECT_EQ(flame->m_currentFrame, step.frame) << step.at - start;
        EXPECT_EQ(flame->SamplerTexture(0, -1), Texture(step.texture)) << step.at - start;
    }
    // A fixed frame asked for by the caller wins; one past the frames does not.
    EXPECT_EQ(flame->SamplerTexture(0, 0), Texture("textures/flame_1.png"));
    // A fixed frame indexes m_frames directly, so 0 gave flame_1.png even though the animation's
    // own frame 0 shows flame.png. The valid range is 0 to 2; 3 gives the same texture as -1 does
    // after the last step.
    EXPECT_EQ(flame->SamplerTexture(0, 2), Texture("textures/flame_3.png"));
    EXPECT_EQ(flame->SamplerTexture(0, 3), Texture("textures/flame.png"));
}

// Frame times count milliseconds in 32 bits: the slowest speed a set may
// have still animates, its next frame held at the end of the clock.
TEST_P(MaterialGL, TheSlowestSpeedHoldsItsNextFrameAtTheEndOfTheClock) {
    // A texture of its own: the sets read stay for the test program's run.
    WritePNG("textures/snail.png");
    m_baseDir.Write("materials/slow.qmat", "material snail { sampler \"diffuse\" 0 \"textures/snail.png\" { } }\n");
    // 71582788 x 30 = 2147483640, only 7 below the largest signed 32-bit value, so one more step
    // of speed would no longer fit.
    m_baseDir.Write("defs/textureSetInfo.txt",
                    "\"textures/snail.png\" { animated 1 speed 71582788 texture_1 \"textures/flame_1.png\" }\n");
    // SetUp() has already called Init() once; this second call reads the set that was just
    // written.
    g_materialManager.Init();
    qelMaterial* snail = Load("materials/slow/snail");
    EXPECT_EQ(snail->m_frameTime, 2147483640);
    // With the next change due at 0, the update at 1000 is late and must advance. 1000 +
    // 2147483640 would pass 2147483647 by 993, so the sum is held at that maximum instead of
    // wrapping to a negative time.
    snail->m_nextFrameTime = 0;
    snail->UpdateAnimation(1000);
    EXPECT_EQ(snail->m_currentFrame, 0);  // one frame: back to the first
    EXPECT_EQ(snail->m_nextFrameTime, 2147483647);
}

TEST_P(MaterialGL, SamplerUnitsAndBinding) {
    qelMaterial* rock = Load("materials/test/rock");  // loads the texture with repeat and nearest
    qelMaterial* third = Load("materials/test/third");
    // third has no cull, blend or depthtest line, so none of the bits those words set for flat,
    // 0x43, appear here.
    EXPECT_EQ(third->m_state, 0x10u);
    // The count is the highest unit used plus one, not the number of sampler lines: a single
    // sampler on unit 2 makes three records, and records 0 and 1 fall back to the default texture.
    EXPECT_EQ(third->m_samplerCount, 3u);
    EXPECT_EQ(third->m_samplers[2].wrap, static_cast<uint32>(RTW_MIRRORED));
    qelTexture* defaultTexture = g_renderResourcesLocal.m_builtIns[qelRenderResourcesLocal::BT_DEFAULT].Get();
    EXPECT_EQ(third->SamplerTexture(0, -1), defaultTexture);
    EXPECT_EQ(third->SamplerTexture(2, -1), Texture("textures/rock.png"));

    // Records 0 and 1 (both unit 0) bind the default texture, record 2 its own on unit 2.
    third->Bind();
    // Bind() leaves unit 0 active although it also bound unit 2, so the binding query on the next
    // line answers for unit 0.
    EXPECT_EQ(Integer(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
    EXPECT_EQ(static_cast<uint32>(Integer(GL_TEXTURE_BINDING_2D)), defaultTexture->m_pTexture->m_texid);
    // GL_TEXTURE_BINDING_2D and the texture parameters are answered for the active unit, so unit 2
    // has to be selected before its texture can be inspected.
    State().SetActiveTextureUnit(2);
    EXPECT_EQ(static_cast<uint32>(Integer(GL_TEXTURE_BINDING_2D)),
              Texture("textures/rock.png")->m_pTexture->m_texid);
    // Binding applies each record's own wrap and filter to the shared texture.
    EXPECT_EQ(TexParameter(GL_TEXTURE_WRAP_S), GL_MIRRORED_REPEAT);
    // third names no filter and gets linear, although rock loaded the same texture with nearest.
    EXPECT_EQ(TexParameter(GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    State().SetActiveTextureUnit(0);
    // Both materials share one texture object, so third's mirrored wrap is still set on it when
    // rock binds. rock has to write its own values again to get repeat and nearest back.
    rock->Bind();
    EXPECT_EQ(TexParameter(GL_TEXTURE_WRAP_S), GL_REPEAT);
    EXPECT_EQ(TexParameter(GL_TEXTURE_MAG_FILTER), GL_NEAREST);

    // The colours reach the material block while the default program is current.
    qelMaterial* glass = Load("materials/test/glass");
    glass->Bind();
    const std::vector<uint8> bytes = BlockBytes(g_materialParamsBlock);
    float diffuse[4];
    // The diffuse colour fills the first 16 bytes of the block, as four floats in the order red,
    // green, blue, alpha.
    std::memcpy(diffuse, bytes.data(), sizeof(diffuse));
    EXPECT_FLOAT_EQ(diffuse[1], 0.4f);
    EXPECT_FLOAT_EQ(diffuse[3], 0.5f);
    // Without a current program the uniforms are left alone.
    g_rhiShaderManagerGL.SetCurrent(nullptr, 0);
    Load("materials/test/pane")->Bind();
    // pane's diffuse colour is 1 1 1 0.5, which differs from glass's 0.2 0.4 0.6 0.5, so a write
    // to the block would change these bytes.
    EXPECT_EQ(BlockBytes(g_materialParamsBlock), bytes);
    g_rhiShaderManagerGL.BindDefaultShader();

    // A unit beyond the four records refuses the block.
    RecordingSystem system;
    // Records exist for units 0 to 3 and wide asks for unit 4. The load reports failure, hands out
    // the default material and logs a single warning.
    EXPECT_EQ(Load("materials/test/wide", false), g_materialManager.DefaultMaterial());
    ASSERT_EQ(system.Warnings().size(), 1u);
    EXPECT_NE(system.Warnings()[0].find("materials/test/wide"), std::string::npos);
    // A refused block leaves no entry under its name, so a later search cannot return a
    // half-parsed material.
    EXPECT_EQ(g_materialManager.FindMaterial("materials/test/wide"), nullptr);
}

// A context that answers only the anisotropy question, for parsing.
class AnisotropyContext : public qelRHIContext {
public:
    explicit AnisotropyContext(bool supported) : m_bSupported(supported) {}
    void Init() override {}
    void NoOp() override {}
    bool SupportsAnisotropy() override { return m_bSupported; }

private:
    bool m_bSupported;
};

TEST_P(MaterialGL, AnisotropicFilteringNeedsTheContextsSupport) {
    m_baseDir.Write("materials/filters.qmat",
              "material sharp { sampler \"diffuse\" 0 \"textures/rock.png\" { filter linear_anisotropic } }\n");
    // The context pointer is global, so the original is kept and put back after each load.
    qelRHIContext* saved = qelRHI::cCtx;
    // The two spellings find the same block but make separate materials, so the second load parses
    // the text again under the other answer. Repeating one spelling would return the first
    // material with its filter already chosen.
    const struct {
        const char* name;
        bool supported;
        uint32 filter;
    } cases[] = {{"materials/filters/sharp", true, 4}, {"materials/filters/SHARP", false, 1}};
    for (const auto& c : cases) {
        AnisotropyContext context(c.supported);
        qelRHI::cCtx = &context;
        qelMaterial* material = Load(c.name);
        // Restored before the check and before the loop body ends, because context is a local
        // object and the global pointer must not outlive it.
        qelRHI::cCtx = saved;
        EXPECT_EQ(material->m_samplers[0].filter, c.filter) << c.name;
    }
}

TEST_P(MaterialGL, RenderStateFollowsTheMaterial) {
    // In an order where each row changes what the one before set.
    const struct {
        const char* name;
        GLint blend, cull, face;
    } cases[] = {{"materials/test/flat", 1, 1, GL_BACK},
                 {"materials/test/pane", 0, 1, GL_FRONT},
                 {"materials/test/glass", 1, 0, 0},  // blended by its environment alpha of 0
                 {"materials/test/nothing", 0, 0, 0}};
    for (const auto& c : cases) {
        Load(c.name)->Bind();
        // pane's diffuse alpha of 0.5 changes its sort class and depth mask, yet blending stays
        // off, since its environment alpha is 1 and it has no blend line.
        EXPECT_EQ(Integer(GL_BLEND), c.blend) << c.name;
        EXPECT_EQ(Integer(GL_CULL_FACE), c.cull) << c.name;
        // GL keeps the last face mode while culling is disabled, so the mode says something about
        // the material only when culling is on.
        if (c.cull) {
            EXPECT_EQ(Integer(GL_CULL_FACE_MODE), c.face) << c.name;
        }
    }
}

TEST_P(MaterialGL, WithoutTexturesThePseudoColourIsTheChecksumOfTheSettings) {
    qelMaterial* flat = Load("materials/test/flat");
    // Every reset takes the next serial number.
    EXPECT_EQ(Load("materials/test/glass")->m_serial, flat->m_serial + 1);
    // Three words set three bits: blend, cull and depthtest together give 0x40 + 0x02 + 0x01. The
    // depth mask of 1 and the flags of 0 below show that the capitalised Nodepthmask and
    // FULLBRIGHT had no effect.
    EXPECT_EQ(flat->m_state, 0x43u);
    EXPECT_EQ(flat->m_cullFace, 2u);
    EXPECT_EQ(flat->m_depthMask, 1u);
    EXPECT_EQ(flat->m_flags, 0u);
    // CRC-32 of each value's four bytes (low byte first), by zlib.
    const auto crc = [](uint32 value) {
        // The bytes are split out by shifts, so the expected checksum is the same on a host of
        // either byte order.
        const Bytef bytes[4] = {static_cast<Bytef>(value), static_cast<Bytef>(value >> 8),
                                static_cast<Bytef>(value >> 16), static_cast<Bytef>(value >> 24)};
        return static_cast<uint32>(crc32(0, bytes, 4));
    };
    // 2 and 0x43 are the cull face and state checked above. XOR makes the order of the values
    // irrelevant, and two equal values would cancel each other out.
    EXPECT_EQ(flat->m_pseudoColor, crc(1) ^ crc(2) ^ crc(0x43));
}

// A program that reads the cheat's switch and the material's parameters, so
// that each has a location.
constexpr const char* MATERIAL_SHADER = R"(#ifdef SHADER_VERTEX
#include "uniformBlocks.inc"
var_in vec3 attrib0;
void main() { gl_Position = vec4(attrib0, 1.0); }
#endif
#ifdef SHADER_PIXEL
#include "uniformBlocks.inc"
uniform int uPseduoColor;
uniform int uReflective;
uniform int uSteps;
uniform float uGlow;
var_out vec4 fragColor;
void main() { fragColor = uDiffuseColor * float(uPseduoColor + uReflective + uSteps + 1) * uGlow; }
#endif
)";

// A game whose cheat bits the test sets, installed for the guard's life.
class ScopedCheatGame : public ScopedGame<> {
public:
    // The base class is constructed first, so the game already exists when its bits are set.
    // Bind() looks at the bits when it runs, so the guard has to be alive around the call.
    explicit ScopedCheatGame(uint32 cheats) { (*this)->m_cheatFlags = cheats; }
};

// The program above, compiled and linked.
class MaterialProgramGL : public MaterialGL {
protected:
    // Writes the source before asking for it, since the manager finds the file by its name without
    // the extension. If linking fails, the captured log becomes the failure message. The caller
    // still has to bind the program.
    qelRHIShaderGL* Program() {
        m_baseDir.Write("progs/materialTest.shader", MATERIAL_SHADER);
        auto* shader = static_cast<qelRHIShaderGL*>(g_rhiShaderManagerGL.FindShader("progs/materialTest"));
        EXPECT_TRUE(shader->IsLinked()) << m_system.All();
        return shader;
    }
};
INSTANTIATE_TEST_SUITE_P(Emulated, MaterialProgramGL, testing::Values(false), ModeName);

TEST_P(MaterialProgramGL, ShaderParametersReachTheCurrentProgram) {
    qelRHIShaderGL* shader = Program();
    shader->Bind();
    // third does not mention uReflective, so a value other than 0 is planted first; otherwise the
    // 0 expected after Bind() could simply be the uniform's initial value.
    shader->SetInt("uReflective", 5);
    Load("materials/test/third")->Bind();
    EXPECT_EQ(UniformInt(shader, "uReflective"), 0);
    // The number after a param's name picks its type: 0 sends uSteps as an integer, 1 sends uGlow
    // as a float.
    EXPECT_EQ(UniformInt(shader, "uSteps"), 3);
    EXPECT_FLOAT_EQ(UniformFloat(shader, "uGlow"), 0.5f);
    g_rhiShaderManagerGL.BindDefaultShader();
}

TEST_P(MaterialProgramGL, PseudoColourCheatShadesFlatInTheMaterialsOwnColour) {
    qelRHIShaderGL* shader = Program();
    // The uniform is looked up by exact spelling, so this odd name has to match the shader text
    // and the parameter of the built-in _supersor_red.
    auto switchValue = [&] { return UniformInt(shader, "uPseduoColor"); };
    auto diffuse = [] {
        float color[4];
        std::memcpy(color, BlockBytes(g_materialParamsBlock).data(), sizeof(color));
        return std::vector<float>(color, color + 4);
    };
    qelMaterial* rock = Load("materials/test/ROCK");
    const uint32 rockTexture = Texture("textures/rock.png")->m_pTexture->m_texid;
    const uint32 whiteTexture =
        g_renderResourcesLocal.m_builtIns[qelRenderResourcesLocal::BT_WHITE]->m_pTexture->m_texid;
    // If both names led to the same texture object, the binding checks below could not tell the
    // two modes apart.
    ASSERT_NE(rockTexture, whiteTexture);

    shader->Bind();
    {
        ScopedCheatGame game(CHEAT_BIGHEADS | CHEAT_DARKCITY);  // other bits change nothing here
        rock->Bind();
        EXPECT_EQ(static_cast<uint32>(Integer(GL_TEXTURE_BINDING_2D)), rockTexture);
        // rock sets no diffuse colour, so the block holds the default, white with alpha 1.
        EXPECT_EQ(diffuse(), (std::vector<float>{1.0f, 1.0f, 1.0f, 1.0f}));
        EXPECT_EQ(switchValue(), 0);
    }
    {
        // The earlier guard has ended with its scope, so only this game's bits count. The same
        // material object is bound again, which shows that the cheat is applied at bind time and
        // needs no reload.
        ScopedCheatGame game(CHEAT_PSEUDOCOLOR);
        rock->Bind();
        EXPECT_EQ(static_cast<uint32>(Integer(GL_TEXTURE_BINDING_2D)), whiteTexture);
        // Red from the lowest byte of the material's colour word, then green, then blue.
        const uint32 word = rock->m_pseudoColor;
        ASSERT_NE(word & 0xffffff, 0xffffffu);  // else the colour could not show the replacement
        // For a word of 0x00204080 the result would be 128/255, 64/255 and 32/255, about 0.50,
        // 0.25 and 0.13. The top byte is not used, and alpha is fixed at 1.
        const std::vector<float> expected = {(word & 0xff) / 255.0f, ((word >> 8) & 0xff) / 255.0f,
                                             ((word >> 16) & 0xff) / 255.0f, 1.0f};
        EXPECT_EQ(diffuse(), expected);
        EXPECT_EQ(switchValue(), 1);
        // -1 lies outside the range of a colour, so a component that GetPseudoColor() failed to
        // write would show.
        float rgb[3] = {-1.0f, -1.0f, -1.0f};
        rock->GetPseudoColor(rgb);
        EXPECT_EQ(std::vector<float>(rgb, rgb + 3), std::vector<float>(expected.begin(), expected.begin() + 3));
    }
    g_rhiShaderManagerGL.BindDefaultShader();
}

TEST_P(MaterialGL, BuiltInsComeFromTheirTexts) {
    // The built-ins exist as soon as the manager's Init() in SetUp() has run; they are found by
    // plain name, with no file and no load.
    qelMaterial* whiteAlpha = g_materialManager.FindMaterial("_whiteAlpha");
    ASSERT_NE(whiteAlpha, nullptr);
    EXPECT_EQ(whiteAlpha->m_sort, 2u);
    EXPECT_EQ(whiteAlpha->m_depthMask, 0u);
    EXPECT_EQ(whiteAlpha->m_alphaFunc, 1);
    EXPECT_FLOAT_EQ(whiteAlpha->m_alphaMask, 0.01f);
    EXPECT_EQ(whiteAlpha->m_state, static_cast<uint32>(MST_BLEND | MST_CULL | MST_ALPHA_TEST | MST_DEPTH_TEST |
                                                       MST_SAMPLER0));
    qelMaterial* red = g_materialManager.FindMaterial("_supersor_red");
    ASSERT_NE(red, nullptr);
    ASSERT_EQ(red->m_params.Length(), 1u);
    EXPECT_STREQ(red->m_params[0].name.c_str(), "uPseduoColor");
    EXPECT_EQ(red->m_samplers[0].texture.Get(), Texture("_white"));
    EXPECT_EQ(red->m_samplers[0].filter, static_cast<uint32>(RTF_NEAREST));

    // Shutdown lets go of the first three only; nothing else holds them here.
    g_materialManager.Shutdown();
    for (const char* name : {"_default", "_white", "_whiteAlpha"}) {
        EXPECT_EQ(g_materialManager.FindMaterial(name), nullptr) << name;
    }
    // These five can still be found after Shutdown(), so code that needs them gone cannot rely on
    // that call alone.
    for (const char* name :
         {"_wireframe", "_wireframe_selected", "_supersor_white", "_supersor_red", "_supersor_black"}) {
        EXPECT_NE(g_materialManager.FindMaterial(name), nullptr) << name;
    }
}

using MaterialDeathTest = MaterialGL;
// The alias forms a suite of its own, so it needs its own instantiation. GoogleTest runs suites
// whose names end in DeathTest before the others.
INSTANTIATE_TEST_SUITE_P(Emulated, MaterialDeathTest, testing::Values(false), ModeName);

TEST_P(MaterialDeathTest, SyntaxErrorsInABlockAreFatal) {
    // The messages are regular expressions, hence the escaped dots and braces. In the first case
    // the reported position, 21, lies just behind the 20 characters of "material broken sort", the
    // word found in place of the brace.
    const struct {
        const char* block;
        const char* message;
    } cases[] = {
        {"material broken sort default\n", "bad\\.qmat : Expected \\{, but found: sort .*\n\\(line = 1, pos = 21\\)"},
        {"material broken { sampler \"diffuse\" one \"textures/rock.png\" { } }\n", "bad\\.qmat : one is not a number"},
        {"material broken { sampler \"diffuse\" 0 \"textures/rock.png\" filter nearest }\n",
         "bad\\.qmat : Expected \\{, but found: filter"},
        // An unknown word is skipped, and the string after it is no keyword.
        {"material broken { sort default shiny \"very\" }\n", "bad\\.qmat : qelMaterial::Parse - Unknown token: very"},
    };
    for (const auto& c : cases) {
        // Each round overwrites the same file. The load itself runs in a child process, so the
        // parent's manager keeps nothing from one round to the next.
        m_baseDir.Write("materials/bad.qmat", c.block);
        qelRefCountPtr<qelMaterial> holder;
        EXPECT_EXIT(g_materialManager.LoadMaterial(holder, "materials/bad/broken"), testing::ExitedWithCode(1),
                    c.message)
            << c.block;
    }
}

// A speed whose frame time (x 30 ms) leaves 32 bits is refused where it is
// written, before any material uses it.
TEST_P(MaterialDeathTest, ASpeedBeyondTheFrameTimesRangeIsTheParsersError) {
    // 71582789 x 30 = 2147483670 is 23 too large, and its negative falls below the lowest 32-bit
    // value. 2147483647 fits as written but not once multiplied, and 99999999999 does not fit even
    // as written.
    for (const char* speed : {"2147483647", "71582789", "-71582789", "99999999999"}) {
        m_baseDir.Write("defs/textureSetInfo.txt",
                        "\"textures/rock.png\"\n{\n    animated 1\n    speed " + std::string(speed) + "\n}\n");
        EXPECT_EXIT(g_materialManager.Init(), testing::ExitedWithCode(1),
                    "textureSetInfo\\.txt : speed " + std::string(speed) +
                        " of texture set textures/rock\\.png is out of range \\(-71582788 to 71582788\\)\n"
                        "\\(line = 5")
            << speed;
    }
}

}  // namespace materialTest

// The OpenGL shader manager against a real context: start-up, defines and
// version lines, compiling from ".shader" files of the package file system,
// the fallback to the default program, link failures and their logs,
// binding, clip planes, uniform block bindings and reloading.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/cmd.h"
#include "core/cvar.h"
#include "core/parser.h"
#include "rhi/glDrawUtil.h"
#include "rhi/opengl/rhiOpenGLBuffers.h"
#include "rhi/rhi.h"
#include "support/glHook.h"

using namespace gltest;

namespace shaderGLTest {

// Drives the shader manager from source text to pixels: sources are written into a package folder,
// found by name, compiled, linked, bound and drawn with, and the outcome is read back from the
// frame, from GL and from the recorded messages. The fixture gives each test a folder of its own
// and forgets its shaders before the base tear-down, because the manager is a global shared by the
// tests. The parameterised suites choose between real uniform blocks and their emulation. Where
// calls are counted or driver answers are faked, a hook replaces one GL entry point for as long as
// it is in scope.
constexpr const char* SOLID_SHADER = R"(// A flat colour, clipped by plane 0.
#ifdef SHADER_VERTEX
uniform vec4 uClipPlane0;
var_in vec3 attrib0;
void main() {
    gl_Position = vec4(attrib0, 1.0);
    gl_ClipDistance[0] = dot(gl_Position, uClipPlane0);
}
#endif
#ifdef SHADER_PIXEL
uniform vec4 uColor;
var_out vec4 fragColor;
void main() {
    fragColor = uColor;
}
#endif
)";

// The vertex half is valid and the pixel half is not, so the source is found but the program
// cannot link. That is a different path from a missing file, which falls back to the default
// program.
constexpr const char* BROKEN_SHADER = R"(#ifdef SHADER_VERTEX
void main() { gl_Position = vec4(0.0); }
#endif
#ifdef SHADER_PIXEL
void main() { this is not a shader; }
#endif
)";

// Reads the blocks Q and S (uniform buffers), or S alone.
constexpr const char* BLOCKS_SHADER = R"(#ifdef SHADER_VERTEX
var_in vec3 attrib0;
void main() { gl_Position = vec4(attrib0, 1.0); }
#endif
#ifdef SHADER_PIXEL
#ifndef ONLY_S
layout(std140) uniform BlockQ { vec4 uQ; };
#endif
layout(std140) uniform BlockS { vec4 uS; };
var_out vec4 fragColor;
void main() {
#ifdef ONLY_S
    fragColor = uS;
#else
    fragColor = uQ + uS;
#endif
}
#endif
)";

// Stands in for the context when define lists are built, so vendor and uniform-buffer support can
// be set freely without any GL calls.
class FakeContext : public qelRHIContext {
public:
    void Init() override {}
    void NoOp() override {}
    bool SupportsUniformBuffers() override { return uniformBuffers; }
    bool IsATI() override { return ati; }
    bool IsNVIDIA() override { return nvidia; }

    bool uniformBuffers = true;
    bool ati = false;
    bool nvidia = false;
};

// Lines must match in full, including a trailing newline where the message has one.
int CountOf(const std::vector<std::string>& lines, const std::string& line) {
    int count = 0;
    for (const std::string& l : lines) count += l == line ? 1 : 0;
    return count;
}

// Shaders live as long as the process unless deleted: every test names its
// own, in a folder of its own, and deletes them with the folder.
class ShaderGLTest : public DrawGLTest {
protected:
    void SetUp() override {
        // The counter is shared by all tests of the process, so folders run progs/t1/, progs/t2/
        // and so on, and no shader name comes up twice.
        static int s_testNumber = 0;
        m_folder = "progs/t" + std::to_string(++s_testNumber) + "/";
        Write("solid", SOLID_SHADER);
        Write("broken", BROKEN_SHADER);
        Write("blocksQS", BLOCKS_SHADER);
        // The define goes in front of the same text, which then declares BlockS alone.
        Write("blocksS", std::string("#define ONLY_S\n") + BLOCKS_SHADER);
        DrawGLTest::SetUp();
    }

    void TearDown() override {
        // The shaders are deleted before the base class tears down what it set up, the reverse of
        // the order in SetUp.
        ForgetShaders(m_folder);
        DrawGLTest::TearDown();
    }

    std::string m_folder;

    std::string Name(const char* name) const { return m_folder + name; }
    // The file carries the ".shader" ending but the name given to FindShader does not; the manager
    // adds it when looking for the source.
    void Write(const char* name, const std::string& text) const { m_baseDir.Write(Name(name) + ".shader", text); }
    qelRHIShaderGL* Find(const char* name) {
        return static_cast<qelRHIShaderGL*>(Manager().FindShader(Name(name).c_str()));
    }

    static qelRHIShaderManagerGL& Manager() { return g_rhiShaderManagerGL; }
    qelRHIShaderGL* Default() { return static_cast<qelRHIShaderGL*>(Manager().DefaultShader()); }
};

using ShaderModes = ShaderGLTest;
// The parameter is true for real uniform blocks and false for emulated ones, so every ShaderModes
// test runs twice.
INSTANTIATE_TEST_SUITE_P(BothModes, ShaderModes, testing::Bool(), ModeName);

class ShaderUniformBuffers : public ShaderGLTest {};
// Binding points are a matter of real uniform blocks, so this suite runs with the parameter true
// only.
INSTANTIATE_TEST_SUITE_P(Real, ShaderUniformBuffers, testing::Values(true), ModeName);

// The number is major * 100 plus the digits after the dot read as an integer, so "4.50" gives 450
// but "4.6" gives 406. Text after the digits is ignored, and null gives 0. In these cases,
// versions from 330 up get the 330 line and lower ones the 130 line.
TEST(ShaderManagerGL, VersionNumbersAndLines) {
    struct Case {
        const char* text;
        int32 version;
        const char* line;
    } cases[] = {{"4.50 (Core Profile) Mesa 22.3.6", 450, "#version 330\n"},
                 {"4.60 NVIDIA", 460, "#version 330\n"},
                 {"3.30", 330, "#version 330\n"},
                 {"1.50", 150, "#version 130\n"},
                 {"1.40", 140, "#version 130\n"},
                 {"4.6", 406, "#version 330\n"},
                 {nullptr, 0, "#version 130\n"}};
    for (const Case& c : cases) {
        const int32 version = qelRHIShaderManagerGL::ParseGLSLVersion(c.text);
        // Streaming a null char pointer is undefined, so the null case is printed as a word.
        EXPECT_EQ(version, c.version) << (c.text ? c.text : "null");
        EXPECT_STREQ(qelShaderObj::VersionLine(version), c.line) << version;
        // Both lines have the same length: 8 characters for "#version", a space, three digits and
        // the newline make 13.
        EXPECT_EQ(std::strlen(qelShaderObj::VersionLine(version)), 13u);
    }
}

// The order within a list is fixed: stage, language version, uniform-block emulation, then vendor.
// Stage 0 is the vertex shader and 1 the pixel shader.
TEST(ShaderManagerGL, DefineLists) {
    FakeContext context;
    context.nvidia = true;
    EXPECT_STREQ(qelRHIShaderManagerGL::BuildDefines(1, 450, context).c_str(), "SHADER_PIXEL GLSL_VERSION=450 NVIDIA");
    context.uniformBuffers = false;
    EXPECT_STREQ(qelRHIShaderManagerGL::BuildDefines(0, 460, context).c_str(),
                 "SHADER_VERTEX GLSL_VERSION=460 EMULATE_UNIFORM_BUFFERS NVIDIA");
    // The nvidia flag is still set here, yet only AMD appears: the ATI answer takes precedence and
    // at most one vendor is named.
    context.ati = true;
    EXPECT_STREQ(qelRHIShaderManagerGL::BuildDefines(0, 150, context).c_str(),
                 "SHADER_VERTEX GLSL_VERSION=150 EMULATE_UNIFORM_BUFFERS AMD");
    // A fresh object restores the defaults: uniform buffers supported and no vendor.
    context = FakeContext();
    EXPECT_STREQ(qelRHIShaderManagerGL::BuildDefines(1, 330, context).c_str(), "SHADER_PIXEL GLSL_VERSION=330");
}

// The hash runs h = h * 65599 + c over the characters, and its low 11 bits pick one of 2048
// buckets. For "ab", 6363201 & 2047 is 65.
TEST(ShaderManagerGL, BucketFollowsTheNameHash) {
    EXPECT_EQ(qelRHIShaderManagerGL::Bucket(""), 0u);
    // h = 'a' = 97; h = 97 * 65599 + 'b' = 6363201.
    EXPECT_EQ(qelRHIShaderManagerGL::Bucket("ab"), 6363201u & 2047u);
    // Bytes above 127 count as negative.
    EXPECT_EQ(qelRHIShaderManagerGL::Bucket("\xff"), 0xFFFFFFFFu & 2047u);
}

// A manager that was never started has no default shader, and a reload must neither fail nor
// create one.
TEST(ShaderManagerGL, ReloadBeforeStartUpDoesNothing) {
    qelRHIShaderManagerGL manager;
    manager.ReloadShaders();
    EXPECT_EQ(manager.DefaultShader(), nullptr);
}

TEST_P(ShaderModes, StartUpLoadsTheDefaultShader) {
    const std::string all = m_system.All();
    const std::string line = std::string("GL_SHADING_LANGUAGE_VERSION: ") + Manager().GLSLVersionText() + "\n";
    EXPECT_NE(all.find(line), std::string::npos) << all;
    EXPECT_GE(Manager().GLSLVersion(), 330);
    EXPECT_EQ(Manager().GLSLVersion(), qelRHIShaderManagerGL::ParseGLSLVersion(Manager().GLSLVersionText()));

    qelRHIShaderGL* shader = Default();
    // The checks below dereference the shader, so a null one has to end the test here.
    ASSERT_NE(shader, nullptr);
    EXPECT_STREQ(shader->GetName(), "_default");
    EXPECT_TRUE(shader->IsLinked());
    EXPECT_EQ(shader->m_bLinkFailed, 0);
    EXPECT_STREQ(shader->m_vertexSource.c_str(), "progs/default.shader");
    EXPECT_STREQ(shader->m_pixelSource.c_str(), "progs/default.shader");
    // The shader is looked up directly in the list of its name's bucket, which shows that it was
    // filed where FindShader will search.
    EXPECT_EQ(qelResourceList::Find(Manager().BucketHead(qelRHIShaderManagerGL::Bucket("_default")), "_default"),
              shader);
    EXPECT_EQ(Manager().FindShader("_default"), shader);
    EXPECT_NE(shader->m_locations[qelRHIShaderGL::LOC_TEX0], -1);
    // GL reports -1 for a uniform the program does not use, so this shows that the default shader
    // samples one texture only.
    EXPECT_EQ(shader->m_locations[qelRHIShaderGL::LOC_TEX0 + 1], -1);
    // Leaving out the first letter matches both "Shader" and "shader".
    for (const std::string& warning : m_system.Warnings()) {
        EXPECT_EQ(warning.find("hader"), std::string::npos) << warning;
    }
}

TEST_P(ShaderModes, StartUpLeavesNoProgramInUse) {
    // A fresh start-up, without the fixture's bind of the default shader.
    qelRHI::Init();
    // The current shader is already the default one while the recorded program is still 0. Bind
    // must go by the program, or the first bind would be taken for a repeat and GL would be left
    // with no program in use.
    EXPECT_EQ(Manager().CurrentProgram(), 0u);
    EXPECT_EQ(Manager().CurrentShader(), Manager().DefaultShader());
    EXPECT_EQ(Integer(GL_CURRENT_PROGRAM), 0);
    // The next bind of the default shader reaches the driver.
    EXPECT_FALSE(Default()->Bind());
    EXPECT_EQ(Integer(GL_CURRENT_PROGRAM), static_cast<GLint>(Default()->m_program));
}

TEST_P(ShaderModes, SourcesAreTranslatedTokenByToken) {
    // "var_input" begins with "var_in" but is a different token and must stay as it is. The double
    // space, the tab, the swizzle and the exponent check that everything between the replaced
    // words survives.
    const std::string source =
        "var_in vec3 attrib0;\nvar_out  vec4 vColor;\n\tvar_input = texture(uTex0, v.xy * 2.0 - 1.0) + 1e30;\n";
    const std::string expected =
        "in vec3 attrib0;\nout  vec4 vColor;\n\tvar_input = texture(uTex0, v.xy * 2.0 - 1.0) + 1e30;\n";
    // The buffer has room for the terminator, but the length handed to the parser leaves it out.
    char* text = static_cast<char*>(QEL_MALLOC(source.size() + 1, g_tagStatic));
    std::memcpy(text, source.c_str(), source.size() + 1);
    qelLexer* lexer = g_parser.OpenBuffer("test.shader", text, static_cast<int32>(source.size()));
    // The translation reads from the open lexer, so the parser is closed only afterwards.
    const qelStr translated = qelShaderObj::TranslateSource(lexer);
    g_parser.Close();
    EXPECT_STREQ(translated.c_str(), expected.c_str());
}

TEST_P(ShaderModes, ShaderFromItsFileIsCompiledOnce) {
    qelRHIShaderGL* solid = Find("solid");
    ASSERT_NE(solid, nullptr);
    EXPECT_TRUE(solid->IsLinked()) << m_system.All();
    EXPECT_NE(solid->m_program, Default()->m_program);
    EXPECT_EQ(solid->m_vertexSource.c_str(), Name("solid") + ".shader");
    EXPECT_NE(solid->m_locations[qelRHIShaderGL::LOC_CLIP_PLANE0], -1);
    // A second compilation would normally produce a new shader object, so an unchanged handle
    // after the next Find shows that the first result was reused.
    const uint32 vertexShader = solid->m_vertexShader;
    EXPECT_EQ(Find("solid"), solid);
    EXPECT_EQ(solid->m_vertexShader, vertexShader);

    // It draws: a flat colour over the left half.
    solid->Bind();
    const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    solid->SetVec4("uColor", green);
    // The quad's vertices are red but this shader writes uColor, so a green pixel proves that the
    // solid program did the drawing. The quad spans x from -1 to 0, so column 10 is covered and
    // column W - 10 keeps the clear colour.
    DrawClientQuad(Quad(-1, -1, 0, 1, RED));
    const std::vector<uint8> pixels = ReadViewport();
    EXPECT_EQ(At(pixels, W, 10, 10), GREEN);
    EXPECT_EQ(At(pixels, W, W - 10, 10), BLACK);
}

TEST_P(ShaderModes, MissingSourceWarnsOnceAndSharesTheDefaultProgram) {
    // Earlier messages are dropped so that the counts below cover this shader alone.
    m_system.Forget();
    qelRHIShaderGL* missing = Find("missing");
    const std::string warning = "qelRHIShaderManagerGL::Compile: " + Name("missing") + ".shader not found\n";
    EXPECT_EQ(CountOf(m_system.Warnings(), warning), 1) << m_system.All();
    // A shader without a source borrows the default shader's GL objects, so it counts as linked
    // and can be bound like any other.
    EXPECT_TRUE(missing->SharesObjects());
    EXPECT_EQ(missing->m_program, Default()->m_program);
    EXPECT_TRUE(missing->IsLinked());
    // The failed lookup is remembered: asking again returns the same object without searching for
    // the file or warning a second time.
    EXPECT_EQ(Find("missing"), missing);
    EXPECT_EQ(CountOf(m_system.Warnings(), warning), 1);
    // Names differing in letter case are other shaders.
    EXPECT_NE(Find("Missing"), missing);

    // It draws with the default program.
    missing->Bind();
    DrawClientQuad(Quad(-1, -1, 0, 1, RED));
    // The pixel is red because the default program passes the vertex colour through, unlike the
    // solid one.
    EXPECT_EQ(At(ReadViewport(), W, 10, 10), RED);
}

// A sharing shader does not own its GL objects. Deleting it may clear its own handles only;
// freeing the objects would take the program away from the default shader and from every other
// shader sharing it.
TEST_P(ShaderModes, DeletingASharingShaderLeavesTheDefaultProgramAlive) {
    qelRHIShaderGL* missing = Find("gone");
    const uint32 program = Default()->m_program;
    const uint32 vertexShader = Default()->m_vertexShader;
    missing->Delete();
    EXPECT_EQ(missing->m_program, 0u);
    EXPECT_FALSE(missing->IsLinked());
    EXPECT_TRUE(qglIsProgram(program));
    EXPECT_TRUE(qglIsShader(vertexShader));
    // The destructor has to respect the sharing just as Delete does.
    delete Find("gone2");
    EXPECT_TRUE(qglIsProgram(program));

    Default()->Bind();
    DrawClientQuad(Quad(-1, -1, 0, 1, RED));
    EXPECT_EQ(At(ReadViewport(), W, 10, 10), RED);
}

TEST_P(ShaderModes, DestroyingTheCurrentShaderLeavesNoneCurrent) {
    qelRHIShaderGL* solid = Find("solid");
    solid->Bind();
    ASSERT_EQ(Manager().CurrentShader(), solid);
    // The manager holds a plain pointer to the current shader, so the destructor has to clear it;
    // otherwise the manager would go on pointing at freed memory.
    delete solid;
    EXPECT_EQ(Manager().CurrentShader(), nullptr);

    // The next draw finds no stale program and binds the default one.
    Default()->Bind();
    DrawClientQuad(Quad(-1, -1, 0, 1, RED));
    EXPECT_EQ(At(ReadViewport(), W, 10, 10), RED);
}

TEST_P(ShaderModes, ReloadKeepsShadersAndRepointsTheSharingOnes) {
    qelRHIShaderGL* solid = Find("solid");
    qelRHIShaderGL* missing = Find("missing");
    qelRHIShaderGL* oldDefault = Default();
    // The handle is copied now, because the reload may put a new program into the same shader
    // object.
    const uint32 oldProgram = oldDefault->m_program;

    // The reload goes through the console command, so its registration is tested as well.
    Cmd_ExecuteString("reloadshaders", 0);
    EXPECT_NE(Default(), nullptr);
    EXPECT_TRUE(Default()->IsLinked());
    // Reloading rebuilds programs inside the existing objects, so shader pointers held elsewhere
    // stay valid.
    EXPECT_EQ(Find("solid"), solid);
    EXPECT_TRUE(solid->IsLinked());
    EXPECT_EQ(Find("missing"), missing);
    // Whichever was reloaded first, the sharing shader ends on the new
    // default program, and that program is alive.
    EXPECT_EQ(missing->m_program, Default()->m_program);
    EXPECT_TRUE(qglIsProgram(missing->m_program));
    // GL may hand out a deleted program's name again, so the old name must be dead only if the new
    // program has a different one.
    if (Default()->m_program != oldProgram) {
        EXPECT_FALSE(qglIsProgram(oldProgram));
    }
    EXPECT_EQ(Manager().CurrentShader(), Default());

    missing->Bind();
    DrawClientQuad(Quad(-1, -1, 0, 1, RED));
    EXPECT_EQ(At(ReadViewport(), W, 10, 10), RED);
}

// A program built in one uniform-block mode is built again when the
// interface comes up in the other: else its members are plain uniforms no
// block update reaches, or a block emulation cannot set.
TEST_P(ShaderModes, ProgramsAreRebuiltWhenTheBlockModeChanges) {
    // The same member is a plain uniform under emulation and part of a block otherwise, so the
    // linked program shows which defines it was compiled with.
    Write("switching", R"(#ifdef SHADER_VERTEX
var_in vec3 attrib0;
void main() { gl_Position = vec4(attrib0, 1.0); }
#endif
#ifdef SHADER_PIXEL
#ifdef EMULATE_UNIFORM_BUFFERS
uniform vec4 uS;
#else
layout(std140) uniform BlockS { vec4 uS; };
#endif
var_out vec4 fragColor;
void main() { fragColor = uS; }
#endif
)");
    qelRHIShaderGL* shader = Find("switching");
    // GL answers GL_INVALID_INDEX for a block the program does not have. The lambda reads
    // m_program at each call, so it follows a rebuilt program.
    const auto declaredAsBlock = [&] { return qglGetUniformBlockIndex(shader->m_program, "BlockS") != GL_INVALID_INDEX; };
    ASSERT_TRUE(shader->IsLinked());
    ASSERT_EQ(declaredAsBlock(), GetParam());

    const bool otherMode = !GetParam();
    if (otherMode) m_baseDir.Write("qelengine.cfg", "");
    // The variable is set before Init, which decides the mode while starting up.
    r_gl_useUniformBuffers.Set(otherMode ? "1" : "0");
    qelRHI::Init();
    ASSERT_EQ(g_rhiContextGL.SupportsUniformBuffers(), otherMode);
    EXPECT_EQ(Find("switching"), shader);
    EXPECT_TRUE(shader->IsLinked());
    EXPECT_EQ(declaredAsBlock(), otherMode);
    // Members of a uniform block have no location and give -1; only the plain uniform of the
    // emulated form has one.
    EXPECT_EQ(qglGetUniformLocation(shader->m_program, "uS") != -1, !otherMode);
}

TEST_P(ShaderModes, ReloadedShaderThatNoLongerLinksKeepsItsFailure) {
    // The file does not exist yet, so the shader begins by sharing the default program. The first
    // reload must give it objects of its own once the source is there.
    qelRHIShaderGL* shader = Find("changing");
    Write("changing", SOLID_SHADER);
    g_rhiShaderManagerGL.ReloadShaders();
    EXPECT_TRUE(shader->IsLinked());
    EXPECT_FALSE(shader->SharesObjects());

    Write("changing", BROKEN_SHADER);
    m_system.Forget();
    g_rhiShaderManagerGL.ReloadShaders();
    // A source that is found but does not link leaves the shader marked as failed, and it does not
    // go back to the default program.
    EXPECT_EQ(shader->m_bLinkFailed, 1);
    EXPECT_FALSE(shader->IsLinked());
    EXPECT_EQ(Find("changing"), shader);
    EXPECT_EQ(CountOf(m_system.Warnings(), "qelShaderObj::Link: see log for shader compiler error"), 1);
}

TEST_P(ShaderModes, LinkFailurePrintsTheLogsAndLeavesNoProgramCurrent) {
    m_system.Forget();
    qelRHIShaderGL* broken = Find("broken");
    EXPECT_EQ(broken->m_bLinkFailed, 1);
    EXPECT_FALSE(broken->IsLinked());
    EXPECT_EQ(Manager().CurrentShader(), nullptr);
    // With no program recorded as current, the next draw has to bind one, which the end of this
    // test relies on.
    EXPECT_EQ(Manager().CurrentProgram(), 0u);

    const std::string all = m_system.All();
    EXPECT_NE(all.find("Compile results for " + Name("broken") + ".shader:\n"), std::string::npos) << all;
    const std::vector<std::string> warnings = m_system.Warnings();
    ASSERT_FALSE(warnings.empty());
    // The summary comes after the compiler's own log lines, so it is the last warning recorded.
    EXPECT_EQ(warnings.back(), "qelShaderObj::Link: see log for shader compiler error");
    bool headerInGreen = false;
    for (const RecordingSystem::Message& message : m_system.messages) {
        // A match at position 0 means the text starts with the phrase. If there are several
        // headers, the last one decides the result.
        if (message.text.rfind("Compile results for ", 0) == 0) headerInGreen = SameColor(message.color, COLOR_HEADER);
    }
    EXPECT_TRUE(headerInGreen);

    // The next draw makes the default shader current.
    DrawClientQuad(Quad(-1, -1, 0, 1, RED));
    EXPECT_EQ(Manager().CurrentShader(), Default());
    EXPECT_EQ(At(ReadViewport(), W, 10, 10), RED);
}

TEST_P(ShaderModes, BindingTheCurrentProgramAgain) {
    qelRHIShaderGL* solid = Find("solid");
    // The hook takes a plain function pointer, so its lambda cannot capture and the counter has to
    // be static.
    static int s_useProgramCalls = 0;
    s_useProgramCalls = 0;
    ScopedGLHook<qglUseProgram> hook([](GLuint program) {
        s_useProgramCalls++;
        // The call is passed on to the real function, so the program really changes while calls
        // are counted.
        ScopedGLHook<qglUseProgram>::Real()(program);
    });
    // Binding the default shader first makes the next bind a real change, and the counter is reset
    // afterwards so that this call does not show up in it.
    Default()->Bind();
    s_useProgramCalls = 0;
    // Bind returns false when it had to switch programs and true when the program was already
    // current.
    EXPECT_FALSE(solid->Bind());
    EXPECT_EQ(s_useProgramCalls, 1);

    DrawClientQuad(Quad(-1, -1, 0, 1, RED));
    // Drawing has turned on attribute array 0, which gives the second Bind something to turn off.
    EXPECT_TRUE(State().m_vertexAttribEnabled[0]);
    EXPECT_TRUE(solid->Bind());
    EXPECT_EQ(s_useProgramCalls, 1);
    // Attribute arrays are turned off also when the program was current.
    EXPECT_FALSE(State().m_vertexAttribEnabled[0]);
    EXPECT_EQ(Manager().CurrentShader(), solid);
}

TEST_P(ShaderModes, DisabledClipPlaneIsLoadedOnTheTransitionOnly) {
    qelRHIShaderGL* solid = Find("solid");
    const GLint location = solid->m_locations[qelRHIShaderGL::LOC_CLIP_PLANE0];
    ASSERT_NE(location, -1);
    auto plane = [&] {
        // The value is read back from the program itself, so it shows what GL holds and not what
        // the shader object believes it sent.
        float v[4] = {};
        qglGetUniformfv(solid->m_program, location, v);
        return std::vector<float>(v, v + 4);
    };
    // For a vertex with w = 1 this plane gives a distance of z + 1e30, which stays positive, so
    // nothing is cut off. GL clips wherever the distance is negative.
    const std::vector<float> disabled = {0.0f, 0.0f, 1.0f, 1e30f};
    EXPECT_EQ(plane(), disabled);
    // A flag of 1 records that the disabled plane is already loaded; binding with the clip plane
    // on sets it back to 0.
    EXPECT_EQ(solid->m_clipFlags[0], 1);

    // While the plane is on, the renderer loads the real one.
    State().SetClipPlane(0, true);
    solid->Bind();
    EXPECT_EQ(solid->m_clipFlags[0], 0);
    // The distance is now simply x, so the left half of the full-screen quad is clipped and the
    // right half stays.
    const float real[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    solid->SetClipPlaneLoc(qelRHIShaderGL::LOC_CLIP_PLANE0, real);

    const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    solid->SetVec4("uColor", green);
    DrawClientQuad(Quad(-1, -1, 1, 1, RED));
    std::vector<uint8> pixels = ReadViewport();
    EXPECT_EQ(At(pixels, W, 10, 10), BLACK);
    EXPECT_EQ(At(pixels, W, W - 10, 10), GREEN);

    State().SetClipPlane(0, false);
    solid->Bind();
    // The plane went from on to off, so this Bind loads the disabled plane again over the real
    // one.
    EXPECT_EQ(solid->m_clipFlags[0], 1);
    EXPECT_EQ(plane(), disabled);
    // Binding again with the plane still off does not load it again.
    solid->SetClipPlaneLoc(qelRHIShaderGL::LOC_CLIP_PLANE0, real);
    solid->Bind();
    // The real plane was written by hand while the flag stayed 1. Its survival through Bind shows
    // that the upload depends on the flag and does not happen at each bind.
    EXPECT_EQ(plane(), std::vector<float>(real, real + 4));
}

TEST_P(ShaderModes, UniformLocationsAreLookedUpOncePerLink) {
    qelRHIShaderGL* solid = Find("solid");
    // The shader is found and bound before the hook goes in, so look-ups made while linking or
    // binding are not counted.
    solid->Bind();
    static int s_lookups = 0;
    s_lookups = 0;
    ScopedGLHook<qglGetUniformLocation> hook([](GLuint program, const GLchar* name) {
        s_lookups++;
        return ScopedGLHook<qglGetUniformLocation>::Real()(program, name);
    });
    // A name the program lacks is cached as well: its -1 is stored, and the second call does not
    // ask GL again.
    solid->SetFloat("uNoSuchUniform", 1.0f);
    solid->SetFloat("uNoSuchUniform", 2.0f);
    EXPECT_EQ(s_lookups, 1);
    EXPECT_EQ(solid->GetUniformLocation("uNoSuchUniform"), -1);
    const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    solid->SetVec4("uColor", green);
    solid->SetVec4("uColor", green);
    // One look-up for the unknown name and one for uColor make 2; the direct GetUniformLocation
    // call was answered from the cache too.
    EXPECT_EQ(s_lookups, 2);
    // GL silently ignores a uniform set at location -1, so the unknown name raises no error.
    EXPECT_EQ(qglGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_P(ShaderModes, InfoLogsArePrintedLineByLine) {
    static const char* s_log = nullptr;
    // The handle 1 passed to PrintLog need not exist; this answer makes it count as a program, so
    // the program log is the one read.
    ScopedGLHook<qglIsProgram> isProgram([](GLuint) -> GLboolean { return GL_TRUE; });
    ScopedGLHook<qglGetProgramiv> getProgram([](GLuint, GLenum name, GLint* value) {
        // GL counts the terminator in the log length, hence the + 1.
        if (name == GL_INFO_LOG_LENGTH) *value = static_cast<GLint>(std::strlen(s_log) + 1);
    });
    ScopedGLHook<qglGetProgramInfoLog> getLog(
        [](GLuint, GLsizei size, GLsizei*, GLchar* log) { std::strncpy(log, s_log, static_cast<size_t>(size)); });

    m_system.Forget();
    // Only text ended by a newline counts as a line, so this log prints nothing, not even the
    // header.
    s_log = "a log without any line end";
    qelShaderObj::PrintLog(1, "program");
    EXPECT_TRUE(m_system.messages.empty());

    // The percent signs must come out unchanged, which fails if a log line is ever used as a
    // format string.
    s_log = "error: 100% wrong %s\nsecond line\n";
    qelShaderObj::PrintLog(1, "program");
    const std::vector<std::string> warnings = {"error: 100% wrong %s", "second line"};
    EXPECT_EQ(m_system.Warnings(), warnings);
    // The header and two lines make three messages; the header is not a warning, so the list above
    // holds only two.
    ASSERT_EQ(m_system.messages.size(), 3u);
    EXPECT_EQ(m_system.messages[0].text, "Compile results for program:\n");
    EXPECT_TRUE(SameColor(m_system.messages[0].color, COLOR_HEADER));
}

TEST_P(ShaderUniformBuffers, BlocksGetBindingPointsInRegistryOrder) {
    // Each block has a single member and a size of 16 bytes; the fields follow the order name,
    // type, alignment, rows, columns, count.
    auto members = [](qelArray<qelRHIUniformMember>& list) { list.Push({"uVec", 3, 16, 4, 1, 1}); };
    qelSharedPtr<qelRHIUniformBuffer> p = State().CreateUniformBuffer("BlockP", 16, RBU_DYNAMIC, members);
    qelSharedPtr<qelRHIUniformBuffer> q = State().CreateUniformBuffer("BlockQ", 16, RBU_DYNAMIC, members);
    qelSharedPtr<qelRHIUniformBuffer> r = State().CreateUniformBuffer("BlockR", 16, RBU_DYNAMIC, members);
    qelSharedPtr<qelRHIUniformBuffer> s = State().CreateUniformBuffer("BlockS", 16, RBU_DYNAMIC, members);
    auto binding = [](const qelSharedPtr<qelRHIUniformBuffer>& block) {
        return static_cast<qelRHIUniformBufferGL*>(block.Get())->BindingPoint();
    };
    auto programBinding = [](uint32 program, const char* block) {
        GLint value = -1;
        // The index of a block within the program and the binding point it is attached to are
        // separate numbers; this reads the second by way of the first.
        qglGetActiveUniformBlockiv(program, qglGetUniformBlockIndex(program, block), GL_UNIFORM_BLOCK_BINDING, &value);
        return value;
    };

    qelRHIShaderGL* qs = Find("blocksQS");
    ASSERT_TRUE(qs->IsLinked()) << m_system.All();
    qs->Bind();
    // Only blocks the program declares are numbered, in the order they were created. P and R are
    // skipped and stay at -1, so Q gets 0 and S gets 1.
    EXPECT_EQ(binding(p), -1);
    EXPECT_EQ(binding(q), 0);
    EXPECT_EQ(binding(r), -1);
    EXPECT_EQ(binding(s), 1);
    EXPECT_EQ(programBinding(qs->m_program, "BlockQ"), 0);
    EXPECT_EQ(programBinding(qs->m_program, "BlockS"), 1);
    GLint bound = 0;
    qglGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 1, &bound);
    // Binding point 1 must also hold the buffer of S, since the program reads from whatever buffer
    // is attached there.
    EXPECT_EQ(bound, static_cast<GLint>(s->m_pBuffer->m_handle));

    qelRHIShaderGL* onlyS = Find("blocksS");
    ASSERT_TRUE(onlyS->IsLinked()) << m_system.All();
    onlyS->Bind();
    // Numbering starts again for each program, so S moves from 1 to 0 while Q keeps the 0 it had.
    // A block's number therefore fits only the program bound last.
    EXPECT_EQ(binding(s), 0);
    EXPECT_EQ(binding(q), 0);
    EXPECT_EQ(programBinding(onlyS->m_program, "BlockS"), 0);

    // The blocks' contents reach the program: Q + S.
    const float half[4] = {0.5f, 0.0f, 0.0f, 0.5f};
    const float rest[4] = {0.5f, 1.0f, 0.0f, 0.5f};
    q->Update(half, 0, 0);
    s->Update(rest, 0, 0);
    // The bind of the other program left S on point 0, so this one has to put Q and S back on 0
    // and 1 before the draw.
    qs->Bind();
    DrawClientQuad(Quad(-1, -1, 1, 1, RED));
    // The sum is (0.5 + 0.5, 0 + 1, 0 + 0, 0.5 + 0.5) = (1, 1, 0, 1), which is yellow; either
    // block missing would change the colour.
    EXPECT_EQ(At(ReadViewport(), W, 10, 10), (Pixel{255, 255, 0, 255}));
}

class ShaderManagerGLDeathTest : public GLContextTest {};

const GLubyte* OldShadingLanguage(GLenum name) {
    // Only the shading-language query is faked; other strings still come from the driver, so the
    // rest of start-up sees real answers.
    if (name == GL_SHADING_LANGUAGE_VERSION) return reinterpret_cast<const GLubyte*>("1.40 Old Driver");
    return ScopedGLHook<qglGetString>::Real()(name);
}

// The hook is installed inside the statement, so it exists only in the child process. The expected
// text is a regular expression, hence the escaped brackets and full stop.
TEST_F(ShaderManagerGLDeathTest, ShadingLanguageBelow150IsFatal) {
    EXPECT_EXIT(
        {
            ScopedGLHook<qglGetString> hook(OldShadingLanguage);
            g_rhiShaderManagerGL.Init();
        },
        testing::ExitedWithCode(1),
        "Error - GL shader version 140 is below minimum requirements \\(150 or above is required\\)\\.");
}

TEST_F(ShaderManagerGLDeathTest, MissingDefaultShaderIsFatal) {
    // The file is removed before the child process starts, so the child finds no default source.
    // Other shaders fall back to the default one, but the default has nothing behind it, so its
    // absence ends the program with code 1.
    std::filesystem::remove(m_baseDir.File("progs/default.shader"));
    EXPECT_EXIT(g_rhiShaderManagerGL.LoadDefaultShader(), testing::ExitedWithCode(1),
                "Error - qelRHIShaderManagerGL::CompileShader: Default shader not found");
}

}  // namespace shaderGLTest

// The OpenGL context's start-up against a fake driver: entry points, version,
// vendor and extension rules, the uniform-buffer decision, video memory and
// the GPU-class configuration of the first run.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cmd.h"
#include "core/cvar.h"
#include "core/profiler.h"
#include "fakeGLDriver.h"
#include "rhi/opengl/rhiContextGL.h"
#include "rhi/opengl/rhiStateGL.h"
#include "rhi/rhi.h"
#include "support/tempDir.h"

namespace contextGLTest {

// The GPU-class files written by WriteGPUConfigs set this cvar through "seta", so its value after
// Init tells which of them ran. Empty means none did.
qelCvar rhitest_gpuconfig("rhitest_gpuconfig", "", "which GPU-class file ran last (tests)", CVF_STRING);

// Every test gets its own fixture, but the cvars, the fake driver and the depth format are global.
// The constructor therefore puts them into a known state and the destructor undoes what later
// tests could notice. The old cvar values are kept as std::string copies, so they do not depend on
// the pointers GetValue returned.
class FakeContextTest : public testing::Test {
protected:
    FakeContextTest()
        : m_savedBasePath(qf_basepath.GetValue()), m_savedUniformBuffers(r_gl_useUniformBuffers.GetValue()) {
        // The context looks for its configuration files in this fresh directory. As long as a test
        // writes no qelengine.cfg into it, Init behaves as on a first run.
        qf_basepath.Set(m_base.Path().c_str());
        FakeGLDriver::Reset();
        r_gl_useUniformBuffers.Set("1");
        rhitest_gpuconfig.Set("");
    }
    ~FakeContextTest() override {
        qf_basepath.Set(m_savedBasePath.c_str());
        r_gl_useUniformBuffers.Set(m_savedUniformBuffers.c_str());
        // Set to a fixed value instead of a saved one: a pre-3.0 version string makes Init switch
        // this global to GL_DEPTH_COMPONENT, which would otherwise stay for the next test.
        g_glDepthBufferFormat = GL_DEPTH24_STENCIL8;
    }

    // The three files differ only in the word they store, so a test can compare the cvar with
    // "high", "low" or "safemode".
    void WriteGPUConfigs() {
        m_base.Write("gpu_high.cfg", "seta rhitest_gpuconfig high\n");
        m_base.Write("gpu_low.cfg", "seta rhitest_gpuconfig low\n");
        m_base.Write("gpu_safemode.cfg", "seta rhitest_gpuconfig safemode\n");
    }
    // The mere presence of this file makes Init treat the start as a later run. Init does not
    // execute it: the value "user" would show up in rhitest_gpuconfig if it did.
    void WriteUserConfig() { m_base.Write("qelengine.cfg", "seta rhitest_gpuconfig user\n"); }

    // Searches the text of all recorded messages joined together, so a match may begin in the
    // middle of a line. Passing the trailing newline at least pins the end.
    bool Printed(const std::string& line) const { return m_system.All().find(line) != std::string::npos; }

    FakeGLSystem m_system;
    TempDir m_base;
    qelRHIContextGL m_context;

private:
    std::string m_savedBasePath;
    std::string m_savedUniformBuffers;
};

// Compares the complete message list, so a missing, additional or swapped line fails. The user
// configuration is needed for that: on a first run without gpu_high.cfg, Init would add a warning
// to the list.
TEST_F(FakeContextTest, PrintsIdentityLimitsAndFeaturesInOrder) {
    FakeGLDriver::vendor = "NVIDIA Corporation";
    FakeGLDriver::renderer = "Fake GPU 9000";
    FakeGLDriver::version = "4.6.0 NVIDIA 999.1";
    FakeGLDriver::extensions = "GL_ARB_timer_query GL_ARB_occlusion_query GL_ARB_uniform_buffer_object";
    FakeGLDriver::integers = {{GL_MAX_TEXTURE_SIZE, 16384}, {GL_MAX_TEXTURE_UNITS, 4},
                              {GL_MAX_COLOR_ATTACHMENTS, 8}, {GL_MAX_UNIFORM_BLOCK_SIZE, 65536}};
    WriteUserConfig();
    m_context.Init();

    EXPECT_EQ(m_system.loadedLibrary, "libGL.so.1");
    EXPECT_TRUE(m_system.unloaded);
    const std::vector<std::string> lines = {
        "GL_VENDOR: NVIDIA Corporation\n", "GL_RENDERER: Fake GPU 9000\n", "GL_VERSION: 4.6.0 NVIDIA 999.1\n",
        "GL_MAX_TEXTURE_SIZE: 16384\n", "GL_MAX_TEXTURE_UNITS_ARB: 4\n", "GL_MAX_COLOR_ATTACHMENTS: 8\n",
        "GL_MAX_UNIFORM_BUFFER_BINDINGS: 0\n",  // rejected queries read 0
        "GL_MAX_UNIFORM_BLOCK_SIZE: 65536\n", "GL_MAX_VERTEX_UNIFORM_BLOCKS: 0\n",
        "GL_MAX_FRAGMENT_UNIFORM_BLOCKS: 0\n", "GL_MAX_GEOMETRY_UNIFORM_BLOCKS: 0\n", "GL_MAX_SAMPLES: 0\n",
        "GL_MAX_TEXTURE_BUFFER_SIZE: 0\n", "GL_ARB_timer_query = 1\n", "GL_ARB_uniform_buffer_object = 1\n",
        "GL_ARB_occlusion_query = 1\n", "GL_NVX_gpu_memory_info = 0\n", "GL_ATI_meminfo = 0\n",
        "OpenGL Initialized\n"};
    std::vector<std::string> printed;
    for (const RecordingSystem::Message& message : m_system.messages) printed.push_back(message.text);
    EXPECT_EQ(printed, lines);
    EXPECT_STREQ(m_context.Renderer(), "Fake GPU 9000");
    EXPECT_EQ(m_context.MaxTextureSize(), 16384);
}

TEST_F(FakeContextTest, ExtensionRules) {
    // One row gives the extension string and the answers expected from it. HasCapability() is the
    // occlusion query answer.
    struct Case {
        const char* extensions;
        bool occlusion, timer, anisotropy, nvx, ati;
    };
    // Occlusion queries are accepted under GL_ARB_occlusion_query or GL_ARB_occlusion_query2,
    // timer queries under the ARB or the EXT name. A suffix such as "_x" makes a different name
    // and turns nothing on.
    const Case cases[] = {
        {nullptr, false, false, false, false, false},
        // One name without a blank splits into no entries at all.
        {"GL_ARB_timer_query", false, false, false, false, false},
        {"GL_ARB_occlusion_query2 GL_EXT_timer_query GL_EXT_texture_filter_anisotropic GL_NVX_gpu_memory_info", true,
         true, true, true, false},
        // A double space makes an empty entry that matches nothing.
        {"GL_ARB_occlusion_query  GL_ATI_meminfo", true, false, false, false, true},
        // Names match whole and case-sensitively.
        {"gl_arb_timer_query GL_ARB_occlusion_query_x GL_EXT_texture_filter_anisotropic2", false, false, false, false,
         false},
    };
    WriteUserConfig();
    // The driver offers 16 in every row, so a MaxAnisotropy of 0 can only come from the extension
    // being absent.
    FakeGLDriver::maxAnisotropy = 16.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extensions ? c.extensions : "(null)");
        FakeGLDriver::extensions = c.extensions;
        // The same context is initialised again for each row, so Init has to recompute every
        // answer. The third row turns timer queries on and the fourth expects them off again.
        m_context.Init();
        EXPECT_EQ(m_context.HasCapability(), c.occlusion);
        EXPECT_EQ(m_context.SupportsTimerQueries(), c.timer);
        EXPECT_EQ(m_context.SupportsAnisotropy(), c.anisotropy);
        EXPECT_FLOAT_EQ(m_context.MaxAnisotropy(), c.anisotropy ? 16.0f : 0.0f);
        m_system.Forget();
    }
}

// Both query extensions are listed, yet the lack of glIsQuery alone disables occlusion and timer
// queries together. A missing glTexImage2D only produces a warning, and Init still runs to its
// end.
TEST_F(FakeContextTest, MissingQueryEntryPointTurnsQueriesOff) {
    FakeGLDriver::extensions = "GL_ARB_occlusion_query2 GL_ARB_timer_query";
    FakeGLDriver::missing = {"glIsQuery", "glTexImage2D"};
    WriteUserConfig();
    m_context.Init();
    EXPECT_FALSE(m_context.HasCapability());
    EXPECT_FALSE(m_context.SupportsTimerQueries());
    // The warnings come in the order in which Init looks the functions up, not in the order of the
    // missing list above.
    const std::vector<std::string> warnings = {"qelRHIContextGL::Init: glTexImage2D not found\n",
                                               "qelRHIContextGL::Init: glIsQuery not found\n"};
    EXPECT_EQ(m_system.Warnings(), warnings);
    EXPECT_TRUE(Printed("OpenGL Initialized\n"));
}

TEST_F(FakeContextTest, FramebufferBlitFollowsItsEntryPoint) {
    WriteUserConfig();
    m_context.Init();
    EXPECT_TRUE(m_context.SupportsFramebufferBlit());
    // The second Init must clear the answer of the first, so support may not simply stay on once
    // it was found.
    FakeGLDriver::missing = {"glBlitFramebuffer"};
    m_context.Init();
    EXPECT_FALSE(m_context.SupportsFramebufferBlit());
}

TEST_F(FakeContextTest, OldDriversGetPlainDepthBuffers) {
    struct Case {
        const char* version;
        GLenum depthFormat;
    };
    // The limit lies at 3.0: "3.0 Fake" keeps the combined depth-stencil format, while "2.1 Mesa
    // 7.0.4" falls back to GL_DEPTH_COMPONENT.
    const Case cases[] = {
        {"4.5 (Compatibility Profile) Mesa 22.3.6", GL_DEPTH24_STENCIL8},
        {"OpenGL ES 3.2", GL_DEPTH24_STENCIL8},  // not two numbers: nothing changes
        {"3.0 Fake", GL_DEPTH24_STENCIL8},
        {"2.1 Mesa 7.0.4", GL_DEPTH_COMPONENT},
    };
    WriteUserConfig();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        // Init leaves the format alone unless the version is too old, so each row must start from
        // the default or it would see the result of the row before.
        g_glDepthBufferFormat = GL_DEPTH24_STENCIL8;
        FakeGLDriver::version = c.version;
        m_context.Init();
        EXPECT_EQ(g_glDepthBufferFormat, c.depthFormat);
    }
}

TEST_F(FakeContextTest, UniformBufferDecision) {
    struct Case {
        const char* label;
        GLint profileMask;  // -1: the driver rejects the query
        bool extension;
        const char* vendor;
        bool firstRun;
        const char* cvar;
        bool expected;
        const char* cvarAfter;
    };
    // The profile mask is 1 for core and 2 for compatibility. Only a compatibility profile needs
    // the extension; a core profile or a rejected query counts as support. On a first run, Mesa,
    // ATI and VMware drivers get the cvar set to 0. So "first run on Mesa" ends with false and
    // "0", while "later run on Mesa", with the same driver, keeps "1" and gives true. Lack of
    // driver support leaves the cvar untouched, as the first row shows.
    const Case cases[] = {
        {"compatibility without extension", 2, false, "NVIDIA Corporation", false, "1", false, "1"},
        {"compatibility with extension", 2, true, "NVIDIA Corporation", false, "1", true, "1"},
        {"core without extension", 1, false, "NVIDIA Corporation", false, "1", true, "1"},
        {"profile query rejected", -1, false, "NVIDIA Corporation", false, "1", true, "1"},
        {"first run on Mesa", 2, true, "Mesa/X.org", true, "1", false, "0"},
        {"first run on ATI", 1, true, "ATI Technologies Inc.", true, "1", false, "0"},
        {"first run on VMware", 1, true, "VMware, Inc.", true, "1", false, "0"},
        {"first run on NVIDIA", 2, true, "NVIDIA Corporation", true, "1", true, "1"},
        {"later run on Mesa", 2, true, "Mesa/X.org", false, "1", true, "1"},
        {"turned off by the cvar", 1, true, "NVIDIA Corporation", false, "0", false, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FakeGLDriver::integers.clear();
        // A value missing from the map is how the fake driver rejects a query, so -1 must not be
        // stored.
        if (c.profileMask >= 0) FakeGLDriver::integers[GL_CONTEXT_PROFILE_MASK] = c.profileMask;
        // "a b" contains a blank and therefore splits into two real entries, neither of which
        // matches. That tests an absent extension rather than an unsplit string.
        FakeGLDriver::extensions = c.extension ? "GL_ARB_uniform_buffer_object GL_ARB_timer_query" : "a b";
        FakeGLDriver::vendor = c.vendor;
        // Removes the file a previous row may have left. Removing a file that does not exist is no
        // error, so the first row passes here too.
        std::filesystem::remove(m_base.File("qelengine.cfg"));
        if (!c.firstRun) WriteUserConfig();
        // Set anew for each row because a first-run row can leave the cvar at "0".
        r_gl_useUniformBuffers.Set(c.cvar);
        m_context.Init();
        EXPECT_EQ(m_context.SupportsUniformBuffers(), c.expected);
        EXPECT_STREQ(r_gl_useUniformBuffers.GetValue(), c.cvarAfter);
    }
}

TEST_F(FakeContextTest, VendorTestsChooseTheGPUConfiguration) {
    struct Case {
        const char* vendor;
        bool ati, nvidia, intel, mesa, other;
        const char* config;
    };
    // NVIDIA must match as a whole name but in any case, so "NVIDIA Corporation (fake)" sets no
    // flag. ATI must match exactly. "Intel" is also found inside a longer name, but there only in
    // that spelling: "Some Intel Device" matches and "SOME INTEL DEVICE" does not. ATI and NVIDIA
    // choose the high file, Intel the low one, and everything else safemode, whether or not a flag
    // is set.
    const Case cases[] = {
        {"NVIDIA Corporation", false, true, false, false, false, "high"},
        {"nvidia corporation", false, true, false, false, false, "high"},
        {"NVIDIA Corporation (fake)", false, false, false, false, false, "safemode"},
        {"ATI Technologies Inc.", true, false, false, false, false, "high"},
        {"ati technologies inc.", false, false, false, false, false, "safemode"},
        {"Intel Open Source Technology Center", false, false, true, false, false, "low"},
        {"intel corporation", false, false, true, false, false, "low"},
        {"INTEL", false, false, true, false, false, "low"},
        {"Some Intel Device", false, false, true, false, false, "low"},
        {"SOME INTEL DEVICE", false, false, false, false, false, "safemode"},
        {"Mesa/X.org", false, false, false, true, false, "safemode"},
        {"mesa project", false, false, false, true, false, "safemode"},
        {"MESA PROJECT: WWW.MESA3D.ORG", false, false, false, true, false, "safemode"},
        {"nouveau", false, false, false, false, true, "safemode"},
        {"VMware, Inc.", false, false, false, false, true, "safemode"},
    };
    WriteGPUConfigs();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vendor);
        FakeGLDriver::vendor = c.vendor;
        // Cleared for each row, so a value left by the row before cannot pass for a file that ran
        // now.
        rhitest_gpuconfig.Set("");
        m_context.Init();
        EXPECT_EQ(m_context.IsATI(), c.ati);
        EXPECT_EQ(m_context.IsNVIDIA(), c.nvidia);
        EXPECT_EQ(m_context.IsIntel(), c.intel);
        EXPECT_EQ(m_context.IsMesa(), c.mesa);
        EXPECT_EQ(m_context.IsOtherDriver(), c.other);
        EXPECT_STREQ(rhitest_gpuconfig.GetValue(), c.config);
    }
}

// An unknown vendor would select gpu_safemode.cfg on a first run. The empty cvar shows that
// neither this file nor the user's own was executed by Init.
TEST_F(FakeContextTest, NoGPUConfigurationOnceTheUserHasOne) {
    WriteGPUConfigs();
    WriteUserConfig();
    FakeGLDriver::vendor = "Unknown Vendor";
    m_context.Init();
    EXPECT_STREQ(rhitest_gpuconfig.GetValue(), "");
    EXPECT_TRUE(m_system.Warnings().empty());
}

// The directory is empty, so this is a first run whose chosen file does not exist. That costs one
// warning and does not stop Init.
TEST_F(FakeContextTest, MissingGPUConfigurationWarns) {
    FakeGLDriver::vendor = "Intel Corporation";
    m_context.Init();
    const std::vector<std::string> warnings = {"Warning: gpu_low.cfg not found\n"};
    EXPECT_EQ(m_system.Warnings(), warnings);
    EXPECT_TRUE(Printed("OpenGL Initialized\n"));
}

// A file of length zero must count as found: it runs without effect and must not bring the "not
// found" warning.
TEST_F(FakeContextTest, EmptyGPUConfigurationOnDiskRuns) {
    m_base.Write("gpu_low.cfg", "");
    FakeGLDriver::vendor = "Intel Corporation";
    m_context.Init();
    EXPECT_TRUE(m_system.Warnings().empty());
}

TEST_F(FakeContextTest, VideoMemory) {
    WriteUserConfig();
    qelRHIVideoMemory memory;
    // Starts at a non-zero value so that the zero sum below proves GetFreeVideoMemory overwrites
    // old contents even when neither memory extension is there.
    memory.dedicated = 1;

    FakeGLDriver::extensions = "GL_ARB_timer_query GL_EXT_texture_filter_anisotropic";
    m_context.Init();
    m_context.GetFreeVideoMemory(memory);
    EXPECT_EQ(memory.dedicated + memory.totalAvailable + memory.currentAvailable, 0u);

    // With both extensions present the NVX figures win: the free memory becomes 1048576 * 1024 =
    // 1073741824, not the 2048 * 1024 of the ATI value.
    FakeGLDriver::extensions = "GL_NVX_gpu_memory_info GL_ATI_meminfo";
    FakeGLDriver::integers = {{GL_GPU_MEMORY_INFO_DEDICATED_VIDMEM_NVX, 4194304},
                              {GL_GPU_MEMORY_INFO_TOTAL_AVAILABLE_MEMORY_NVX, 4194304},
                              {GL_GPU_MEMORY_INFO_CURRENT_AVAILABLE_VIDMEM_NVX, 1048576},
                              {GL_TEXTURE_FREE_MEMORY_ATI, 2048}};
    m_context.Init();
    m_context.GetFreeVideoMemory(memory);
    // The driver reports kilobytes and the result is in bytes: 4194304 * 1024 = 4294967296. This
    // is 2^32, one more than 32 bits can hold, so a calculation in 32 bits would give 0.
    EXPECT_EQ(memory.dedicated, 4294967296u);
    EXPECT_EQ(memory.totalAvailable, 4294967296u);
    EXPECT_EQ(memory.currentAvailable, 1073741824u);

    // ATI figures: only the free memory; the GPU association does not exist here.
    FakeGLDriver::extensions = "GL_ATI_meminfo WGL_AMD_gpu_association";
    m_context.Init();
    m_context.GetFreeVideoMemory(memory);
    // The structure still held the NVX results and the fake driver still answers the NVX queries.
    // The zeros show that the extension list decides and that the old values are cleared.
    EXPECT_EQ(memory.dedicated, 0u);
    EXPECT_EQ(memory.totalAvailable, 0u);
    EXPECT_EQ(memory.currentAvailable, 2097152u);
}

TEST_F(FakeContextTest, ListExtensionsCommand) {
    WriteUserConfig();
    FakeGLDriver::extensions = "GL_B GL_A GL_C";
    m_context.Init();
    // Drops the messages of Init, so that the indices below count only the command's own output.
    m_system.Forget();
    Cmd_ExecuteString("listopenglextensions", 0);
    // Heading, separator and three names. An ASSERT, because the following lines index into the
    // list. The names keep the driver's order: GL_B comes first although GL_A sorts before it.
    ASSERT_EQ(m_system.messages.size(), 5u);
    EXPECT_EQ(m_system.messages[0].text, "Supported OpenGL extensions:\n");
    EXPECT_EQ(m_system.messages[1].text, std::string(54, '-') + "\n");
    EXPECT_TRUE(SameColor(m_system.messages[1].color, COLOR_HEADER));
    EXPECT_EQ(m_system.messages[2].text, "GL_B\n");
    EXPECT_EQ(m_system.messages[4].text, "GL_C\n");
    EXPECT_TRUE(SameColor(m_system.messages[3].color, COLOR_NAME));
}

// Both console commands can be entered before a driver or a shader manager exists. They must then
// return silently instead of using the null pointers.
TEST_F(FakeContextTest, CommandsBeforeTheInterfaceIsUp) {
    auto savedGetString = qglGetString;
    qelRHIShaderManager* savedManager = qelRHI::cShaderManager;
    qglGetString = nullptr;
    qelRHI::cShaderManager = nullptr;
    Cmd_ExecuteString("listopenglextensions; reloadshaders", 0);
    // Both globals are shared with other tests and must be back in place before this one ends.
    qglGetString = savedGetString;
    qelRHI::cShaderManager = savedManager;
    EXPECT_TRUE(m_system.messages.empty()) << m_system.All();
}

TEST_F(FakeContextTest, UnloadableLibraryIsFatal) {
    FakeGLDriver::libraryMissing = true;
    // EXPECT_EXIT runs Init in a child process, so the exit does not end the test program. It
    // checks the exit code and matches the error output against the pattern, hence the escaped
    // dots.
    EXPECT_EXIT(m_context.Init(), testing::ExitedWithCode(1), "Error - Unable to load libGL\\.so\\.1");
}

TEST_F(FakeContextTest, MissingRequiredEntryPointIsFatal) {
    for (const char* name : {"glBindBufferBase", "glGetUniformBlockIndex", "glEnableVertexAttribArray"}) {
        SCOPED_TRACE(name);
        // The assignment replaces the previous list, so exactly one function is missing per round
        // and each of the three is shown to be required by itself.
        FakeGLDriver::missing = {name};
        EXPECT_EXIT(m_context.Init(), testing::ExitedWithCode(1),
                    "Error - OpenGL 3\\.1 is required\\. Missing vertex attribute array and/or uniform buffer "
                    "support\\.\nPlease upgrade your video driver");
    }
}

// Has static storage, so it outlives the fixture of the test that uses it.
qelProfileGPUItem s_itemWithoutTimers("rhitest item without timers");

// The extensions are listed, so only the missing functions turn the queries off. The query objects
// come from the global g_rhiStateGL, and the global context is initialised to go with it instead
// of m_context.
TEST_F(FakeContextTest, QueriesWithoutDriverSupportAnswerWithoutTheDriver) {
    WriteUserConfig();
    FakeGLDriver::extensions = "GL_ARB_occlusion_query GL_ARB_timer_query";
    // Null entry points: any call into the driver would crash the test.
    FakeGLDriver::missing = {"glGenQueries",       "glDeleteQueries",    "glIsQuery",
                             "glBeginQuery",       "glEndQuery",         "glGetQueryiv",
                             "glGetQueryObjectiv", "glGetQueryObjectuiv", "glGetQueryObjectui64v"};
    g_rhiContextGL.Init();
    // ASSERT instead of EXPECT: if the context still claimed support, the calls below would go
    // through null function pointers.
    ASSERT_FALSE(g_rhiContextGL.HasCapability());
    ASSERT_FALSE(g_rhiContextGL.SupportsTimerQueries());

    // The smart pointer releases the query at the end of the test, while glDeleteQueries is still
    // missing, so destruction has to manage without the driver as well.
    qelRefCountPtr<qelRHIOcclusionQuery> occlusion(g_rhiStateGL.CreateOcclusionQuery());
    occlusion->Begin();
    occlusion->End();
    EXPECT_FALSE(occlusion->IsSupported());
    EXPECT_FALSE(occlusion->IsPending());
    EXPECT_FALSE(occlusion->GetResult(0));

    qelRefCountPtr<qelRHITimerQuery> timer(g_rhiStateGL.CreateTimerQuery());
    timer->Begin();
    timer->End();
    EXPECT_FALSE(timer->IsPending());
    EXPECT_EQ(timer->GetResult(), 0u);

    // Profiler GPU items then read 0.
    qelRHIState* savedState = qelRHI::cState;
    // The profiler item gets its timer queries through this global, so it must point to the OpenGL
    // state while the item is used. The old value returns right after the loop.
    qelRHI::cState = &g_rhiStateGL;
    // Several rounds, so that using the item again after its first Begin and End is covered too.
    for (int frame = 0; frame < 3; frame++) {
        s_itemWithoutTimers.Begin();
        s_itemWithoutTimers.End();
    }
    qelRHI::cState = savedState;
    EXPECT_EQ(s_itemWithoutTimers.GetMilliseconds(), 0.0);
}

}  // namespace contextGLTest

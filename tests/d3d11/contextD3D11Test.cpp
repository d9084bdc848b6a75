// The Direct3D 11 context on the stand-in: device creation and the adapter
// report, the vendor questions, the swap chain and presentation.

#include <gtest/gtest.h>

#include <string>

#include <SDL2/SDL_video.h>

#include "core/cvar.h"
#include "d3d11Fixture.h"
#include "rhi/rhi.h"

extern qelCvar v_vsync;

namespace contextD3D11Test {

using ContextD3D11Test = D3D11Test;

TEST_F(ContextD3D11Test, InitReportsTheAdapterInSixLines) {
    d3d11Standin::adapterConfig_t& adapter = d3d11Standin::Adapter();
    adapter.description = "Radiant Test Adapter 9000";
    // Printed in lower case and with its prefix, as 0x10de.
    adapter.vendorId = 0x10DE;
    adapter.dedicatedVideoMemory = (256ull << 20) + 12345;  // the part below a megabyte is dropped
    adapter.dedicatedSystemMemory = 64ull << 20;
    // 3 << 30 bytes are 3 * 1024 = 3072 megabytes, a size that no longer fits into 32 bits.
    adapter.sharedSystemMemory = 3ull << 30;
    // SetUp has already run Init once. Its messages have to go, because the whole list is compared
    // below and a single extra line would fail the test.
    m_system.Forget();

    // The second Init is the one that sees the adapter values changed above.
    g_rhiContextD3D11.Init();

    const std::vector<std::string> lines = {"Dedicated Video: 256MB\n",
                                            "Dedicated System: 64MB\n",
                                            "Shared System: 3072MB\n",
                                            "Vendor ID: 0x10de\n",
                                            "Adaptor Feature Level: Radiant Test Adapter 9000 (11_0)\n",
                                            "DirectX 11 Initialized\n"};
    std::vector<std::string> printed;
    for (const RecordingSystem::Message& message : m_system.messages) printed.push_back(message.text);
    EXPECT_EQ(printed, lines);
    EXPECT_EQ(g_rhiContextD3D11.FeatureLevel(), D3D_FEATURE_LEVEL_11_0);
    // 0xB000 is level 11_0 and 0xB100 is 11_1. Direct3D takes the first level of the list that the
    // adapter supports, so one that has both ends up at 11_0.
    EXPECT_NE(d3d11Standin::CallLog()[0].find("levels=0xB000 0xB100 sdk=7"), std::string::npos)
        << d3d11Standin::CallLog()[0];
}

// With 11_0 missing from the adapter, the second entry of the requested list is taken, and the
// report line names that level in its parentheses.
TEST_F(ContextD3D11Test, AnAdapterWithOnly11_1GetsThatLevel) {
    d3d11Standin::Adapter().featureLevels = {D3D_FEATURE_LEVEL_11_1};
    m_system.Forget();
    g_rhiContextD3D11.Init();
    EXPECT_EQ(g_rhiContextD3D11.FeatureLevel(), D3D_FEATURE_LEVEL_11_1);
    EXPECT_NE(m_system.All().find("(11_1)\n"), std::string::npos) << m_system.All();
}

struct vendorCase_t {
    const char* name;
    uint32 vendorId;
    bool ati;
    bool intel;
    bool nvidia;
};

// GoogleTest finds this overload through the namespace of the type and prints the name in place of
// the raw bytes of the case.
void PrintTo(const vendorCase_t& c, std::ostream* os) { *os << c.name; }

// D3D11Test already derives from testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class VendorD3D11Test : public D3D11Test, public testing::WithParamInterface<vendorCase_t> {};

TEST_P(VendorD3D11Test, VendorFlagsFollowTheVendorId) {
    const vendorCase_t& c = GetParam();
    d3d11Standin::Adapter().vendorId = c.vendorId;
    // The fixture's Init ran with another adapter setup, so the context has to be initialized
    // again before its vendor answers are asked for.
    g_rhiContextD3D11.Init();
    EXPECT_EQ(g_rhiContextD3D11.IsATI(), c.ati);
    EXPECT_EQ(g_rhiContextD3D11.IsIntel(), c.intel);
    EXPECT_EQ(g_rhiContextD3D11.IsNVIDIA(), c.nvidia);
    // These two stay false in every case, even for the vendor id that matches none of the three
    // flags.
    EXPECT_FALSE(g_rhiContextD3D11.IsMesa());
    EXPECT_FALSE(g_rhiContextD3D11.IsOtherDriver());
    // The capability answers do not depend on the adapter either.
    EXPECT_TRUE(g_rhiContextD3D11.SupportsUniformBuffers());
    EXPECT_TRUE(g_rhiContextD3D11.HasCapability());
    EXPECT_TRUE(g_rhiContextD3D11.SupportsFramebufferBlit());
    EXPECT_TRUE(g_rhiContextD3D11.SupportsAnisotropy());

    // Whatever the adapter has, no memory query is made.
    qelRHIVideoMemory memory;
    // Started at 7 so that the zeros below prove the call writes all three fields and does not
    // just leave them alone.
    memory.dedicated = memory.totalAvailable = memory.currentAvailable = 7;
    g_rhiContextD3D11.GetFreeVideoMemory(memory);
    EXPECT_EQ(memory.dedicated, 0u);
    EXPECT_EQ(memory.totalAvailable, 0u);
    EXPECT_EQ(memory.currentAvailable, 0u);
}

// Each known vendor id raises exactly one flag; the last row raises none.
INSTANTIATE_TEST_SUITE_P(Vendors, VendorD3D11Test,
                         testing::Values(vendorCase_t{"ati", 0x1002, true, false, false},
                                         vendorCase_t{"intel", 0x8086, false, true, false},
                                         vendorCase_t{"nvidia", 0x10DE, false, false, true},
                                         vendorCase_t{"other", 0x5143, false, false, false}));

using ContextD3D11DeathTest = D3D11Test;

TEST_F(ContextD3D11DeathTest, AnAdapterWithOnly10LevelsEndsTheProgram) {
    // Kept outside the macro because the preprocessor would take the comma between the two levels,
    // which only braces surround, as the end of a macro argument.
    const auto initOn10 = [] {
        d3d11Standin::Adapter().featureLevels = {D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_10_0};
        g_rhiContextD3D11.Init();
    };
    EXPECT_DEATH(
        initOn10(),
        "Error - The device does not support the requested interface or feature level\\.\n"
        "File: .*rhiContextD3D11\\.cpp\nLine: [0-9]+");
}

// With m_bNoWindow set, GetWindowPtr returns null and making the swap chain fails. This is caught
// by an assertion on the result, so the pattern is the text of its condition and not a fatal error
// message.
TEST_F(ContextD3D11DeathTest, ASwapChainWithoutAWindowFailsItsAssertion) {
    EXPECT_DEATH(
        {
            m_system.m_bNoWindow = true;
            g_rhiContextD3D11.Init();
        },
        "SUCCEEDED\\(result\\)");
}

// A failed Present is a fatal error raised in the state's source file, as the file name in the
// pattern shows.
TEST_F(ContextD3D11DeathTest, AFailedPresentEndsTheProgram) {
    EXPECT_DEATH(
        {
            d3d11Standin::FailCall("Present", DXGI_ERROR_DEVICE_REMOVED);
            State().SwapBuffers();
        },
        "Error - The graphics device has been removed\\.\nFile: .*rhiStateD3D11\\.cpp\nLine: [0-9]+");
}

struct levelCase_t {
    D3D_FEATURE_LEVEL level;
    const char* name;
};

void PrintTo(const levelCase_t& c, std::ostream* os) { *os << c.name; }

class LevelNameD3D11Test : public D3D11Test, public testing::WithParamInterface<levelCase_t> {};

TEST_P(LevelNameD3D11Test, NamesTheLevel) {
    EXPECT_STREQ(D3D11_FeatureLevelName(GetParam().level), GetParam().name);
    // No known level may reach the assertion that an unknown one fires.
    EXPECT_TRUE(m_system.m_assertions.empty());
}

INSTANTIATE_TEST_SUITE_P(Levels, LevelNameD3D11Test,
                         testing::Values(levelCase_t{D3D_FEATURE_LEVEL_9_1, "9_1"},
                                         levelCase_t{D3D_FEATURE_LEVEL_9_2, "9_2"},
                                         levelCase_t{D3D_FEATURE_LEVEL_9_3, "9_3"},
                                         levelCase_t{D3D_FEATURE_LEVEL_10_0, "10_0"},
                                         levelCase_t{D3D_FEATURE_LEVEL_10_1, "10_1"},
                                         levelCase_t{D3D_FEATURE_LEVEL_11_0, "11_0"},
                                         levelCase_t{D3D_FEATURE_LEVEL_11_1, "11_1"}));

// In this test the assertion is recorded by the test system and the function then carries on, so
// both its condition, the literal 0, and the name returned after it can be checked.
TEST_F(ContextD3D11Test, AnUnknownLevelAssertsAndIsUnknown) {
    EXPECT_STREQ(D3D11_FeatureLevelName(static_cast<D3D_FEATURE_LEVEL>(0xC000)), "Unknown");
    EXPECT_EQ(m_system.m_assertions, std::vector<std::string>{"0"});
}

TEST_F(ContextD3D11Test, TheSwapChainIsMadeOnTheNativeWindow) {
    // ASSERT and not EXPECT, because the next lines call through this pointer.
    ASSERT_NE(g_rhiContextD3D11.SwapChain(), nullptr);
    DXGI_SWAP_CHAIN_DESC desc = {};
    g_rhiContextD3D11.SwapChain()->GetDesc(&desc);
    EXPECT_EQ(desc.BufferDesc.Format, DXGI_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(desc.BufferCount, 2u);
    EXPECT_EQ(desc.SwapEffect, DXGI_SWAP_EFFECT_DISCARD);
    EXPECT_EQ(desc.Windowed, 1);  // the test window is not full screen
    EXPECT_EQ(desc.BufferUsage, DXGI_USAGE_RENDER_TARGET_OUTPUT);
    EXPECT_EQ(desc.SampleDesc.Count, 1u);
    EXPECT_EQ(desc.SampleDesc.Quality, 0u);
    EXPECT_EQ(desc.Flags, 0u);
    EXPECT_EQ(desc.OutputWindow, m_system.GetWindowPtr());
    // Checked on its own, since the comparison above would also hold if both handles were null.
    EXPECT_NE(desc.OutputWindow, nullptr);
    // Asked for at size 0 x 0, the window's client size.
    EXPECT_EQ(d3d11Standin::CountCalls("CreateSwapChain"), 1);
    const std::string log = d3d11Standin::CallLogText();
    EXPECT_NE(log.find("CreateSwapChain(0x0 refresh=0/0 R8G8B8A8_UNORM"), std::string::npos) << log;
    EXPECT_EQ(desc.BufferDesc.Width, static_cast<UINT>(W));
    EXPECT_EQ(desc.BufferDesc.Height, static_cast<UINT>(H));

    // A full-screen window gets a full-screen swap chain.
    m_system.m_windowFlags = SDL_WINDOW_FULLSCREEN;
    // The window flags are read while the swap chain is made, so Init has to run again after they
    // change.
    g_rhiContextD3D11.Init();
    g_rhiContextD3D11.SwapChain()->GetDesc(&desc);
    EXPECT_EQ(desc.Windowed, 0);
}

TEST_F(ContextD3D11Test, APresentWaitsForOneBlankOnlyWhenVSyncIsOn) {
    // The variable belongs to the whole program. Failed EXPECTs do not leave the test, so the line
    // after the loop still puts the old value back.
    const std::string saved = v_vsync.GetValue();
    const struct {
        const char* vsync;
        const char* present;
    } cases[] = {{"1", "Present(1, 0)"}, {"0", "Present(0, 0)"}, {"-1", "Present(0, 0)"}};
    for (const auto& c : cases) {
        v_vsync.Set(c.vsync);
        EXPECT_EQ(State().SwapBuffers(), 0);
        EXPECT_EQ(LastCall(), c.present) << "v_vsync " << c.vsync;
    }
    v_vsync.Set(saved.c_str());
}

TEST_F(ContextD3D11Test, APresentZeroesTheFourCounters) {
    // Each counter gets its own nonzero value, so one that the present forgets shows up by what is
    // left in it.
    State().m_stateChanges = 3;
    State().m_textureBinds = 4;
    State().m_bufferBinds = 5;
    State().m_drawCalls = 6;
    State().SwapBuffers();
    EXPECT_EQ(State().m_stateChanges, 0);
    EXPECT_EQ(State().m_textureBinds, 0);
    EXPECT_EQ(State().m_bufferBinds, 0);
    EXPECT_EQ(State().m_drawCalls, 0);
}

TEST_F(ContextD3D11Test, WithoutASwapChainAPresentAssertsAndChangesNothing) {
    // Init is never called on this context, so it has no swap chain to present.
    qelRHIContextD3D11 noDevice;
    qelRHI::cCtx = &noDevice;
    State().m_drawCalls = 2;
    const size_t mark = Mark();
    State().SwapBuffers();
    // Put back before the checks, and above all before noDevice goes out of scope, so that the
    // global pointer is not left on a dead object.
    qelRHI::cCtx = &g_rhiContextD3D11;
    EXPECT_EQ(m_system.m_assertions, std::vector<std::string>{"QELCTXDX11(qelRHI::cCtx)->SwapChain()"});
    EXPECT_EQ(d3d11Standin::CallLogText(mark), "");
    // The present gives up before it resets the counters, so the 2 set above survives.
    EXPECT_EQ(State().m_drawCalls, 2);
}

}  // namespace contextD3D11Test

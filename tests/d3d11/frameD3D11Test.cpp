// One frame through the Direct3D 11 objects, from start-up to presentation,
// compared call by call with the checked-in log.

#include <gtest/gtest.h>

#include "core/cvar.h"
#include "d3d11Fixture.h"
#include "rhi/rhi.h"

extern qelCvar v_vsync;

namespace frameD3D11Test {

using FrameD3D11Test = D3D11Test;

// "d3d11" in the name: `ctest -R d3d11 -V` runs the two call-log tests and shows their logs.
TEST_F(FrameD3D11Test, d3d11ClearedAndPresentedFrameMatchesTheCheckedInLog) {
    const std::string savedVSync = v_vsync.GetValue();
    v_vsync.Set("1");
    // The fixture has run the context's and the state's Init; the frame follows.
    State().SetClearColor(0.0f, 0.25f, 0.5f, 1.0f);
    State().Clear(RBB_COLOR | RBB_DEPTH | RBB_STENCIL);
    State().SwapBuffers();
    v_vsync.Set(savedVSync.c_str());

    const std::string log = d3d11Standin::CallLogText();
    std::cout << "Stand-in call log of the frame:\n" << log;
    EXPECT_EQ(log, ReadExpectedLog("clearAndPresent.log"));
    EXPECT_EQ(Bytes(BackBufferTexture()->m_pResource.RefType())[1], 64);
}

}  // namespace frameD3D11Test
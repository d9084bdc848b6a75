// The Direct3D 11 state's own operations: start-up defaults, viewport and
// scissor with their flipped y, texture units and clears of the back-buffer
// target, read back from the stand-in's bytes.

#include <gtest/gtest.h>

#include <cstring>

#include "d3d11Fixture.h"
#include "rhi/rhi.h"

namespace stateD3D11Test {

using StateD3D11Test = D3D11Test;

// Asks the device context, not the state's own record, so a test sees what was really applied. The
// count passed in tells Direct3D how many entries the array can hold.
D3D11_VIEWPORT AppliedViewport() {
    D3D11_VIEWPORT viewport = {};
    UINT count = 1;
    qelRHIContextD3D11::Context()->RSGetViewports(&count, &viewport);
    return viewport;
}

// The result holds edges, not a position and size, so right and bottom are already x + width and y
// + height.
D3D11_RECT AppliedScissor() {
    D3D11_RECT rect = {};
    UINT count = 1;
    qelRHIContextD3D11::Context()->RSGetScissorRects(&count, &rect);
    return rect;
}

void ExpectRect(const D3D11_RECT& rect, LONG left, LONG top, LONG right, LONG bottom) {
    EXPECT_EQ(rect.left, left);
    EXPECT_EQ(rect.top, top);
    EXPECT_EQ(rect.right, right);
    EXPECT_EQ(rect.bottom, bottom);
}

// The body never calls Init, so it relies on the fixture having done so and on nothing having
// touched the state since.
TEST_F(StateD3D11Test, InitSetsTheDefaults) {
    qelRHIStateD3D11& s = State();
    EXPECT_FALSE(s.m_bBlend);
    EXPECT_EQ(s.m_blendSrcColor, RBF_SRC_ALPHA);
    EXPECT_EQ(s.m_blendDstColor, RBF_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(s.m_blendSrcAlpha, RBF_ZERO);
    EXPECT_EQ(s.m_blendDstAlpha, RBF_ZERO);
    EXPECT_FALSE(s.m_bDepthTest);
    EXPECT_EQ(s.m_depthMask, 1);
    EXPECT_FALSE(s.m_bStencil);
    EXPECT_EQ(s.m_stencilMask, 255u);
    EXPECT_EQ(s.m_stencilReadMask, 255);
    EXPECT_EQ(s.m_stencilFuncBack, RCF_ALWAYS);
    EXPECT_EQ(s.m_stencilFuncFront, RCF_ALWAYS);
    for (int32 i = 0; i < 3; i++) {
        EXPECT_EQ(s.m_stencilOpBack[i], RSO_KEEP);
        EXPECT_EQ(s.m_stencilOpFront[i], RSO_KEEP);
    }
    // An 8-bit stencil holds 0 to 255, so -1 cannot equal a reference value given in that range.
    EXPECT_EQ(s.m_stencilRef, -1);
    EXPECT_TRUE(s.m_bCull);
    EXPECT_EQ(s.m_cullFace, RCM_BACK);
    EXPECT_FALSE(s.m_bScissor);
    EXPECT_EQ(s.m_colorMask, 1);
    EXPECT_EQ(s.m_currentUnit, 0);
    EXPECT_EQ(s.m_fClearDepth, 1.0f);
    EXPECT_EQ(s.m_clearStencil, 0);
    EXPECT_EQ(s.m_clearColor[3], 1.0f);
    EXPECT_EQ(s.m_drawBuffer, RTB_BACK);

    const qelRHIViewport* viewport = s.GetViewport();
    EXPECT_EQ(viewport->width, W);
    EXPECT_EQ(viewport->height, H);
    // The recorded viewport gives the size and the applied one the depth range, so both sides of
    // the initial viewport are covered.
    const D3D11_VIEWPORT applied = AppliedViewport();
    EXPECT_EQ(applied.MinDepth, 0.0f);
    EXPECT_EQ(applied.MaxDepth, 1.0f);
    // The scissor is off, so Init applied no rectangle.
    EXPECT_EQ(d3d11Standin::CountCalls("RSSetScissorRects"), 0);

    // The back-buffer target is current, its colour the swap chain's buffer 0.
    ASSERT_NE(s.BackBufferTarget(), nullptr);
    EXPECT_EQ(s.CurrentTarget(), s.BackBufferTarget());
    qelRHI2DTextureD3D11* backBuffer = BackBufferTexture();
    ASSERT_NE(backBuffer, nullptr);
    EXPECT_EQ(backBuffer->m_dwAttributes, 0x11u);
    // Names start at 1 because 0 in a texture unit means that nothing is bound.
    EXPECT_EQ(backBuffer->m_texid, 1u);
    ID3D11Texture2D* buffer = nullptr;
    ASSERT_TRUE(SUCCEEDED(g_rhiContextD3D11.SwapChain()->GetBuffer(0, IID_ID3D11Texture2D,
                                                                  reinterpret_cast<void**>(&buffer))));
    EXPECT_EQ(backBuffer->m_pResource.RefType(), buffer);
    // GetBuffer adds a reference for its caller. The pointer was needed just for the comparison,
    // and keeping the reference would hold the swap chain's buffer alive.
    buffer->Release();
    EXPECT_EQ(backBuffer->m_pShaderResourceView.RefType(), nullptr);
    EXPECT_NE(backBuffer->m_pRenderTargetView.RefType(), nullptr);
}

// The setters first move fields away from their defaults, since a field still at its default could
// not show whether Init wrote it. Depth function and polygon mode are expected to survive. A field
// newly added to Init needs a changed value here too.
TEST_F(StateD3D11Test, ASecondInitResetsAllButDepthFunctionAndPolygonMode) {
    State().SetDepthFunc(RCF_GREATER);
    State().SetPolygonMode(RPM_LINE);
    State().SetBlend(true);
    State().SetCullFace(RCM_FRONT);
    State().SetClearStencil(9);
    State().SetActiveTextureUnit(2);
    State().SetClipPlane(1, true);
    State().SetStencil(true);
    State().SetClearColor(0.5f, 0.5f, 0.5f, 0.5f);
    // Written directly, because no draw is made here that could raise the counter.
    State().m_drawCalls = 3;
    State().Init();
    EXPECT_EQ(State().m_depthFunc, RCF_GREATER);
    EXPECT_EQ(State().m_polygonMode, RPM_LINE);
    EXPECT_FALSE(State().m_bBlend);
    EXPECT_EQ(State().m_cullFace, RCM_BACK);
    EXPECT_EQ(State().m_clearStencil, 0);
    EXPECT_EQ(State().m_currentUnit, 0);
    EXPECT_FALSE(State().m_clipPlanes[1]);
    EXPECT_FALSE(State().m_bStencil);
    EXPECT_EQ(State().m_drawCalls, 0);
    for (int32 i = 0; i < 4; i++) EXPECT_EQ(State().m_clearColor[i], i == 3 ? 1.0f : 0.0f) << i;
    // The new back buffer has the first name again.
    EXPECT_EQ(BackBufferTexture()->m_texid, 1u);
    // A length of 1 shows that the first back buffer gave up its slot before the second was
    // created. Had it still held name 1, the new one would be named 2 and the table would be
    // longer.
    EXPECT_EQ(State().m_textureIds.Length(), 1u);
}

// The caller's y counts from the bottom, Direct3D's from the top, so the top edge is H - y -
// height. With the 240-pixel window that is 240 - 20 - 50 = 170. The depth range is set first and
// must arrive with the viewport applied after it.
TEST_F(StateD3D11Test, TheViewportIsFlippedAndTakesTheDepthRange) {
    State().SetDepthRange(0.25f, 0.75f);
    State().SetViewport(10, 20, 100, 50);
    const D3D11_VIEWPORT viewport = AppliedViewport();
    EXPECT_EQ(viewport.TopLeftX, 10.0f);
    EXPECT_EQ(viewport.TopLeftY, static_cast<float>(H - 20 - 50));
    EXPECT_EQ(viewport.Width, 100.0f);
    EXPECT_EQ(viewport.Height, 50.0f);
    EXPECT_EQ(viewport.MinDepth, 0.25f);
    EXPECT_EQ(viewport.MaxDepth, 0.75f);
    // The record keeps the caller's y of 20, not the flipped 170, so code reading it back must
    // flip again before talking to Direct3D.
    const qelRHIViewport* recorded = State().GetViewport();
    EXPECT_EQ(recorded->x, 10);
    EXPECT_EQ(recorded->y, 20);
    EXPECT_EQ(recorded->width, 100);
    EXPECT_EQ(recorded->height, 50);

    // The whole-window forms of the viewport and the scissor.
    State().SetViewport2();
    EXPECT_EQ(AppliedViewport().Width, static_cast<float>(W));
    EXPECT_EQ(AppliedViewport().TopLeftY, 0.0f);
    // Rectangles are ignored while the scissor is off. It is switched on and given a small
    // rectangle first, so that the helper has something to replace.
    State().SetScissor(true);
    State().SetScissorRect(1, 2, 3, 4);
    State().SetScissorHelper();
    ExpectRect(AppliedScissor(), 0, 0, W, H);
    State().SetScissor(false);
}

// The flip uses the current viewport's height, not the window's: top is 480 - 20 - 50 = 410 and
// bottom is 480 - 20 = 460. The 240-pixel window would have given 170 and 220. The result is not
// clamped to the window either.
TEST_F(StateD3D11Test, TheScissorIsFlippedWithinTheViewportHeight) {
    State().SetViewport(0, 0, 640, 480);
    State().SetScissor(true);
    State().SetScissorRect(10, 20, 100, 50);
    ExpectRect(AppliedScissor(), 10, 410, 110, 460);
    EXPECT_EQ(State().ScissorRect().y, 20);
}

// The order matters: a rectangle set while the scissor is off is dropped, so the whole window has
// to be applied before the flag is cleared. Otherwise the old 100 x 50 rectangle would still be
// there when the scissor comes on again.
TEST_F(StateD3D11Test, TurningTheScissorOffAppliesTheWholeWindowFirst) {
    State().SetScissor(true);
    State().SetScissorRect(10, 20, 100, 50);
    State().SetScissor(false);
    EXPECT_FALSE(State().m_bScissor);
    ExpectRect(AppliedScissor(), 0, 0, W, H);

    // While off a new rectangle is ignored, and on again the whole window stays.
    const size_t mark = Mark();
    State().SetScissorRect(1, 2, 3, 4);
    State().SetScissor(true);
    EXPECT_EQ(d3d11Standin::CountCalls("RSSetScissorRects", mark), 0);
    ExpectRect(AppliedScissor(), 0, 0, W, H);
    // The record has to follow as well, otherwise it would still describe the small rectangle
    // while Direct3D uses the whole window.
    EXPECT_EQ(State().ScissorRect().width, W);
    // Setting the same value again does nothing.
    State().SetScissor(true);
    EXPECT_EQ(d3d11Standin::CountCalls("RSSetScissorRects", mark), 0);
}

// The reference count shows ownership: the local pointer holds one reference and a bound unit a
// second, so a bound texture outlives its creator's pointer until it is unbound.
TEST_F(StateD3D11Test, TextureUnitsRecordTheirTextures) {
    qelRefCountPtr<qelRHI2DTexture> texture = State().Create2DTexture(nullptr, RTW_CLAMP, RTF_LINEAR, RTDF_RGBA,
                                                                      RTPF_RGBA8, RTA_SHADERRESOURCE, 2, 2, 1);
    const size_t mark = Mark();
    State().SetActiveTextureUnit(4);  // ignored
    EXPECT_EQ(State().m_currentUnit, 0);
    State().SetActiveTextureUnit(3);
    State().BindTexture(texture.Get());
    EXPECT_EQ(State().m_textureUnits[3].texture, texture->m_texid);
    EXPECT_EQ(State().BoundTexture(3), texture.Get());
    EXPECT_EQ(texture->RefCount(), 2);
    // Nothing reaches Direct3D until a draw.
    EXPECT_EQ(d3d11Standin::CallLogText(mark), "");

    // Unbinding works on the current unit and needs no texture to be named, so null still empties
    // unit 3 and drops its reference.
    State().UnbindTexture(nullptr);
    EXPECT_EQ(State().m_textureUnits[3].texture, 0u);
    EXPECT_EQ(texture->RefCount(), 1);

    State().BindTexture(texture.Get());
    // Unit 3 is still current after the unbind, so the texture went back there. The reset must
    // release what the units hold, not just return to unit 0.
    State().ResetTextureUnits();
    EXPECT_EQ(State().m_currentUnit, 0);
    EXPECT_EQ(State().BoundTexture(3), nullptr);
    EXPECT_EQ(texture->RefCount(), 1);
}

using ClipPlaneD3D11DeathTest = D3D11Test;

// GoogleTest runs suites whose names end in DeathTest before the others, hence the separate alias.
// The fatal call runs in a child process, so this process carries on with its state unchanged. 3
// is the last plane accepted, 4 the first refused.
TEST_F(ClipPlaneD3D11DeathTest, APlaneOutsideZeroToThreeEndsTheProgram) {
    State().SetClipPlane(3, true);
    EXPECT_TRUE(State().m_clipPlanes[3]);
    State().SetClipPlane(3, false);
    EXPECT_DEATH(State().SetClipPlane(4, true), "clipNum >= 0 && clipNum < MAX_CLIP_PLANES");
}

// Copies the four bytes instead of casting the pointer, which avoids alignment and aliasing
// trouble. On a little-endian machine the depth ends up in the low 24 bits and the stencil in the
// top byte.
uint32 DepthStencilTexel(const std::vector<uint8>& bytes, size_t index) {
    uint32 texel = 0;
    std::memcpy(&texel, &bytes[index * 4], 4);
    return texel;
}

TEST_F(StateD3D11Test, ClearFillsTheWholeBackBufferTarget) {
    // A small viewport and scissor do not limit the clear.
    State().SetViewport(5, 5, 10, 10);
    State().SetScissor(true);
    State().SetScissorRect(6, 6, 2, 2);
    State().SetClearColor(1.0f, 0.5f, 0.0f, 0.25f);
    State().SetClearDepth(0.5f);
    State().SetClearStencil(0x1AB);  // the low 8 bits count
    State().Clear(RBB_COLOR | RBB_DEPTH | RBB_STENCIL);

    const std::vector<uint8>& color = Bytes(BackBufferTexture()->m_pResource.RefType());
    ASSERT_EQ(color.size(), static_cast<size_t>(W * H * 4));
    // First, middle and last texel. With a 320 x 240 target the middle one is column 7 of row 120,
    // and all three lie outside the small viewport and scissor, so a clear limited by either would
    // fail here.
    for (size_t texel : {size_t{0}, static_cast<size_t>(W * H / 2 + 7), static_cast<size_t>(W * H - 1)}) {
        EXPECT_EQ(color[texel * 4 + 0], 255);
        EXPECT_EQ(color[texel * 4 + 1], 128);  // 0.5 x 255 rounded
        EXPECT_EQ(color[texel * 4 + 2], 0);
        EXPECT_EQ(color[texel * 4 + 3], 64);
    }
    auto* target = static_cast<qelRHIRenderTargetD3D11*>(State().BackBufferTarget());
    const std::vector<uint8>& depth = Bytes(target->m_pDepthStencilTexture.RefType());
    ASSERT_EQ(depth.size(), static_cast<size_t>(W * H * 4));
    // 24-bit depth 0.5 is 0x800000; the stencil byte sits above it.
    EXPECT_EQ(DepthStencilTexel(depth, 0), 0xAB800000u);
    EXPECT_EQ(DepthStencilTexel(depth, W * H - 1), 0xAB800000u);

    // Depth alone keeps the stencil.
    State().SetClearDepth(1.0f);
    State().Clear(RBB_DEPTH);
    // Depth 1.0 fills all 24 low bits, while 0xAB is left from the first clear.
    EXPECT_EQ(DepthStencilTexel(depth, 3), 0xABFFFFFFu);
    State().SetScissor(false);
}

// A state that was never initialised has no current target. The assertion is recorded rather than
// fatal, so the test can go on to check that no clear reached Direct3D.
TEST_F(StateD3D11Test, ClearWithoutACurrentTargetAssertsAndClearsNothing) {
    qelRHIStateD3D11 fresh;
    const size_t mark = Mark();
    fresh.Clear(RBB_COLOR | RBB_DEPTH | RBB_STENCIL);
    EXPECT_EQ(m_system.m_assertions, std::vector<std::string>{"0"});
    EXPECT_EQ(d3d11Standin::CallLogText(mark), "");
}

}  // namespace stateD3D11Test

// Direct3D 11 textures, render targets and timer queries on the stand-in:
// names, views, uploads and copies read back as bytes, target bindings and
// clears, and the timestamp pairs.

#include <gtest/gtest.h>

#include "d3d11Fixture.h"
#include "rhi/d3d11/rhiQueriesD3D11.h"

namespace textureD3D11Test {

using TextureD3D11Test = D3D11Test;

// Creates a texture with fixed sampling settings and one sample; tests that need more samples call
// Create2DTexture themselves. The result is a raw pointer, so a test that keeps the texture puts
// it straight into a qelRefCountPtr, which then owns it.
qelRHI2DTexture* NewTexture(rhiPixelFormat_t format, uint32 attributes, int32 width, int32 height,
                            const void* data = nullptr) {
    return g_rhiStateD3D11.Create2DTexture(data, RTW_CLAMP, RTF_LINEAR, RTDF_RGBA, format, attributes, width, height,
                                           1);
}

// An unchecked cast, valid because the textures passed in were created by the Direct3D 11 state.
qelRHI2DTextureD3D11* D3D(qelRHI2DTexture* texture) { return static_cast<qelRHI2DTextureD3D11*>(texture); }

const std::vector<uint8>& BytesOf(qelRHI2DTexture* texture) {
    return *d3d11Standin::ResourceBytes(D3D(texture)->m_pResource.RefType());
}

// 1D and 2D textures draw from one table of names. Releasing b frees 3, which d takes; 4 is still
// held by c, so e gets 5.
TEST_F(TextureD3D11Test, NamesAreTheFirstFreeSlots) {
    // The back buffer holds name 1.
    qelRefCountPtr<qelRHI2DTexture> a = NewTexture(RTPF_RGBA8, RTA_SHADERRESOURCE, 1, 1);
    qelRefCountPtr<qelRHI2DTexture> b = NewTexture(RTPF_RGBA8, RTA_SHADERRESOURCE, 1, 1);
    qelRefCountPtr<qelRHI2DTexture> c = NewTexture(RTPF_RGBA8, RTA_SHADERRESOURCE, 1, 1);
    EXPECT_EQ(a->m_texid, 2u);
    EXPECT_EQ(b->m_texid, 3u);
    EXPECT_EQ(c->m_texid, 4u);
    // This was the only reference, so the texture is destroyed and its slot is free before the
    // next creation.
    b.Release();
    qelRefCountPtr<qelRHI2DTexture> d = NewTexture(RTPF_R8, RTA_SHADERRESOURCE, 1, 1);
    qelRefCountPtr<qelRHI1DTexture> e =
        State().Create1DTexture(nullptr, RTW_CLAMP, RTF_LINEAR, RTDF_RED, RTPF_R8, RTA_SHADERRESOURCE, 8);
    EXPECT_EQ(d->m_texid, 3u);
    EXPECT_EQ(e->m_texid, 5u);
    // The highest name comes back too.
    e.Release();
    qelRefCountPtr<qelRHI2DTexture> f = NewTexture(RTPF_RGBA8, RTA_SHADERRESOURCE, 1, 1);
    EXPECT_EQ(f->m_texid, 5u);
}

// Eight bytes are offered, yet the log must say data=0: the texture is created without initial
// contents. bind=0x8 is Direct3D's shader-resource flag.
TEST_F(TextureD3D11Test, A1DTextureIsAnEmptyShaderResource) {
    const uint8 data[8] = {1, 2, 3, 4, 5, 6, 7, 8};  // not used
    const size_t mark = Mark();
    qelRefCountPtr<qelRHI1DTexture> texture =
        State().Create1DTexture(data, RTW_CLAMP, RTF_LINEAR, RTDF_RED, RTPF_R8, RTA_SHADERRESOURCE, 8);
    const std::string log = d3d11Standin::CallLogText(mark);
    EXPECT_NE(log.find("CreateTexture1D(R8_UNORM 8 bind=0x8 data=0)\n"), std::string::npos) << log;
    EXPECT_EQ(d3d11Standin::CountCalls("CreateShaderResourceView", mark), 1) << log;
    // These two calls tell the kinds of texture apart without a cast: the matching one returns the
    // object itself, the other null.
    EXPECT_EQ(texture->Get1DTexture(), texture.Get());
    EXPECT_EQ(texture->Get2DTexture(), nullptr);
    EXPECT_TRUE(m_system.m_assertions.empty());

    // Render-target attributes do not belong to a 1D texture.
    qelRefCountPtr<qelRHI1DTexture> refused = State().Create1DTexture(
        nullptr, RTW_CLAMP, RTF_LINEAR, RTDF_RED, RTPF_R8, RTA_RENDERTARGET | RTA_BACKBUFFERTARGET, 8);
    // The whole list is compared, so both checks must fire, in this order; the first does not cut
    // creation short before the second.
    const std::vector<std::string> expected = {"!(dwAttributes & RTA_RENDERTARGET)",
                                               "!(dwAttributes & RTA_BACKBUFFERTARGET)"};
    EXPECT_EQ(m_system.m_assertions, expected);
}

// The mistake is reported but creation carries on. The texture shares the swap chain's buffer with
// the state's own back-buffer texture, and lacks a render-target view because that attribute was
// not given.
TEST_F(TextureD3D11Test, ABackBufferTextureWithoutTheTargetAttributeIsReportedAndMadeAllTheSame) {
    qelRefCountPtr<qelRHI2DTexture> texture = NewTexture(RTPF_RGBA8, RTA_BACKBUFFERTARGET, W, H);
    EXPECT_EQ(m_system.m_assertions, std::vector<std::string>{"(dwAttributes & RTA_RENDERTARGET) != 0"});
    EXPECT_EQ(D3D(texture.Get())->m_pResource.RefType(), BackBufferTexture()->m_pResource.RefType());
    EXPECT_EQ(D3D(texture.Get())->m_pRenderTargetView.RefType(), nullptr);
}

TEST_F(TextureD3D11Test, ABackBufferTextureWithoutASwapChainAssertsAndTakesNothing) {
    qelRHIContextD3D11 noDevice;
    // Creation reaches the context through this global pointer, so pointing it at a context
    // without a device imitates a missing swap chain.
    qelRHI::cCtx = &noDevice;
    const size_t mark = Mark();
    qelRefCountPtr<qelRHI2DTexture> texture = NewTexture(RTPF_RGBA8, RTA_RENDERTARGET | RTA_BACKBUFFERTARGET, W, H);
    // Restored before the checks, since noDevice is a local and the fixture's teardown must not
    // find the pointer left on it.
    qelRHI::cCtx = &g_rhiContextD3D11;
    EXPECT_EQ(m_system.m_assertions, std::vector<std::string>{"0"});
    EXPECT_EQ(D3D(texture.Get())->m_pResource.RefType(), nullptr);
    EXPECT_EQ(D3D(texture.Get())->m_pRenderTargetView.RefType(), nullptr);
    EXPECT_EQ(d3d11Standin::CallLogText(mark), "");
}

TEST_F(TextureD3D11Test, ViewsFollowTheAttributesAndTheFormat) {
    qelRefCountPtr<qelRHI2DTexture> depth = NewTexture(RTPF_DEPTH, RTA_RENDERTARGET | RTA_SHADERRESOURCE, 4, 4);
    // A depth format gets no colour view even though the render-target attribute was given.
    EXPECT_EQ(D3D(depth.Get())->m_pRenderTargetView.RefType(), nullptr);
    D3D11_SHADER_RESOURCE_VIEW_DESC view = {};
    D3D(depth.Get())->m_pShaderResourceView->GetDesc(&view);
    EXPECT_EQ(view.Format, DXGI_FORMAT_R24_UNORM_X8_TYPELESS);
    D3D11_TEXTURE2D_DESC desc = {};
    D3D(depth.Get())->m_pResource->GetDesc(&desc);
    // The storage is typeless so that a shader view can read the depth as R24_UNORM_X8. A fully
    // typed depth format could not be viewed that way.
    EXPECT_EQ(desc.Format, DXGI_FORMAT_R24G8_TYPELESS);
    EXPECT_EQ(desc.BindFlags, static_cast<UINT>(D3D11_BIND_SHADER_RESOURCE));

    qelRefCountPtr<qelRHI2DTexture> color = NewTexture(RTPF_RGBA16F, RTA_RENDERTARGET, 4, 4);
    EXPECT_NE(D3D(color.Get())->m_pRenderTargetView.RefType(), nullptr);
    EXPECT_EQ(D3D(color.Get())->m_pShaderResourceView.RefType(), nullptr);
    D3D(color.Get())->m_pResource->GetDesc(&desc);
    EXPECT_EQ(desc.Format, DXGI_FORMAT_R16G16B16A16_FLOAT);
    // The shader-resource bind flag is there without RTA_SHADERRESOURCE. The attribute decides
    // whether a view is made, not whether the texture could have one.
    EXPECT_EQ(desc.BindFlags, static_cast<UINT>(D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET));

    // Samples are recorded, the texture itself has one.
    qelRefCountPtr<qelRHI2DTexture> multi = State().Create2DTexture(nullptr, RTW_CLAMP, RTF_LINEAR, RTDF_RGBA,
                                                                    RTPF_RGBA8, RTA_RENDERTARGET, 4, 4, 4);
    // The wrapper remembers the 4 samples asked for while Direct3D's description says 1, so the
    // two must not be used interchangeably.
    EXPECT_EQ(multi->m_samples, 4);
    D3D(multi.Get())->m_pResource->GetDesc(&desc);
    EXPECT_EQ(desc.SampleDesc.Count, 1u);
}

TEST_F(TextureD3D11Test, AnUploadLandsInItsBox) {
    qelRefCountPtr<qelRHI2DTexture> texture = NewTexture(RTPF_RG8, RTA_SHADERRESOURCE, 4, 3);
    // Rows laid out at the texture's width of 4 texels, 2 bytes each.
    const uint8 data[] = {1, 2, 3, 4, 0, 0, 0, 0, 5, 6, 7, 8};
    // The source starts at the box's first texel, but its rows are a full texture width apart: 4 x
    // 2 = 8 bytes, so the second row begins at data[8]. The last row needs just its own 4 bytes,
    // which is why 12 are enough. The first row lands at byte 1 x 8 + 1 x 2 = 10.
    texture->Upload(data, 1, 1, 2, 2);
    const std::vector<uint8> expected = {0, 0, 0, 0, 0, 0, 0, 0,   //
                                         0, 0, 1, 2, 3, 4, 0, 0,   //
                                         0, 0, 5, 6, 7, 8, 0, 0};
    EXPECT_EQ(BytesOf(texture.Get()), expected);
}

// DXGI has no 8-bit three-channel format, so RGB8 is stored as four bytes with alpha 255. Creation
// and upload each have to widen their data, hence both are tried.
TEST_F(TextureD3D11Test, ThreeByteTexelsAreWidenedWithOpaqueAlpha) {
    const uint8 rgb[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    qelRefCountPtr<qelRHI2DTexture> texture = NewTexture(RTPF_RGB8, RTA_SHADERRESOURCE, 2, 2, rgb);
    const std::vector<uint8> created = {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255};
    EXPECT_EQ(BytesOf(texture.Get()), created);

    const uint8 one[] = {20, 21, 22};
    texture->Upload(one, 1, 1, 1, 1);
    // Texel 1, 1 of a 2 x 2 texture is number 3, so its bytes are 12 to 15, with alpha in the
    // last.
    EXPECT_EQ(BytesOf(texture.Get())[12], 20);
    EXPECT_EQ(BytesOf(texture.Get())[15], 255);
    EXPECT_TRUE(m_system.m_assertions.empty());
}

// A colour target of its own with a texture at attachments 0 and 2.
class RenderTargetD3D11Test : public D3D11Test {
protected:
    // The base set-up comes first, because creating the target needs the initialised state.
    // Attachment 1 is left empty on purpose, so the tests can see how a gap is handled.
    void SetUp() override {
        D3D11Test::SetUp();
        m_target = State().CreateRenderTarget(8, 8, RBB_COLOR, 1);
        m_first = NewTexture(RTPF_RGBA8, RTA_RENDERTARGET, 8, 8);
        m_third = NewTexture(RTPF_RGBA8, RTA_RENDERTARGET, 8, 8);
        m_target->AttachColor(0, m_first.Get(), RTPF_RGBA8, 0);
        m_target->AttachColor(2, m_third.Get(), RTPF_RGBA8, 0);
    }
    // Goes back to the back-buffer target while the state is still up, so the base teardown does
    // not start with this fixture's target current.
    void TearDown() override {
        State().UnbindRenderTarget();
        D3D11Test::TearDown();
    }

    qelRefCountPtr<qelRHIRenderTarget> m_target;
    qelRefCountPtr<qelRHI2DTexture> m_first;
    qelRefCountPtr<qelRHI2DTexture> m_third;
};

// Empty attachments are skipped when binding, so an attachment's number is not its output slot:
// attachment 2 moves up to slot 1, and a shader's second output lands there. The dash in the log
// stands for no depth view.
TEST_F(RenderTargetD3D11Test, AttachmentsZeroAndTwoBindToSlotsZeroAndOne) {
    const size_t mark = Mark();
    State().BindRenderTarget(m_target.Get());
    EXPECT_EQ(LastCall(), "OMSetRenderTargets(2: [R8G8B8A8_UNORM 8x8, R8G8B8A8_UNORM 8x8] -)");
    EXPECT_EQ(State().CurrentTarget(), m_target.Get());
    State().BindRenderTarget(m_target.Get());  // already current
    EXPECT_EQ(d3d11Standin::CountCalls("OMSetRenderTargets", mark), 1);
    // Binding leaves the viewport alone.
    EXPECT_EQ(d3d11Standin::CountCalls("RSSetViewports", mark), 0);

    ID3D11RenderTargetView* views[2] = {};
    qelRHIContextD3D11::Context()->OMGetRenderTargets(2, views, nullptr);
    EXPECT_EQ(views[0], D3D(m_first.Get())->m_pRenderTargetView.RefType());
    EXPECT_EQ(views[1], D3D(m_third.Get())->m_pRenderTargetView.RefType());
    // OMGetRenderTargets adds a reference to each view it returns, and these have to be given
    // back.
    for (ID3D11RenderTargetView* view : views) view->Release();

    // Unbinding goes back to the back-buffer target.
    State().UnbindRenderTarget();
    EXPECT_EQ(State().CurrentTarget(), State().BackBufferTarget());
    EXPECT_EQ(LastCall(), "OMSetRenderTargets(1: [R8G8B8A8_UNORM 320x240] D24_UNORM_S8_UINT 320x240)");
}

// The target was created with colour alone, so there is no depth-stencil view to clear and those
// bits are passed over. The colour clear makes one call per attached texture, two here, and byte 1
// is the green of the first texel.
TEST_F(RenderTargetD3D11Test, DepthAndStencilClearsOnAColourTargetClearNothing) {
    State().BindRenderTarget(m_target.Get());
    const size_t mark = Mark();
    State().Clear(RBB_DEPTH | RBB_STENCIL);
    EXPECT_EQ(d3d11Standin::CallLogText(mark), "");
    State().SetClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    State().Clear(RBB_COLOR);
    EXPECT_EQ(d3d11Standin::CountCalls("ClearRenderTargetView", mark), 2);
    EXPECT_EQ(BytesOf(m_third.Get())[1], 255);
}

TEST_F(RenderTargetD3D11Test, ATargetWithoutColourViewsAssertsAndStaysUnbound) {
    // Detaching does not destroy the textures, as the fixture holds its own references; m_first is
    // used again below.
    m_target->Detach(0);
    m_target->Detach(2);
    qelRHIRenderTarget* before = State().CurrentTarget();
    State().BindRenderTarget(m_target.Get());
    EXPECT_EQ(m_system.m_assertions, std::vector<std::string>{"nAttachments != 0"});
    // The target with no views must be refused before it becomes current, otherwise the state
    // would name a target that Direct3D never received.
    EXPECT_EQ(State().CurrentTarget(), before);
    // Attaching nothing, or out of range, changes nothing either.
    m_target->AttachColor(1, nullptr, RTPF_RGBA8, 0);
    m_target->AttachColor(4, m_first.Get(), RTPF_RGBA8, 0);
    EXPECT_FALSE(m_target->m_colorTextures[1].IsValid());
    // One assertion from the failed bind and one from each refused AttachColor.
    EXPECT_EQ(m_system.m_assertions.size(), 3u);
}

// CopyResource needs source and destination of equal size, which holds here at 8 x 8. The 2 passed
// to the copy is the attachment number, not the packed slot 1, so the result must match m_third.
TEST_F(RenderTargetD3D11Test, ACopyAtTheOriginIsOneCopyResource) {
    State().BindRenderTarget(m_target.Get());
    State().SetClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    State().Clear(RBB_COLOR);
    qelRefCountPtr<qelRHI2DTexture> copy = NewTexture(RTPF_RGBA8, RTA_SHADERRESOURCE, 8, 8);
    const size_t mark = Mark();
    copy->CopyFromFramebuffer(m_target.Get(), 2, 0, 0);
    EXPECT_EQ(d3d11Standin::CallLogText(mark), "CopyResource(R8G8B8A8_UNORM 8x8, R8G8B8A8_UNORM 8x8)\n");
    EXPECT_EQ(BytesOf(copy.Get()), BytesOf(m_third.Get()));
}

// The offset counts in both textures: source texel 2, 1 goes to destination texel 2, 1. The 4 x 4
// destination cuts the box off at 4, 4, leaving 2 columns and 3 rows, and y is not flipped.
TEST_F(RenderTargetD3D11Test, ACopyAtAnOffsetIsClippedToBothTextures) {
    // Source texels numbered by position; the copy is 4 x 4 at 2, 1.
    std::vector<uint8>& source = const_cast<std::vector<uint8>&>(BytesOf(m_first.Get()));
    // All four bytes of a texel get its number, y * 8 + x. The 64 texels run from 0 to 63, so the
    // number fits in a byte without wrapping.
    for (size_t i = 0; i < source.size(); i++) source[i] = static_cast<uint8>(i / 4);
    qelRefCountPtr<qelRHI2DTexture> copy = NewTexture(RTPF_RGBA8, RTA_SHADERRESOURCE, 4, 4);
    const size_t mark = Mark();
    copy->CopyFromFramebuffer(m_target.Get(), 0, 2, 1);
    EXPECT_EQ(LastCall(), "CopySubresourceRegion(R8G8B8A8_UNORM 4x4, 0, 2 1 0, R8G8B8A8_UNORM 8x8, 0, 2 1 0 4 4 1)")
        << d3d11Standin::CallLogText(mark);
    const std::vector<uint8>& copied = BytesOf(copy.Get());
    for (int32 y = 0; y < 4; y++) {
        for (int32 x = 0; x < 4; x++) {
            // Destination texel 2, 1 should hold 1 * 8 + 2 = 10. Texels left of column 2 or above
            // row 1 keep the zeros they were created with.
            const bool inside = x >= 2 && y >= 1;
            EXPECT_EQ(copied[(y * 4 + x) * 4], inside ? y * 8 + x : 0) << x << ", " << y;
        }
    }
}

TEST_F(RenderTargetD3D11Test, CopiesWithoutTheirSourceAssertAndDoNothing) {
    qelRefCountPtr<qelRHI2DTexture> copy = NewTexture(RTPF_RGBA8, RTA_SHADERRESOURCE, 8, 8);
    qelRefCountPtr<qelRHI2DTexture> depth = NewTexture(RTPF_DEPTH, RTA_SHADERRESOURCE, 8, 8);
    const size_t mark = Mark();
    copy->CopyFromFramebuffer(nullptr, 0, 0, 0);
    copy->CopyFromFramebuffer(m_target.Get(), 1, 0, 0);   // an empty attachment
    depth->CopyFromFramebuffer(m_target.Get(), 0, 0, 0);  // the target has no depth
    // Each text belongs to a different check, so the list shows that every call stopped at its own
    // missing source.
    const std::vector<std::string> expected = {"target", "pSourceTexture", "pSourceTexture2D"};
    EXPECT_EQ(m_system.m_assertions, expected);
    EXPECT_EQ(d3d11Standin::CallLogText(mark), "");

    // A destination of more than one sample is refused as well.
    qelRefCountPtr<qelRHI2DTexture> multi = State().Create2DTexture(nullptr, RTW_CLAMP, RTF_LINEAR, RTDF_RGBA,
                                                                    RTPF_RGBA8, RTA_SHADERRESOURCE, 8, 8, 4);
    // Creating the multisample texture logs calls of its own, so the count starts afresh after it.
    const size_t afterCreation = Mark();
    // The Direct3D texture has one sample whatever was asked, so the refusal has to come from the
    // recorded sample count.
    multi->CopyFromFramebuffer(m_target.Get(), 0, 0, 0);
    EXPECT_EQ(m_system.m_assertions.size(), expected.size() + 1);
    EXPECT_EQ(d3d11Standin::CallLogText(afterCreation), "");
}

// The destination's depth format selects the source: the target's depth-stencil texture is copied
// and no colour texture needs to be attached. The typeless and D24 formats belong to one format
// family, which CopyResource accepts.
TEST_F(TextureD3D11Test, ADepthCopyTakesTheTargetsDepthStencilTexture) {
    qelRefCountPtr<qelRHIRenderTarget> target = State().CreateRenderTarget(4, 4, RBB_COLOR | RBB_DEPTH, 4);
    auto* d3dTarget = static_cast<qelRHIRenderTargetD3D11*>(target.Get());
    D3D11_TEXTURE2D_DESC desc = {};
    d3dTarget->m_pDepthStencilTexture->GetDesc(&desc);
    EXPECT_EQ(desc.SampleDesc.Count, 1u);  // one sample, whatever was asked
    EXPECT_EQ(target->m_samples, 4);
    qelRefCountPtr<qelRHI2DTexture> depth = NewTexture(RTPF_DEPTH, RTA_SHADERRESOURCE, 4, 4);
    const size_t mark = Mark();
    depth->CopyFromFramebuffer(target.Get(), 0, 0, 0);
    EXPECT_EQ(d3d11Standin::CallLogText(mark), "CopyResource(R24G8_TYPELESS 4x4, D24_UNORM_S8_UINT 4x4)\n");
}

// Every failed creation names its call; the swap chain's buffer counts as "Error".
struct creationFailure_t {
    const char* call;
    // The name expected in the message, kept apart from the call because GetBuffer is reported
    // under another one.
    const char* reported;
    // A plain function pointer, so the lambdas in the table must not capture anything.
    void (*create)();
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the type's namespace.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const creationFailure_t& c, std::ostream* os) { *os << c.call; }

class CreationFailureD3D11DeathTest : public D3D11Test, public testing::WithParamInterface<creationFailure_t> {};

TEST_P(CreationFailureD3D11DeathTest, EndsTheProgramWithTheCallName) {
    const creationFailure_t& c = GetParam();
    // The failure is armed inside the block, so it exists just in the child process and cannot
    // leak into later tests. The expected text is a regular expression: the full stop is escaped,
    // and file and line are matched loosely so that moving the code does not break it.
    EXPECT_DEATH(
        {
            d3d11Standin::FailCall(c.call, E_OUTOFMEMORY);
            c.create();
        },
        std::string("Error - ") + c.reported +
            " - There is not enough memory to complete the call\\.\nFile: .*\nLine: [0-9]+");
}

// Each lambda takes a short way to its call. The back buffer is fetched during Init, so that case
// runs Init a second time.
INSTANTIATE_TEST_SUITE_P(
    Calls, CreationFailureD3D11DeathTest,
    testing::Values(
        creationFailure_t{"CreateTexture1D", "CreateTexture1D",
                          [] {
                              g_rhiStateD3D11.Create1DTexture(nullptr, RTW_CLAMP, RTF_LINEAR, RTDF_RED, RTPF_R8,
                                                              RTA_SHADERRESOURCE, 8);
                          }},
        creationFailure_t{"CreateRenderTargetView", "CreateRenderTargetView",
                          [] { NewTexture(RTPF_RGBA8, RTA_RENDERTARGET, 4, 4); }},
        creationFailure_t{"CreateDepthStencilView", "CreateDepthStencilView",
                          [] { g_rhiStateD3D11.CreateRenderTarget(4, 4, RBB_DEPTH, 1); }},
        creationFailure_t{"CreateQuery", "CreateQuery", [] { g_rhiStateD3D11.CreateTimerQuery(); }},
        creationFailure_t{"GetBuffer", "Error", [] { g_rhiStateD3D11.Init(); }}));

class TimerQueryD3D11Test : public D3D11Test {
protected:
    qelRefCountPtr<qelRHITimerQuery> m_query;
    void SetUp() override {
        D3D11Test::SetUp();
        m_query = State().CreateTimerQuery();
    }
};

// Direct3D 11 timestamps are issued with End alone, so Begin and End each take one queued value
// and the result is their difference: 1250 - 1000 = 250.
TEST_F(TimerQueryD3D11Test, AResultNotYetThereKeepsThePairInFlight) {
    EXPECT_EQ(m_query->GetResult(), 0u);  // never ended
    d3d11Standin::QueueTimestamp(1000);
    d3d11Standin::QueueTimestamp(1250);
    m_query->Begin();
    m_query->End();
    EXPECT_EQ(m_query->GetResult(), 250u);

    d3d11Standin::QueueTimestamp(2000);
    d3d11Standin::QueueTimestamp(2400);
    m_query->Begin();
    m_query->End();
    d3d11Standin::SetQueryDataReady(false);
    // With no new data the last good result is returned rather than zero or a half-read pair.
    EXPECT_EQ(m_query->GetResult(), 250u);
    // Pending: a new pair is not started.
    const size_t mark = Mark();
    m_query->Begin();
    m_query->End();
    EXPECT_EQ(d3d11Standin::CountCalls("End", mark), 0);
    // False although the earlier pair is still unread, so this does not tell whether the next
    // Begin will be accepted.
    EXPECT_FALSE(m_query->IsPending());

    d3d11Standin::SetQueryDataReady(true);
    // The values come from the pair that was waiting, 2400 - 2000 = 400; the skipped Begin and End
    // did not overwrite it.
    EXPECT_EQ(m_query->GetResult(), 400u);
    m_query->Begin();
    EXPECT_EQ(d3d11Standin::CountCalls("End", mark), 1);
}

// Two equal stamps give no positive duration, so the pair does not count as finished. The result
// stays 0, a second read does not clear the pair, and a new Begin issues nothing while it is in
// flight.
TEST_F(TimerQueryD3D11Test, AnEndNotAfterItsBeginStaysPending) {
    d3d11Standin::QueueTimestamp(5000);
    d3d11Standin::QueueTimestamp(5000);
    m_query->Begin();
    m_query->End();
    EXPECT_EQ(m_query->GetResult(), 0u);
    EXPECT_EQ(m_query->GetResult(), 0u);
    const size_t mark = Mark();
    m_query->Begin();
    m_query->End();
    EXPECT_EQ(d3d11Standin::CountCalls("End", mark), 0);
    // The query is still at the head of the state's list, so being stuck does not remove it.
    EXPECT_EQ(State().m_timerQueries.First(), m_query.Get());
}

}  // namespace textureD3D11Test

// The recorded state turned into Direct3D 11 state objects: the descriptions,
// the enumeration mappings and the caches that create each object once.

#include <gtest/gtest.h>

#include <cfloat>

#include "d3d11Fixture.h"

namespace stateCacheD3D11Test {

using StateCacheD3D11Test = D3D11Test;

// A stencil write mask no earlier call used, so that the next depth-stencil
// and blend lookups meet descriptions the caches have not seen.
uint32 FreshMask() {
    static uint32 s_next = 0x40;
    // Runs 0x40, 0x41 and so on to 0xFF, then on from 0, so a mask comes back after 256 calls in
    // one process. The tests share the counter and get different values in whatever order they
    // run.
    return s_next++ & 0xFF;
}

TEST_F(StateCacheD3D11Test, TheSameStateLooksUpTheSameObjects) {
    State().SetStencilMask(FreshMask());
    // Blending on with factors picked by a fresh number: a description unseen so far.
    const uint32 pick = 1000 + FreshMask();
    State().SetBlend(true);
    // The divisions by 8, 64 and 512 peel off octal digits, so two different picks differ in at
    // least one factor. With a mask of 65, pick is 1065, octal 2051, and the factors are 1, 5, 0
    // and 2.
    State().SetBlendFunc(static_cast<rhiBlendFactor_t>(pick % 8), static_cast<rhiBlendFactor_t>(pick / 8 % 8),
                         static_cast<rhiBlendFactor_t>(pick / 64 % 8), static_cast<rhiBlendFactor_t>(pick / 512 % 8));
    const size_t mark = Mark();

    ID3D11RasterizerState* rasterizer = State().GetRasterizerState();
    ID3D11DepthStencilState* depthStencil = State().GetDepthStencilState();
    ID3D11BlendState* blend = State().GetBlendState();
    EXPECT_EQ(State().GetRasterizerState(), rasterizer);
    EXPECT_EQ(State().GetDepthStencilState(), depthStencil);
    EXPECT_EQ(State().GetBlendState(), blend);

    // At most one, not exactly one: nothing here makes the rasterizer description new, so an
    // earlier lookup may already have created its object. The other two descriptions are fresh and
    // must be created once.
    EXPECT_LE(d3d11Standin::CountCalls("CreateRasterizerState", mark), 1);
    EXPECT_EQ(d3d11Standin::CountCalls("CreateDepthStencilState", mark), 1);
    EXPECT_EQ(d3d11Standin::CountCalls("CreateBlendState", mark), 1);
}

TEST_F(StateCacheD3D11Test, ANewStencilReferenceAloneMakesNoObject) {
    State().SetStencil(true);
    State().SetStencilFuncOp(RCF_EQUAL, RCF_NOTEQUAL, 1, FreshMask(), RSO_ZERO, RSO_INCR, RSO_DECR, RSO_REPLACE,
                             RSO_KEEP, RSO_INCR);
    ID3D11DepthStencilState* first = State().GetDepthStencilState();
    // Read back so that the second call repeats the mask and changes nothing but the reference,
    // from 1 to 77.
    const uint32 mask = static_cast<uint32>(State().m_stencilReadMask);
    const size_t mark = Mark();
    State().SetStencilFuncOp(RCF_EQUAL, RCF_NOTEQUAL, 77, mask, RSO_ZERO, RSO_INCR, RSO_DECR, RSO_REPLACE, RSO_KEEP,
                             RSO_INCR);
    // Direct3D 11 takes the stencil reference as an argument of OMSetDepthStencilState, not as a
    // field of the description, so it must not count in the cache lookup. The record still has to
    // keep it, which the last check covers.
    EXPECT_EQ(State().GetDepthStencilState(), first);
    EXPECT_EQ(d3d11Standin::CountCalls("CreateDepthStencilState", mark), 0);
    EXPECT_EQ(State().m_stencilRef, 77);
}

TEST_F(StateCacheD3D11Test, TheDepthStencilDescriptionCarriesBothFaces) {
    State().SetDepthTest(true);
    State().SetDepthFunc(RCF_GEQUAL);
    State().SetDepthMask(0);
    State().SetStencil(true);
    State().SetStencilMask(0x1F0);  // only 8 bits are kept
    // Argument order: back function, front function, reference, read mask, then the fail,
    // depth-fail and pass operations of the back face and the same three of the front. The 9 is no
    // stencil operation and lands in the front depth-fail field, where it must turn into KEEP. The
    // faces differ in their functions and operations, so a swap shows.
    State().SetStencilFuncOp(RCF_LESS, RCF_NEVER, 3, 0x3C, RSO_INCR, RSO_DECR, RSO_ZERO, RSO_REPLACE,
                             static_cast<rhiStencilOp_t>(9), RSO_KEEP);
    D3D11_DEPTH_STENCIL_DESC desc = {};
    State().GetDepthStencilState()->GetDesc(&desc);
    EXPECT_EQ(desc.DepthEnable, 1);
    EXPECT_EQ(desc.DepthWriteMask, D3D11_DEPTH_WRITE_MASK_ZERO);
    EXPECT_EQ(desc.DepthFunc, D3D11_COMPARISON_GREATER_EQUAL);
    EXPECT_EQ(desc.StencilEnable, 1);
    EXPECT_EQ(desc.StencilReadMask, 0x3C);
    EXPECT_EQ(desc.StencilWriteMask, 0xF0);
    EXPECT_EQ(desc.BackFace.StencilFunc, D3D11_COMPARISON_LESS);
    EXPECT_EQ(desc.BackFace.StencilFailOp, D3D11_STENCIL_OP_INCR);
    EXPECT_EQ(desc.BackFace.StencilDepthFailOp, D3D11_STENCIL_OP_DECR);
    EXPECT_EQ(desc.BackFace.StencilPassOp, D3D11_STENCIL_OP_ZERO);
    EXPECT_EQ(desc.FrontFace.StencilFunc, D3D11_COMPARISON_NEVER);
    EXPECT_EQ(desc.FrontFace.StencilFailOp, D3D11_STENCIL_OP_REPLACE);
    EXPECT_EQ(desc.FrontFace.StencilDepthFailOp, D3D11_STENCIL_OP_KEEP);
    EXPECT_EQ(desc.FrontFace.StencilPassOp, D3D11_STENCIL_OP_KEEP);
    State().SetDepthFunc(RCF_LEQUAL);
}

struct rasterizerCase_t {
    const char* name;
    bool cull;
    rhiCullFace_t face;
    rhiPolygonMode_t mode;
    bool scissor;
    D3D11_CULL_MODE cullMode;
    D3D11_FILL_MODE fillMode;
};

void PrintTo(const rasterizerCase_t& c, std::ostream* os) { *os << c.name; }

class RasterizerD3D11Test : public D3D11Test, public testing::WithParamInterface<rasterizerCase_t> {};

TEST_P(RasterizerD3D11Test, TheDescriptionFollowsTheRecord) {
    const rasterizerCase_t& c = GetParam();
    State().SetCull(c.cull);
    State().SetCullFace(c.face);
    State().SetPolygonMode(c.mode);
    State().SetScissor(c.scissor);
    D3D11_RASTERIZER_DESC desc = {};
    State().GetRasterizerState()->GetDesc(&desc);
    EXPECT_EQ(desc.CullMode, c.cullMode);
    EXPECT_EQ(desc.FillMode, c.fillMode);
    EXPECT_EQ(desc.ScissorEnable, c.scissor ? 1 : 0);
    // These five values are the same for every row: nothing set above influences them.
    // Counter-clockwise triangles count as front faces, the opposite of the Direct3D 11 default.
    EXPECT_EQ(desc.FrontCounterClockwise, 1);
    EXPECT_EQ(desc.DepthClipEnable, 1);
    EXPECT_EQ(desc.DepthBias, 0);
    EXPECT_EQ(desc.MultisampleEnable, 0);
    EXPECT_EQ(desc.AntialiasedLineEnable, 0);
    // The line and point rows would otherwise leave their polygon mode in the record.
    State().SetPolygonMode(RPM_FILL);
}

// The face matters only while culling is on: "off" passes RCM_BACK and still expects no culling.
// Direct3D 11 has neither a mode that culls both faces nor a point fill mode; frontAndBack is
// expected as D3D11_CULL_NONE and point as wireframe.
INSTANTIATE_TEST_SUITE_P(
    Cases, RasterizerD3D11Test,
    testing::Values(rasterizerCase_t{"off", false, RCM_BACK, RPM_FILL, false, D3D11_CULL_NONE, D3D11_FILL_SOLID},
                    rasterizerCase_t{"front", true, RCM_FRONT, RPM_FILL, false, D3D11_CULL_FRONT, D3D11_FILL_SOLID},
                    rasterizerCase_t{"back", true, RCM_BACK, RPM_FILL, true, D3D11_CULL_BACK, D3D11_FILL_SOLID},
                    rasterizerCase_t{"frontAndBack", true, RCM_FRONT_AND_BACK, RPM_FILL, false, D3D11_CULL_NONE,
                                     D3D11_FILL_SOLID},
                    rasterizerCase_t{"line", true, RCM_BACK, RPM_LINE, false, D3D11_CULL_BACK, D3D11_FILL_WIREFRAME},
                    rasterizerCase_t{"point", false, RCM_BACK, RPM_POINT, true, D3D11_CULL_NONE,
                                     D3D11_FILL_WIREFRAME}));

TEST_F(StateCacheD3D11Test, TheDefaultBlendFactorsLeaveAlphaZero) {
    D3D11_BLEND_DESC desc = {};
    State().GetBlendState()->GetDesc(&desc);
    EXPECT_EQ(desc.AlphaToCoverageEnable, 0);
    EXPECT_EQ(desc.IndependentBlendEnable, 0);
    // IndependentBlendEnable is 0, so Direct3D 11 uses only RenderTarget[0]; the description is
    // still expected to carry the same values in all eight entries.
    for (const D3D11_RENDER_TARGET_BLEND_DESC& target : desc.RenderTarget) {
        EXPECT_EQ(target.BlendEnable, 0);
        EXPECT_EQ(target.SrcBlend, D3D11_BLEND_SRC_ALPHA);
        EXPECT_EQ(target.DestBlend, D3D11_BLEND_INV_SRC_ALPHA);
        // Blended alpha = source alpha x 0 + destination alpha x 0.
        EXPECT_EQ(target.SrcBlendAlpha, D3D11_BLEND_ZERO);
        EXPECT_EQ(target.DestBlendAlpha, D3D11_BLEND_ZERO);
        EXPECT_EQ(target.BlendOp, D3D11_BLEND_OP_ADD);
        EXPECT_EQ(target.BlendOpAlpha, D3D11_BLEND_OP_ADD);
        EXPECT_EQ(target.RenderTargetWriteMask, 15);
    }
    State().SetColorMask(0);
    State().GetBlendState()->GetDesc(&desc);
    EXPECT_EQ(desc.RenderTarget[7].RenderTargetWriteMask, 0);
}

// The colour factors are the only values that the source and destination
// tables map apart, so they show which table each of the four fields takes.
TEST_F(StateCacheD3D11Test, EachBlendFactorGoesThroughItsOwnTable) {
    State().SetBlend(true);
    // Source and destination for colour, then for alpha. Each pair gets one value twice and the
    // two pairs differ, so the four expected results are all distinct and a mix-up of fields or
    // tables shows.
    State().SetBlendFunc(RBF_COLOR, RBF_COLOR, RBF_ONE_MINUS_COLOR, RBF_ONE_MINUS_COLOR);
    D3D11_BLEND_DESC desc = {};
    State().GetBlendState()->GetDesc(&desc);
    for (const D3D11_RENDER_TARGET_BLEND_DESC& target : desc.RenderTarget) {
        EXPECT_EQ(target.BlendEnable, 1);
        EXPECT_EQ(target.SrcBlend, D3D11_BLEND_DEST_COLOR);
        EXPECT_EQ(target.DestBlend, D3D11_BLEND_SRC_COLOR);
        EXPECT_EQ(target.SrcBlendAlpha, D3D11_BLEND_INV_DEST_COLOR);
        EXPECT_EQ(target.DestBlendAlpha, D3D11_BLEND_INV_SRC_COLOR);
    }
}

// One row per interface value; -1 and 8 and 99 lie outside every enumeration.
struct enumCase_t {
    int32 value;
    D3D11_COMPARISON_FUNC compare;
    D3D11_STENCIL_OP stencil;
    D3D11_BLEND source;
    D3D11_BLEND dest;
};

void PrintTo(const enumCase_t& c, std::ostream* os) { *os << "value " << c.value; }

// Not based on D3D11Test: the functions under test are static and take just a number, so no device
// or context has to be set up.
class EnumD3D11Test : public testing::TestWithParam<enumCase_t> {};

TEST_P(EnumD3D11Test, MapsToDirect3D) {
    const enumCase_t& c = GetParam();
    EXPECT_EQ(qelD3D11Translate::CompareFunc(c.value), c.compare);
    EXPECT_EQ(qelD3D11Translate::StencilOp(c.value), c.stencil);
    EXPECT_EQ(qelD3D11Translate::SourceBlend(c.value), c.source);
    EXPECT_EQ(qelD3D11Translate::DestBlend(c.value), c.dest);
}

// The last three rows pin the fallbacks: ALWAYS for a comparison, KEEP for a stencil operation and
// ZERO for both blend factors. The stencil column gives KEEP from 5 on, while the blend factors
// have a meaning up to 7. Row 2 shows how the blend tables part: DEST_COLOR as a source, SRC_COLOR
// as a destination.
INSTANTIATE_TEST_SUITE_P(
    Table, EnumD3D11Test,
    testing::Values(
        enumCase_t{0, D3D11_COMPARISON_LESS_EQUAL, D3D11_STENCIL_OP_REPLACE, D3D11_BLEND_ZERO, D3D11_BLEND_ZERO},
        enumCase_t{1, D3D11_COMPARISON_GREATER_EQUAL, D3D11_STENCIL_OP_KEEP, D3D11_BLEND_ONE, D3D11_BLEND_ONE},
        enumCase_t{2, D3D11_COMPARISON_EQUAL, D3D11_STENCIL_OP_INCR, D3D11_BLEND_DEST_COLOR, D3D11_BLEND_SRC_COLOR},
        enumCase_t{3, D3D11_COMPARISON_NOT_EQUAL, D3D11_STENCIL_OP_DECR, D3D11_BLEND_INV_DEST_COLOR,
                   D3D11_BLEND_INV_SRC_COLOR},
        enumCase_t{4, D3D11_COMPARISON_GREATER, D3D11_STENCIL_OP_ZERO, D3D11_BLEND_SRC_ALPHA, D3D11_BLEND_SRC_ALPHA},
        enumCase_t{5, D3D11_COMPARISON_LESS, D3D11_STENCIL_OP_KEEP, D3D11_BLEND_INV_SRC_ALPHA,
                   D3D11_BLEND_INV_SRC_ALPHA},
        enumCase_t{6, D3D11_COMPARISON_ALWAYS, D3D11_STENCIL_OP_KEEP, D3D11_BLEND_DEST_ALPHA,
                   D3D11_BLEND_DEST_ALPHA},
        enumCase_t{7, D3D11_COMPARISON_NEVER, D3D11_STENCIL_OP_KEEP, D3D11_BLEND_INV_DEST_ALPHA,
                   D3D11_BLEND_INV_DEST_ALPHA},
        enumCase_t{8, D3D11_COMPARISON_ALWAYS, D3D11_STENCIL_OP_KEEP, D3D11_BLEND_ZERO, D3D11_BLEND_ZERO},
        enumCase_t{99, D3D11_COMPARISON_ALWAYS, D3D11_STENCIL_OP_KEEP, D3D11_BLEND_ZERO, D3D11_BLEND_ZERO},
        enumCase_t{-1, D3D11_COMPARISON_ALWAYS, D3D11_STENCIL_OP_KEEP, D3D11_BLEND_ZERO, D3D11_BLEND_ZERO}));

struct samplerCase_t {
    const char* name;
    rhiTextureWrap_t wrap;
    rhiTextureFilter_t filter;
    D3D11_TEXTURE_ADDRESS_MODE address;
    D3D11_FILTER sampling;
};

void PrintTo(const samplerCase_t& c, std::ostream* os) { *os << c.name; }

class SamplerD3D11Test : public D3D11Test, public testing::WithParamInterface<samplerCase_t> {};

TEST_P(SamplerD3D11Test, FollowsTheTexturesFilterAndWrap) {
    const samplerCase_t& c = GetParam();
    // Created with the default wrap and filter, which SetParameters then replaces; the sampler
    // must follow the values in force at the lookup, not those given at creation.
    qelRefCountPtr<qelRHI2DTexture> texture = State().Create2DTexture(
        nullptr, RTW_DEFAULT, RTF_DEFAULT, RTDF_RGBA, RTPF_RGBA8, RTA_SHADERRESOURCE, 4, 4, 1);
    texture->SetParameters(c.wrap, c.filter);
    D3D11_SAMPLER_DESC desc = {};
    D3D11_GetSamplerState(texture.Get())->GetDesc(&desc);
    EXPECT_EQ(desc.Filter, c.sampling);
    EXPECT_EQ(desc.AddressU, c.address);
    EXPECT_EQ(desc.AddressV, c.address);
    EXPECT_EQ(desc.AddressW, c.address);
    EXPECT_EQ(desc.MaxAnisotropy, 1u);
    EXPECT_EQ(desc.ComparisonFunc, D3D11_COMPARISON_ALWAYS);
    EXPECT_EQ(desc.MipLODBias, 0.0f);
    EXPECT_EQ(desc.MinLOD, 0.0f);
    // The largest finite float, the same as FLT_MAX: it sets no practical upper limit on the mip
    // levels that can be sampled.
    EXPECT_EQ(desc.MaxLOD, 3.402823466e38f);
    EXPECT_EQ(desc.BorderColor[3], 0.0f);
}

// Nearest is the one filter here that expects point sampling; the other three expect the linear
// one. RTW_DEFAULT expects the same WRAP address mode as RTW_REPEAT.
INSTANTIATE_TEST_SUITE_P(
    Cases, SamplerD3D11Test,
    testing::Values(samplerCase_t{"nearest", RTW_CLAMP, RTF_NEAREST, D3D11_TEXTURE_ADDRESS_CLAMP,
                                  D3D11_FILTER_MIN_MAG_MIP_POINT},
                    samplerCase_t{"nearestMipmap", RTW_MIRRORED, RTF_NEAREST_MIPMAP, D3D11_TEXTURE_ADDRESS_MIRROR,
                                  D3D11_FILTER_MIN_MAG_MIP_LINEAR},
                    samplerCase_t{"linear", RTW_REPEAT, RTF_LINEAR, D3D11_TEXTURE_ADDRESS_WRAP,
                                  D3D11_FILTER_MIN_MAG_MIP_LINEAR},
                    samplerCase_t{"anisotropic", RTW_DEFAULT, RTF_LINEAR_ANISOTROPIC, D3D11_TEXTURE_ADDRESS_WRAP,
                                  D3D11_FILTER_MIN_MAG_MIP_LINEAR}));

TEST_F(StateCacheD3D11Test, TwoTexturesWithOneSettingShareASampler) {
    qelRefCountPtr<qelRHI2DTexture> a = State().Create2DTexture(nullptr, RTW_MIRRORED, RTF_NEAREST, RTDF_RGBA,
                                                                RTPF_RGBA8, RTA_SHADERRESOURCE, 2, 2, 1);
    // Size and pixel format differ from the first texture, 8x8 R8 against 2x2 RGBA8, so a shared
    // sampler shows that neither takes part in the lookup.
    qelRefCountPtr<qelRHI2DTexture> b = State().Create2DTexture(nullptr, RTW_MIRRORED, RTF_NEAREST, RTDF_RGBA,
                                                                RTPF_R8, RTA_SHADERRESOURCE, 8, 8, 1);
    ID3D11SamplerState* sampler = D3D11_GetSamplerState(a.Get());
    const size_t mark = Mark();
    EXPECT_EQ(D3D11_GetSamplerState(b.Get()), sampler);
    EXPECT_EQ(d3d11Standin::CountCalls("CreateSamplerState", mark), 0);
}

// Each creation failure names its call. A fresh stencil mask and texture
// filter make sure every lookup creates; the texture on the way fails by its
// own calls.
class StateFailureD3D11DeathTest : public D3D11Test, public testing::WithParamInterface<const char*> {};

TEST_P(StateFailureD3D11DeathTest, EndsTheProgramWithTheCallName) {
    const std::string call = GetParam();
    // The block runs in a child process, so the forced failure and the changed state end with it.
    // The first failing call ends the child: for CreateBlendState the rasterizer and depth-stencil
    // lookups come through first, and the texture is never reached. FreshMask returns the fixed
    // mask 0x17 only at its 216th call, so it does not use that mask up before then.
    EXPECT_DEATH(
        {
            d3d11Standin::FailCall(call.c_str(), E_OUTOFMEMORY);
            State().SetStencilMask(0x17);
            State().SetBlendFunc(RBF_ONE, RBF_ONE, RBF_ONE, RBF_COLOR);
            State().GetRasterizerState();
            State().GetDepthStencilState();
            State().GetBlendState();
            qelRefCountPtr<qelRHI2DTexture> texture = State().Create2DTexture(
                nullptr, RTW_CLAMP, RTF_NEAREST, RTDF_RGBA, RTPF_RGBA8, RTA_SHADERRESOURCE, 2, 2, 1);
            D3D11_GetSamplerState(texture.Get());
        },
        "Error - " + call + " - There is not enough memory to complete the call\\.\nFile: .*\nLine: [0-9]+");
}

// CreateTexture2D and CreateShaderResourceView are met while the texture is made, the other four
// names in a state or sampler lookup.
INSTANTIATE_TEST_SUITE_P(Calls, StateFailureD3D11DeathTest,
                         testing::Values("CreateRasterizerState", "CreateDepthStencilState", "CreateBlendState",
                                         "CreateTexture2D", "CreateShaderResourceView", "CreateSamplerState"));

}  // namespace stateCacheD3D11Test

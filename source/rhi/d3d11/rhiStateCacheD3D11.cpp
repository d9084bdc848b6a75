// The four program-wide caches of Direct3D 11 state objects. Each recorded
// state becomes a complete description; a description seen before returns
// the object made for it, so an object is created once per distinct
// description and kept until the program ends.

#include <cassert>
#include <cfloat>
#include <cstring>

#include "framework/hashMap.h"
#include "rhi/d3d11/rhiContextD3D11.h"
#include "rhi/d3d11/rhiStateD3D11.h"

namespace {

// Turns recorded render state and texture sampling settings into complete Direct3D 11 descriptions
// and returns one shared object for each distinct description. The qelD3D11Translate functions
// build the description; Lookup then searches the cache of that type through the hash and equality
// traits, and creates and stores the object on a miss. A field that a translate function can vary
// must be compared in Equal, or two different states would share one object. The caches take no
// lock, so calls must not overlap. Returned pointers are borrowed from the cache.
uint32 Bits(float value) {
    uint32 bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Spreads small enum and flag values over all 32 bits. Each shift-XOR and each multiplication by
// an odd number can be undone, so different inputs give different results; 0 stays 0.
uint32 Mix(uint32 v) {
    const uint32 u = (v ^ (v >> 16)) * 0x45D9F3Bu;
    const uint32 w = (u ^ (u >> 16)) * 0x45D9F3Bu;
    return w ^ (w >> 16);
}

// XOR ignores position, so fields with values 3 and 2 hash the same as 2 and 3. Such collisions
// are harmless to the result because Equal decides.
template <typename... Fields>
uint32 MixedHash(Fields... fields) {
    return (Mix(static_cast<uint32>(fields)) ^ ...);
}

}  // namespace

template <>
struct qelHashKeyTraits<D3D11_RASTERIZER_DESC> {
    static uint32 Hash(const D3D11_RASTERIZER_DESC& d) {
        // The float fields go through Bits because a plain cast to an integer would turn 0.25 into
        // 0 and lose the difference.
        return MixedHash(d.FillMode, d.CullMode, d.FrontCounterClockwise, d.DepthBias, Bits(d.DepthBiasClamp),
                         Bits(d.SlopeScaledDepthBias), d.DepthClipEnable, d.ScissorEnable, d.MultisampleEnable,
                         d.AntialiasedLineEnable);
    }
    static bool Equal(const D3D11_RASTERIZER_DESC& a, const D3D11_RASTERIZER_DESC& b) {
        return a.FillMode == b.FillMode && a.CullMode == b.CullMode &&
               a.FrontCounterClockwise == b.FrontCounterClockwise && a.DepthBias == b.DepthBias &&
               a.DepthBiasClamp == b.DepthBiasClamp && a.SlopeScaledDepthBias == b.SlopeScaledDepthBias &&
               a.DepthClipEnable == b.DepthClipEnable && a.ScissorEnable == b.ScissorEnable &&
               a.MultisampleEnable == b.MultisampleEnable && a.AntialiasedLineEnable == b.AntialiasedLineEnable;
    }
};

// Compared field by field, which keeps any padding after the two 8-bit masks out of the result.
template <>
struct qelHashKeyTraits<D3D11_DEPTH_STENCIL_DESC> {
    static uint32 Hash(const D3D11_DEPTH_STENCIL_DESC& d) {
        const D3D11_DEPTH_STENCILOP_DESC& f = d.FrontFace;
        const D3D11_DEPTH_STENCILOP_DESC& b = d.BackFace;
        // When both faces hold the same operations, their mixed values cancel in pairs and add
        // nothing to the hash; Equal then tells such descriptions apart.
        return MixedHash(d.DepthEnable, d.DepthWriteMask, d.DepthFunc, d.StencilEnable, d.StencilReadMask,
                         d.StencilWriteMask, f.StencilFailOp, f.StencilDepthFailOp, f.StencilPassOp, f.StencilFunc,
                         b.StencilFailOp, b.StencilDepthFailOp, b.StencilPassOp, b.StencilFunc);
    }
    static bool SameFace(const D3D11_DEPTH_STENCILOP_DESC& a, const D3D11_DEPTH_STENCILOP_DESC& b) {
        return a.StencilFailOp == b.StencilFailOp && a.StencilDepthFailOp == b.StencilDepthFailOp &&
               a.StencilPassOp == b.StencilPassOp && a.StencilFunc == b.StencilFunc;
    }
    static bool Equal(const D3D11_DEPTH_STENCIL_DESC& a, const D3D11_DEPTH_STENCIL_DESC& b) {
        return a.DepthEnable == b.DepthEnable && a.DepthWriteMask == b.DepthWriteMask && a.DepthFunc == b.DepthFunc &&
               a.StencilEnable == b.StencilEnable && a.StencilReadMask == b.StencilReadMask &&
               a.StencilWriteMask == b.StencilWriteMask && SameFace(a.FrontFace, b.FrontFace) &&
               SameFace(a.BackFace, b.BackFace);
    }
};

// The blend description is hashed by plain XOR of its fields, unmixed.
template <>
struct qelHashKeyTraits<D3D11_BLEND_DESC> {
    static uint32 Hash(const D3D11_BLEND_DESC& d) {
        uint32 hash = static_cast<uint32>(d.AlphaToCoverageEnable) ^ static_cast<uint32>(d.IndependentBlendEnable);
        // Equal targets cancel in pairs: the eight identical ones that BlendDesc writes contribute
        // 0, leaving the distinction to Equal.
        for (const D3D11_RENDER_TARGET_BLEND_DESC& t : d.RenderTarget) {
            hash ^= static_cast<uint32>(t.BlendEnable) ^ t.SrcBlend ^ t.DestBlend ^ t.BlendOp ^ t.SrcBlendAlpha ^
                    t.DestBlendAlpha ^ t.BlendOpAlpha ^ t.RenderTargetWriteMask;
        }
        return hash;
    }
    static bool SameTarget(const D3D11_RENDER_TARGET_BLEND_DESC& a, const D3D11_RENDER_TARGET_BLEND_DESC& b) {
        return a.BlendEnable == b.BlendEnable && a.SrcBlend == b.SrcBlend && a.DestBlend == b.DestBlend &&
               a.BlendOp == b.BlendOp && a.SrcBlendAlpha == b.SrcBlendAlpha && a.DestBlendAlpha == b.DestBlendAlpha &&
               a.BlendOpAlpha == b.BlendOpAlpha && a.RenderTargetWriteMask == b.RenderTargetWriteMask;
    }
    static bool Equal(const D3D11_BLEND_DESC& a, const D3D11_BLEND_DESC& b) {
        if (a.AlphaToCoverageEnable != b.AlphaToCoverageEnable || a.IndependentBlendEnable != b.IndependentBlendEnable) {
            return false;
        }
        // Every target counts, even with independent blending off, when Direct3D 11 reads only the
        // first. Descriptions that differ in an unused target are separate keys.
        for (int32 i = 0; i < 8; i++) {
            if (!SameTarget(a.RenderTarget[i], b.RenderTarget[i])) return false;
        }
        return true;
    }
};

template <>
struct qelHashKeyTraits<D3D11_SAMPLER_DESC> {
    static uint32 Hash(const D3D11_SAMPLER_DESC& d) {
        // SamplerDesc gives the three address modes one value; two of them cancel and the third
        // remains, so the wrap mode still affects the hash.
        return MixedHash(d.Filter, d.AddressU, d.AddressV, d.AddressW, Bits(d.MipLODBias), d.MaxAnisotropy,
                         d.ComparisonFunc, Bits(d.BorderColor[0]), Bits(d.BorderColor[1]), Bits(d.BorderColor[2]),
                         Bits(d.BorderColor[3]), Bits(d.MinLOD), Bits(d.MaxLOD));
    }
    static bool Equal(const D3D11_SAMPLER_DESC& a, const D3D11_SAMPLER_DESC& b) {
        return a.Filter == b.Filter && a.AddressU == b.AddressU && a.AddressV == b.AddressV &&
               a.AddressW == b.AddressW && a.MipLODBias == b.MipLODBias && a.MaxAnisotropy == b.MaxAnisotropy &&
               a.ComparisonFunc == b.ComparisonFunc && a.BorderColor[0] == b.BorderColor[0] &&
               a.BorderColor[1] == b.BorderColor[1] && a.BorderColor[2] == b.BorderColor[2] &&
               a.BorderColor[3] == b.BorderColor[3] && a.MinLOD == b.MinLOD && a.MaxLOD == b.MaxLOD;
    }
};

namespace {

template <typename Desc, typename Object>
using stateCache_t = qelHashMap<Desc, qelD3D11Ref<Object>>;

// Nothing here removes an entry, so a returned pointer stays good without a reference of its own.
// State objects belong to the device that created them, so the maps serve that one device only.
stateCache_t<D3D11_RASTERIZER_DESC, ID3D11RasterizerState> s_rasterizerStates;
stateCache_t<D3D11_DEPTH_STENCIL_DESC, ID3D11DepthStencilState> s_depthStencilStates;
stateCache_t<D3D11_BLEND_DESC, ID3D11BlendState> s_blendStates;
stateCache_t<D3D11_SAMPLER_DESC, ID3D11SamplerState> s_samplerStates;

// The cached object for the description, created through the device on a miss.
template <typename Desc, typename Object, typename Create>
Object* Lookup(stateCache_t<Desc, Object>& cache, const Desc& desc, const char* call, Create create) {
    // A hit makes no device call, which keeps asking for the state before each draw cheap.
    if (auto* found = cache.Find(desc)) return found->value.RefType();

    qelD3D11Ref<Object> created;
    const HRESULT result = create(&desc, created.Receive());
    // The call name only labels the report.
    if (FAILED(result)) D3D11_ReportError(call, result, __FILE__, __LINE__);
    // The map's entry must hold its own reference, since the local one is dropped on return.
    auto* pHashKey = cache.Add(desc, created);
    assert(pHashKey);
    // With asserts compiled out a failed insertion gives null, which the Direct3D 11 state setters
    // take as the default state.
    return pHashKey ? pHashKey->value.RefType() : nullptr;
}

}  // namespace

namespace qelD3D11Translate {

D3D11_COMPARISON_FUNC CompareFunc(int32 func) {
    switch (func) {
        case RCF_LEQUAL: return D3D11_COMPARISON_LESS_EQUAL;
        case RCF_GEQUAL: return D3D11_COMPARISON_GREATER_EQUAL;
        case RCF_EQUAL: return D3D11_COMPARISON_EQUAL;
        case RCF_NOTEQUAL: return D3D11_COMPARISON_NOT_EQUAL;
        case RCF_GREATER: return D3D11_COMPARISON_GREATER;
        case RCF_LESS: return D3D11_COMPARISON_LESS;
        case RCF_NEVER: return D3D11_COMPARISON_NEVER;
    }
    // Any value not listed passes the test.
    return D3D11_COMPARISON_ALWAYS;
}

D3D11_STENCIL_OP StencilOp(int32 op) {
    switch (op) {
        case RSO_REPLACE: return D3D11_STENCIL_OP_REPLACE;
        // The Direct3D 11 INCR and DECR operations wrap: 255 goes to 0 and back, while the
        // separate SAT forms clamp.
        case RSO_INCR: return D3D11_STENCIL_OP_INCR;
        case RSO_DECR: return D3D11_STENCIL_OP_DECR;
        case RSO_ZERO: return D3D11_STENCIL_OP_ZERO;
    }
    return D3D11_STENCIL_OP_KEEP;
}

// RBF_COLOR names the other side's colour: the destination's as a source factor.
D3D11_BLEND SourceBlend(int32 factor) {
    switch (factor) {
        case RBF_ONE: return D3D11_BLEND_ONE;
        case RBF_COLOR: return D3D11_BLEND_DEST_COLOR;
        case RBF_ONE_MINUS_COLOR: return D3D11_BLEND_INV_DEST_COLOR;
        case RBF_SRC_ALPHA: return D3D11_BLEND_SRC_ALPHA;
        case RBF_ONE_MINUS_SRC_ALPHA: return D3D11_BLEND_INV_SRC_ALPHA;
        case RBF_DST_ALPHA: return D3D11_BLEND_DEST_ALPHA;
        case RBF_ONE_MINUS_DST_ALPHA: return D3D11_BLEND_INV_DEST_ALPHA;
    }
    // An unlisted factor removes the source's contribution.
    return D3D11_BLEND_ZERO;
}

D3D11_BLEND DestBlend(int32 factor) {
    switch (factor) {
        case RBF_ONE: return D3D11_BLEND_ONE;
        case RBF_COLOR: return D3D11_BLEND_SRC_COLOR;
        case RBF_ONE_MINUS_COLOR: return D3D11_BLEND_INV_SRC_COLOR;
        case RBF_SRC_ALPHA: return D3D11_BLEND_SRC_ALPHA;
        case RBF_ONE_MINUS_SRC_ALPHA: return D3D11_BLEND_INV_SRC_ALPHA;
        case RBF_DST_ALPHA: return D3D11_BLEND_DEST_ALPHA;
        case RBF_ONE_MINUS_DST_ALPHA: return D3D11_BLEND_INV_DEST_ALPHA;
    }
    return D3D11_BLEND_ZERO;
}

// Mipmapped and anisotropic filters sample linearly here.
D3D11_FILTER Filter(int32 filter) {
    return filter == RTF_NEAREST ? D3D11_FILTER_MIN_MAG_MIP_POINT : D3D11_FILTER_MIN_MAG_MIP_LINEAR;
}

D3D11_TEXTURE_ADDRESS_MODE Address(int32 wrap) {
    if (wrap == RTW_CLAMP) return D3D11_TEXTURE_ADDRESS_CLAMP;
    if (wrap == RTW_MIRRORED) return D3D11_TEXTURE_ADDRESS_MIRROR;
    // Any other wrap value repeats the texture.
    return D3D11_TEXTURE_ADDRESS_WRAP;
}

// RCM_FRONT_AND_BACK culls nothing.
D3D11_RASTERIZER_DESC RasterizerDesc(const qelRHIStateD3D11& state) {
    D3D11_RASTERIZER_DESC desc = {};
    // Direct3D 11 has no point fill mode, so RPM_POINT is drawn as wireframe.
    desc.FillMode =
        state.m_polygonMode == RPM_LINE || state.m_polygonMode == RPM_POINT ? D3D11_FILL_WIREFRAME : D3D11_FILL_SOLID;
    desc.CullMode = D3D11_CULL_NONE;
    if (state.m_bCull && state.m_cullFace == RCM_FRONT) desc.CullMode = D3D11_CULL_FRONT;
    if (state.m_bCull && state.m_cullFace == RCM_BACK) desc.CullMode = D3D11_CULL_BACK;
    // Decides which triangles are front-facing, and with that what RCM_FRONT and RCM_BACK cull and
    // which stencil face applies.
    desc.FrontCounterClockwise = 1;
    desc.DepthBias = 0;
    desc.DepthBiasClamp = 0.0f;
    desc.SlopeScaledDepthBias = 0.0f;
    // Must be set explicitly: the zeroed description would turn off clipping against the near and
    // far planes.
    desc.DepthClipEnable = 1;
    desc.ScissorEnable = state.m_bScissor ? 1 : 0;
    desc.MultisampleEnable = 0;
    desc.AntialiasedLineEnable = 0;
    return desc;
}

D3D11_DEPTH_STENCIL_DESC DepthStencilDesc(const qelRHIStateD3D11& state) {
    D3D11_DEPTH_STENCIL_DESC desc = {};
    // With the depth test off Direct3D 11 writes no depth either, whatever the write mask says.
    desc.DepthEnable = state.m_bDepthTest ? 1 : 0;
    desc.DepthWriteMask = state.m_depthMask != 0 ? D3D11_DEPTH_WRITE_MASK_ALL : D3D11_DEPTH_WRITE_MASK_ZERO;
    desc.DepthFunc = CompareFunc(state.m_depthFunc);
    desc.StencilEnable = state.m_bStencil ? 1 : 0;
    // Only the low 8 bits survive, so 0xFFFFFFFF becomes 0xFF.
    desc.StencilReadMask = static_cast<UINT8>(state.m_stencilReadMask);
    desc.StencilWriteMask = static_cast<UINT8>(state.m_stencilMask);
    // The three operations are, in order, for stencil failure, depth failure and pass. The stencil
    // reference value is not part of the description, so changing it needs no new object.
    desc.FrontFace = {StencilOp(state.m_stencilOpFront[0]), StencilOp(state.m_stencilOpFront[1]),
                      StencilOp(state.m_stencilOpFront[2]), CompareFunc(state.m_stencilFuncFront)};
    desc.BackFace = {StencilOp(state.m_stencilOpBack[0]), StencilOp(state.m_stencilOpBack[1]),
                     StencilOp(state.m_stencilOpBack[2]), CompareFunc(state.m_stencilFuncBack)};
    return desc;
}

// The alpha factors apply as given: ZERO and ZERO leave a blended alpha of 0.
D3D11_BLEND_DESC BlendDesc(const qelRHIStateD3D11& state) {
    D3D11_BLEND_DESC desc = {};
    desc.AlphaToCoverageEnable = 0;
    desc.IndependentBlendEnable = 0;
    for (D3D11_RENDER_TARGET_BLEND_DESC& target : desc.RenderTarget) {
        // The factors are filled in even when blending is off, so two unblended states with
        // different factors are separate keys.
        target.BlendEnable = state.m_bBlend ? 1 : 0;
        target.SrcBlend = SourceBlend(state.m_blendSrcColor);
        target.DestBlend = DestBlend(state.m_blendDstColor);
        target.BlendOp = D3D11_BLEND_OP_ADD;
        // Direct3D 11 refuses colour factors for alpha, so the recorded alpha factors must not be
        // RBF_COLOR or RBF_ONE_MINUS_COLOR; creation would fail and be reported.
        target.SrcBlendAlpha = SourceBlend(state.m_blendSrcAlpha);
        target.DestBlendAlpha = DestBlend(state.m_blendDstAlpha);
        target.BlendOpAlpha = D3D11_BLEND_OP_ADD;
        // The mask is all or nothing: any nonzero value, even 1, opens all four channels.
        target.RenderTargetWriteMask = state.m_colorMask != 0 ? D3D11_COLOR_WRITE_ENABLE_ALL : 0;
    }
    return desc;
}

D3D11_SAMPLER_DESC SamplerDesc(const qelRHITexture& texture) {
    D3D11_SAMPLER_DESC desc = {};
    desc.Filter = Filter(texture.m_filter);
    desc.AddressU = desc.AddressV = desc.AddressW = Address(texture.m_wrap);
    desc.MipLODBias = 0.0f;
    // Only anisotropic filters read this and only comparison filters read the function below;
    // Filter returns neither.
    desc.MaxAnisotropy = 1;
    desc.ComparisonFunc = D3D11_COMPARISON_ALWAYS;
    desc.MinLOD = 0.0f;
    // Leaves every mip level reachable; the zeroed value would pin sampling to the most detailed
    // one.
    desc.MaxLOD = FLT_MAX;
    return desc;
}

}  // namespace qelD3D11Translate

// The description is rebuilt from the recorded fields on each call, so no change flag is needed.
// Two fill modes, three cull modes and scissor on or off limit this cache to 12 objects.
ID3D11RasterizerState* qelRHIStateD3D11::GetRasterizerState() {
    return Lookup(s_rasterizerStates, qelD3D11Translate::RasterizerDesc(*this), "CreateRasterizerState",
                  [](const D3D11_RASTERIZER_DESC* desc, ID3D11RasterizerState** state) {
                      return qelRHIContextD3D11::Device()->CreateRasterizerState(desc, state);
                  });
}

// Depth and stencil settings share one object, so changing either one selects another entry.
ID3D11DepthStencilState* qelRHIStateD3D11::GetDepthStencilState() {
    return Lookup(s_depthStencilStates, qelD3D11Translate::DepthStencilDesc(*this), "CreateDepthStencilState",
                  [](const D3D11_DEPTH_STENCIL_DESC* desc, ID3D11DepthStencilState** state) {
                      return qelRHIContextD3D11::Device()->CreateDepthStencilState(desc, state);
                  });
}

ID3D11BlendState* qelRHIStateD3D11::GetBlendState() {
    return Lookup(s_blendStates, qelD3D11Translate::BlendDesc(*this), "CreateBlendState",
                  [](const D3D11_BLEND_DESC* desc, ID3D11BlendState** state) {
                      return qelRHIContextD3D11::Device()->CreateBlendState(desc, state);
                  });
}

// The texture is dereferenced at once and must not be null. Textures with the same filter and wrap
// share a sampler: two filters times three address modes make at most 6.
ID3D11SamplerState* D3D11_GetSamplerState(const qelRHITexture* texture) {
    return Lookup(s_samplerStates, qelD3D11Translate::SamplerDesc(*texture), "CreateSamplerState",
                  [](const D3D11_SAMPLER_DESC* desc, ID3D11SamplerState** state) {
                      return qelRHIContextD3D11::Device()->CreateSamplerState(desc, state);
                  });
}

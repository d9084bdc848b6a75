/*
 * Declares the slice of Direct3D 11 and DXGI that a renderer needs to open a device, fill
 * resources, bind them and present. D3D11CreateDevice yields a device, whose Create methods turn
 * description structs into reference-counted objects, and an immediate context, which binds those
 * objects, copies and clears their bytes and reads queries back. Views sit between textures and
 * the binding calls, so a texture is created first, then its view, then bound. D3DReflect stands
 * apart and answers questions about a compiled program. Failures travel as negative HRESULT
 * values, while results come back through out pointers.
 */
#pragma once
// A stand-in for the Direct3D 11 and DXGI calls that the Direct3D 11 back end
// makes, so that the back end builds, runs and is tested where the platform
// does not exist. The types, methods, enumerations and result codes carry the
// platform's names and values; behind them, objects are counted with AddRef
// and Release, state objects keep their descriptions, textures are bytes, and
// every call is written to a call log (see d3d11StandinControl.h).

#include "core/types.h"

using HRESULT = int32;
using UINT = uint32;
using INT = int32;
using BOOL = int32;
using FLOAT = float;
using UINT8 = uint8;
using LONG = int32;
using SIZE_T = uint64;
using HWND = void*;

// Tests only the sign, so S_FALSE (1) counts as success too. A caller of GetData must therefore
// compare with S_OK, or it takes data that is not there yet.
#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
// The codes from here on have the top bit set, which does not fit a positive int32. They are
// written as unsigned and cast, giving a negative number that FAILED recognises; 0x80004002
// becomes -2147467262.
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT DXGI_ERROR_INVALID_CALL = static_cast<HRESULT>(0x887A0001u);
constexpr HRESULT DXGI_ERROR_UNSUPPORTED = static_cast<HRESULT>(0x887A0004u);
constexpr HRESULT DXGI_ERROR_DEVICE_REMOVED = static_cast<HRESULT>(0x887A0005u);
constexpr HRESULT DXGI_ERROR_WAS_STILL_DRAWING = static_cast<HRESULT>(0x887A000Au);

// Interface identifiers: one object per interface, compared by address.
struct IID {
    // Takes no part in comparison. A copy of an IID with the same name is a different identifier,
    // so hand on the shared objects below by reference.
    const char* name;
};
using REFIID = const IID&;
// Declared extern so that all source files see one object at one address. A constant defined in
// this header would give each source file its own copy, and comparison by address would fail
// between them.
extern const IID IID_IDXGIDevice;
extern const IID IID_IDXGIAdapter;
extern const IID IID_IDXGIFactory;
extern const IID IID_ID3D11Texture2D;
extern const IID IID_ID3D11ShaderReflection;

// The major version sits in the top hex digit of the four and the minor in the next, so 0xA100 is
// 10.1. Larger means more capable, and levels can be compared with < and >=.
enum D3D_FEATURE_LEVEL : uint32 {
    D3D_FEATURE_LEVEL_9_1 = 0x9100,
    D3D_FEATURE_LEVEL_9_2 = 0x9200,
    D3D_FEATURE_LEVEL_9_3 = 0x9300,
    D3D_FEATURE_LEVEL_10_0 = 0xA000,
    D3D_FEATURE_LEVEL_10_1 = 0xA100,
    D3D_FEATURE_LEVEL_11_0 = 0xB000,
    D3D_FEATURE_LEVEL_11_1 = 0xB100,
};

// On the platform, UNKNOWN is the type to pass along with an explicit adapter; the others go with
// a null adapter.
enum D3D_DRIVER_TYPE : uint32 {
    D3D_DRIVER_TYPE_UNKNOWN = 0,
    D3D_DRIVER_TYPE_HARDWARE = 1,
    D3D_DRIVER_TYPE_REFERENCE = 2,
    D3D_DRIVER_TYPE_NULL = 3,
    D3D_DRIVER_TYPE_SOFTWARE = 4,
    D3D_DRIVER_TYPE_WARP = 5,
};

constexpr UINT D3D11_SDK_VERSION = 7;

// The numbers have gaps and cannot index a table directly; use a switch. The suffix tells how the
// bits are read: UNORM maps the integer range to 0..1, SNORM to -1..1, and UINT and SINT stay
// integers.
enum DXGI_FORMAT : uint32 {
    DXGI_FORMAT_UNKNOWN = 0,
    DXGI_FORMAT_R32G32B32A32_FLOAT = 2,
    DXGI_FORMAT_R32G32B32_FLOAT = 6,
    DXGI_FORMAT_R16G16B16A16_FLOAT = 10,
    DXGI_FORMAT_R16G16B16A16_UINT = 12,
    DXGI_FORMAT_R16G16B16A16_SINT = 14,
    DXGI_FORMAT_R32G32_FLOAT = 16,
    DXGI_FORMAT_R8G8B8A8_UNORM = 28,
    DXGI_FORMAT_R8G8B8A8_UINT = 30,
    DXGI_FORMAT_R16G16_FLOAT = 34,
    DXGI_FORMAT_R16G16_UNORM = 35,
    DXGI_FORMAT_R16G16_UINT = 36,
    DXGI_FORMAT_R16G16_SNORM = 37,
    DXGI_FORMAT_R16G16_SINT = 38,
    DXGI_FORMAT_R32_FLOAT = 41,
    DXGI_FORMAT_R32_UINT = 42,
    // Fixes the bit layout but not the meaning. On the platform one such texture can have a depth
    // view as D24_UNORM_S8_UINT and a shader view as R24_UNORM_X8_TYPELESS, which exposes the
    // depth bits only.
    DXGI_FORMAT_R24G8_TYPELESS = 44,
    DXGI_FORMAT_D24_UNORM_S8_UINT = 45,
    DXGI_FORMAT_R24_UNORM_X8_TYPELESS = 46,
    DXGI_FORMAT_R8G8_UNORM = 49,
    DXGI_FORMAT_R16_FLOAT = 54,
    DXGI_FORMAT_R16_UINT = 57,
    DXGI_FORMAT_R8_UNORM = 61,
};

// ---- state objects ----

enum D3D11_FILL_MODE : uint32 { D3D11_FILL_WIREFRAME = 2, D3D11_FILL_SOLID = 3 };
// Counting starts at 1, so a zeroed description holds no valid mode. The context relies on this in
// its log, where cull=0 means that no state object was bound.
enum D3D11_CULL_MODE : uint32 { D3D11_CULL_NONE = 1, D3D11_CULL_FRONT = 2, D3D11_CULL_BACK = 3 };

// Less one, each value is a set of bits: 1 for less, 2 for equal, 4 for greater. LESS_EQUAL is 4,
// and 4 - 1 = 3 = 1 | 2; NOT_EQUAL is 6, and 6 - 1 = 5 = 1 | 4. Zero is not a valid function.
enum D3D11_COMPARISON_FUNC : uint32 {
    D3D11_COMPARISON_NEVER = 1,
    D3D11_COMPARISON_LESS = 2,
    D3D11_COMPARISON_EQUAL = 3,
    D3D11_COMPARISON_LESS_EQUAL = 4,
    D3D11_COMPARISON_GREATER = 5,
    D3D11_COMPARISON_NOT_EQUAL = 6,
    D3D11_COMPARISON_GREATER_EQUAL = 7,
    D3D11_COMPARISON_ALWAYS = 8,
};

// The SAT forms stop at 0 and 255, while plain INCR and DECR wrap: 255 plus one gives 255 with
// INCR_SAT and 0 with INCR.
enum D3D11_STENCIL_OP : uint32 {
    D3D11_STENCIL_OP_KEEP = 1,
    D3D11_STENCIL_OP_ZERO = 2,
    D3D11_STENCIL_OP_REPLACE = 3,
    D3D11_STENCIL_OP_INCR_SAT = 4,
    D3D11_STENCIL_OP_DECR_SAT = 5,
    D3D11_STENCIL_OP_INVERT = 6,
    D3D11_STENCIL_OP_INCR = 7,
    D3D11_STENCIL_OP_DECR = 8,
};

enum D3D11_DEPTH_WRITE_MASK : uint32 { D3D11_DEPTH_WRITE_MASK_ZERO = 0, D3D11_DEPTH_WRITE_MASK_ALL = 1 };

// Factors multiply the source and destination colours before the blend operation; INV means one
// minus the value. With SRC_ALPHA and INV_SRC_ALPHA, a source alpha of 0.25 gives 0.25 * source +
// 0.75 * destination.
enum D3D11_BLEND : uint32 {
    D3D11_BLEND_ZERO = 1,
    D3D11_BLEND_ONE = 2,
    D3D11_BLEND_SRC_COLOR = 3,
    D3D11_BLEND_INV_SRC_COLOR = 4,
    D3D11_BLEND_SRC_ALPHA = 5,
    D3D11_BLEND_INV_SRC_ALPHA = 6,
    D3D11_BLEND_DEST_ALPHA = 7,
    D3D11_BLEND_INV_DEST_ALPHA = 8,
    D3D11_BLEND_DEST_COLOR = 9,
    D3D11_BLEND_INV_DEST_COLOR = 10,
};

enum D3D11_BLEND_OP : uint32 { D3D11_BLEND_OP_ADD = 1 };

// One bit per channel: red 1, green 2, blue 4 and alpha 8, together 15. A mask of 0 writes no
// colour at all.
constexpr UINT8 D3D11_COLOR_WRITE_ENABLE_ALL = 15;

// Linear filtering has one bit each for mip (0x1), magnification (0x4) and minification (0x10), so
// linear in all three is 0x15 and point in all three is 0.
enum D3D11_FILTER : uint32 { D3D11_FILTER_MIN_MAG_MIP_POINT = 0, D3D11_FILTER_MIN_MAG_MIP_LINEAR = 0x15 };

enum D3D11_TEXTURE_ADDRESS_MODE : uint32 {
    D3D11_TEXTURE_ADDRESS_WRAP = 1,
    D3D11_TEXTURE_ADDRESS_MIRROR = 2,
    D3D11_TEXTURE_ADDRESS_CLAMP = 3,
};

struct D3D11_RASTERIZER_DESC {
    D3D11_FILL_MODE FillMode;
    D3D11_CULL_MODE CullMode;
    // Decides which winding counts as the front, so changing it swaps the triangles that
    // D3D11_CULL_FRONT and D3D11_CULL_BACK remove.
    BOOL FrontCounterClockwise;
    INT DepthBias;
    FLOAT DepthBiasClamp;
    FLOAT SlopeScaledDepthBias;
    // Zero turns depth clipping off, whereas the platform's default state has it on. A description
    // that starts out zeroed must set this field explicitly.
    BOOL DepthClipEnable;
    // Rectangles given to RSSetScissorRects cut pixels only while the bound state has this set.
    BOOL ScissorEnable;
    BOOL MultisampleEnable;
    BOOL AntialiasedLineEnable;
};

// One of the three operations runs per sample: the first when the stencil test fails, the second
// when it passes but depth fails, the third when both pass.
struct D3D11_DEPTH_STENCILOP_DESC {
    D3D11_STENCIL_OP StencilFailOp;
    D3D11_STENCIL_OP StencilDepthFailOp;
    D3D11_STENCIL_OP StencilPassOp;
    D3D11_COMPARISON_FUNC StencilFunc;
};

struct D3D11_DEPTH_STENCIL_DESC {
    BOOL DepthEnable;
    D3D11_DEPTH_WRITE_MASK DepthWriteMask;
    D3D11_COMPARISON_FUNC DepthFunc;
    BOOL StencilEnable;
    // Applied to both the reference and the stored value before they are compared. With mask 0x0F,
    // reference 0x13 and stored 0x23 both become 3 and are equal.
    UINT8 StencilReadMask;
    UINT8 StencilWriteMask;
    D3D11_DEPTH_STENCILOP_DESC FrontFace;
    D3D11_DEPTH_STENCILOP_DESC BackFace;
};

struct D3D11_RENDER_TARGET_BLEND_DESC {
    BOOL BlendEnable;
    D3D11_BLEND SrcBlend;
    D3D11_BLEND DestBlend;
    D3D11_BLEND_OP BlendOp;
    D3D11_BLEND SrcBlendAlpha;
    D3D11_BLEND DestBlendAlpha;
    D3D11_BLEND_OP BlendOpAlpha;
    UINT8 RenderTargetWriteMask;
};

struct D3D11_BLEND_DESC {
    BOOL AlphaToCoverageEnable;
    // While this is zero, RenderTarget[0] governs all eight targets and the other entries are
    // ignored.
    BOOL IndependentBlendEnable;
    D3D11_RENDER_TARGET_BLEND_DESC RenderTarget[8];
};

struct D3D11_SAMPLER_DESC {
    D3D11_FILTER Filter;
    D3D11_TEXTURE_ADDRESS_MODE AddressU;
    D3D11_TEXTURE_ADDRESS_MODE AddressV;
    D3D11_TEXTURE_ADDRESS_MODE AddressW;
    FLOAT MipLODBias;
    UINT MaxAnisotropy;
    D3D11_COMPARISON_FUNC ComparisonFunc;
    FLOAT BorderColor[4];
    FLOAT MinLOD;
    // Left at 0 together with MinLOD, this pins sampling to the most detailed mip; a sampler meant
    // to use the whole chain needs a large value here.
    FLOAT MaxLOD;
};

// ---- resources and views ----

enum D3D11_USAGE : uint32 {
    D3D11_USAGE_DEFAULT = 0,
    D3D11_USAGE_IMMUTABLE = 1,
    D3D11_USAGE_DYNAMIC = 2,
    // For moving data between the processor and the device; on the platform it cannot be bound to
    // the pipeline. Reading a texture back means copying it into a staging texture and mapping
    // that one.
    D3D11_USAGE_STAGING = 3,
};

// Single bits to be joined with |. A depth texture that is also sampled needs 0x40 | 0x8 = 0x48.
enum : uint32 {
    D3D11_BIND_VERTEX_BUFFER = 0x1,
    D3D11_BIND_INDEX_BUFFER = 0x2,
    D3D11_BIND_CONSTANT_BUFFER = 0x4,
    D3D11_BIND_SHADER_RESOURCE = 0x8,
    D3D11_BIND_RENDER_TARGET = 0x20,
    D3D11_BIND_DEPTH_STENCIL = 0x40,
};

enum : uint32 { D3D11_CLEAR_DEPTH = 0x1, D3D11_CLEAR_STENCIL = 0x2 };

enum : uint32 { D3D11_CPU_ACCESS_WRITE = 0x10000, D3D11_CPU_ACCESS_READ = 0x20000 };

// The first three combine like bits (1 | 2 = 3), but the last two are separate modes and must not
// be tested as flags. On the platform DISCARD gives up the old contents, and NO_OVERWRITE promises
// not to touch data still in use.
enum D3D11_MAP : uint32 {
    D3D11_MAP_READ = 1,
    D3D11_MAP_WRITE = 2,
    D3D11_MAP_READ_WRITE = 3,
    D3D11_MAP_WRITE_DISCARD = 4,
    D3D11_MAP_WRITE_NO_OVERWRITE = 5,
};

struct D3D11_MAPPED_SUBRESOURCE {
    void* pData;
    // Distance in bytes from one row to the next. Step through rows by this value and not by width
    // times texel size, since rows may be padded.
    UINT RowPitch;
    UINT DepthPitch;
};

struct D3D11_BUFFER_DESC {
    UINT ByteWidth;
    D3D11_USAGE Usage;
    UINT BindFlags;
    UINT CPUAccessFlags;
    UINT MiscFlags;
    UINT StructureByteStride;
};

struct D3D11_TEXTURE1D_DESC {
    UINT Width;
    UINT MipLevels;
    UINT ArraySize;
    DXGI_FORMAT Format;
    D3D11_USAGE Usage;
    UINT BindFlags;
    UINT CPUAccessFlags;
    UINT MiscFlags;
};

// Half open: left, top and front are inside, right, bottom and back are not. The box {2, 0, 0, 5,
// 1, 1} covers texels 2, 3 and 4 of the first row. Horizontal edges count texels in a texture and
// bytes in a buffer; two-dimensional data has front 0 and back 1.
struct D3D11_BOX {
    UINT left;
    UINT top;
    UINT front;
    UINT right;
    UINT bottom;
    UINT back;
};

enum D3D11_INPUT_CLASSIFICATION : uint32 { D3D11_INPUT_PER_VERTEX_DATA = 0, D3D11_INPUT_PER_INSTANCE_DATA = 1 };

struct D3D11_INPUT_ELEMENT_DESC {
    // Together with SemanticIndex, this is what ties the element to an input of the vertex
    // program; the order of elements in the array does not matter for the match.
    const char* SemanticName;
    UINT SemanticIndex;
    DXGI_FORMAT Format;
    UINT InputSlot;
    UINT AlignedByteOffset;
    D3D11_INPUT_CLASSIFICATION InputSlotClass;
    // Number of instances drawn before the element advances. The platform requires 0 here for
    // per-vertex elements.
    UINT InstanceDataStepRate;
};

enum D3D11_PRIMITIVE_TOPOLOGY : uint32 {
    D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED = 0,
    D3D11_PRIMITIVE_TOPOLOGY_LINELIST = 2,
    D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST = 4,
};

enum D3D11_QUERY : uint32 { D3D11_QUERY_TIMESTAMP = 2 };

struct D3D11_QUERY_DESC {
    D3D11_QUERY Query;
    UINT MiscFlags;
};

// No multisampling is Count 1 with Quality 0. A zeroed struct has Count 0, which the platform
// rejects.
struct DXGI_SAMPLE_DESC {
    UINT Count;
    UINT Quality;
};

struct D3D11_TEXTURE2D_DESC {
    UINT Width;
    UINT Height;
    UINT MipLevels;
    UINT ArraySize;
    DXGI_FORMAT Format;
    DXGI_SAMPLE_DESC SampleDesc;
    D3D11_USAGE Usage;
    UINT BindFlags;
    UINT CPUAccessFlags;
    UINT MiscFlags;
};

struct D3D11_SUBRESOURCE_DATA {
    const void* pSysMem;
    // Bytes between the starts of two source rows. It may exceed the row's own size, which allows
    // uploading a part of a larger image.
    UINT SysMemPitch;
    UINT SysMemSlicePitch;
};

enum D3D11_SRV_DIMENSION : uint32 { D3D11_SRV_DIMENSION_TEXTURE1D = 2, D3D11_SRV_DIMENSION_TEXTURE2D = 4 };
enum D3D11_RTV_DIMENSION : uint32 { D3D11_RTV_DIMENSION_TEXTURE2D = 4 };
enum D3D11_DSV_DIMENSION : uint32 { D3D11_DSV_DIMENSION_TEXTURE2D = 3 };

struct D3D11_TEX_SRV {
    UINT MostDetailedMip;
    UINT MipLevels;
};

struct D3D11_SHADER_RESOURCE_VIEW_DESC {
    DXGI_FORMAT Format;
    D3D11_SRV_DIMENSION ViewDimension;
    // ViewDimension says which member counts, so set both together. The two members share one type
    // and therefore the same layout.
    union {
        D3D11_TEX_SRV Texture1D;
        D3D11_TEX_SRV Texture2D;
    };
};

struct D3D11_TEX_RTV {
    UINT MipSlice;
};

struct D3D11_RENDER_TARGET_VIEW_DESC {
    DXGI_FORMAT Format;
    D3D11_RTV_DIMENSION ViewDimension;
    D3D11_TEX_RTV Texture2D;
};

struct D3D11_DEPTH_STENCIL_VIEW_DESC {
    DXGI_FORMAT Format;
    D3D11_DSV_DIMENSION ViewDimension;
    UINT Flags;
    D3D11_TEX_RTV Texture2D;
};

struct D3D11_VIEWPORT {
    FLOAT TopLeftX;
    FLOAT TopLeftY;
    FLOAT Width;
    FLOAT Height;
    FLOAT MinDepth;
    FLOAT MaxDepth;
};

// Edges are signed here, unlike those of D3D11_BOX. Right and bottom lie outside, so the width is
// right - left.
struct D3D11_RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

// ---- interfaces ----

class IUnknown {
public:
    // A successful call hands the caller a reference of its own, to be given back with Release.
    virtual HRESULT QueryInterface(REFIID riid, void** ppObject) = 0;
    virtual UINT AddRef() = 0;
    // Gives back one reference; after the last one the object is gone, so the pointer must not be
    // used again.
    virtual UINT Release() = 0;

protected:
    // Protected, so code holding an interface pointer cannot delete it and bypass the count;
    // objects end through Release.
    virtual ~IUnknown() = default;
};

class ID3D11DeviceChild : public IUnknown {};

class ID3D11RasterizerState : public ID3D11DeviceChild {
public:
    virtual void GetDesc(D3D11_RASTERIZER_DESC* pDesc) = 0;
};

class ID3D11DepthStencilState : public ID3D11DeviceChild {
public:
    virtual void GetDesc(D3D11_DEPTH_STENCIL_DESC* pDesc) = 0;
};

class ID3D11BlendState : public ID3D11DeviceChild {
public:
    virtual void GetDesc(D3D11_BLEND_DESC* pDesc) = 0;
};

class ID3D11SamplerState : public ID3D11DeviceChild {
public:
    virtual void GetDesc(D3D11_SAMPLER_DESC* pDesc) = 0;
};

class ID3D11Resource : public ID3D11DeviceChild {};

class ID3D11Texture2D : public ID3D11Resource {
public:
    virtual void GetDesc(D3D11_TEXTURE2D_DESC* pDesc) = 0;
};

class ID3D11Texture1D : public ID3D11Resource {
public:
    virtual void GetDesc(D3D11_TEXTURE1D_DESC* pDesc) = 0;
};

class ID3D11Buffer : public ID3D11Resource {
public:
    virtual void GetDesc(D3D11_BUFFER_DESC* pDesc) = 0;
};

// These shader types add no methods, but as distinct types they let the compiler refuse a pixel
// shader handed to VSSetShader.
class ID3D11VertexShader : public ID3D11DeviceChild {};
class ID3D11PixelShader : public ID3D11DeviceChild {};
class ID3D11GeometryShader : public ID3D11DeviceChild {};
class ID3D11DomainShader : public ID3D11DeviceChild {};
class ID3D11ComputeShader : public ID3D11DeviceChild {};
class ID3D11ClassLinkage : public ID3D11DeviceChild {};
class ID3D11ClassInstance : public ID3D11DeviceChild {};
class ID3D11InputLayout : public ID3D11DeviceChild {};

class ID3D11Asynchronous : public ID3D11DeviceChild {};

class ID3D11Query : public ID3D11Asynchronous {
public:
    virtual void GetDesc(D3D11_QUERY_DESC* pDesc) = 0;
};

class ID3D11View : public ID3D11DeviceChild {
public:
    // Adds a reference to the viewed resource.
    virtual void GetResource(ID3D11Resource** ppResource) = 0;
};

class ID3D11ShaderResourceView : public ID3D11View {
public:
    virtual void GetDesc(D3D11_SHADER_RESOURCE_VIEW_DESC* pDesc) = 0;
};

class ID3D11RenderTargetView : public ID3D11View {
public:
    virtual void GetDesc(D3D11_RENDER_TARGET_VIEW_DESC* pDesc) = 0;
};

class ID3D11DepthStencilView : public ID3D11View {
public:
    virtual void GetDesc(D3D11_DEPTH_STENCIL_VIEW_DESC* pDesc) = 0;
};

class ID3D11DeviceContext : public ID3D11DeviceChild {
public:
    virtual void RSSetViewports(UINT count, const D3D11_VIEWPORT* pViewports) = 0;
    // The count works both ways: on entry it is the room in pViewports, on return the number of
    // viewports set. Set it before each call. RSGetScissorRects follows the same rule.
    virtual void RSGetViewports(UINT* pCount, D3D11_VIEWPORT* pViewports) = 0;
    virtual void RSSetScissorRects(UINT count, const D3D11_RECT* pRects) = 0;
    virtual void RSGetScissorRects(UINT* pCount, D3D11_RECT* pRects) = 0;
    virtual void RSSetState(ID3D11RasterizerState* pState) = 0;
    virtual void OMSetDepthStencilState(ID3D11DepthStencilState* pState, UINT stencilRef) = 0;
    virtual void OMSetBlendState(ID3D11BlendState* pState, const FLOAT blendFactor[4], UINT sampleMask) = 0;
    // Replaces the whole set of targets: slots from count upward are emptied, not left as they
    // were.
    virtual void OMSetRenderTargets(UINT count, ID3D11RenderTargetView* const* ppViews,
                                    ID3D11DepthStencilView* pDepthStencilView) = 0;
    // Adds a reference to every view it returns.
    virtual void OMGetRenderTargets(UINT count, ID3D11RenderTargetView** ppViews,
                                    ID3D11DepthStencilView** ppDepthStencilView) = 0;
    virtual void ClearRenderTargetView(ID3D11RenderTargetView* pView, const FLOAT color[4]) = 0;
    virtual void ClearDepthStencilView(ID3D11DepthStencilView* pView, UINT clearFlags, FLOAT depth,
                                       UINT8 stencil) = 0;
    virtual void IASetInputLayout(ID3D11InputLayout* pLayout) = 0;
    virtual void IASetVertexBuffers(UINT startSlot, UINT count, ID3D11Buffer* const* ppBuffers, const UINT* pStrides,
                                    const UINT* pOffsets) = 0;
    virtual void IASetIndexBuffer(ID3D11Buffer* pBuffer, DXGI_FORMAT format, UINT offset) = 0;
    virtual void IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology) = 0;
    virtual void VSSetShader(ID3D11VertexShader* pShader, ID3D11ClassInstance* const* ppInstances, UINT count) = 0;
    virtual void PSSetShader(ID3D11PixelShader* pShader, ID3D11ClassInstance* const* ppInstances, UINT count) = 0;
    virtual void GSSetShader(ID3D11GeometryShader* pShader, ID3D11ClassInstance* const* ppInstances,
                             UINT count) = 0;
    virtual void DSSetShader(ID3D11DomainShader* pShader, ID3D11ClassInstance* const* ppInstances, UINT count) = 0;
    virtual void CSSetShader(ID3D11ComputeShader* pShader, ID3D11ClassInstance* const* ppInstances,
                             UINT count) = 0;
    virtual void VSSetConstantBuffers(UINT startSlot, UINT count, ID3D11Buffer* const* ppBuffers) = 0;
    virtual void PSSetConstantBuffers(UINT startSlot, UINT count, ID3D11Buffer* const* ppBuffers) = 0;
    virtual void PSSetShaderResources(UINT startSlot, UINT count, ID3D11ShaderResourceView* const* ppViews) = 0;
    virtual void PSSetSamplers(UINT startSlot, UINT count, ID3D11SamplerState* const* ppSamplers) = 0;
    virtual void DrawIndexed(UINT indexCount, UINT startIndex, INT baseVertex) = 0;
    // On success pMapped points at the resource's data until the matching Unmap; do not keep the
    // pointer beyond that.
    virtual HRESULT Map(ID3D11Resource* pResource, UINT subresource, D3D11_MAP mapType, UINT flags,
                        D3D11_MAPPED_SUBRESOURCE* pMapped) = 0;
    virtual void Unmap(ID3D11Resource* pResource, UINT subresource) = 0;
    virtual void UpdateSubresource(ID3D11Resource* pResource, UINT subresource, const D3D11_BOX* pBox,
                                   const void* pData, UINT rowPitch, UINT depthPitch) = 0;
    virtual void CopyResource(ID3D11Resource* pDestination, ID3D11Resource* pSource) = 0;
    virtual void CopySubresourceRegion(ID3D11Resource* pDestination, UINT destinationSubresource, UINT x, UINT y,
                                       UINT z, ID3D11Resource* pSource, UINT sourceSubresource,
                                       const D3D11_BOX* pSourceBox) = 0;
    virtual void Begin(ID3D11Asynchronous* pAsync) = 0;
    virtual void End(ID3D11Asynchronous* pAsync) = 0;
    // S_FALSE while the data is not yet available.
    virtual HRESULT GetData(ID3D11Asynchronous* pAsync, void* pData, UINT size, UINT flags) = 0;
};

class ID3D11Device : public IUnknown {
public:
    virtual HRESULT CreateRasterizerState(const D3D11_RASTERIZER_DESC* pDesc, ID3D11RasterizerState** ppState) = 0;
    virtual HRESULT CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* pDesc,
                                            ID3D11DepthStencilState** ppState) = 0;
    virtual HRESULT CreateBlendState(const D3D11_BLEND_DESC* pDesc, ID3D11BlendState** ppState) = 0;
    virtual HRESULT CreateSamplerState(const D3D11_SAMPLER_DESC* pDesc, ID3D11SamplerState** ppState) = 0;
    virtual HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC* pDesc, const D3D11_SUBRESOURCE_DATA* pInitialData,
                                    ID3D11Texture2D** ppTexture) = 0;
    virtual HRESULT CreateShaderResourceView(ID3D11Resource* pResource, const D3D11_SHADER_RESOURCE_VIEW_DESC* pDesc,
                                             ID3D11ShaderResourceView** ppView) = 0;
    virtual HRESULT CreateRenderTargetView(ID3D11Resource* pResource, const D3D11_RENDER_TARGET_VIEW_DESC* pDesc,
                                           ID3D11RenderTargetView** ppView) = 0;
    virtual HRESULT CreateDepthStencilView(ID3D11Resource* pResource, const D3D11_DEPTH_STENCIL_VIEW_DESC* pDesc,
                                           ID3D11DepthStencilView** ppView) = 0;
    virtual D3D_FEATURE_LEVEL GetFeatureLevel() = 0;
    virtual HRESULT CreateBuffer(const D3D11_BUFFER_DESC* pDesc, const D3D11_SUBRESOURCE_DATA* pInitialData,
                                 ID3D11Buffer** ppBuffer) = 0;
    virtual HRESULT CreateTexture1D(const D3D11_TEXTURE1D_DESC* pDesc, const D3D11_SUBRESOURCE_DATA* pInitialData,
                                    ID3D11Texture1D** ppTexture) = 0;
    // A program the stand-in cannot read, or one of the other stage, fails with E_INVALIDARG.
    virtual HRESULT CreateVertexShader(const void* pBytecode, SIZE_T length, ID3D11ClassLinkage* pLinkage,
                                       ID3D11VertexShader** ppShader) = 0;
    virtual HRESULT CreatePixelShader(const void* pBytecode, SIZE_T length, ID3D11ClassLinkage* pLinkage,
                                      ID3D11PixelShader** ppShader) = 0;
    // Every input of the vertex program needs an element with its semantic.
    virtual HRESULT CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* pDescs, UINT count, const void* pBytecode,
                                      SIZE_T length, ID3D11InputLayout** ppLayout) = 0;
    virtual HRESULT CreateQuery(const D3D11_QUERY_DESC* pDesc, ID3D11Query** ppQuery) = 0;
};

// ---- shader reflection ----

enum D3D_SHADER_INPUT_TYPE : uint32 { D3D_SIT_CBUFFER = 0 };

// The last three counts bound the index loops over GetConstantBufferByIndex,
// GetResourceBindingDesc and GetInputParameterDesc.
struct D3D11_SHADER_DESC {
    UINT Version;
    UINT ConstantBuffers;
    UINT BoundResources;
    UINT InputParameters;
};

struct D3D11_SHADER_BUFFER_DESC {
    const char* Name;
    UINT Variables;
    UINT Size;
};

struct D3D11_SHADER_VARIABLE_DESC {
    const char* Name;
    // Counted in bytes from the start of the constant buffer. The variable occupies StartOffset up
    // to StartOffset + Size, so a size of 16 at offset 64 ends before byte 80.
    UINT StartOffset;
    UINT Size;
};

struct D3D11_SHADER_INPUT_BIND_DESC {
    const char* Name;
    D3D_SHADER_INPUT_TYPE Type;
    // The slot to pass as startSlot when binding the resource; a range takes BindCount slots from
    // there.
    UINT BindPoint;
    UINT BindCount;
};

struct D3D11_SIGNATURE_PARAMETER_DESC {
    const char* SemanticName;
    // The number at the end of the semantic in the shader source: TEXCOORD1 is reported as
    // TEXCOORD with index 1.
    UINT SemanticIndex;
};

// Owned by their reflection object, which answers for their lifetime.
class ID3D11ShaderReflectionVariable {
public:
    virtual HRESULT GetDesc(D3D11_SHADER_VARIABLE_DESC* pDesc) = 0;

protected:
    virtual ~ID3D11ShaderReflectionVariable() = default;
};

// Not reference counted: it has no AddRef or Release, and the protected destructor forbids
// deleting it. Use it only while the reflection object it came from is held.
class ID3D11ShaderReflectionConstantBuffer {
public:
    virtual HRESULT GetDesc(D3D11_SHADER_BUFFER_DESC* pDesc) = 0;
    virtual ID3D11ShaderReflectionVariable* GetVariableByIndex(UINT index) = 0;

protected:
    virtual ~ID3D11ShaderReflectionConstantBuffer() = default;
};

class ID3D11ShaderReflection : public IUnknown {
public:
    virtual HRESULT GetDesc(D3D11_SHADER_DESC* pDesc) = 0;
    virtual ID3D11ShaderReflectionConstantBuffer* GetConstantBufferByIndex(UINT index) = 0;
    virtual HRESULT GetResourceBindingDesc(UINT index, D3D11_SHADER_INPUT_BIND_DESC* pDesc) = 0;
    virtual HRESULT GetInputParameterDesc(UINT index, D3D11_SIGNATURE_PARAMETER_DESC* pDesc) = 0;
};

// A reflection of a compiled program: IID_ID3D11ShaderReflection only.
HRESULT D3DReflect(const void* pBytecode, SIZE_T length, REFIID riid, void** ppReflector);

// ---- DXGI ----

struct DXGI_RATIONAL {
    // A fraction, so that rates such as 60000/1001 can be given exactly.
    UINT Numerator;
    UINT Denominator;
};

enum DXGI_MODE_SCANLINE_ORDER : uint32 { DXGI_MODE_SCANLINE_ORDER_UNSPECIFIED = 0 };
enum DXGI_MODE_SCALING : uint32 { DXGI_MODE_SCALING_UNSPECIFIED = 0 };
enum DXGI_SWAP_EFFECT : uint32 { DXGI_SWAP_EFFECT_DISCARD = 0, DXGI_SWAP_EFFECT_SEQUENTIAL = 1 };
constexpr UINT DXGI_USAGE_RENDER_TARGET_OUTPUT = 0x20;

struct DXGI_MODE_DESC {
    UINT Width;
    UINT Height;
    DXGI_RATIONAL RefreshRate;
    DXGI_FORMAT Format;
    DXGI_MODE_SCANLINE_ORDER ScanlineOrdering;
    DXGI_MODE_SCALING Scaling;
};

struct DXGI_SWAP_CHAIN_DESC {
    DXGI_MODE_DESC BufferDesc;
    DXGI_SAMPLE_DESC SampleDesc;
    UINT BufferUsage;
    UINT BufferCount;
    HWND OutputWindow;
    BOOL Windowed;
    DXGI_SWAP_EFFECT SwapEffect;
    UINT Flags;
};

// The description text is UTF-8 here.
struct DXGI_ADAPTER_DESC {
    // Includes the terminating 0. One character may take several bytes in UTF-8, so fewer than 127
    // characters may fit.
    char Description[128];
    UINT VendorId;
    UINT DeviceId;
    UINT SubSysId;
    UINT Revision;
    SIZE_T DedicatedVideoMemory;
    SIZE_T DedicatedSystemMemory;
    SIZE_T SharedSystemMemory;
};

class IDXGIObject : public IUnknown {
public:
    // On the platform this leads from a device to its factory: query the device for IDXGIDevice,
    // ask that for its IDXGIAdapter parent, and ask the adapter for its IDXGIFactory. Each step
    // returns a reference that must be released.
    virtual HRESULT GetParent(REFIID riid, void** ppParent) = 0;
};

class IDXGIDevice : public IDXGIObject {};

class IDXGIAdapter : public IDXGIObject {
public:
    virtual HRESULT GetDesc(DXGI_ADAPTER_DESC* pDesc) = 0;
};

class IDXGISwapChain : public IDXGIObject {
public:
    virtual HRESULT Present(UINT syncInterval, UINT flags) = 0;
    // Used with IID_ID3D11Texture2D to get the back buffer, from which a render target view is
    // made. The returned surface carries a reference for the caller.
    virtual HRESULT GetBuffer(UINT buffer, REFIID riid, void** ppSurface) = 0;
    virtual HRESULT GetDesc(DXGI_SWAP_CHAIN_DESC* pDesc) = 0;
};

class IDXGIFactory : public IDXGIObject {
public:
    virtual HRESULT CreateSwapChain(IUnknown* pDevice, DXGI_SWAP_CHAIN_DESC* pDesc, IDXGISwapChain** ppSwapChain) = 0;
};

// On the platform the requested feature levels are tried in array order, so list the best first;
// the one chosen is written to pFeatureLevel.
HRESULT D3D11CreateDevice(IDXGIAdapter* pAdapter, D3D_DRIVER_TYPE driverType, void* software, UINT flags,
                          const D3D_FEATURE_LEVEL* pFeatureLevels, UINT featureLevels, UINT sdkVersion,
                          ID3D11Device** ppDevice, D3D_FEATURE_LEVEL* pFeatureLevel,
                          ID3D11DeviceContext** ppImmediateContext);

// Stands in for the system message table: the text for a result code this
// stand-in returns, written into the buffer (at most size - 1 characters and
// a terminating 0). Answers the number of characters, 0 for an unknown code.
UINT FormatMessageText(HRESULT code, char* buffer, UINT size);

#pragma once
// The stand-in's object classes, shared by its source files only.

#include <string>
#include <vector>

#include "rhi/d3d11standin/d3d11StandinControl.h"

namespace d3d11Standin {

// Appends one formatted line to the call log.
void LogCall(const char* format, ...) __attribute__((format(printf, 1, 2)));
// True when the named call was told to fail; code receives the result.
bool Failing(const char* name, HRESULT& code);
// Failing, and the refusal logged as "<call>() -> 0x<code>".
bool Refused(const char* call, HRESULT& result);
void CountObject(int32 delta);

const char* FormatName(DXGI_FORMAT format);
// 0 for formats the stand-in does not know.
UINT BytesPerTexel(DXGI_FORMAT format);

// Reference counting as the platform's objects do it: created with one
// reference, destroyed by the last Release.
template <typename Interface>
class Counted : public Interface {
public:
    Counted() { CountObject(1); }
    ~Counted() override { CountObject(-1); }

    HRESULT QueryInterface(REFIID, void** ppObject) override {
        if (ppObject) *ppObject = nullptr;
        return E_NOINTERFACE;
    }
    UINT AddRef() override { return ++m_refs; }
    UINT Release() override {
        const UINT left = --m_refs;
        if (left == 0) delete this;
        return left;
    }

private:
    UINT m_refs = 1;
};

// A counted reference held inside the stand-in.
template <typename T>
class Held {
public:
    Held() = default;
    explicit Held(T* object) { Set(object); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() { Set(nullptr); }

    void Set(T* object) {
        if (object) object->AddRef();
        if (m_p) m_p->Release();
        m_p = object;
    }
    T* Get() const { return m_p; }

private:
    T* m_p = nullptr;
};

// A 2D texture: its description and the bytes of mip 0, rows packed at
// width x bytes per texel.
class Texture2D final : public Counted<ID3D11Texture2D> {
public:
    explicit Texture2D(const D3D11_TEXTURE2D_DESC& desc);
    void GetDesc(D3D11_TEXTURE2D_DESC* pDesc) override { *pDesc = m_desc; }

    UINT Pitch() const { return m_desc.Width * BytesPerTexel(m_desc.Format); }
    // "R8G8B8A8_UNORM 320x240", as the call log names the texture.
    std::string Describe() const;

    D3D11_TEXTURE2D_DESC m_desc;
    std::vector<uint8> m_bytes;
};

// The texture behind a resource pointer of this stand-in, or null.
Texture2D* AsTexture2D(ID3D11Resource* resource);

class Texture1D final : public Counted<ID3D11Texture1D> {
public:
    explicit Texture1D(const D3D11_TEXTURE1D_DESC& desc)
        : m_desc(desc), m_bytes(static_cast<size_t>(desc.Width) * BytesPerTexel(desc.Format)) {}
    void GetDesc(D3D11_TEXTURE1D_DESC* pDesc) override { *pDesc = m_desc; }

    D3D11_TEXTURE1D_DESC m_desc;
    std::vector<uint8> m_bytes;
};

class Buffer final : public Counted<ID3D11Buffer> {
public:
    explicit Buffer(const D3D11_BUFFER_DESC& desc) : m_desc(desc), m_bytes(desc.ByteWidth) {}
    void GetDesc(D3D11_BUFFER_DESC* pDesc) override { *pDesc = m_desc; }

    D3D11_BUFFER_DESC m_desc;
    std::vector<uint8> m_bytes;
};

// "Buffer 64", "R8G8B8A8_UNORM 4x4", "R8_UNORM 16": how the log names a resource.
std::string DescribeResource(ID3D11Resource* resource);
// The bytes behind a texture or buffer of the stand-in, or null.
std::vector<uint8>* BytesOf(ID3D11Resource* resource);

// A created shader keeps the program it was made from.
template <typename Interface>
class Shader final : public Counted<Interface> {
public:
    explicit Shader(program_t program) : m_program(std::move(program)) {}

    program_t m_program;
};

using VertexShader = Shader<ID3D11VertexShader>;
using PixelShader = Shader<ID3D11PixelShader>;

class InputLayout final : public Counted<ID3D11InputLayout> {
public:
    std::string m_description;  // the elements as the log names them
};

class Query final : public Counted<ID3D11Query> {
public:
    explicit Query(const D3D11_QUERY_DESC& desc) : m_desc(desc) {}
    void GetDesc(D3D11_QUERY_DESC* pDesc) override { *pDesc = m_desc; }

    D3D11_QUERY_DESC m_desc;
    uint64 m_timestamp = 0;
    bool m_bEnded = false;
};

// The time stamp the next ended query records.
uint64 NextTimestamp();
bool QueryDataReady();

template <typename Interface, typename Desc>
class View final : public Counted<Interface> {
public:
    View(ID3D11Resource* resource, const Desc& desc) : m_resource(resource), m_desc(desc) {}

    void GetResource(ID3D11Resource** ppResource) override {
        m_resource.Get()->AddRef();
        *ppResource = m_resource.Get();
    }
    void GetDesc(Desc* pDesc) override { *pDesc = m_desc; }

    Texture2D* Texture() const { return AsTexture2D(m_resource.Get()); }

    Held<ID3D11Resource> m_resource;
    Desc m_desc;
};

using ShaderResourceView = View<ID3D11ShaderResourceView, D3D11_SHADER_RESOURCE_VIEW_DESC>;
using RenderTargetView = View<ID3D11RenderTargetView, D3D11_RENDER_TARGET_VIEW_DESC>;
using DepthStencilView = View<ID3D11DepthStencilView, D3D11_DEPTH_STENCIL_VIEW_DESC>;

template <typename Interface, typename Desc>
class StateObject final : public Counted<Interface> {
public:
    explicit StateObject(const Desc& desc) : m_desc(desc) {}
    void GetDesc(Desc* pDesc) override { *pDesc = m_desc; }

    Desc m_desc;
};

// How the call log names a view, "-" for none.
std::string DescribeView(ID3D11View* view);

ID3D11DeviceContext* NewImmediateContext();
ID3D11Device* NewDevice(D3D_FEATURE_LEVEL level);
IDXGIDevice* NewDXGIDevice();

}  // namespace d3d11Standin

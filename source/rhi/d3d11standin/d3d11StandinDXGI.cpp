// The stand-in DXGI objects: the device's DXGI face, the fake adapter, the
// factory and the swap chain with its one back buffer.

#include <cstdio>

#include "rhi/d3d11standin/d3d11StandinObjects.h"

namespace d3d11Standin {

namespace {

// Models the chain of DXGI objects a program walks to get a swap chain: a DXGI device gives an
// adapter, the adapter gives a factory, and the factory makes the swap chain around a single
// texture. A new parent object is made on each successful GetParent of the device or adapter, and
// its reference belongs to the caller. Most steps first ask Refused whether a failure was
// requested, then log themselves, then check their arguments. Sizes and adapter details come from
// the shared settings behind Adapter().
class SwapChain final : public Counted<IDXGISwapChain> {
public:
    // The size must already be settled, as CreateSwapChain does by replacing zeros. One texture is
    // made whatever BufferCount says, and its render target flag is what lets
    // CreateRenderTargetView accept it.
    explicit SwapChain(const DXGI_SWAP_CHAIN_DESC& desc) : m_desc(desc) {
        D3D11_TEXTURE2D_DESC buffer = {};
        buffer.Width = desc.BufferDesc.Width;
        buffer.Height = desc.BufferDesc.Height;
        buffer.MipLevels = 1;
        buffer.ArraySize = 1;
        buffer.Format = desc.BufferDesc.Format;
        buffer.SampleDesc = desc.SampleDesc;
        buffer.Usage = D3D11_USAGE_DEFAULT;
        buffer.BindFlags = D3D11_BIND_RENDER_TARGET;
        m_buffer = new Texture2D(buffer);
    }
    // Gives up the swap chain's own reference. A caller that still holds one from GetBuffer keeps
    // the texture alive.
    ~SwapChain() override { m_buffer->Release(); }

    HRESULT GetParent(REFIID riid, void** ppParent) override { return QueryInterface(riid, ppParent); }

    // Nothing is shown or copied; the log line is the whole effect.
    HRESULT Present(UINT syncInterval, UINT flags) override {
        HRESULT result = S_OK;
        if (Refused("Present", result)) return result;
        LogCall("Present(%u, %u)", syncInterval, flags);
        return S_OK;
    }

    HRESULT GetBuffer(UINT index, REFIID riid, void** ppSurface) override {
        HRESULT result = S_OK;
        if (Refused("GetBuffer", result)) return result;
        LogCall("GetBuffer(%u, %s)", index, riid.name);
        // Interface ids are compared by address, so the caller must pass the shared IID object; a
        // copy with the same name is rejected.
        if (index != 0 || &riid != &IID_ID3D11Texture2D) return DXGI_ERROR_INVALID_CALL;
        // The caller gets a reference of its own and must release it, apart from the one the swap
        // chain holds.
        m_buffer->AddRef();
        *ppSurface = static_cast<ID3D11Texture2D*>(m_buffer);
        return S_OK;
    }

    HRESULT GetDesc(DXGI_SWAP_CHAIN_DESC* pDesc) override {
        *pDesc = m_desc;
        return S_OK;
    }

private:
    // Holds the settled size, so GetDesc reports 640x480 where 0x0 was asked for under the default
    // settings.
    DXGI_SWAP_CHAIN_DESC m_desc;
    Texture2D* m_buffer;
};

class Factory final : public Counted<IDXGIFactory> {
public:
    HRESULT GetParent(REFIID riid, void** ppParent) override { return QueryInterface(riid, ppParent); }

    // Width and height 0 take the window's client size; a window is required.
    HRESULT CreateSwapChain(IUnknown* pDevice, DXGI_SWAP_CHAIN_DESC* pDesc, IDXGISwapChain** ppSwapChain) override {
        HRESULT result = S_OK;
        if (Refused("CreateSwapChain", result)) return result;
        const DXGI_MODE_DESC& mode = pDesc->BufferDesc;
        // Logged before the checks and with the size as requested, so rejected calls and zero
        // sizes stay visible in the log.
        LogCall("CreateSwapChain(%ux%u refresh=%u/%u %s scanline=%u scaling=%u samples=%u/%u usage=0x%X buffers=%u "
                "window=%s windowed=%d effect=%u flags=0x%X)",
                mode.Width, mode.Height, mode.RefreshRate.Numerator, mode.RefreshRate.Denominator,
                FormatName(mode.Format), mode.ScanlineOrdering, mode.Scaling, pDesc->SampleDesc.Count,
                pDesc->SampleDesc.Quality, pDesc->BufferUsage, pDesc->BufferCount,
                pDesc->OutputWindow ? "given" : "none", pDesc->Windowed, pDesc->SwapEffect, pDesc->Flags);
        if (!pDevice || !pDesc->OutputWindow || pDesc->BufferCount == 0 || pDesc->SampleDesc.Count == 0) {
            return DXGI_ERROR_INVALID_CALL;
        }
        // Works on a copy, so the caller's description keeps its zeros.
        DXGI_SWAP_CHAIN_DESC desc = *pDesc;
        // Width and height are settled separately: 0x300 becomes 640x300 with the default client
        // size.
        if (desc.BufferDesc.Width == 0) desc.BufferDesc.Width = Adapter().clientWidth;
        if (desc.BufferDesc.Height == 0) desc.BufferDesc.Height = Adapter().clientHeight;
        *ppSwapChain = new SwapChain(desc);
        return S_OK;
    }
};

class Adaptor final : public Counted<IDXGIAdapter> {
public:
    HRESULT GetParent(REFIID riid, void** ppParent) override {
        HRESULT result = S_OK;
        // The DXGI device's GetParent uses the same name, so a failure set for "GetParent" stops
        // both steps and CountCalls adds them together.
        if (Refused("GetParent", result)) return result;
        LogCall("GetParent(%s)", riid.name);
        if (&riid != &IID_IDXGIFactory) return E_NOINTERFACE;
        *ppParent = static_cast<IDXGIFactory*>(new Factory());
        return S_OK;
    }

    HRESULT GetDesc(DXGI_ADAPTER_DESC* pDesc) override {
        HRESULT result = S_OK;
        if (Refused("GetDesc", result)) return result;
        LogCall("GetDesc()");
        // Read at the time of the call, so changed settings show even on an adapter that already
        // exists.
        const adapterConfig_t& config = Adapter();
        *pDesc = DXGI_ADAPTER_DESC();
        // A description too long for the array is cut and still terminated.
        std::snprintf(pDesc->Description, sizeof(pDesc->Description), "%s", config.description.c_str());
        pDesc->VendorId = config.vendorId;
        pDesc->DeviceId = config.deviceId;
        pDesc->DedicatedVideoMemory = config.dedicatedVideoMemory;
        pDesc->DedicatedSystemMemory = config.dedicatedSystemMemory;
        pDesc->SharedSystemMemory = config.sharedSystemMemory;
        return S_OK;
    }
};

class DXGIDevice final : public Counted<IDXGIDevice> {
public:
    HRESULT GetParent(REFIID riid, void** ppParent) override {
        HRESULT result = S_OK;
        if (Refused("GetParent", result)) return result;
        LogCall("GetParent(%s)", riid.name);
        if (&riid != &IID_IDXGIAdapter) return E_NOINTERFACE;
        *ppParent = static_cast<IDXGIAdapter*>(new Adaptor());
        return S_OK;
    }
};

}  // namespace

// The caller owns the returned object's reference.
IDXGIDevice* NewDXGIDevice() { return new DXGIDevice(); }

}  // namespace d3d11Standin

#pragma once
// The Direct3D 11 context: the device, its immediate context and the swap
// chain on the program's window, the adapter's vendor, and the error report
// through which every failed Direct3D call ends the program. Start-up never
// selects it; it runs when the interface pointers are pointed at it.

#include <memory>

#include "rhi/d3d11/d3d11Ref.h"
#include "rhi/d3d11standin/d3d11Standin.h"
#include "rhi/rhiContext.h"

class qelD3D11SwapChain;

class qelRHIContextD3D11 final : public qelRHIContext {
public:
    qelRHIContextD3D11();
    // Releases the swap chain, the immediate context and the device, in that order.
    ~qelRHIContextD3D11() override;

    void Init() override;
    void NoOp() override {}
    // Although the state makes no occlusion queries in this back end.
    bool HasCapability() override { return true; }
    bool SupportsFramebufferBlit() override { return true; }
    bool SupportsAnisotropy() override { return true; }
    bool SupportsUniformBuffers() override { return true; }
    bool IsATI() override { return m_bATI; }
    bool IsNVIDIA() override { return m_bNVIDIA; }
    bool IsIntel() override { return m_bIntel; }
    bool IsMesa() override { return false; }
    bool IsOtherDriver() override { return false; }

    // The device and immediate context of the context that qelRHI::cCtx points at.
    static ID3D11Device* Device();
    static ID3D11DeviceContext* Context();
    // Null until Init has made one.
    IDXGISwapChain* SwapChain() const;
    D3D_FEATURE_LEVEL FeatureLevel() const { return m_featureLevel; }

private:
    void CreateDevice();
    void ReadAdapter();

    qelD3D11Ref<ID3D11Device> m_pDevice;
    qelD3D11Ref<ID3D11DeviceContext> m_pContext;
    D3D_FEATURE_LEVEL m_featureLevel = static_cast<D3D_FEATURE_LEVEL>(0);
    std::unique_ptr<qelD3D11SwapChain> m_pSwapChain;
    bool m_bATI = false;
    bool m_bIntel = false;
    bool m_bNVIDIA = false;
};

extern qelRHIContextD3D11 g_rhiContextD3D11;

// The context pointer seen as the Direct3D 11 context.
#define QELCTXDX11(ctx) (static_cast<qelRHIContextD3D11*>(ctx))

// Ends the program: "<call> - <system text for the code>\nFile: ...\nLine: ...".
void D3D11_ReportError(const char* call, HRESULT result, const char* file, int line);

// "9_1" to "11_1"; any other level fails the assertion and gives "Unknown".
const char* D3D11_FeatureLevelName(D3D_FEATURE_LEVEL level);

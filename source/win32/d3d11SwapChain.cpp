/*
 * Creates a window's swap chain through the factory behind an existing Direct3D device, reached by
 * way of its DXGI device and adapter. Each step needs the one before it, so a failure asserts in
 * debug builds and otherwise returns at once, leaving the member reference empty.
 */
#include "win32/d3d11SwapChain.h"

#include <cassert>

namespace {

DXGI_SWAP_CHAIN_DESC SwapChainDesc(HWND window, bool windowed) {
    DXGI_SWAP_CHAIN_DESC desc = {};
    // Width and height 0: the window's client size.
    desc.BufferDesc.RefreshRate = {0, 0};
    desc.BufferDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.BufferDesc.ScanlineOrdering = DXGI_MODE_SCANLINE_ORDER_UNSPECIFIED;
    desc.BufferDesc.Scaling = DXGI_MODE_SCALING_UNSPECIFIED;
    // One sample per pixel, so no multisampling.
    desc.SampleDesc = {1, 0};
    desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    desc.BufferCount = 2;
    desc.OutputWindow = window;
    desc.Windowed = windowed ? 1 : 0;
    desc.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
    desc.Flags = 0;
    return desc;
}

}  // namespace

qelD3D11SwapChain::qelD3D11SwapChain(HWND window, ID3D11Device* device, bool windowed) {
    qelD3D11Ref<IDXGIDevice> dxgiDevice;
    qelD3D11Ref<IDXGIAdapter> adapter;
    qelD3D11Ref<IDXGIFactory> factory;

    HRESULT result = device->QueryInterface(IID_IDXGIDevice, dxgiDevice.ReceiveVoid());
    assert(SUCCEEDED(result));
    if (FAILED(result)) return;
    result = dxgiDevice->GetParent(IID_IDXGIAdapter, adapter.ReceiveVoid());
    assert(SUCCEEDED(result));
    if (FAILED(result)) return;
    // DXGI expects the swap chain to come from the factory that the device's adapter belongs to,
    // so no new factory is created.
    result = adapter->GetParent(IID_IDXGIFactory, factory.ReceiveVoid());
    assert(SUCCEEDED(result));
    if (FAILED(result)) return;

    DXGI_SWAP_CHAIN_DESC desc = SwapChainDesc(window, windowed);
    result = factory->CreateSwapChain(device, &desc, m_pSwapChain.Receive());
    assert(SUCCEEDED(result));
    if (FAILED(result)) m_pSwapChain.Release();
}

#pragma once
// Holds the DXGI swap chain made on the program's native window.

#include "rhi/d3d11/d3d11Ref.h"
#include "rhi/d3d11standin/d3d11Standin.h"

class qelD3D11SwapChain {
public:
    // Two discarded R8G8B8A8 buffers at the window's client size.
    qelD3D11SwapChain(HWND window, ID3D11Device* device, bool windowed);
    qelD3D11SwapChain(const qelD3D11SwapChain&) = delete;
    qelD3D11SwapChain& operator=(const qelD3D11SwapChain&) = delete;

    // Null when the construction failed.
    IDXGISwapChain* Get() const { return m_pSwapChain.RefType(); }

private:
    qelD3D11Ref<IDXGISwapChain> m_pSwapChain;
};

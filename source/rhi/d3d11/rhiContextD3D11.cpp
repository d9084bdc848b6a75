// The Direct3D 11 context: device creation, the swap chain, the adapter
// report and the fatal error report of the whole back end.

#include "rhi/d3d11/rhiContextD3D11.h"

#include <SDL2/SDL_video.h>

#include "core/assert.h"
#include "framework/kstring.h"
#include "rhi/rhi.h"
#include "system/system.h"
#include "win32/d3d11SwapChain.h"

// Constructing it makes no Direct3D call; device, context and swap chain stay null until Init
// runs.
qelRHIContextD3D11 g_rhiContextD3D11;

namespace {

// D3D11CreateDevice tries the levels in array order and takes the first one supported, so the
// order is a preference.
constexpr D3D_FEATURE_LEVEL REQUESTED_LEVELS[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_11_1};
constexpr uint32 MESSAGE_BUFFER_SIZE = 1024;

// PCI vendor IDs, compared with the adapter's VendorId. An adapter of another vendor leaves all
// three vendor flags false.
constexpr uint32 VENDOR_ATI = 0x1002;
constexpr uint32 VENDOR_INTEL = 0x8086;
constexpr uint32 VENDOR_NVIDIA = 0x10DE;

// A shift by 20 divides by 1048576 and rounds down: 8589934592 bytes give 8192. The narrowing to
// 32 bits makes the value fit the %u in the report.
uint32 Megabytes(SIZE_T bytes) { return static_cast<uint32>(bytes >> 20); }

// The swap chain follows the window as it is now: a later change of mode is
// not followed.
bool WindowIsWindowed() { return !(g_pSystem->GetWindowFlags() & SDL_WINDOW_FULLSCREEN); }

}  // namespace

// Constructor and destructor are defined here because the unique_ptr member needs the complete
// swap chain type, which the header only declares.
qelRHIContextD3D11::qelRHIContextD3D11() = default;

qelRHIContextD3D11::~qelRHIContextD3D11() {
    // The swap chain was made from the device, so it goes first. The explicit calls fix the order;
    // the members' own destructors then find null pointers and do nothing.
    m_pSwapChain.reset();
    m_pContext.Release();
    m_pDevice.Release();
}

// Goes through qelRHI::cCtx with an unchecked cast, so that pointer must be set to a Direct3D 11
// context before buffers, queries or draws use it. The result is borrowed, without an added
// reference.
ID3D11Device* qelRHIContextD3D11::Device() { return QELCTXDX11(qelRHI::cCtx)->m_pDevice.RefType(); }

ID3D11DeviceContext* qelRHIContextD3D11::Context() { return QELCTXDX11(qelRHI::cCtx)->m_pContext.RefType(); }

IDXGISwapChain* qelRHIContextD3D11::SwapChain() const { return m_pSwapChain ? m_pSwapChain->Get() : nullptr; }

// The order matters: the swap chain takes the finished device, and ReadAdapter queries it.
void qelRHIContextD3D11::Init() {
    CreateDevice();
    m_pSwapChain = std::make_unique<qelD3D11SwapChain>(static_cast<HWND>(g_pSystem->GetWindowPtr()),
                                                       m_pDevice.RefType(), WindowIsWindowed());
    ReadAdapter();
}

void qelRHIContextD3D11::CreateDevice() {
    // The null adapter selects the default one, and the hardware driver type means there is no
    // fall-back to a software device. A failure ends the program, so the later steps use m_pDevice
    // without a test.
    const HRESULT result = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, REQUESTED_LEVELS,
                                             sizeof(REQUESTED_LEVELS) / sizeof(REQUESTED_LEVELS[0]),
                                             D3D11_SDK_VERSION, m_pDevice.Receive(), &m_featureLevel,
                                             m_pContext.Receive());
    if (FAILED(result)) D3D11_ReportError("Error", result, __FILE__, __LINE__);
}

void qelRHIContextD3D11::ReadAdapter() {
    qelD3D11Ref<IDXGIDevice> dxgiDevice;
    // The device was created without naming an adapter, so the one in use is reached backwards:
    // the device's DXGI interface, then its parent. Both references are local and are released on
    // return.
    HRESULT result = m_pDevice->QueryInterface(IID_IDXGIDevice, dxgiDevice.ReceiveVoid());
    if (FAILED(result)) D3D11_ReportError("Error", result, __FILE__, __LINE__);
    qelD3D11Ref<IDXGIAdapter> adapter;
    result = dxgiDevice->GetParent(IID_IDXGIAdapter, adapter.ReceiveVoid());
    if (FAILED(result)) D3D11_ReportError("Error", result, __FILE__, __LINE__);

    DXGI_ADAPTER_DESC desc = {};
    adapter->GetDesc(&desc);
    m_bATI = desc.VendorId == VENDOR_ATI;
    m_bIntel = desc.VendorId == VENDOR_INTEL;
    m_bNVIDIA = desc.VendorId == VENDOR_NVIDIA;

    g_pSystem->Printf("Dedicated Video: %uMB\n", Megabytes(desc.DedicatedVideoMemory));
    g_pSystem->Printf("Dedicated System: %uMB\n", Megabytes(desc.DedicatedSystemMemory));
    g_pSystem->Printf("Shared System: %uMB\n", Megabytes(desc.SharedSystemMemory));
    g_pSystem->Printf("Vendor ID: 0x%x\n", desc.VendorId);
    g_pSystem->Printf("Adaptor Feature Level: %s (%s)\n", desc.Description, D3D11_FeatureLevelName(m_featureLevel));
    g_pSystem->Printf("DirectX 11 Initialized\n");
}

void D3D11_ReportError(const char* call, HRESULT result, const char* file, int line) {
    char text[MESSAGE_BUFFER_SIZE];
    FormatMessageText(result, text, sizeof(text));
    const qelStr message = qelStr::FromUTF8(text);
    g_pSystem->Error("%s - %s\nFile: %s\nLine: %i", call, message.c_str(), file, line);
}

const char* D3D11_FeatureLevelName(D3D_FEATURE_LEVEL level) {
    switch (level) {
        case D3D_FEATURE_LEVEL_9_1: return "9_1";
        case D3D_FEATURE_LEVEL_9_2: return "9_2";
        case D3D_FEATURE_LEVEL_9_3: return "9_3";
        case D3D_FEATURE_LEVEL_10_0: return "10_0";
        case D3D_FEATURE_LEVEL_10_1: return "10_1";
        case D3D_FEATURE_LEVEL_11_0: return "11_0";
        case D3D_FEATURE_LEVEL_11_1: return "11_1";
    }
    qelAssert(0);
    return "Unknown";
}

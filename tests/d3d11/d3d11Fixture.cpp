#include "d3d11Fixture.h"

#include <SDL2/SDL_syswm.h>

#include "rhi/rhi.h"

// When SDL could not reach the X server and fell back to another video
// driver, the SDL window itself stands in as the handle.
void* D3D11TestSystem::GetWindowPtr() {
    if (m_bNoWindow || !TestGLWindow::Window()) return nullptr;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(TestGLWindow::Window(), &info) || info.subsystem != SDL_SYSWM_X11) {
        return TestGLWindow::Window();
    }
    return reinterpret_cast<void*>(info.info.x11.window);
}

int32 D3D11TestSystem::ShowMessageBox(const qelMessageBoxDesc& desc) {
    const std::string message = desc.message ? desc.message : "";
    const std::string marker = "Condition: ";
    const size_t start = message.find(marker);
    if (start != std::string::npos) {
        const size_t end = message.find('\n', start);
        m_assertions.push_back(message.substr(start + marker.size(), end - start - marker.size()));
    }
    return GLTestSystem::ShowMessageBox(desc);
}

void D3D11Test::SetUp() {
    ASSERT_TRUE(TestGLWindow::Open()) << TestGLWindow::LastError();
    d3d11Standin::Reset();
    d3d11Standin::Adapter().clientWidth = W;
    d3d11Standin::Adapter().clientHeight = H;
    m_pSavedState = qelRHI::cState;
    m_pSavedContext = qelRHI::cCtx;
    m_pSavedShaderManager = qelRHI::cShaderManager;
    qelRHI::cState = &g_rhiStateD3D11;
    qelRHI::cCtx = &g_rhiContextD3D11;
    // Init leaves these two as it finds them: start every test from their first values.
    g_rhiStateD3D11.m_depthFunc = RCF_LEQUAL;
    g_rhiStateD3D11.m_polygonMode = RPM_FILL;
    qelRHI::cCtx->Init();
    qelRHI::cState->Init();
}

void D3D11Test::TearDown() {
    qelRHI::cState = m_pSavedState;
    qelRHI::cCtx = m_pSavedContext;
    qelRHI::cShaderManager = m_pSavedShaderManager;
    d3d11Standin::ClearFailures();
}

qelRHI2DTextureD3D11* D3D11Test::BackBufferTexture() {
    qelRHIRenderTarget* target = g_rhiStateD3D11.BackBufferTarget();
    return target ? static_cast<qelRHI2DTextureD3D11*>(target->m_colorTextures[0].Get()) : nullptr;
}

#include "d3d11Fixture.h"

#include <SDL2/SDL_syswm.h>

#include "core/cvar.h"
#include "rhi/d3d11/rhiShaderManagerD3D11.h"
#include "rhi/rhi.h"

using d3d11Standin::program_t;

program_t DefaultVertexProgram() {
    program_t program;
    program.stage = d3d11Standin::STAGE_VERTEX;
    program.inputs = {{"ATTRIB", 0}, {"ATTRIB", 1}, {"ATTRIB", 2}};
    program.buffers = {{"ViewBlock", 0, 64, {}}, {"$Globals", 1, 32, {{"uColor", 0, 16}, {"uScale", 16, 4}}}};
    return program;
}

program_t DefaultPixelProgram() {
    program_t program;
    program.stage = d3d11Standin::STAGE_PIXEL;
    program.buffers = {{"$Globals", 0, 16, {{"uTint", 0, 16}}}};
    return program;
}

std::string ProgramText(const program_t& program) {
    const std::vector<uint8> bytes = d3d11Standin::WriteProgram(program);
    // Built from a range and not from a C string, so zero bytes inside the program are kept.
    return std::string(bytes.begin(), bytes.end());
}

const TempDir& D3D11Test::BaseDir() {
    static TempDir s_baseDir;
    return s_baseDir;
}

std::string D3D11Test::ReadExpectedLog(const char* name) {
    return ReadWholeFile(std::string(QEL_TESTS_DIR) + "/d3d11/data/" + name);
}

void D3D11Test::WriteShader(const std::string& path, const program_t& vertex, const program_t& pixel) {
    BaseDir().Write(path + ".fxcv", ProgramText(vertex));
    BaseDir().Write(path + ".fxcp", ProgramText(pixel));
}

// When SDL could not reach the X server and fell back to another video
// driver, the SDL window itself stands in as the handle.
void* D3D11TestSystem::GetWindowPtr() {
    if (m_bNoWindow || !TestGLWindow::Window()) return nullptr;
    SDL_SysWMinfo info;
    // SDL compares this version with its own before it fills the structure, so it must be set
    // before the query.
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
        // From "Condition: inside\n" this keeps "inside". If no line end follows, end is npos, the
        // length comes out huge and substr stops at the end of the message.
        m_assertions.push_back(message.substr(start + marker.size(), end - start - marker.size()));
    }
    return GLTestSystem::ShowMessageBox(desc);
}

void D3D11Test::SetUp() {
    ASSERT_TRUE(TestGLWindow::Open()) << TestGLWindow::LastError();
    d3d11Standin::Reset();
    d3d11Standin::Adapter().clientWidth = W;
    d3d11Standin::Adapter().clientHeight = H;
    m_savedBasePath = qf_basepath.GetValue();
    m_savedDeveloper = developer.GetValue();
    // Set before the shader manager's Init further down, which finds the default shader through
    // this path.
    qf_basepath.Set(BaseDir().Path().c_str());
    developer.Set("1");
    WriteShader("progs/d3d11/default", DefaultVertexProgram(), DefaultPixelProgram());
    m_pSavedState = qelRHI::cState;
    m_pSavedContext = qelRHI::cCtx;
    m_pSavedShaderManager = qelRHI::cShaderManager;
    qelRHI::cState = &g_rhiStateD3D11;
    qelRHI::cCtx = &g_rhiContextD3D11;
    qelRHI::cShaderManager = &g_rhiShaderManagerD3D11;
    // Client-memory draws start from fresh streaming buffers.
    g_rhiStateD3D11.m_pStreamVertexBuffer.Release();
    g_rhiStateD3D11.m_pStreamIndexBuffer.Release();
    // Init leaves these two as it finds them: start every test from their first values.
    g_rhiStateD3D11.m_depthFunc = RCF_LEQUAL;
    g_rhiStateD3D11.m_polygonMode = RPM_FILL;
    // The context goes first because its Init makes the device that the other two work on.
    qelRHI::cCtx->Init();
    qelRHI::cState->Init();
    qelRHI::cShaderManager->Init();
}

void D3D11Test::TearDown() {
    qelRHI::cState = m_pSavedState;
    qelRHI::cCtx = m_pSavedContext;
    qelRHI::cShaderManager = m_pSavedShaderManager;
    d3d11Standin::ClearFailures();
    qf_basepath.Set(m_savedBasePath.c_str());
    developer.Set(m_savedDeveloper.c_str());
}

qelRHI2DTextureD3D11* D3D11Test::BackBufferTexture() {
    qelRHIRenderTarget* target = g_rhiStateD3D11.BackBufferTarget();
    return target ? static_cast<qelRHI2DTextureD3D11*>(target->m_colorTextures[0].Get()) : nullptr;
}

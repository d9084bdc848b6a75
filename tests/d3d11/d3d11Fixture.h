#pragma once
// The Direct3D 11 back end on the stand-in: the test window's native X11
// window for the swap chain, the interface pointers pointed at the Direct3D
// 11 objects for the test, and the engine assertions that fired.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rhi/d3d11/rhiContextD3D11.h"
#include "rhi/d3d11/rhiStateD3D11.h"
#include "rhi/d3d11/rhiTextureD3D11.h"
#include "rhi/d3d11standin/d3d11StandinControl.h"
#include "rhi/rhi.h"
#include "support/glContext.h"
#include "support/tempDir.h"

class D3D11TestSystem : public GLTestSystem {
public:
    // The SDL window's X11 window (the SDL window itself without X11), or
    // null when the test asks for none.
    void* GetWindowPtr() override;
    // Records the condition of every engine assertion, then answers as usual.
    int32 ShowMessageBox(const qelMessageBoxDesc& desc) override;
    uint32 GetWindowFlags() override { return m_windowFlags; }

    bool m_bNoWindow = false;
    uint32 m_windowFlags = 0;  // SDL window flags
    std::vector<std::string> m_assertions;
};

// The programs the fixture writes for the default shader: the vertex
// program reads ATTRIB0 to ATTRIB2, the block "ViewBlock" at slot 0 and
// "$Globals" (uColor at 0, 16 bytes; uScale at 16, 4 bytes; 32 bytes) at
// slot 1; the pixel program reads "$Globals" (uTint at 0; 16 bytes) at slot 0.
d3d11Standin::program_t DefaultVertexProgram();
d3d11Standin::program_t DefaultPixelProgram();
std::string ProgramText(const d3d11Standin::program_t& program);

class D3D11Test : public testing::Test {
protected:
    static constexpr int W = TestGLWindow::WIDTH;
    static constexpr int H = TestGLWindow::HEIGHT;

    void SetUp() override;
    void TearDown() override;

    qelRHIStateD3D11& State() { return g_rhiStateD3D11; }
    // The call log's length now, to read what follows.
    static size_t Mark() { return d3d11Standin::CallLog().size(); }
    static std::string LastCall() {
        const std::vector<std::string>& log = d3d11Standin::CallLog();
        return log.empty() ? "" : log.back();
    }
    // The bytes behind a texture of the back end.
    static std::vector<uint8>& Bytes(ID3D11Resource* resource) { return *d3d11Standin::ResourceBytes(resource); }
    static qelRHI2DTextureD3D11* BackBufferTexture();

    // A call log checked in under tests/d3d11/data.
    static std::string ReadExpectedLog(const char* name);
    // Writes both programs of a shader name below the base path.
    void WriteShader(const std::string& path, const d3d11Standin::program_t& vertex,
                     const d3d11Standin::program_t& pixel);

    ScopedWorkDir m_work;  // assertion dumps land here
    D3D11TestSystem m_system;
    // The loose files the packages answer with, one folder for the whole
    // program: shaders stay in the manager's table from test to test, and
    // reloading compiles them all again.
    static const TempDir& BaseDir();

private:
    std::string m_savedBasePath;
    std::string m_savedDeveloper;
    qelRHIState* m_pSavedState = nullptr;
    qelRHIContext* m_pSavedContext = nullptr;
    qelRHIShaderManager* m_pSavedShaderManager = nullptr;
};

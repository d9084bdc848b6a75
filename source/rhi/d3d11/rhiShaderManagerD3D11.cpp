// The Direct3D 11 shader manager: finding, loading and reloading shaders.

#include "rhi/d3d11/rhiShaderManagerD3D11.h"

#include <cassert>

#include "core/memHeap.h"
#include "core/pakFile.h"
#include "framework/kstring.h"
#include "rhi/d3d11/rhiContextD3D11.h"
#include "rhi/d3d11/rhiShadersD3D11.h"
#include "rhi/d3d11/rhiStateD3D11.h"
#include "system/system.h"

qelRHIShaderManagerD3D11 g_rhiShaderManagerD3D11;

// Runs at process exit, after the system object that the heap reports
// through may be gone: the shaders, whose blocks come from the heap, are left
// to the process. Shutdown destroys the default shader in an orderly exit.
qelRHIShaderManagerD3D11::~qelRHIShaderManagerD3D11() = default;

// The folder is the text in front of the first place the file name occurs,
// with "d3d11/" added; without one, the root.
qelStr qelRHIShaderManagerD3D11::ProgramPath(const char* name) {
    qelStr file(name);
    file.StripPath();
    const int32 at = qelStr::IndexOf(name, file.c_str());
    qelStr folder("/");
    if (at > 0) {
        folder = qelStr(name).Substr(0, at);
        folder += "d3d11/";
    }
    return folder + file;
}

void qelRHIShaderManagerD3D11::Init() {
    CreateDefaultShader();
    m_pCurrentShader = nullptr;
}

void qelRHIShaderManagerD3D11::DisableVertexAttribs() { g_rhiStateD3D11.DisableVertexAttribs(); }

void* qelRHIShaderManagerD3D11::ReadProgram(const qelStr& path, const char* shaderName, int32& size) {
    void* data = nullptr;
    size = g_pPakFile->OpenFile(path.c_str(), &data, g_tagStatic);
    if (size == 0 || size == -1) {
        if (data) QEL_FREE(data);
        g_pSystem->Error("qelRHIShaderManagerD3D11::Compile: %s not found\n", shaderName);
    }
    return data;
}

// A program the device refuses, or one whose description cannot be built,
// ends the program through the error report.
void qelRHIShaderManagerD3D11::Compile(const char* name, qelRHIShaderD3D11& shader) {
    shader.m_bLoaded = 0;
    const qelStr path = ProgramPath(name);
    ID3D11Device* device = qelRHIContextD3D11::Device();

    int32 size = 0;
    void* data = ReadProgram(path + ".fxcv", shader.GetName(), size);
    shader.m_vertexImage.Attach(data, size, false);
    HRESULT result = device->CreateVertexShader(data, static_cast<SIZE_T>(size), nullptr,
                                                shader.m_pVertexShader.Receive());
    if (FAILED(result)) D3D11_ReportError("CreateVertexShader", result, __FILE__, __LINE__);
    shader.m_cVertexProgram = qelSharedPtr<qelD3D11ShaderProgram>(new qelD3D11ShaderProgram());
    if (!shader.m_cVertexProgram->Build(data, static_cast<SIZE_T>(size))) {
        D3D11_ReportError("CreateVertexShader", E_INVALIDARG, __FILE__, __LINE__);
    }

    data = ReadProgram(path + ".fxcp", shader.GetName(), size);
    shader.m_pixelImage.Attach(data, size, false);
    result = device->CreatePixelShader(data, static_cast<SIZE_T>(size), nullptr, shader.m_pPixelShader.Receive());
    if (FAILED(result)) D3D11_ReportError("CreatePixelShader", result, __FILE__, __LINE__);
    shader.m_cFragmentProgram = qelSharedPtr<qelD3D11ShaderProgram>(new qelD3D11ShaderProgram());
    if (!shader.m_cFragmentProgram->Build(data, static_cast<SIZE_T>(size))) {
        D3D11_ReportError("CreatePixelShader", E_INVALIDARG, __FILE__, __LINE__);
    }
    shader.m_bLoaded = 1;
}

void qelRHIShaderManagerD3D11::CreateDefaultShader() {
    qelResourceNode& bucket = m_table[Bucket(DEFAULT_SHADER_NAME)];
    if (m_pDefaultShader) {
        qelRHIShaderD3D11* old = m_pDefaultShader;
        m_pDefaultShader = nullptr;
        if (m_pCurrentShader == old) m_pCurrentShader = nullptr;
        delete old;
    }
    m_pDefaultShader = new qelRHIShaderD3D11(bucket, DEFAULT_SHADER_NAME);
    Compile(DEFAULT_SHADER_FILE, *m_pDefaultShader);
}

void qelRHIShaderManagerD3D11::ReloadShaders() {
    m_pCurrentShader = nullptr;
    g_rhiStateD3D11.DisableVertexAttribs();
    for (qelResourceNode& head : m_table) {
        qelResourceNode* node = head.m_pNext;
        while (node != &head) {
            // A replaced default shader enters at the front of this list,
            // which this pass does not visit again.
            qelResourceNode* next = node->m_pNext;
            auto* shader = static_cast<qelRHIShaderD3D11*>(node->m_pOwner);
            shader->Delete();
            if (qelStr::Compare(shader->GetName(), DEFAULT_SHADER_NAME) == 0) {
                CreateDefaultShader();
            } else {
                Compile(shader->GetName(), *shader);
            }
            node = next;
        }
    }
    assert(m_pDefaultShader);
    BindDefaultShader();
}

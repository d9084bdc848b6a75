#pragma once
// The Direct3D 11 shader manager: precompiled programs by name in 2048
// buckets. "dir/name" reads "dir/d3d11/name.fxcv" and ".fxcp"; a missing
// file ends the program, there is no fallback to the default shader.

#include "core/types.h"
#include "rhi/d3d11/rhiShadersD3D11.h"
#include "rhi/rhiShaderTable.h"

class qelStr;

class qelRHIShaderManagerD3D11 final : public qelRHIShaderTable<qelRHIShaderD3D11> {
public:
    qelRHIShaderManagerD3D11() = default;
    ~qelRHIShaderManagerD3D11() override;
    qelRHIShaderManagerD3D11(const qelRHIShaderManagerD3D11&) = delete;
    qelRHIShaderManagerD3D11& operator=(const qelRHIShaderManagerD3D11&) = delete;

    void Init() override;
    void ReloadShaders() override;

    // Reads and creates both programs of the named shader and describes them.
    void Compile(const char* name, qelRHIShaderD3D11& shader);
    void CreateDefaultShader();

    // "progs/default" -> "progs/d3d11/default", "water" -> "/water".
    static qelStr ProgramPath(const char* name);

    qelRHIShaderD3D11* CurrentShader() const { return m_pCurrentShader; }
    void SetCurrentShader(qelRHIShaderD3D11* shader) { m_pCurrentShader = shader; }

private:
    void CompileNew(const char* name, qelRHIShaderD3D11& shader) override { Compile(name, shader); }
    void DisableVertexAttribs() override;
    // The file's bytes from the packages; fatal when it is missing.
    void* ReadProgram(const qelStr& path, const char* shaderName, int32& size);

    qelRHIShaderD3D11* m_pCurrentShader = nullptr;
};

extern qelRHIShaderManagerD3D11 g_rhiShaderManagerD3D11;

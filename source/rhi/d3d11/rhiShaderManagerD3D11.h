#pragma once
// The Direct3D 11 shader manager: precompiled programs by name in 2048
// buckets. "dir/name" reads "dir/d3d11/name.fxcv" and ".fxcp"; a missing
// file ends the program, there is no fallback to the default shader.

#include "core/types.h"
#include "renderer/resource.h"
#include "rhi/rhiShaderManager.h"

class qelRHIShaderD3D11;
class qelStr;

class qelRHIShaderManagerD3D11 final : public qelRHIShaderManager {
public:
    static constexpr int32 BUCKETS = 2048;
    static constexpr const char* DEFAULT_SHADER_NAME = "_default";
    static constexpr const char* DEFAULT_SHADER_FILE = "progs/default";

    qelRHIShaderManagerD3D11() = default;
    ~qelRHIShaderManagerD3D11() override;
    qelRHIShaderManagerD3D11(const qelRHIShaderManagerD3D11&) = delete;
    qelRHIShaderManagerD3D11& operator=(const qelRHIShaderManagerD3D11&) = delete;

    void Init() override;
    void Shutdown() override;
    qelRHIShader* FindShader(const char* name) override;
    bool BindDefaultShader() override;
    void ReloadShaders() override;
    qelRHIShader* DefaultShader() override;

    // Reads and creates both programs of the named shader and describes them.
    void Compile(const char* name, qelRHIShaderD3D11& shader);
    void CreateDefaultShader();

    // "progs/default" -> "progs/d3d11/default", "water" -> "/water".
    static qelStr ProgramPath(const char* name);
    static uint32 Bucket(const char* name);

    qelRHIShaderD3D11* CurrentShader() const { return m_pCurrentShader; }
    void SetCurrentShader(qelRHIShaderD3D11* shader) { m_pCurrentShader = shader; }
    const qelResourceNode& BucketHead(uint32 bucket) const { return m_table[bucket & (BUCKETS - 1)]; }

private:
    // The file's bytes from the packages; fatal when it is missing.
    void* ReadProgram(const qelStr& path, const char* shaderName, int32& size);

    qelResourceNode m_table[BUCKETS];
    qelRHIShaderD3D11* m_pCurrentShader = nullptr;
    qelRHIShaderD3D11* m_pDefaultShader = nullptr;
};

extern qelRHIShaderManagerD3D11 g_rhiShaderManagerD3D11;

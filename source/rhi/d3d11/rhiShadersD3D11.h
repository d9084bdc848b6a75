#pragma once
// Direct3D 11 shaders: a vertex and a pixel program loaded precompiled from
// the packages, each with a description of its constant buffers. Uniform
// blocks are bound by name to the state's registered uniform buffers; loose
// uniforms live in the program's own "$Globals" buffer with a CPU copy that
// every draw uploads.

#include "framework/array.h"
#include "framework/binFile.h"
#include "framework/hashMap.h"
#include "framework/kstring.h"
#include "framework/sharedPtr.h"
#include "rhi/d3d11/d3d11Ref.h"
#include "rhi/d3d11standin/d3d11Standin.h"
#include "rhi/rhiResources.h"

// One constant buffer a program reads, bound at its register slot.
struct qelD3D11ConstantBinding {
    qelStr name;
    int32 slot = 0;
    qelSharedPtr<qelRHIUniformBuffer> uniformBuffer;  // empty until found in the registry
    bool bOwnGlobals = false;                         // the program's own "$Globals" buffer
};

// Where a loose uniform sits in the globals copy.
struct qelD3D11Variable {
    uint32 offset;
    uint32 size;
};

class qelD3D11ShaderProgram {
public:
    // From the program's reflection; false (with nothing built) when the
    // program cannot be reflected or a loose variable lies outside its buffer.
    bool Build(const void* bytecode, SIZE_T length);

    const void* Bytecode() const { return m_pBytecode; }
    SIZE_T BytecodeLength() const { return m_bytecodeLength; }
    bool HasOwnGlobals() const;
    // Copies at most 16 bytes of the named variable; unknown names change nothing.
    void SetVariable(const char* name, const float* data);
    // Maps the globals buffer, copies the globals copy in, and binds it.
    void UploadGlobals(bool vertexStage);
    // Resolves the bindings against the state's registry and binds them.
    void BindBuffers(bool vertexStage);

    const qelArray<qelD3D11ConstantBinding>& Bindings() const { return m_bindings; }
    const qelArray<uint8>& GlobalsCopy() const { return m_globalsCopy; }
    ID3D11Buffer* GlobalsBuffer() const { return m_pGlobalsBuffer.RefType(); }

private:
    bool ReadBuffers(ID3D11ShaderReflection& reflection);
    bool ReadGlobals(ID3D11ShaderReflectionConstantBuffer& buffer, uint32 size);

    const void* m_pBytecode = nullptr;
    SIZE_T m_bytecodeLength = 0;
    qelArray<qelD3D11ConstantBinding> m_bindings;
    qelD3D11Ref<ID3D11Buffer> m_pGlobalsBuffer;
    int32 m_globalsIndex = -1;
    qelArray<uint8> m_globalsCopy;
    qelHashMap<qelStr, qelD3D11Variable> m_variables;
};

class qelRHIShaderD3D11 final : public qelRHIShader {
public:
    qelRHIShaderD3D11(qelResourceNode& head, const char* name);
    ~qelRHIShaderD3D11() override;

    bool Bind() override;
    void Delete() override;
    void SetVec4(const char* name, const float* v) override;

    // Every draw sends both programs' loose uniforms.
    void UploadConstants();

    const qelSharedPtr<qelD3D11ShaderProgram>& VertexProgram() const { return m_cVertexProgram; }
    const qelSharedPtr<qelD3D11ShaderProgram>& FragmentProgram() const { return m_cFragmentProgram; }

    void* m_pScratch = nullptr;
    qelD3D11Ref<ID3D11VertexShader> m_pVertexShader;
    qelD3D11Ref<ID3D11PixelShader> m_pPixelShader;
    qelBinFile m_vertexImage;
    qelBinFile m_pixelImage;
    qelSharedPtr<qelD3D11ShaderProgram> m_cVertexProgram;
    qelSharedPtr<qelD3D11ShaderProgram> m_cFragmentProgram;
};

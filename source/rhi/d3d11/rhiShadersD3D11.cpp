// Direct3D 11 shader programs: binding, loose uniforms and the constant-
// buffer descriptions built from each program's reflection.

#include "rhi/d3d11/rhiShadersD3D11.h"

#include <cstring>

#include "core/assert.h"
#include "core/memHeap.h"
#include "rhi/d3d11/rhiBuffersD3D11.h"
#include "rhi/d3d11/rhiContextD3D11.h"
#include "rhi/d3d11/rhiShaderManagerD3D11.h"
#include "rhi/d3d11/rhiStateD3D11.h"

namespace {

// Builds, binds and feeds the constant buffers of a vertex and pixel program pair. Build reflects
// the bytecode once into a list of named buffers with their slots and, for "$Globals", a table of
// variable offsets. SetVec4 then writes only to each program's CPU copy, and UploadConstants
// carries those copies to the GPU, so it has to run after the values are set and before the draw.
// Bind sets the shaders and resolves the named blocks, and is skipped while the manager already
// holds this shader as current.
constexpr const char* GLOBALS_NAME = "$Globals";
constexpr uint32 VEC4_BYTES = 16;

// The slot a buffer of the given name is bound at; -1 when none is.
int32 BindPoint(ID3D11ShaderReflection& reflection, UINT resources, const char* name) {
    // The list also holds textures and samplers, so the type is tested along with the name.
    for (UINT i = 0; i < resources; i++) {
        D3D11_SHADER_INPUT_BIND_DESC bind = {};
        if (FAILED(reflection.GetResourceBindingDesc(i, &bind))) continue;
        if (bind.Type == D3D_SIT_CBUFFER && bind.Name && std::strcmp(bind.Name, name) == 0) {
            return static_cast<int32>(bind.BindPoint);
        }
    }
    return -1;
}

}  // namespace

// Keeps the bytecode pointer without copying, so the caller's bytes must outlive its use. Bindings
// are appended and never cleared, which is why Compile makes a new object for each build.
bool qelD3D11ShaderProgram::Build(const void* bytecode, SIZE_T length) {
    m_pBytecode = bytecode;
    m_bytecodeLength = length;
    qelD3D11Ref<ID3D11ShaderReflection> reflection;
    if (FAILED(D3DReflect(bytecode, length, IID_ID3D11ShaderReflection, reflection.ReceiveVoid()))) return false;
    return ReadBuffers(*reflection.RefType());
}

bool qelD3D11ShaderProgram::ReadBuffers(ID3D11ShaderReflection& reflection) {
    D3D11_SHADER_DESC desc = {};
    if (FAILED(reflection.GetDesc(&desc))) return false;
    for (UINT i = 0; i < desc.ConstantBuffers; i++) {
        ID3D11ShaderReflectionConstantBuffer* buffer = reflection.GetConstantBufferByIndex(i);
        D3D11_SHADER_BUFFER_DESC bufferDesc = {};
        if (!buffer || FAILED(buffer->GetDesc(&bufferDesc)) || !bufferDesc.Name) return false;

        qelD3D11ConstantBinding* binding = m_bindings.PushNew();
        binding->name = bufferDesc.Name;
        // A buffer without a slot stays in the list with -1, and BindBuffers passes over it.
        binding->slot = BindPoint(reflection, desc.BoundResources, bufferDesc.Name);
        binding->bOwnGlobals = std::strcmp(bufferDesc.Name, GLOBALS_NAME) == 0;
        if (!binding->bOwnGlobals) continue;
        // An index stays right if a later push moves the array: after the third push the length is
        // 3 and the index 2.
        m_globalsIndex = static_cast<int32>(m_bindings.Length()) - 1;
        if (!ReadGlobals(*buffer, bufferDesc.Size)) return false;
    }
    return true;
}

// Every variable must lie inside the buffer: SetVec4 copies to its offset.
bool qelD3D11ShaderProgram::ReadGlobals(ID3D11ShaderReflectionConstantBuffer& buffer, uint32 size) {
    D3D11_SHADER_BUFFER_DESC desc = {};
    buffer.GetDesc(&desc);
    for (UINT i = 0; i < desc.Variables; i++) {
        ID3D11ShaderReflectionVariable* variable = buffer.GetVariableByIndex(i);
        D3D11_SHADER_VARIABLE_DESC variableDesc = {};
        if (!variable || FAILED(variable->GetDesc(&variableDesc)) || !variableDesc.Name) return false;
        // Subtracting avoids the wrap that adding could cause: offset 0xFFFFFFF0 plus size 0x20
        // would come to 0x10. With a buffer of 64, offset 60 and size 16 fail, as 16 > 4.
        if (variableDesc.StartOffset > size || variableDesc.Size > size - variableDesc.StartOffset) return false;
        m_variables.Add(qelStr(variableDesc.Name), {variableDesc.StartOffset, variableDesc.Size});
    }
    // Without a buffer HasOwnGlobals stays false, so setting and uploading do nothing.
    if (size == 0) return true;

    m_globalsCopy.Resize(size);
    // A variable that is never set therefore uploads as zero.
    for (uint32 i = 0; i < size; i++) m_globalsCopy.Push(0);
    // Dynamic usage with CPU write access is what the discarding Map in UploadGlobals requires.
    D3D11_BUFFER_DESC bufferDesc = {size, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE, 0,
                                    0};
    const HRESULT result = qelRHIContextD3D11::Device()->CreateBuffer(&bufferDesc, nullptr, m_pGlobalsBuffer.Receive());
    if (FAILED(result)) D3D11_ReportError("CreateBuffer", result, __FILE__, __LINE__);
    return true;
}

bool qelD3D11ShaderProgram::HasOwnGlobals() const {
    return m_pGlobalsBuffer.RefType() && m_globalsIndex >= 0 &&
           static_cast<uint32>(m_globalsIndex) < m_bindings.Length() && m_bindings[m_globalsIndex].bOwnGlobals;
}

void qelD3D11ShaderProgram::SetVariable(const char* name, const float* data) {
    if (!HasOwnGlobals()) return;
    const auto* found = m_variables.Find(name);
    if (!found) return;
    const qelD3D11Variable& variable = found->value;
    // An 8-byte variable takes 8 bytes, leaving its neighbour alone; a 64-byte one gets only its
    // first 16. The caller's data must hold that many bytes.
    const uint32 size = variable.size < VEC4_BYTES ? variable.size : VEC4_BYTES;
    if (variable.offset > m_globalsCopy.Length() || size > m_globalsCopy.Length() - variable.offset) return;
    std::memcpy(m_globalsCopy.Data() + variable.offset, data, size);
}

void qelD3D11ShaderProgram::UploadGlobals(bool vertexStage) {
    if (!HasOwnGlobals()) return;
    ID3D11DeviceContext* context = qelRHIContextD3D11::Context();
    ID3D11Buffer* buffer = m_pGlobalsBuffer.RefType();
    D3D11_MAPPED_SUBRESOURCE mapped = {};
    // Discarding leaves the old contents undefined, so the whole copy is written, not just changed
    // values. If Map fails, the buffer is still bound below.
    if (SUCCEEDED(context->Map(buffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped))) {
        std::memcpy(mapped.pData, m_globalsCopy.Data(), m_globalsCopy.Length());
        context->Unmap(buffer, 0);
    }
    const UINT slot = static_cast<UINT>(m_bindings[m_globalsIndex].slot);
    // Each stage has its own slots, so both programs can use the same slot number without
    // clashing.
    if (vertexStage) {
        context->VSSetConstantBuffers(slot, 1, &buffer);
    } else {
        context->PSSetConstantBuffers(slot, 1, &buffer);
    }
}

// A block registered after this bind is found at the next one.
void qelD3D11ShaderProgram::BindBuffers(bool vertexStage) {
    ID3D11DeviceContext* context = qelRHIContextD3D11::Context();
    for (qelD3D11ConstantBinding& binding : m_bindings) {
        // A block once found is kept in the binding, so later binds skip the registry search.
        if (!binding.uniformBuffer.IsValid()) binding.uniformBuffer = g_rhiStateD3D11.FindUniformBuffer(binding.name);
        // An unresolved block leaves its slot as it was.
        if (!binding.uniformBuffer.IsValid() || binding.slot < 0) continue;
        ID3D11Buffer* buffer = D3D11_BufferOf(binding.uniformBuffer->m_pBuffer.Get());
        if (vertexStage) {
            context->VSSetConstantBuffers(static_cast<UINT>(binding.slot), 1, &buffer);
        } else {
            context->PSSetConstantBuffers(static_cast<UINT>(binding.slot), 1, &buffer);
        }
    }
}

qelRHIShaderD3D11::qelRHIShaderD3D11(qelResourceNode& head, const char* name)
    : qelRHIShader(head, name), m_pScratch(QEL_MALLOC(4, g_tagStatic)) {}

qelRHIShaderD3D11::~qelRHIShaderD3D11() {
    Delete();
    QEL_FREE(m_pScratch);
}

// Leaves the object itself usable, so Compile can fill it again. On a reload the default shader
// passes here twice, from ReloadShaders and from its destructor, hence the IsOpened tests.
void qelRHIShaderD3D11::Delete() {
    if (m_vertexImage.IsOpened()) m_vertexImage.Close();
    if (m_pixelImage.IsOpened()) m_pixelImage.Close();
    m_pVertexShader.Release();
    m_pPixelShader.Release();
    m_cVertexProgram.Release();
    m_cFragmentProgram.Release();
}

bool qelRHIShaderD3D11::Bind() {
    // ReloadShaders clears the current pointer first; otherwise this test could skip binding the
    // newly created programs.
    if (g_rhiShaderManagerD3D11.CurrentShader() == this) return true;
    g_rhiShaderManagerD3D11.SetCurrentShader(this);

    ID3D11DeviceContext* context = qelRHIContextD3D11::Context();
    context->VSSetShader(m_pVertexShader.RefType(), nullptr, 0);
    context->PSSetShader(m_pPixelShader.RefType(), nullptr, 0);
    // A geometry shader left on the context would otherwise still run between the two stages set
    // above.
    context->GSSetShader(nullptr, nullptr, 0);
    context->DSSetShader(nullptr, nullptr, 0);
    context->CSSetShader(nullptr, nullptr, 0);

    qelAssert(m_cVertexProgram.IsValid());
    qelAssert(m_cFragmentProgram.IsValid());
    if (m_cVertexProgram.IsValid()) m_cVertexProgram->BindBuffers(true);
    if (m_cFragmentProgram.IsValid()) m_cFragmentProgram->BindBuffers(false);
    return true;
}

// Nothing reaches the GPU until the next draw.
void qelRHIShaderD3D11::SetVec4(const char* name, const float* v) {
    qelAssert(m_cVertexProgram.IsValid());
    qelAssert(m_cFragmentProgram.IsValid());
    // A name used by both programs is written to both copies.
    if (m_cVertexProgram.IsValid()) m_cVertexProgram->SetVariable(name, v);
    if (m_cFragmentProgram.IsValid()) m_cFragmentProgram->SetVariable(name, v);
}

void qelRHIShaderD3D11::UploadConstants() {
    qelAssert(m_cVertexProgram.IsValid());
    qelAssert(m_cFragmentProgram.IsValid());
    // There is no change tracking: both copies go up on each call.
    if (m_cVertexProgram.IsValid()) m_cVertexProgram->UploadGlobals(true);
    if (m_cFragmentProgram.IsValid()) m_cFragmentProgram->UploadGlobals(false);
}

// The stand-in's compiled program form, its writer and checked reader, and
// the reflection of a program.
//
// Layout, little-endian: "QFXC", version 1, stage; the input count and per
// input its semantic (text) and index; the buffer count and per buffer its
// name, register slot, size in bytes and variable count, then per variable
// its name, byte offset and size. A text is a 32-bit length and its bytes.

#include <cstring>

#include "rhi/d3d11standin/d3d11StandinObjects.h"

// D3DReflect compares this object's address, not its text, so callers have to pass this very
// object as the interface id.
const IID IID_ID3D11ShaderReflection = {"ID3D11ShaderReflection"};

namespace d3d11Standin {

namespace {

// Four characters with no terminating zero, so writer and reader both count exactly 4 bytes.
constexpr char TAG[4] = {'Q', 'F', 'X', 'C'};
// ReadProgram accepts this number alone, so a change to the layout needs a new value here to keep
// older bytes from being misread.
constexpr uint32 VERSION = 1;
// Far more than any program has; a larger count is a broken file.
constexpr uint32 MAX_COUNT = 4096;

class ProgramWriter {
public:
    // Shifting out the low byte first fixes the order whatever the host's own is: 0x01020304 is
    // stored as 04 03 02 01.
    void U32(uint32 value) {
        for (int32 i = 0; i < 4; i++) m_bytes.push_back(static_cast<uint8>(value >> (8 * i)));
    }
    // No terminator is stored: "ab" becomes 02 00 00 00 and the two letters, and an empty text is
    // just four zero bytes.
    void Text(const std::string& text) {
        U32(static_cast<uint32>(text.size()));
        m_bytes.insert(m_bytes.end(), text.begin(), text.end());
    }
    void Tag() { m_bytes.insert(m_bytes.end(), TAG, TAG + 4); }
    std::vector<uint8>& Bytes() { return m_bytes; }

private:
    std::vector<uint8> m_bytes;
};

// Every read stays inside the bytes; the first one that would not fails the
// reader for good.
class ProgramReader {
public:
    // The bytes are borrowed, not copied, and must outlive the reader. A null pointer is accepted
    // here; the first read then fails in Has.
    ProgramReader(const void* data, SIZE_T length) : m_pData(static_cast<const uint8*>(data)), m_length(length) {}

    // Has to be the first read, because it compares at the start of the data and then sets the
    // position to 4 instead of advancing it.
    bool Tag() {
        if (!Has(4) || std::memcmp(m_pData, TAG, 4) != 0) return m_bOk = false;
        m_at = 4;
        return true;
    }
    // A failed read gives 0, which a stored 0 gives too; Ok() tells the two apart.
    uint32 U32() {
        if (!Has(4)) {
            m_bOk = false;
            return 0;
        }
        uint32 value = 0;
        // The cast comes before the shift because a byte would otherwise be promoted to a signed
        // int, and 0xFF shifted by 24 does not fit in one.
        for (int32 i = 0; i < 4; i++) value |= static_cast<uint32>(m_pData[m_at + i]) << (8 * i);
        m_at += 4;
        return value;
    }
    // 4096 passes and 4097 fails the reader. Any failure returns 0, so a loop over the count does
    // not start.
    uint32 Count() {
        const uint32 count = U32();
        if (count > MAX_COUNT) m_bOk = false;
        return m_bOk ? count : 0;
    }
    // The stored length is checked against the bytes left before the string is built, so a length
    // of 10 with 6 bytes remaining fails the reader without allocating or reading.
    std::string Text() {
        const uint32 length = U32();
        if (!m_bOk || !Has(length)) {
            m_bOk = false;
            return std::string();
        }
        std::string text(reinterpret_cast<const char*>(m_pData + m_at), length);
        m_at += length;
        return text;
    }
    bool Ok() const { return m_bOk; }

private:
    // The position moves only after this check has passed, so it stays at or below the length and
    // the subtraction cannot wrap, whereas adding a huge count to the position could. With length
    // 10 and position 8, a count of 4 is compared with 2 and refused. Testing m_bOk here is what
    // makes the first failure permanent.
    bool Has(SIZE_T count) const { return m_bOk && m_pData && count <= m_length - m_at; }

    const uint8* m_pData;
    SIZE_T m_length;
    SIZE_T m_at = 0;
    bool m_bOk = true;
};

// Refers to a variable inside the program that Reflection owns. It has no reference count of its
// own, so it and the name pointer it hands out are valid until that Reflection is destroyed.
class ReflectionVariable final : public ID3D11ShaderReflectionVariable {
public:
    explicit ReflectionVariable(const programVariable_t& variable) : m_variable(variable) {}
    HRESULT GetDesc(D3D11_SHADER_VARIABLE_DESC* pDesc) override {
        *pDesc = {m_variable.name.c_str(), m_variable.offset, m_variable.size};
        return S_OK;
    }

private:
    const programVariable_t& m_variable;
};

class ReflectionBuffer final : public ID3D11ShaderReflectionConstantBuffer {
public:
    explicit ReflectionBuffer(const programBuffer_t& buffer) : m_buffer(buffer) {
        // Wrappers are added in program order, so an index means the same variable in both
        // vectors. Growth may move the wrappers, which is harmless while the constructor runs;
        // afterwards the vector stays fixed and the pointers given out by GetVariableByIndex hold.
        for (const programVariable_t& variable : buffer.variables) m_variables.emplace_back(variable);
    }
    HRESULT GetDesc(D3D11_SHADER_BUFFER_DESC* pDesc) override {
        *pDesc = {m_buffer.name.c_str(), static_cast<UINT>(m_buffer.variables.size()), m_buffer.size};
        return S_OK;
    }
    ID3D11ShaderReflectionVariable* GetVariableByIndex(UINT index) override {
        return index < m_variables.size() ? &m_variables[index] : nullptr;
    }

private:
    const programBuffer_t& m_buffer;
    std::vector<ReflectionVariable> m_variables;
};

// Owns the program that its buffer and variable wrappers refer to. m_program is declared before
// m_buffers so that it is constructed first and destroyed last, and it must not be changed once
// the wrappers exist. The last Release ends the life of every wrapper and name pointer obtained
// from it.
class Reflection final : public Counted<ID3D11ShaderReflection> {
public:
    explicit Reflection(program_t program) : m_program(std::move(program)) {
        // Walks the member, not the parameter, which has been moved from and is gone after the
        // constructor; wrappers made from it would refer to dead objects.
        for (const programBuffer_t& buffer : m_program.buffers) m_buffers.emplace_back(buffer);
    }

    // The buffer count appears twice, as the number of constant buffers and as the number of bound
    // resources, since constant buffers are the one kind of binding a program records.
    HRESULT GetDesc(D3D11_SHADER_DESC* pDesc) override {
        *pDesc = {VERSION, static_cast<UINT>(m_program.buffers.size()), static_cast<UINT>(m_program.buffers.size()),
                  static_cast<UINT>(m_program.inputs.size())};
        return S_OK;
    }
    ID3D11ShaderReflectionConstantBuffer* GetConstantBufferByIndex(UINT index) override {
        return index < m_buffers.size() ? &m_buffers[index] : nullptr;
    }
    // Binding i describes the same buffer as GetConstantBufferByIndex(i); the register comes from
    // the buffer's slot and may differ from i. An index past the end leaves *pDesc untouched.
    HRESULT GetResourceBindingDesc(UINT index, D3D11_SHADER_INPUT_BIND_DESC* pDesc) override {
        if (index >= m_program.buffers.size()) return E_INVALIDARG;
        const programBuffer_t& buffer = m_program.buffers[index];
        *pDesc = {buffer.name.c_str(), D3D_SIT_CBUFFER, buffer.slot, 1};
        return S_OK;
    }
    HRESULT GetInputParameterDesc(UINT index, D3D11_SIGNATURE_PARAMETER_DESC* pDesc) override {
        if (index >= m_program.inputs.size()) return E_INVALIDARG;
        *pDesc = {m_program.inputs[index].semantic.c_str(), m_program.inputs[index].index};
        return S_OK;
    }

private:
    program_t m_program;
    std::vector<ReflectionBuffer> m_buffers;
};

}  // namespace

// The order of fields must match ReadProgram step for step, as nothing in the bytes marks where a
// field begins. A program with no inputs and no buffers takes 20 bytes: the tag, version, stage
// and two zero counts, 4 bytes each.
std::vector<uint8> WriteProgram(const program_t& program) {
    ProgramWriter out;
    out.Tag();
    out.U32(VERSION);
    out.U32(program.stage);
    out.U32(static_cast<uint32>(program.inputs.size()));
    for (const programInput_t& input : program.inputs) {
        out.Text(input.semantic);
        out.U32(input.index);
    }
    out.U32(static_cast<uint32>(program.buffers.size()));
    for (const programBuffer_t& buffer : program.buffers) {
        out.Text(buffer.name);
        out.U32(buffer.slot);
        out.U32(buffer.size);
        out.U32(static_cast<uint32>(buffer.variables.size()));
        for (const programVariable_t& variable : buffer.variables) {
            out.Text(variable.name);
            out.U32(variable.offset);
            out.U32(variable.size);
        }
    }
    // Bytes() returns a reference to a member of the local writer, so without the move the whole
    // vector would be copied.
    return std::move(out.Bytes());
}

// The program is reset first and then filled as the reading goes on, so after a false result it
// may hold a partial program and must not be used.
bool ReadProgram(const void* data, SIZE_T length, program_t& program) {
    ProgramReader in(data, length);
    program = program_t();
    // The tag is tested first because it sets the position for the version. Bytes that end before
    // the version give 0 here, which does not equal VERSION, so they are refused too.
    if (!in.Tag() || in.U32() != VERSION) return false;
    const uint32 stage = in.U32();
    // The raw number is checked before it is cast to the enumeration. If the read itself failed,
    // the final Ok() still refuses the program, whatever 0 stands for.
    if (stage != STAGE_VERTEX && stage != STAGE_PIXEL) return false;
    program.stage = static_cast<programStage_t>(stage);
    const uint32 inputs = in.Count();
    // Testing Ok() on each pass stops the loop when the bytes run out, instead of adding empty
    // entries up to the stored count. The entry that failed is still appended, and the final
    // result rejects it.
    for (uint32 i = 0; i < inputs && in.Ok(); i++) {
        programInput_t input;
        input.semantic = in.Text();
        input.index = in.U32();
        program.inputs.push_back(input);
    }
    const uint32 buffers = in.Count();
    for (uint32 i = 0; i < buffers && in.Ok(); i++) {
        programBuffer_t buffer;
        buffer.name = in.Text();
        buffer.slot = in.U32();
        buffer.size = in.U32();
        // The limit applies to each buffer's variables separately, not to their sum.
        const uint32 variables = in.Count();
        for (uint32 v = 0; v < variables && in.Ok(); v++) {
            programVariable_t variable;
            variable.name = in.Text();
            variable.offset = in.U32();
            variable.size = in.U32();
            buffer.variables.push_back(variable);
        }
        program.buffers.push_back(buffer);
    }
    return in.Ok();
}

}  // namespace d3d11Standin

// An ordered failure returns before the call is logged or the bytes are read, while a call with a
// wrong id or broken bytes is logged and then refused. On success the caller holds the one
// reference and must Release it. The reflection has its own copy of the program, so the bytecode
// may be freed afterwards. On failure *ppReflector is left unchanged.
HRESULT D3DReflect(const void* pBytecode, SIZE_T length, REFIID riid, void** ppReflector) {
    using namespace d3d11Standin;
    HRESULT result = S_OK;
    if (Refused("D3DReflect", result)) return result;
    LogCall("D3DReflect(%llu bytes)", static_cast<unsigned long long>(length));
    program_t program;
    // The id is tested first, so the bytes are not parsed for another interface.
    if (&riid != &IID_ID3D11ShaderReflection || !ReadProgram(pBytecode, length, program)) return E_INVALIDARG;
    *ppReflector = static_cast<ID3D11ShaderReflection*>(new Reflection(std::move(program)));
    return S_OK;
}

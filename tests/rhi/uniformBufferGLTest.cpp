// Uniform blocks of the OpenGL back end in both modes: the member layout,
// the registry, updates and maps into the block's own buffer, and the
// emulation that sets every member by name before each draw.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "rhi/glDrawUtil.h"
#include "rhi/opengl/rhiOpenGLBuffers.h"

using namespace gltest;

namespace uniformBufferGLTest {

using Member = qelRHIUniformMember;

// {float, vec3 aligned to 16, float}: 0, 16, 28.
void MixedMembers(qelArray<Member>& members) {
    // A record holds the name, the base type (3 for floats, 1 for an int), the alignment in bytes,
    // two dimensions and the array length.
    members.Push({"uA", 3, 4, 1, 1, 1});
    members.Push({"uB", 3, 16, 3, 1, 1});
    // The vec3 ends at 16 + 12 = 28, which is already a multiple of 4, so this float fills the
    // vector's fourth slot and the block ends at 32.
    members.Push({"uC", 3, 4, 1, 1, 1});
}

void OneVec4(qelArray<Member>& members) { members.Push({"uVec", 3, 16, 4, 1, 1}); }

// The copy-read target is used so that the uniform buffer binding, which some tests set up on
// purpose, is not disturbed.
std::vector<uint8> BufferContents(uint32 buffer, uint32 size) {
    std::vector<uint8> bytes(size);
    qglBindBuffer(GL_COPY_READ_BUFFER, buffer);
    qglGetBufferSubData(GL_COPY_READ_BUFFER, 0, size, bytes.data());
    qglBindBuffer(GL_COPY_READ_BUFFER, 0);
    return bytes;
}

// The cast is unchecked and the pointer does not own the block, so the block must come from the
// OpenGL state and the shared pointer must outlive the result.
qelRHIUniformBufferGL* GL(const qelSharedPtr<qelRHIUniformBuffer>& block) {
    return static_cast<qelRHIUniformBufferGL*>(block.Get());
}

// Every uniform feeds the output colour. A linker may drop an unused uniform, and its location
// would then be -1 and its value unreadable.
constexpr const char* EMULATED_SHADER = R"(#ifdef SHADER_VERTEX
var_in vec3 attrib0;
void main() { gl_Position = vec4(attrib0, 1.0); }
#endif
#ifdef SHADER_PIXEL
uniform float uWeights[3];
uniform vec3 uOffsets[2];
uniform int uCount;
uniform mat4 uMats[2];
uniform vec2 uPair;
var_out vec4 fragColor;
void main() {
    fragColor = vec4(uWeights[0] + uWeights[1] + uWeights[2] + uOffsets[1].x + float(uCount) + uMats[1][3].w + uPair.y);
}
#endif
)";

// The padding reproduces the offsets ForEachMember computes: weights at 0, offsets at 16, count at
// 40, mats at 48 and pair at 176. The vec3 array is packed at 12 bytes an element, not at the 16
// that std140 would use.
struct EmulatedBlock {
    float weights[3];
    float pad0;
    float offsets[2][3];
    int32 count;
    float pad1;
    float mats[2][16];
    float pair[2];
};

constexpr const char* EMULATED_SHADER_NAME = "progs/emulatedMembers";

// The names must match the shader's uniforms, and the order and alignments must match
// EmulatedBlock, because the values are found by offset and set by name.
void EmulatedMembers(qelArray<Member>& members) {
    members.Push({"uWeights", 3, 4, 1, 1, 3});
    members.Push({"uOffsets", 3, 16, 3, 1, 2});
    members.Push({"uCount", 1, 4, 1, 1, 1});
    members.Push({"uMats", 3, 16, 4, 4, 2});
    members.Push({"uPair", 3, 8, 2, 1, 1});
}

using UniformModes = DrawGLTest;
// The parameter chooses the mode: false emulates the blocks with plain uniforms, true uses real
// uniform buffers.
INSTANTIATE_TEST_SUITE_P(BothModes, UniformModes, testing::Bool(), ModeName);

// The members case's shader goes with the case's folder (ForgetShaders says
// why).
class UniformEmulated : public DrawGLTest {
protected:
    void TearDown() override {
        // The shader is forgotten while the fixture is still set up, before the base class takes
        // it down.
        ForgetShaders(EMULATED_SHADER_NAME);
        DrawGLTest::TearDown();
    }
};
INSTANTIATE_TEST_SUITE_P(Emulated, UniformEmulated, testing::Values(false), ModeName);

// A class of its own lets this suite be instantiated for real buffers alone.
class UniformBuffersGL : public DrawGLTest {};
INSTANTIATE_TEST_SUITE_P(Real, UniformBuffersGL, testing::Values(true), ModeName);

TEST(UniformBlockLayout, OffsetsAndSizes) {
    qelArray<Member> members;
    MixedMembers(members);
    std::vector<uint32> offsets;
    // The walk is a static function over the member records, so the layout can be checked without
    // a context.
    qelRHIUniformBufferGL::ForEachMember(members, [&](const Member&, uint32 offset) { offsets.push_back(offset); });
    EXPECT_EQ(offsets, (std::vector<uint32>{0, 16, 28}));
    EXPECT_EQ(offsets.back() + qelRHIUniformBufferGL::MemberSize(members[2]), 32u);

    // Size is four bytes times both dimensions times the array length, without padding: two vec3
    // take 24 and two mat4 take 128. Shapes outside the known ones give 0, as with the 3 by 3
    // matrix and type 9, while five float components are counted as a single float.
    struct Case {
        Member member;
        uint32 size;
    } cases[] = {{{"f3", 3, 4, 1, 1, 3}, 12},  {{"v2", 3, 8, 2, 1, 1}, 8},    {{"v3s", 3, 16, 3, 1, 2}, 24},
                 {{"v4", 3, 16, 4, 1, 1}, 16}, {{"m4", 3, 16, 4, 4, 2}, 128}, {{"i", 1, 4, 1, 1, 1}, 4},
                 {{"i4", 4, 4, 1, 1, 4}, 16},  {{"m3", 3, 16, 3, 3, 1}, 0},   {{"odd", 9, 4, 1, 1, 1}, 0},
                 {{"f5", 3, 4, 5, 1, 1}, 4}};
    for (const Case& c : cases) EXPECT_EQ(qelRHIUniformBufferGL::MemberSize(c.member), c.size) << c.member.name;
}

TEST_P(UniformModes, RegistrySharesTheBlockUntilTheStateStartsAgain) {
    // Other blocks may be registered already, so the test compares with this count and does not
    // assume an empty registry.
    const uint32 registered = State().m_uniformBlocks.Length();
    qelSharedPtr<qelRHIUniformBuffer> block = State().CreateUniformBuffer("Mixed", 32, RBU_DYNAMIC, MixedMembers);
    // One reference is the registry's and the other is this local pointer.
    EXPECT_EQ(block.UseCount(), 2);
    EXPECT_EQ(State().m_uniformBlocks.Length(), registered + 1);
    EXPECT_EQ(block->m_members.Length(), 3u);
    EXPECT_STREQ(block->m_szStructName.c_str(), "Mixed");
    ASSERT_TRUE(block->m_pBuffer.IsValid());
    EXPECT_TRUE(block->m_pBuffer->IsAllocated());
    EXPECT_EQ(GL(block)->BindingPoint(), -1);

    const qelSharedPtr<qelRHIUniformBuffer> registryEntry = State().m_uniformBlocks.Last();
    // Letting go of the caller's pointer does not unregister the block; the registry keeps it
    // alive.
    block = qelSharedPtr<qelRHIUniformBuffer>();
    EXPECT_EQ(registryEntry.UseCount(), 2);  // the registry and this copy
    EXPECT_EQ(State().m_uniformBlocks.Length(), registered + 1);
    State().Init();
    EXPECT_EQ(State().m_uniformBlocks.Length(), 0u);
    // Init emptied the registry, so this copy is now the only owner.
    EXPECT_EQ(registryEntry.UseCount(), 1);
}

TEST_P(UniformEmulated, UpdatesAndMapsWorkOnTheCopy) {
    qelSharedPtr<qelRHIUniformBuffer> block = State().CreateUniformBuffer("Mixed", 32, RBU_DYNAMIC, MixedMembers);
    qelRHIUniformBufferGL* gl = GL(block);
    ASSERT_NE(gl->EmulatedData(), nullptr);
    // When emulated, mapping hands out the CPU copy itself, so writes through the pointer need no
    // upload to take effect there.
    EXPECT_EQ(block->Map(), gl->EmulatedData());

    float whole[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // A size of 0 stands for the whole block, here all 32 bytes.
    block->Update(whole, 0, 0);
    EXPECT_EQ(std::memcmp(gl->EmulatedData(), whole, sizeof(whole)), 0);
    const float c = 42.0f;
    // Byte 28 is float index 7, so the last value becomes 42 while index 6, at byte 24, keeps its
    // 7.
    block->Update(&c, 28, 4);
    float read[8];
    std::memcpy(read, gl->EmulatedData(), sizeof(read));
    EXPECT_EQ(read[7], 42.0f);
    EXPECT_EQ(read[6], 7.0f);
    block->Unmap();
    block->BindRange();
    EXPECT_EQ(gl->BindingPoint(), -1);
}

TEST_P(UniformEmulated, EveryDrawSetsTheMembersByName) {
    // The source has to be in the base folder before FindShader asks for it by name.
    m_baseDir.Write(std::string(EMULATED_SHADER_NAME) + ".shader", EMULATED_SHADER);
    qelSharedPtr<qelRHIUniformBuffer> block =
        State().CreateUniformBuffer("EmulatedBlock", sizeof(EmulatedBlock), RBU_DYNAMIC, EmulatedMembers);
    // All values start at zero, and those set sit mostly in later elements. An upload that stopped
    // after the first matrix, for instance, would miss the 9 at byte 48 + 64 + 60 = 172.
    EmulatedBlock values = {};
    values.weights[0] = 0.5f;
    values.weights[1] = 0.25f;
    values.weights[2] = 0.125f;
    values.offsets[1][0] = 3.0f;
    values.count = 7;
    values.mats[1][15] = 9.0f;
    values.pair[1] = 11.0f;
    block->Update(&values, 0, 0);
    // The layout of the member records is the struct's.
    qelArray<Member> members;
    EmulatedMembers(members);
    std::vector<uint32> offsets;
    qelRHIUniformBufferGL::ForEachMember(members, [&](const Member&, uint32 offset) { offsets.push_back(offset); });
    EXPECT_EQ(offsets, (std::vector<uint32>{offsetof(EmulatedBlock, weights), offsetof(EmulatedBlock, offsets),
                                            offsetof(EmulatedBlock, count), offsetof(EmulatedBlock, mats),
                                            offsetof(EmulatedBlock, pair)}));

    auto* shader = static_cast<qelRHIShaderGL*>(g_rhiShaderManagerGL.FindShader(EMULATED_SHADER_NAME));
    ASSERT_TRUE(shader->IsLinked()) << m_system.All();
    shader->Bind();
    // The values are checked only after a draw, because that is when the emulation passes them to
    // the bound program.
    DrawClientQuad(Quad(-1, -1, 1, 1, RED));

    // GL writes as many floats as the uniform's type holds, so the count must be at least that: 1
    // for a float, 3 for a vec3, 16 for a mat4.
    auto uniform = [&](const char* name, int count) {
        std::vector<float> v(static_cast<size_t>(count));
        qglGetUniformfv(shader->m_program, qglGetUniformLocation(shader->m_program, name), v.data());
        return v;
    };
    EXPECT_EQ(uniform("uWeights[0]", 1)[0], 0.5f);
    // A float array sets only its first element.
    EXPECT_EQ(uniform("uWeights[1]", 1)[0], 0.0f);
    // Unlike the float array, the vec3 and mat4 arrays arrive beyond their first element.
    EXPECT_EQ(uniform("uOffsets[1]", 3)[0], 3.0f);
    EXPECT_EQ(uniform("uMats[1]", 16)[15], 9.0f);
    EXPECT_EQ(uniform("uPair", 2)[1], 11.0f);
    GLint count = 0;
    qglGetUniformiv(shader->m_program, qglGetUniformLocation(shader->m_program, "uCount"), &count);
    EXPECT_EQ(count, 7);
    EXPECT_EQ(qglGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // The view block reaches the default program the same way.
    g_rhiShaderManagerGL.BindDefaultShader();
    const std::array<float, 32> identity = IdentityMatrices();
    DrawClientQuad(Quad(-1, -1, 0, 1, RED));
    const uint32 program = static_cast<qelRHIShaderGL*>(g_rhiShaderManagerGL.DefaultShader())->m_program;
    // Starting from zeros means the comparison with the identity can succeed only if the query
    // really wrote the matrix.
    float projection[16] = {};
    qglGetUniformfv(program, qglGetUniformLocation(program, "uProjectionMatrix"), projection);
    EXPECT_EQ(std::memcmp(projection, identity.data(), sizeof(projection)), 0);
}

TEST_P(UniformBuffersGL, UpdateWithoutBindingPointWritesTheBlocksOwnBuffer) {
    qelSharedPtr<qelRHIUniformBuffer> block = State().CreateUniformBuffer("Unused", 16, RBU_DYNAMIC, OneVec4);
    qelSharedPtr<qelRHIUniformBuffer> other = State().CreateUniformBuffer("Other", 16, RBU_DYNAMIC, OneVec4);
    EXPECT_EQ(GL(block)->EmulatedData(), nullptr);
    const float zero[4] = {};
    // The other buffer gets known zeros, so data that lands there by mistake will show.
    other->Update(zero, 0, 0);
    // Whatever buffer the uniform target holds must not receive the data.
    qglBindBuffer(GL_UNIFORM_BUFFER, other->m_pBuffer->m_handle);

    const float values[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    // No program has given this block a binding point, so the update must select the block's own
    // buffer instead of trusting what is bound.
    block->Update(values, 0, 0);
    EXPECT_EQ(GL(block)->BindingPoint(), -1);
    std::vector<uint8> own = BufferContents(block->m_pBuffer->m_handle, 16);
    EXPECT_EQ(std::memcmp(own.data(), values, 16), 0);
    std::vector<uint8> untouched = BufferContents(other->m_pBuffer->m_handle, 16);
    EXPECT_EQ(std::memcmp(untouched.data(), zero, 16), 0);

    // Mapping too: the block's own storage.
    qglBindBuffer(GL_UNIFORM_BUFFER, other->m_pBuffer->m_handle);
    auto* mapped = static_cast<float*>(block->Map());
    ASSERT_NE(mapped, nullptr);
    mapped[0] = 8.0f;
    // The buffer must be unmapped before it is read back, since GL refuses glGetBufferSubData on
    // an ordinarily mapped buffer.
    block->Unmap();
    own = BufferContents(block->m_pBuffer->m_handle, 16);
    float first = 0.0f;
    std::memcpy(&first, own.data(), 4);
    EXPECT_EQ(first, 8.0f);
    untouched = BufferContents(other->m_pBuffer->m_handle, 16);
    EXPECT_EQ(std::memcmp(untouched.data(), zero, 16), 0);
}

TEST_P(UniformBuffersGL, BlockNoProgramUsesKeepsNoBindingPoint) {
    qelSharedPtr<qelRHIUniformBuffer> block = State().CreateUniformBuffer("NobodyReadsThis", 16, RBU_DYNAMIC, OneVec4);
    // Clearing the current program first makes the default shader's bind a change from no program.
    g_rhiShaderManagerGL.SetCurrent(nullptr, 0);
    g_rhiShaderManagerGL.BindDefaultShader();
    EXPECT_EQ(GL(block)->BindingPoint(), -1);
    GLint before = 0;
    qglGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 0, &before);
    // Without a binding point this must do nothing, so the buffer at index 0 is compared before
    // and after.
    block->BindRange();
    GLint after = 0;
    qglGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 0, &after);
    EXPECT_EQ(after, before);
    // The view block, which the default program reads, got binding point 0.
    EXPECT_EQ(GL(m_view)->BindingPoint(), 0);
    // Index 0 holds the view block's buffer, which shows that the unused block did not displace
    // it.
    EXPECT_EQ(after, static_cast<GLint>(m_view->m_pBuffer->m_handle));
}

}  // namespace uniformBufferGLTest

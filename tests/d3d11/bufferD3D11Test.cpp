// Direct3D 11 buffers and uniform blocks on the stand-in.

#include <gtest/gtest.h>

#include <cstring>

#include "d3d11Fixture.h"
#include "rhi/d3d11/rhiBuffersD3D11.h"

namespace bufferD3D11Test {

using BufferD3D11Test = D3D11Test;

// Reads the description back from the device object behind the engine's buffer, so a check sees
// what creation really asked of Direct3D and not what the engine recorded.
D3D11_BUFFER_DESC DescOf(qelRHIBuffer* buffer) {
    D3D11_BUFFER_DESC desc = {};
    D3D11_BufferOf(buffer)->GetDesc(&desc);
    return desc;
}

// Handed to CreateUniformBuffer as the callback that would append members. It leaves the array
// empty, so the blocks here are known only by name, size and bytes.
void NoMembers(qelArray<qelRHIUniformMember>&) {}

struct usageCase_t {
    rhiBufferUsage_t usage;
    D3D11_USAGE d3dUsage;
    uint32 cpuAccess;
};

TEST_F(BufferD3D11Test, UsagesMapToDirect3DUsageAndAccess) {
    const usageCase_t cases[] = {{RBU_STATIC, D3D11_USAGE_DEFAULT, 0},
                                 {RBU_DYNAMIC, D3D11_USAGE_DYNAMIC, D3D11_CPU_ACCESS_WRITE},
                                 {RBU_STREAM, D3D11_USAGE_STAGING, D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE}};
    for (const usageCase_t& c : cases) {
        // Three indices of 2 bytes each: the buffer must come out 6 bytes wide with a stride of 2.
        const uint16 data[3] = {1, 2, 3};
        qelRefCountPtr<qelRHIBuffer> buffer = State().CreateIndexBuffer(data, 3, 2, c.usage);
        const D3D11_BUFFER_DESC desc = DescOf(buffer.Get());
        EXPECT_EQ(desc.Usage, c.d3dUsage) << c.usage;
        EXPECT_EQ(desc.CPUAccessFlags, c.cpuAccess) << c.usage;
        EXPECT_EQ(desc.BindFlags, static_cast<UINT>(D3D11_BIND_INDEX_BUFFER));
        EXPECT_EQ(desc.ByteWidth, 6u);
        EXPECT_EQ(buffer->m_dwStride, 2u);
        const std::vector<uint8>& bytes = *d3d11Standin::ResourceBytes(D3D11_BufferOf(buffer.Get()));
        EXPECT_EQ(std::memcmp(bytes.data(), data, 6), 0);
    }
    // Without data a vertex buffer starts zero-filled.
    qelRefCountPtr<qelRHIBuffer> vertices = State().CreateVertexBuffer(nullptr, 4, 12, RBU_DYNAMIC);
    EXPECT_EQ(DescOf(vertices.Get()).BindFlags, static_cast<UINT>(D3D11_BIND_VERTEX_BUFFER));
    // 4 vertices of 12 bytes are 48 bytes, and every one of them must be zero.
    EXPECT_EQ(*d3d11Standin::ResourceBytes(D3D11_BufferOf(vertices.Get())), std::vector<uint8>(48, 0));
    // Creation also enters the buffer in the state's own list, where it is found at the front.
    EXPECT_EQ(State().m_vertexBuffers.First(), vertices.Get());
}

// Discarding matters only to a write: RBA_READ with orphan set still maps as READ, while RBA_WRITE
// becomes WRITE_DISCARD with it and plain WRITE without it. The log names the buffer by its size,
// 2 * 8 = 16 bytes.
TEST_F(BufferD3D11Test, AllocateAndMapPicksTheMapType) {
    qelRefCountPtr<qelRHIBuffer> buffer = State().CreateVertexBuffer(nullptr, 2, 8, RBU_DYNAMIC);
    const struct {
        rhiBufferAccess_t access;
        bool orphan;
        const char* map;
    } cases[] = {{RBA_READ, true, "READ"},
                 {RBA_WRITE, true, "WRITE_DISCARD"},
                 {RBA_WRITE, false, "WRITE"},
                 {RBA_READWRITE, false, "READ_WRITE"}};
    for (const auto& c : cases) {
        void* data = buffer->AllocateAndMap(c.access, c.orphan);
        EXPECT_EQ(data, d3d11Standin::ResourceBytes(D3D11_BufferOf(buffer.Get()))->data());
        EXPECT_EQ(LastCall(), std::string("Map(Buffer 16, 0, ") + c.map + ", 0)");
        buffer->Unmap();
        EXPECT_EQ(LastCall(), "Unmap(Buffer 16, 0)");
    }
    EXPECT_FALSE(buffer->IsMapped());
}

TEST_F(BufferD3D11Test, AUniformBlockIsAZeroedConstantBufferMappedWithDiscard) {
    qelSharedPtr<qelRHIUniformBuffer> block = State().CreateUniformBuffer("MappedBlock", 32, RBU_DYNAMIC, NoMembers);
    const D3D11_BUFFER_DESC desc = DescOf(block->m_pBuffer.Get());
    EXPECT_EQ(desc.BindFlags, static_cast<UINT>(D3D11_BIND_CONSTANT_BUFFER));
    EXPECT_EQ(desc.ByteWidth, 32u);
    EXPECT_EQ(desc.Usage, D3D11_USAGE_DYNAMIC);
    // A uniform block's size is counted in single bytes, hence a stride of 1 beside a width of 32.
    EXPECT_EQ(block->m_pBuffer->m_dwStride, 1u);
    const std::vector<uint8>& gpu = *d3d11Standin::ResourceBytes(D3D11_BufferOf(block->m_pBuffer.Get()));
    EXPECT_EQ(gpu, std::vector<uint8>(32, 0));
    EXPECT_EQ(block->Map(), gpu.data());
    EXPECT_EQ(LastCall(), "Map(Buffer 32, 0, WRITE_DISCARD, 0)");
    block->Unmap();
    EXPECT_EQ(LastCall(), "Unmap(Buffer 32, 0)");
}

// The name is the key: a second creation hands back the block already registered, and the size of
// 128 asked for with it is ignored.
TEST_F(BufferD3D11Test, AUniformBlockCreatedTwiceUnderOneNameIsTheFirst) {
    static const char NAME[] = "TwiceBlock";
    qelSharedPtr<qelRHIUniformBuffer> first = State().CreateUniformBuffer(NAME, 64, RBU_DYNAMIC, NoMembers);
    // Counted after the first creation, so an equal count later means that the second one left no
    // buffer behind in the list.
    const int32 buffers = State().m_uniformBlockBuffers.Count();
    qelSharedPtr<qelRHIUniformBuffer> second = State().CreateUniformBuffer(NAME, 128, RBU_STATIC, NoMembers);
    EXPECT_TRUE(first == second);
    EXPECT_EQ(second->m_dwSize, 64u);
    // The second block was made and dropped again.
    EXPECT_EQ(State().m_uniformBlockBuffers.Count(), buffers);
    // This literal is another array than NAME, so the lookup has to match the text of the name and
    // not its address.
    EXPECT_TRUE(State().FindUniformBuffer("TwiceBlock") == first);
    EXPECT_EQ(first.UseCount(), 3);  // the registry, first and second
}

// Update takes data, offset and length. A discarding map leaves the old contents of a buffer
// undefined, so even a 2-byte update has to send all 16 bytes again from the copy kept in memory,
// or the bytes of earlier updates would be lost.
TEST_F(BufferD3D11Test, EveryUpdateUploadsTheWholeBlock) {
    qelSharedPtr<qelRHIUniformBuffer> block = State().CreateUniformBuffer("WholeBlock", 16, RBU_DYNAMIC, NoMembers);
    const std::vector<uint8>& gpu = *d3d11Standin::ResourceBytes(D3D11_BufferOf(block->m_pBuffer.Get()));
    const uint8 first[4] = {1, 2, 3, 4};
    block->Update(first, 4, 4);
    const uint8 second[2] = {9, 8};
    // Marked after the first update, so the one Map counted below belongs to the second.
    const size_t mark = Mark();
    // 14 + 2 = 16 ends exactly at the end of the block, which is still inside.
    block->Update(second, 14, 2);
    EXPECT_EQ(d3d11Standin::CountCalls("Map", mark), 1);
    EXPECT_NE(d3d11Standin::CallLogText(mark).find("Map(Buffer 16, 0, WRITE_DISCARD, 0)"), std::string::npos);
    const std::vector<uint8> expected = {0, 0, 0, 0, 1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 9, 8};
    EXPECT_EQ(gpu, expected);

    // A length of 0 is the whole block.
    uint8 all[16];
    for (uint8 i = 0; i < 16; i++) all[i] = static_cast<uint8>(100 + i);
    block->Update(all, 0, 0);
    // The last byte was filled with 100 + 15 = 115, so it shows that the upload reached the end.
    EXPECT_EQ(gpu[15], 115);
}

TEST_F(BufferD3D11Test, AnUpdatePastTheBlockAssertsAndWritesNothing) {
    qelSharedPtr<qelRHIUniformBuffer> block = State().CreateUniformBuffer("ShortBlock", 8, RBU_DYNAMIC, NoMembers);
    const uint8 data[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    const size_t mark = Mark();
    block->Update(data, 4, 8);
    // 0xFFFFFFF8 + 8 is 0 in 32 bits. A check on the plain sum would let this through, whereas the
    // first call fails simply because 4 + 8 = 12 is more than 8.
    block->Update(data, 0xFFFFFFF8u, 8);  // an offset that wraps around
    EXPECT_EQ(m_system.m_assertions, (std::vector<std::string>{"inside", "inside"}));
    EXPECT_EQ(d3d11Standin::CallLogText(mark), "");
    // The copy in memory must stay untouched as well: rejected bytes left there would go up with
    // the next valid update.
    const auto* shadow = static_cast<qelRHIUniformBufferD3D11*>(block.Get())->ShadowCopy();
    for (int32 i = 0; i < 8; i++) EXPECT_EQ(shadow[i], 0) << i;
}

using BufferD3D11DeathTest = BufferD3D11Test;

// The statement of a death test runs in a child process, so the failure armed in it does not reach
// the tests that follow.
TEST_F(BufferD3D11DeathTest, AFailedCreationEndsTheProgram) {
    EXPECT_DEATH(
        {
            d3d11Standin::FailCall("CreateBuffer", E_OUTOFMEMORY);
            State().CreateVertexBuffer(nullptr, 4, 12, RBU_DYNAMIC);
        },
        "Error - CreateBuffer - There is not enough memory to complete the call\\.\nFile: .*\nLine: [0-9]+");
}

TEST_F(BufferD3D11DeathTest, AnUnknownUsageFailsItsAssertion) {
    EXPECT_DEATH(State().CreateVertexBuffer(nullptr, 4, 12, static_cast<rhiBufferUsage_t>(7)), "Assertion `0' failed");
}

}  // namespace bufferD3D11Test

// Direct3D 11 draws on the stand-in: streaming buffers, index formats,
// topology, input layouts, textures and the loose constants, and one
// textured quad compared with the checked-in call log.

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

#include "core/cvar.h"
#include "d3d11Fixture.h"
#include "rhi/d3d11/rhiBuffersD3D11.h"
#include "rhi/d3d11/rhiShaderManagerD3D11.h"
#include "rhi/d3d11/rhiShadersD3D11.h"

extern qelCvar v_vsync;

namespace drawD3D11Test {

struct quadVertex_t {
    float position[3];
    float texCoord[2];
    uint8 color[4];
};
// 12 + 8 + 4 = 24 bytes without padding. The offsets 0, 12 and 20 in QUAD_LAYOUT and the buffer
// sizes expected in the log all rest on this.
static_assert(sizeof(quadVertex_t) == 24);

// Position, texture coordinate and colour: what the default vertex program reads.
const qelRHIVertexLayoutElement QUAD_LAYOUT[] = {{0, 3, 0}, {1, 2, 12}, {2, 6, 20}};

// The unit square, with texture coordinates equal to x and y.
const quadVertex_t QUAD[4] = {{{0, 0, 0}, {0, 0}, {255, 255, 255, 255}},
                              {{1, 0, 0}, {1, 0}, {255, 255, 255, 255}},
                              {{1, 1, 0}, {1, 1}, {255, 255, 255, 255}},
                              {{0, 1, 0}, {0, 1}, {255, 255, 255, 255}}};
// Two triangles that share the diagonal from corner 0 to corner 2.
const uint16 QUAD_INDICES[6] = {0, 1, 2, 0, 2, 3};

class DrawD3D11Test : public D3D11Test {
protected:
    void SetUp() override {
        D3D11Test::SetUp();
        // The shader manager is shared by the whole program and a test may leave another shader
        // bound, so each test binds the default one itself.
        g_rhiShaderManagerD3D11.BindDefaultShader();
    }

    // Draws 4 vertices and 6 two-byte indices from client memory. A test may pass its own layout,
    // as long as its elements fit quadVertex_t.
    void DrawQuad(const qelRHIVertexLayoutElement* layout = QUAD_LAYOUT, int32 count = 3) {
        State().DrawElements(RPT_TRIANGLES, QUAD, QUAD_INDICES, 4, 6, layout, count, sizeof(quadVertex_t), 2);
    }
};

TEST_F(DrawD3D11Test, StreamingBuffersGrowAndAreReused) {
    const size_t mark = Mark();
    DrawQuad();
    EXPECT_EQ(d3d11Standin::CountCalls("CreateBuffer", mark), 2);  // vertices and indices
    // 4 vertices of 24 bytes. The fixture released the streaming buffers, so this first draw had
    // to make both.
    EXPECT_EQ(State().m_pStreamVertexBuffer->m_dwSize, 96u);

    // Eight vertices no longer fit: a new buffer with exactly their data.
    quadVertex_t eight[8] = {};
    // A mark in the last vertex, so the comparison below fails if only the first four are copied.
    eight[7].position[0] = 42.0f;
    size_t at = Mark();
    State().DrawElements(RPT_TRIANGLES, eight, QUAD_INDICES, 8, 6, QUAD_LAYOUT, 3, sizeof(quadVertex_t), 2);
    // Only the vertices outgrew their buffer, from 96 to 192 bytes; the 12 bytes of indices fit as
    // before.
    EXPECT_EQ(d3d11Standin::CountCalls("CreateBuffer", at), 1);
    EXPECT_NE(d3d11Standin::CallLogText(at).find("CreateBuffer(192 bytes usage=2 bind=0x1"), std::string::npos);
    // Taken after the growth, which replaced the buffer. The next draw keeps this one, so the
    // reference is still good for the last comparison.
    const std::vector<uint8>& bytes = *d3d11Standin::ResourceBytes(D3D11_BufferOf(State().m_pStreamVertexBuffer.Get()));
    EXPECT_EQ(std::memcmp(bytes.data(), eight, sizeof(eight)), 0);

    // A smaller draw reuses it through a discarding map.
    at = Mark();
    DrawQuad();
    EXPECT_EQ(d3d11Standin::CountCalls("CreateBuffer", at), 0);
    EXPECT_NE(d3d11Standin::CallLogText(at).find("Map(Buffer 192, 0, WRITE_DISCARD, 0)"), std::string::npos);
    EXPECT_EQ(std::memcmp(bytes.data(), QUAD, sizeof(QUAD)), 0);
}

// The buffers were made for a stride of 24 and 2-byte indices. Binding them must use the stride
// and index size of the present draw, or the wider vertices would be read at the wrong places.
TEST_F(DrawD3D11Test, AReusedBufferIsReadWithTheDrawsStride) {
    DrawQuad();
    struct wideVertex_t {
        quadVertex_t vertex;
        float extra;
    } wide[3] = {};
    const size_t mark = Mark();
    // Three 4-byte indices take up exactly the 12 bytes of QUAD_INDICES. Their values make no
    // sense read that way, but only sizes and formats are checked here.
    State().DrawElements(RPT_TRIANGLES, wide, QUAD_INDICES, 3, 3, QUAD_LAYOUT, 3, 28, 4);
    const std::string log = d3d11Standin::CallLogText(mark);
    EXPECT_EQ(d3d11Standin::CountCalls("CreateBuffer", mark), 0) << log;  // 84 bytes fit into 96, 12 into 12
    EXPECT_NE(log.find("IASetVertexBuffers(0, 1: [Buffer 96 stride=28 offset=0])"), std::string::npos) << log;
    EXPECT_NE(log.find("IASetIndexBuffer(Buffer 12, R32_UINT, 0)"), std::string::npos) << log;
    EXPECT_NE(log.find("DrawIndexed(3, 0, 0)"), std::string::npos) << log;
}

TEST_F(DrawD3D11Test, IndexFormatTopologyAndCountFollowTheBuffers) {
    const uint32 indices32[6] = {0, 1, 2, 0, 2, 3};
    qelRefCountPtr<qelRHIBuffer> vertices = State().CreateVertexBuffer(QUAD, 4, sizeof(quadVertex_t), RBU_STATIC);
    qelRefCountPtr<qelRHIBuffer> shortIndices = State().CreateIndexBuffer(QUAD_INDICES, 6, 2, RBU_STATIC);
    qelRefCountPtr<qelRHIBuffer> longIndices = State().CreateIndexBuffer(indices32, 6, 4, RBU_STATIC);
    // The counter is zeroed by a present and not by a draw, so the check at the end is relative to
    // this value.
    const int32 drawsBefore = State().m_drawCalls;

    size_t mark = Mark();
    State().DrawVertexLayout(RPT_LINES, vertices.Get(), shortIndices.Get(), QUAD_LAYOUT, 3, 0, 3);
    std::string log = d3d11Standin::CallLogText(mark);
    EXPECT_NE(log.find("IASetIndexBuffer(Buffer 12, R16_UINT, 0)"), std::string::npos) << log;
    EXPECT_NE(log.find("IASetPrimitiveTopology(LINELIST)"), std::string::npos) << log;
    // Count 0: every index of the buffer, from the first index given.
    EXPECT_EQ(LastCall(), "DrawIndexed(6, 3, 0)");

    mark = Mark();
    // A primitive value without a topology of its own falls back to a triangle list. The index
    // format follows the stride of the buffer, 4 bytes giving R32_UINT, and the explicit count of
    // 4 is used as given.
    State().DrawVertexLayout(static_cast<rhiPrimitive_t>(7), vertices.Get(), longIndices.Get(), QUAD_LAYOUT, 3, 4, 0);
    log = d3d11Standin::CallLogText(mark);
    EXPECT_NE(log.find("IASetIndexBuffer(Buffer 24, R32_UINT, 0)"), std::string::npos) << log;
    EXPECT_NE(log.find("IASetPrimitiveTopology(TRIANGLELIST)"), std::string::npos) << log;
    EXPECT_EQ(LastCall(), "DrawIndexed(4, 0, 0)");
    EXPECT_EQ(State().m_drawCalls, drawsBefore + 2);
}

TEST_F(DrawD3D11Test, OneLayoutArrayKeepsTheLayoutOfItsFirstDraw) {
    // An array equal to another one drawn earlier in this program would match
    // it whenever their addresses hash to one bucket: these contents are its own.
    static const qelRHIVertexLayoutElement layout[] = {{2, 6, 20}, {1, 2, 12}, {0, 3, 0}};
    d3d11Standin::program_t vertex = DefaultVertexProgram();
    // The layout drawn with below has no element for this input, so making an input layout against
    // this program would fail. The second draw works only because it takes the layout made at the
    // first.
    vertex.inputs.push_back({"ATTRIB", 5});  // this shader's program reads one more input
    WriteShader("layouts/d3d11/other", vertex, DefaultPixelProgram());
    // The name is asked for without the back end's folder: "layouts/other" finds the files written
    // under "layouts/d3d11/other".
    qelRHIShader* other = g_rhiShaderManagerD3D11.FindShader("layouts/other");

    const size_t mark = Mark();
    DrawQuad(layout);
    other->Bind();
    DrawQuad(layout);
    EXPECT_EQ(d3d11Standin::CountCalls("CreateInputLayout", mark), 1);
    // The cached layout is still bound at each of the two draws; only its creation is saved.
    EXPECT_EQ(d3d11Standin::CountCalls("IASetInputLayout", mark), 2);
    EXPECT_EQ(d3d11Standin::CountCalls("DrawIndexed", mark), 2);
}

// The log lists all thirteen elements although the default program reads only the first three:
// Direct3D accepts a layout that offers more than the program needs.
TEST_F(DrawD3D11Test, EveryAttributeTypeHasItsFormat) {
    // Types 1 to 13 at attribute indices 0 to 12, 16 bytes apart.
    static qelRHIVertexLayoutElement all[13];
    // Index, type and byte offset. For i = 5 this is attribute 5 with type 6 at offset 80, which
    // the log shows as ATTRIB5 R8G8B8A8_UNORM +80.
    for (int32 i = 0; i < 13; i++) all[i] = {i, i + 1, static_cast<uint64>(i * 16)};
    const uint8 vertices[4 * 13 * 16] = {};
    const size_t mark = Mark();
    State().DrawElements(RPT_TRIANGLES, vertices, QUAD_INDICES, 4, 6, all, 13, 13 * 16, 2);
    const std::string log = d3d11Standin::CallLogText(mark);
    EXPECT_NE(log.find("IASetInputLayout(ATTRIB0 R32_FLOAT +0, ATTRIB1 R32G32_FLOAT +16, "
                       "ATTRIB2 R32G32B32_FLOAT +32, ATTRIB3 R32G32B32A32_FLOAT +48, ATTRIB4 R8G8B8A8_UINT +64, "
                       "ATTRIB5 R8G8B8A8_UNORM +80, ATTRIB6 R16G16_SINT +96, ATTRIB7 R16G16B16A16_SINT +112, "
                       "ATTRIB8 R16G16_UINT +128, ATTRIB9 R16G16B16A16_UINT +144, ATTRIB10 R16G16_SNORM +160, "
                       "ATTRIB11 R16G16_UNORM +176, ATTRIB12 R32_UINT +192)\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(d3d11Standin::CountCalls("DrawIndexed", mark), 1);
}

TEST_F(DrawD3D11Test, ALayoutOfMoreThanFourteenElementsIsRefused) {
    static qelRHIVertexLayoutElement many[15];
    // Fifteen elements of type 1, a single float each, 4 bytes apart: a stride of 60.
    for (int32 i = 0; i < 15; i++) many[i] = {i, 1, static_cast<uint64>(i * 4)};
    const float vertices[4 * 15] = {};
    const size_t mark = Mark();
    State().DrawElements(RPT_TRIANGLES, vertices, QUAD_INDICES, 4, 6, many, 15, 60, 2);
    EXPECT_EQ(d3d11Standin::CountCalls("DrawIndexed", mark), 0);
    EXPECT_EQ(d3d11Standin::CountCalls("CreateInputLayout", mark), 0);
    // The refusal is a warning and the program goes on. It names DrawVertexLayout although
    // DrawElements was called, since draws from client memory pass through it.
    EXPECT_EQ(m_system.Warnings(),
              std::vector<std::string>{
                  "qelRHIStateD3D11::DrawVertexLayout: a layout of 15 elements is more than 14, not drawn\n"});
}

TEST_F(DrawD3D11Test, EveryDrawUploadsTheLooseConstants) {
    auto* shader = static_cast<qelRHIShaderD3D11*>(g_rhiShaderManagerD3D11.CurrentShader());
    const float color[4] = {0.5f, 0.25f, 1.0f, 1.0f};
    // Set once, before the mark: the constants go up again at the second draw even though nothing
    // changed in between.
    shader->SetVec4("uColor", color);
    const size_t mark = Mark();
    DrawQuad();
    DrawQuad();
    const std::string log = d3d11Standin::CallLogText(mark);
    // The globals of both stages at each draw; the second draw also maps both streams.
    EXPECT_EQ(d3d11Standin::CountCalls("Map", mark), 2 * 2 + 2) << log;
    EXPECT_NE(log.find("Map(Buffer 32, 0, WRITE_DISCARD, 0)"), std::string::npos) << log;
    EXPECT_NE(log.find("VSSetConstantBuffers(1, 1: [Buffer 32])"), std::string::npos) << log;
    EXPECT_NE(log.find("PSSetConstantBuffers(0, 1: [Buffer 16])"), std::string::npos) << log;
    const std::vector<uint8>& gpu = *d3d11Standin::ResourceBytes(shader->VertexProgram()->GlobalsBuffer());
    float uploaded[4] = {};
    // uColor lies at offset 0 of the vertex globals, so the first 16 bytes of the buffer are its
    // four floats.
    std::memcpy(uploaded, gpu.data(), sizeof(uploaded));
    EXPECT_EQ(uploaded[1], 0.25f);
}

TEST_F(DrawD3D11Test, BoundTexturesAndSamplersGoToTheirUnits) {
    qelRefCountPtr<qelRHI2DTexture> texture = State().Create2DTexture(nullptr, RTW_CLAMP, RTF_NEAREST, RTDF_RGBA,
                                                                      RTPF_RGBA8, RTA_SHADERRESOURCE, 2, 2, 1);
    State().SetActiveTextureUnit(2);
    State().BindTexture(texture.Get());
    const size_t mark = Mark();
    DrawQuad();
    const std::string log = d3d11Standin::CallLogText(mark);
    EXPECT_NE(log.find("PSSetShaderResources(2, 1: [R8G8B8A8_UNORM 2x2])"), std::string::npos) << log;
    // Filter 0 is point sampling and address mode 3 is clamp, as the texture was created. The
    // sampler goes to the same unit as its texture.
    EXPECT_NE(log.find("PSSetSamplers(2, 1: [filter=0x0 address=3])"), std::string::npos) << log;
    // A single call means that units without a texture are left alone.
    EXPECT_EQ(d3d11Standin::CountCalls("PSSetShaderResources", mark), 1);
}

using DrawD3D11DeathTest = DrawD3D11Test;

TEST_F(DrawD3D11DeathTest, DrawingWithoutABufferEndsTheProgram) {
    qelRefCountPtr<qelRHIBuffer> indices = State().CreateIndexBuffer(nullptr, 3, 2, RBU_STATIC);
    static const qelRHIVertexLayoutElement layout[] = {{0, 3, 0}};
    EXPECT_DEATH(State().DrawVertexLayout(RPT_TRIANGLES, nullptr, indices.Get(), layout, 1, 0, 0), "pVertexBuffer");
    // The index buffer fills in as vertex buffer so that only the index pointer is null and the
    // right assertion fires.
    EXPECT_DEATH(State().DrawVertexLayout(RPT_TRIANGLES, indices.Get(), nullptr, layout, 1, 0, 0), "pIndexBuffer");
}

// The default vertex program also reads ATTRIB2, which this layout leaves out. Direct3D refuses an
// input layout that lacks an input of the program, and the failed creation is fatal.
TEST_F(DrawD3D11DeathTest, ALayoutWithoutAnInputOfTheProgramEndsTheProgram) {
    static const qelRHIVertexLayoutElement partial[] = {{0, 3, 0}, {1, 2, 12}};
    EXPECT_DEATH(DrawQuad(partial, 2), "Error - CreateInputLayout - An argument of the call is not valid\\.\nFile: ");
}

// Lines of the stand-in's log that depend on what earlier tests of the same
// program made: objects the program-wide caches already hold are not made again.
std::string WithoutCachedCreations(const std::string& log) {
    std::istringstream lines(log);
    std::string kept;
    for (std::string line; std::getline(lines, line);) {
        bool cached = false;
        for (const char* call : {"CreateRasterizerState(", "CreateDepthStencilState(", "CreateBlendState(",
                                 "CreateSamplerState(", "CreateInputLayout("}) {
            // rfind from position 0 is a test of the line's start, so calls that bind such
            // objects, like IASetInputLayout, stay in the text.
            cached = cached || line.rfind(call, 0) == 0;
        }
        // getline took the line end away, so it is added again for the comparison with the file.
        if (!cached) kept += line + "\n";
    }
    return kept;
}

TEST_F(DrawD3D11Test, d3d11TexturedQuadMatchesTheCheckedInLog) {
    const std::string savedVSync = v_vsync.GetValue();
    // The present interval is part of the expected log, so the variable is fixed for the test and
    // restored after the present.
    v_vsync.Set("1");
    const size_t mark = Mark();
    // Four RGBA texels of a 2 x 2 texture: red, green, blue and white.
    const uint8 texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    qelRefCountPtr<qelRHI2DTexture> texture = State().Create2DTexture(texels, RTW_REPEAT, RTF_LINEAR, RTDF_RGBA,
                                                                      RTPF_RGBA8, RTA_SHADERRESOURCE, 2, 2, 1);
    State().Clear(RBB_COLOR | RBB_DEPTH);
    State().SetBlend(true);
    State().BindTexture(texture.Get());
    const float tint[4] = {1.0f, 1.0f, 1.0f, 0.5f};
    g_rhiShaderManagerD3D11.CurrentShader()->SetVec4("uTint", tint);
    DrawQuad();
    State().SwapBuffers();
    v_vsync.Set(savedVSync.c_str());

    const std::string log = d3d11Standin::CallLogText(mark);
    std::cout << "Stand-in call log of the textured quad:\n" << log;
    // The log printed above is complete; only the comparison drops the creations that depend on
    // which tests ran before.
    EXPECT_EQ(WithoutCachedCreations(log), ReadExpectedLog("texturedQuad.log"));
}

}  // namespace drawD3D11Test

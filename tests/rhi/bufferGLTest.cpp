// Buffers and draws of the OpenGL back end against a real context: quads
// drawn with the default shader from client memory and from vertex layouts,
// in both uniform block modes, read back from the window and from render
// targets; the attribute and buffer caches; mapping.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "rhi/glDrawUtil.h"
#include "rhi/opengl/rhiOpenGLBuffers.h"
#include "rhi/opengl/rhiRenderTargetGL.h"
#include "support/glHook.h"

using namespace gltest;

namespace bufferGLTest {

// Draws quads through the OpenGL back end and checks the resulting pixels together with the back
// end's own records, such as bind counters and the attribute cache. Many tests share two quads in
// one vertex buffer, six indices apiece, so the half of the window that turns red or green tells
// which indices were drawn. Where pixels cannot show an argument, a scoped hook records the GL
// call and passes it on to the real function. The DrawModes tests run in both uniform block modes,
// the others with emulated blocks only.
struct DrawCall {
    GLenum mode;
    GLsizei count;
    GLenum type;
    const void* indices;
};
// A global because the hook is a plain function with nowhere to keep state. It outlives a test, so
// the tests that count calls clear it first.
std::vector<DrawCall> s_drawCalls;

// Stands in for glDrawElements while a hook is in scope. It forwards the call unchanged, so a test
// can check the arguments and the pixels of the same draw.
void RecordDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
    s_drawCalls.push_back({mode, count, type, indices});
    ScopedGLHook<qglDrawElements>::Real()(mode, count, type, indices);
}

// Two quads in one vertex buffer: red on the left half, green on the right.
std::vector<Vertex> TwoQuads() {
    // Vertices 0 to 3 are the red quad and 4 to 7 the green one; TwoQuadIndices relies on that
    // order.
    std::vector<Vertex> vertices;
    for (const auto& quad : {Quad(-1, -1, 0, 1, RED), Quad(0, -1, 1, 1, GREEN)}) {
        vertices.insert(vertices.end(), quad.begin(), quad.end());
    }
    return vertices;
}

// Indices 0 to 5 draw the red quad and 6 to 11 the green one, so a first index of 6 picks green
// alone. The index type is a parameter so that 16-bit and 32-bit buffers can hold the same list.
template <typename INDEX>
std::vector<INDEX> TwoQuadIndices() {
    std::vector<INDEX> indices;
    for (INDEX base : {INDEX(0), INDEX(4)}) {
        // The sum of two 16-bit values is an int in C++, so it is cast back to the index type.
        for (uint16 i : QUAD_INDICES) indices.push_back(static_cast<INDEX>(base + i));
    }
    return indices;
}

using DrawModes = DrawGLTest;

INSTANTIATE_TEST_SUITE_P(BothModes, DrawModes, testing::Bool(), ModeName);

TEST_P(DrawModes, ClientMemoryQuadIntoTheBackBuffer) {
    DrawClientQuad(Quad(-1, -1, 0, 1, RED));
    const std::vector<uint8> pixels = ReadViewport();
    EXPECT_EQ(At(pixels, W, 10, 10), RED);
    // Clip x 0 falls at column W / 2, so this samples the last column inside the quad, in the top
    // row. The black checks that follow lie just past that edge and in the far corner.
    EXPECT_EQ(At(pixels, W, W / 2 - 1, H - 1), RED);
    EXPECT_EQ(At(pixels, W, W / 2 + 1, H / 2), BLACK);
    EXPECT_EQ(At(pixels, W, W - 1, 0), BLACK);
    EXPECT_EQ(State().m_drawCalls, 1);
    EXPECT_EQ(qglGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_P(DrawModes, QuadsIntoARenderTarget) {
    constexpr int RW = 64;
    constexpr int RH = 32;
    qelRefCountPtr<qelRHIRenderTarget> target = State().CreateRenderTarget(RW, RH, RBB_COLOR | RBB_DEPTH, 1);
    qelRefCountPtr<qelRHITexture> texture =
        State().Create2DTexture(nullptr, RTW_CLAMP, RTF_NEAREST, RTDF_RGBA, RTPF_RGBA8, RTA_RENDERTARGET, RW, RH, 1);
    target->AttachColor(0, texture.Get(), RTPF_RGBA8, 0);
    // The attachment must be complete before anything is drawn; otherwise the pixel checks below
    // would fail without telling why.
    ASSERT_TRUE(target->m_bComplete);

    // The lower half of the target from client memory, the upper half from
    // a vertex buffer.
    const auto upper = Quad(-1, 0, 1, 1, RED);
    qelRefCountPtr<qelRHIBuffer> vertexBuffer = State().CreateVertexBuffer(upper.data(), 4, sizeof(Vertex), RBU_STATIC);
    qelRefCountPtr<qelRHIBuffer> indexBuffer = State().CreateIndexBuffer(QUAD_INDICES, 6, 2, RBU_STATIC);
    State().SetActiveTextureUnit(0);
    State().BindTexture(m_white.Get());
    State().BindRenderTarget(target.Get());
    // The viewport is set apart from the target binding. With the window's size still in place the
    // quads would not line up with the 64 by 32 target.
    State().SetViewport(0, 0, RW, RH);
    Clear(0, 0, 1);
    DrawClientQuad(Quad(-1, -1, 1, 0, GREEN));
    State().DrawVertexLayout(RPT_TRIANGLES, vertexBuffer.Get(), indexBuffer.Get(), BATCH_LAYOUT, 3, 0, 0);
    // Both the target and the viewport are put back, because the last pixel check reads the
    // window.
    State().UnbindRenderTarget();
    State().SetViewport2();

    std::vector<uint8> pixels(RW * RH * 4);
    // ReadPixels takes the address of a pointer; here that pointer already leads to storage for
    // the target's 64 * 32 * 4 bytes.
    void* data = pixels.data();
    target->ReadPixels(0, &data);
    EXPECT_EQ(At(pixels, RW, 3, 3), GREEN);
    // Rows count from the bottom. Clip y 0 is the edge between rows 15 and 16 of the 32, so row RH
    // / 2 - 1 is the last green one and row RH / 2 the first red one.
    EXPECT_EQ(At(pixels, RW, RW - 1, RH / 2 - 1), GREEN);
    EXPECT_EQ(At(pixels, RW, 3, RH - 1), RED);
    EXPECT_EQ(At(pixels, RW, RW - 1, RH / 2), RED);
    // The window was not drawn into.
    EXPECT_EQ(At(ReadViewport(), W, 3, 3), BLACK);
    EXPECT_EQ(qglGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_P(DrawModes, VertexLayoutSetDrawsTheChosenIndices) {
    const std::vector<Vertex> vertices = TwoQuads();
    const std::vector<uint16> indices = TwoQuadIndices<uint16>();
    qelRefCountPtr<qelRHIBuffer> vertexBuffer =
        State().CreateVertexBuffer(vertices.data(), 8, sizeof(Vertex), RBU_STATIC);
    qelRefCountPtr<qelRHIBuffer> indexBuffer = State().CreateIndexBuffer(indices.data(), 12, 2, RBU_STATIC);
    // The layout set holds a pointer to an array of buffer pointers, so the single stream needs a
    // variable that lives until the draw.
    qelRHIBuffer* stream = vertexBuffer.Get();
    const qelRHIVertexLayoutSet set = {BATCH_LAYOUT, &stream, 3, 0};

    // Only the second quad: first index 6.
    State().DrawVertexLayoutSet(RPT_TRIANGLES, &set, 1, indexBuffer.Get(), 6, 6);
    std::vector<uint8> pixels = ReadViewport();
    // Black on the left shows that the first six indices were skipped, not merely that green was
    // drawn.
    EXPECT_EQ(At(pixels, W, 10, 10), BLACK);
    EXPECT_EQ(At(pixels, W, W - 10, 10), GREEN);

    // Index count 0: the whole buffer.
    Clear(0, 0, 0);
    State().DrawVertexLayout(RPT_TRIANGLES, vertexBuffer.Get(), indexBuffer.Get(), BATCH_LAYOUT, 3, 0, 0);
    pixels = ReadViewport();
    EXPECT_EQ(At(pixels, W, 10, 10), RED);
    EXPECT_EQ(At(pixels, W, W - 10, H - 10), GREEN);
    EXPECT_EQ(qglGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_P(DrawModes, ThirtyTwoBitIndexBuffer) {
    const std::vector<Vertex> vertices = TwoQuads();
    const std::vector<uint32> indices = TwoQuadIndices<uint32>();
    qelRefCountPtr<qelRHIBuffer> vertexBuffer =
        State().CreateVertexBuffer(vertices.data(), 8, sizeof(Vertex), RBU_STATIC);
    // The element size of 4 bytes is what makes the draw use GL_UNSIGNED_INT; the 16-bit tests
    // pass 2.
    qelRefCountPtr<qelRHIBuffer> indexBuffer = State().CreateIndexBuffer(indices.data(), 12, 4, RBU_STATIC);
    s_drawCalls.clear();
    {
        // The inner scope limits the hook to this one draw.
        ScopedGLHook<qglDrawElements> hook(RecordDrawElements);
        State().DrawVertexLayout(RPT_TRIANGLES, vertexBuffer.Get(), indexBuffer.Get(), BATCH_LAYOUT, 3, 6, 6);
    }
    ASSERT_EQ(s_drawCalls.size(), 1u);
    EXPECT_EQ(s_drawCalls[0].type, static_cast<GLenum>(GL_UNSIGNED_INT));
    // With an index buffer bound, the pointer argument is a byte offset: first index 6 times 4
    // bytes is 24.
    EXPECT_EQ(s_drawCalls[0].indices, reinterpret_cast<const void*>(24));
    const std::vector<uint8> pixels = ReadViewport();
    EXPECT_EQ(At(pixels, W, 10, 10), BLACK);
    EXPECT_EQ(At(pixels, W, W - 10, 10), GREEN);
}

// ---------------------------------------------------------------------------
// Caches and the draw arguments (emulated blocks, the start-up default)

class BufferGLTest : public DrawGLTest {};
INSTANTIATE_TEST_SUITE_P(Emulated, BufferGLTest, testing::Values(false), ModeName);

// Checks arguments only. The vertices are default ones and the indices are all 0, so the triangles
// and lines have no extent and no pixels are read.
TEST_P(BufferGLTest, WholeIndexBufferAndFirstIndexOffset) {
    std::vector<Vertex> vertices(8);
    std::vector<uint16> indices(300, 0);
    qelRefCountPtr<qelRHIBuffer> vertexBuffer =
        State().CreateVertexBuffer(vertices.data(), 8, sizeof(Vertex), RBU_STATIC);
    qelRefCountPtr<qelRHIBuffer> indexBuffer = State().CreateIndexBuffer(indices.data(), 300, 2, RBU_STATIC);
    EXPECT_EQ(indexBuffer->m_dwSize, 600u);
    s_drawCalls.clear();
    {
        ScopedGLHook<qglDrawElements> hook(RecordDrawElements);
        State().DrawVertexLayout(RPT_TRIANGLES, vertexBuffer.Get(), indexBuffer.Get(), BATCH_LAYOUT, 3, 0, 0);
        State().DrawVertexLayout(RPT_LINES, vertexBuffer.Get(), indexBuffer.Get(), BATCH_LAYOUT, 3, 6, 10);
    }
    ASSERT_EQ(s_drawCalls.size(), 2u);
    // A count of 0 is worked out from the buffer: 600 bytes at 2 bytes an index give 300.
    EXPECT_EQ(s_drawCalls[0].count, 300);
    EXPECT_EQ(s_drawCalls[0].type, static_cast<GLenum>(GL_UNSIGNED_SHORT));
    EXPECT_EQ(s_drawCalls[0].mode, static_cast<GLenum>(GL_TRIANGLES));
    // First index 10 times 2 bytes is 20. The same index in a 32-bit buffer would give 40.
    EXPECT_EQ(s_drawCalls[1].indices, reinterpret_cast<const void*>(20));
    EXPECT_EQ(s_drawCalls[1].mode, static_cast<GLenum>(GL_LINES));
}

// Follows the bind counter through the buffer cache: repeated layout draws cost nothing, while a
// client memory draw forgets the buffers.
TEST_P(BufferGLTest, LayoutDrawsBindEachBufferOnceUntilAClientDraw) {
    const std::vector<Vertex> vertices = TwoQuads();
    const std::vector<uint16> indices = TwoQuadIndices<uint16>();
    qelRefCountPtr<qelRHIBuffer> vertexBuffer =
        State().CreateVertexBuffer(vertices.data(), 8, sizeof(Vertex), RBU_STATIC);
    qelRefCountPtr<qelRHIBuffer> indexBuffer = State().CreateIndexBuffer(indices.data(), 12, 2, RBU_STATIC);
    auto layoutDraw = [&] {
        State().DrawVertexLayout(RPT_TRIANGLES, vertexBuffer.Get(), indexBuffer.Get(), BATCH_LAYOUT, 3, 0, 0);
    };

    const int32 before = State().m_bufferBinds;
    layoutDraw();
    layoutDraw();
    // The first draw binds the vertex and the index buffer; the second finds both in place and
    // adds nothing.
    EXPECT_EQ(State().m_bufferBinds - before, 2);
    DrawClientQuad(Quad(-1, -1, 0, 0, RED));
    // Client memory pointers count as addresses only while no vertex buffer is bound, so the
    // client draw has to unbind and the cache must record that.
    EXPECT_EQ(State().m_lastVertexBuffer, 0u);
    layoutDraw();
    // Two more binds, both from the last layout draw; the client draw's unbinding is not counted.
    EXPECT_EQ(State().m_bufferBinds - before, 4);
    EXPECT_EQ(At(ReadViewport(), W, W - 10, 10), GREEN);
}

// Bind and Unbind on the buffer itself change GL's binding between two draws that use the same
// buffers. The second draw must not trust what it remembered from the first.
TEST_P(BufferGLTest, ABufferBoundOutsideTheDrawsIsBoundAgain) {
    const std::vector<Vertex> vertices = TwoQuads();
    const std::vector<uint16> indices = TwoQuadIndices<uint16>();
    qelRefCountPtr<qelRHIBuffer> vertexBuffer =
        State().CreateVertexBuffer(vertices.data(), 8, sizeof(Vertex), RBU_STATIC);
    qelRefCountPtr<qelRHIBuffer> indexBuffer = State().CreateIndexBuffer(indices.data(), 12, 2, RBU_STATIC);
    State().DrawVertexLayout(RPT_TRIANGLES, vertexBuffer.Get(), indexBuffer.Get(), BATCH_LAYOUT, 3, 0, 0);
    // The renderer binds and unbinds a buffer to fill it.
    vertexBuffer->Bind();
    vertexBuffer->Unbind();
    Clear(0, 0, 0);
    State().DrawVertexLayout(RPT_TRIANGLES, vertexBuffer.Get(), indexBuffer.Get(), BATCH_LAYOUT, 3, 0, 0);
    // Asks the driver rather than the cache, since a cache that missed the Unbind would still look
    // right.
    EXPECT_EQ(Integer(GL_ARRAY_BUFFER_BINDING), static_cast<GLint>(vertexBuffer->m_handle));
    EXPECT_EQ(At(ReadViewport(), W, 10, 10), RED);
    EXPECT_EQ(qglGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_P(BufferGLTest, UnusedAttributesAreDisabled) {
    const auto quad = Quad(-1, -1, 0, 0, RED);
    DrawClientQuad(quad);
    for (int i : {0, 1, 2}) EXPECT_TRUE(State().m_vertexAttribEnabled[i]) << i;

    // An element is attribute, type and byte offset. Attribute 1 is left out, and the colour keeps
    // its offset of 20 because the vertices still carry their texture coordinates.
    const qelRHIVertexLayoutElement noTexCoords[] = {{0, 3, 0}, {2, 6, 20}};
    State().DrawElements(RPT_TRIANGLES, quad.data(), QUAD_INDICES, 4, 6, noTexCoords, 2, sizeof(Vertex), 2);
    EXPECT_TRUE(State().m_vertexAttribEnabled[0]);
    EXPECT_FALSE(State().m_vertexAttribEnabled[1]);
    EXPECT_TRUE(State().m_vertexAttribEnabled[2]);
    // The cached pointer is cleared with the enable flag, so a later draw using attribute 1 cannot
    // mistake the old record for a current one.
    EXPECT_EQ(State().m_vertexAttribs[1].pointer, 0u);
    // Starts at 1 so that a query which wrote nothing would fail the check.
    GLint enabled = 1;
    qglGetVertexAttribiv(1, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_EQ(enabled, 0);
}

// Every attribute the cache calls enabled is enabled in the driver and the
// other way round; an enabled attribute with a known record has the driver's
// pointer set-up. A zeroed record (its buffer was deleted) is unknown: the
// next draw specifies it again.
void ExpectCacheMatchesTheDriver(const char* step) {
    const qelRHIStateGL& state = g_rhiStateGL;
    for (int32 i = 0; i < MAX_VERTEX_ATTRIBS; i++) {
        GLint enabled = -1;
        qglGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        EXPECT_EQ(enabled != 0, state.m_vertexAttribEnabled[i]) << step << ": attribute " << i;
        const qelGLVertexAttrib& cached = state.m_vertexAttribs[i];
        // Only a live record is compared. GL keeps a disabled attribute's old pointer set-up, and
        // that may differ from the cache without affecting a draw.
        if (!state.m_vertexAttribEnabled[i] || cached.type == 0) continue;
        GLint buffer = -1;
        GLint stride = -1;
        GLint type = -1;
        GLint normalized = -1;
        void* pointer = nullptr;
        qglGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &buffer);
        qglGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
        qglGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_TYPE, &type);
        qglGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &normalized);
        qglGetVertexAttribPointerv(i, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
        EXPECT_EQ(static_cast<uint32>(buffer), cached.buffer) << step << ": attribute " << i;
        EXPECT_EQ(stride, cached.stride) << step << ": attribute " << i;
        EXPECT_EQ(static_cast<uint32>(type), cached.glType) << step << ": attribute " << i;
        EXPECT_EQ(normalized != 0, cached.normalized) << step << ": attribute " << i;
        // For a buffer this is a byte offset and for client memory an address; the cache keeps
        // both in one 64-bit field.
        EXPECT_EQ(reinterpret_cast<uint64>(pointer), cached.pointer) << step << ": attribute " << i;
    }
}

// Walks one context through the draw paths that change attributes and compares cache and driver
// after each step. The steps build on one another: each starts from whatever the one before left
// enabled, so moving or removing a step changes what the later ones cover.
TEST_P(BufferGLTest, AttributeCacheAgreesWithTheDriverAlongTheDrawPaths) {
    const auto quad = Quad(-1, -1, 1, 1, RED);
    const std::vector<Vertex> vertices = TwoQuads();
    const std::vector<uint16> indices = TwoQuadIndices<uint16>();
    qelRefCountPtr<qelRHIBuffer> positions =
        State().CreateVertexBuffer(vertices.data(), 8, sizeof(Vertex), RBU_STATIC);
    // The same vertices in a second buffer, so that the two-stream step feeds position from one
    // buffer and the rest from another, and the colour buffer can then be deleted alone.
    qelRefCountPtr<qelRHIBuffer> colours = State().CreateVertexBuffer(vertices.data(), 8, sizeof(Vertex), RBU_STATIC);
    qelRefCountPtr<qelRHIBuffer> indexBuffer = State().CreateIndexBuffer(indices.data(), 12, 2, RBU_STATIC);
    const qelRHIVertexLayoutElement positionOnly[] = {{0, 3, 0}};
    const qelRHIVertexLayoutElement texCoordsAndColour[] = {{1, 2, 12}, {2, 6, 20}};
    const qelRHIVertexLayoutElement noColour[] = {{0, 3, 0}, {1, 2, 12}};
    // Attribute 5 reads the colour bytes as plain integers (type 5), which takes a different GL
    // call from the float and normalised types and moves the enabled set to attributes 0 and 5.
    const qelRHIVertexLayoutElement integerColour[] = {{0, 3, 0}, {5, 5, 20}};
    const float white[4] = {1, 1, 1, 1};

    const struct {
        const char* name;
        std::function<void()> run;
    } steps[] = {
        {"client draw", [&] { DrawClientQuad(quad); }},
        {"layout draw without colour",
         [&] { State().DrawVertexLayout(RPT_TRIANGLES, positions.Get(), indexBuffer.Get(), noColour, 2, 0, 0); }},
        {"two-stream layout set",
         [&] {
             qelRHIBuffer* first = positions.Get();
             qelRHIBuffer* second = colours.Get();
             const qelRHIVertexLayoutSet sets[] = {{positionOnly, &first, 1, 0}, {texCoordsAndColour, &second, 2, 0}};
             State().DrawVertexLayoutSet(RPT_TRIANGLES, sets, 2, indexBuffer.Get(), 0, 0);
         }},
        {"colour stream deleted", [&] { colours = nullptr; }},
        {"integer attribute from client memory",
         [&] {
             State().DrawElements(RPT_LINES, quad.data(), QUAD_INDICES, 4, 6, integerColour, 2, sizeof(Vertex), 2);
         }},
        {"constant colour", [&] { State().SetConstantAttribute(2, white); }},
        {"client draw after the constant", [&] { DrawClientQuad(quad); }},
        {"shader bind", [&] { g_rhiShaderManagerGL.BindDefaultShader(); }},
        {"client draw after the shader bind", [&] { DrawClientQuad(quad); }},
        // The next fixture, or a restart, brings the interface up again on
        // the same context.
        {"interface brought up again", [&] { SetUp(); }},
        {"layout draw after the restart",
         [&] { State().DrawVertexLayout(RPT_TRIANGLES, positions.Get(), indexBuffer.Get(), noColour, 2, 0, 0); }},
    };
    for (const auto& step : steps) {
        step.run();
        // Checked after each step and not just at the end, because a later draw could repair a
        // wrong record before anyone saw it. The step's name goes into the message.
        ExpectCacheMatchesTheDriver(step.name);
    }
    EXPECT_EQ(qglGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A draw that leaves the colour to the attribute's constant after the
// interface came up again on a context whose last draw fed colour from an
// array: the constant must win, not the old (still readable) vertices.
TEST_P(BufferGLTest, RestartedInterfaceDrawsTheConstantColourNotAnOldArray) {
    // Must stay alive to the end of the test: if the old array were still enabled, the draw would
    // read these vertices.
    const auto oldVertices = Quad(-1, -1, 1, 1, RED);
    DrawClientQuad(oldVertices);
    // Runs the fixture's set-up a second time with no tear-down between, so the context still has
    // the colour array enabled from the draw above.
    SetUp();

    // Three colours tell the possible sources apart: green is the constant, red the old client
    // array, and blue the colours in the new buffer, which the layout does not use.
    const auto quad = Quad(-1, -1, 1, 1, BLUE);
    qelRefCountPtr<qelRHIBuffer> vertexBuffer = State().CreateVertexBuffer(quad.data(), 4, sizeof(Vertex), RBU_STATIC);
    qelRefCountPtr<qelRHIBuffer> indexBuffer = State().CreateIndexBuffer(QUAD_INDICES, 6, 2, RBU_STATIC);
    const qelRHIVertexLayoutElement noColour[] = {{0, 3, 0}, {1, 2, 12}};
    // Set in the driver directly: the interface's own constant call also
    // turns the array off and would hide a stale one.
    qglVertexAttrib4f(2, 0.0f, 1.0f, 0.0f, 1.0f);
    State().DrawVertexLayout(RPT_TRIANGLES, vertexBuffer.Get(), indexBuffer.Get(), noColour, 2, 0, 0);
    const std::vector<uint8> pixels = ReadViewport();
    EXPECT_EQ(At(pixels, W, 10, 10), GREEN);
    EXPECT_EQ(At(pixels, W, W - 10, H - 10), GREEN);
    // Puts back GL's initial value. A constant attribute belongs to the context and would
    // otherwise carry over into later draws.
    qglVertexAttrib4f(2, 0.0f, 0.0f, 0.0f, 1.0f);
}

// The attribute cache compares client memory by address: drawing again from the same vertices
// specifies nothing, while vertices elsewhere specify all three attributes anew. Both quads stay
// alive through the test, so their addresses cannot coincide.
TEST_P(BufferGLTest, MovedClientVerticesRespecifyEveryAttribute) {
    const auto first = Quad(-1, -1, 0, 0, RED);
    const auto second = Quad(0, 0, 1, 1, GREEN);
    int pointerCalls = 0;
    // A lambda that captures could not serve as the hook function, but it may use a static local
    // without capturing it. The pointer is set on each run because the counter is a new variable
    // each time.
    static int* s_calls = nullptr;
    s_calls = &pointerCalls;
    {
        ScopedGLHook<qglVertexAttribPointer> hook(
            [](GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride, const void* pointer) {
                (*s_calls)++;
                ScopedGLHook<qglVertexAttribPointer>::Real()(index, size, type, normalized, stride, pointer);
            });
        DrawClientQuad(first);
        // One call for each of position, texture coordinates and colour.
        EXPECT_EQ(pointerCalls, 3);
        DrawClientQuad(first);
        // Skipping is sound here because GL reads client arrays at the time of the draw, so an
        // unchanged pointer still picks up the current contents.
        EXPECT_EQ(pointerCalls, 3);
        DrawClientQuad(second);
        EXPECT_EQ(pointerCalls, 6);
    }
    EXPECT_EQ(State().m_vertexAttribs[0].pointer, reinterpret_cast<uint64>(second.data()));
    // The colour starts 20 bytes into a vertex, after three position floats and two texture
    // coordinate floats.
    EXPECT_EQ(State().m_vertexAttribs[2].pointer, reinterpret_cast<uint64>(second.data()) + 20);
    EXPECT_TRUE(State().m_vertexAttribs[2].normalized);
    const std::vector<uint8> pixels = ReadViewport();
    EXPECT_EQ(At(pixels, W, 10, 10), RED);
    EXPECT_EQ(At(pixels, W, W - 10, H - 10), GREEN);
}

// Covers the numbers used as types in vertex layouts. Types 5 and 6 describe the same four bytes
// but reach the shader differently: a byte of 255 arrives as the integer 255 with type 5 and as
// 1.0 with type 6. In these rows no type is both integer and normalised.
TEST_P(BufferGLTest, AttributeTypeTable) {
    struct Case {
        int32 type;
        GLenum glType;
        int32 components;
        bool integer;
        bool normalized;
    } cases[] = {{1, GL_FLOAT, 1, false, false},          {4, GL_FLOAT, 4, false, false},
                 {5, GL_UNSIGNED_BYTE, 4, true, false},   {6, GL_UNSIGNED_BYTE, 4, false, true},
                 {7, GL_SHORT, 2, true, false},           {8, GL_SHORT, 4, true, false},
                 {10, GL_UNSIGNED_SHORT, 2, true, false}, {11, GL_SHORT, 2, false, true},
                 {12, GL_UNSIGNED_SHORT, 2, false, true}, {13, GL_UNSIGNED_INT, 1, true, false}};
    for (const Case& c : cases) {
        const qelGLTranslate::vertexAttribType_t format = qelGLTranslate::VertexAttribType(c.type);
        EXPECT_EQ(format.glType, c.glType) << c.type;
        EXPECT_EQ(format.components, c.components) << c.type;
        EXPECT_EQ(format.integer, c.integer) << c.type;
        EXPECT_EQ(format.normalized, c.normalized) << c.type;
    }
}

TEST_P(BufferGLTest, DrawWithoutACurrentShaderBindsTheDefaultOne) {
    // Both sides are cleared, the manager's record here and the driver's program on the next line,
    // so the draw really starts with no shader.
    g_rhiShaderManagerGL.SetCurrent(nullptr, 0);
    qglUseProgram(0);
    DrawClientQuad(Quad(-1, -1, 0, 1, RED));
    EXPECT_EQ(g_rhiShaderManagerGL.CurrentShader(), g_rhiShaderManagerGL.DefaultShader());
    EXPECT_EQ(At(ReadViewport(), W, 10, 10), RED);
}

TEST_P(BufferGLTest, MapWriteUnmapAndReadBack) {
    qelRefCountPtr<qelRHIBuffer> buffer = State().CreateVertexBuffer(nullptr, 4, 4, RBU_DYNAMIC);
    // The buffer must be bound before it is mapped, and it stays bound so that the read further
    // down through GL_ARRAY_BUFFER reaches this buffer.
    buffer->Bind();
    void* mapped = buffer->AllocateAndMap(RBA_WRITE, true);
    ASSERT_NE(mapped, nullptr);
    EXPECT_TRUE(buffer->IsMapped());
    // Fills the buffer exactly: four elements of 4 bytes were asked for above.
    const uint32 values[4] = {1, 2, 3, 0xDEADBEEF};
    std::memcpy(mapped, values, sizeof(values));
    // Has to come before the read: GL refuses glGetBufferSubData on a buffer that is mapped this
    // way.
    buffer->Unmap();
    EXPECT_FALSE(buffer->IsMapped());
    uint32 readBack[4] = {};
    qglGetBufferSubData(GL_ARRAY_BUFFER, 0, sizeof(readBack), readBack);
    EXPECT_EQ(std::memcmp(values, readBack, sizeof(values)), 0);

    // An access the interface does not know maps nothing.
    EXPECT_EQ(buffer->AllocateAndMap(static_cast<rhiBufferAccess_t>(3), false), nullptr);
    // The failed call must not leave the mapped flag set, or the next mapping would trip the
    // assertion that the death test below looks for.
    EXPECT_FALSE(buffer->IsMapped());
    buffer->Unbind();
}

TEST_P(BufferGLTest, UnknownUsageLeavesTheBufferUnallocated) {
    qelRefCountPtr<qelRHIBuffer> buffer = State().CreateIndexBuffer(nullptr, 6, 2, static_cast<rhiBufferUsage_t>(7));
    EXPECT_FALSE(buffer->IsAllocated());
    // The size is still recorded, 6 * 2 = 12, although no storage was made. IsAllocated, not the
    // size, tells whether there is any.
    EXPECT_EQ(buffer->m_dwSize, 12u);
}

TEST_P(BufferGLTest, BuffersJoinTheirLists) {
    // The counts are taken first and compared as differences, so buffers already in the lists do
    // not matter.
    const int32 vertexBuffers = State().m_vertexBuffers.Count();
    const int32 pixelBuffers = State().m_pixelBuffers.Count();
    {
        qelRefCountPtr<qelRHIBuffer> vertex = State().CreateVertexBuffer(nullptr, 3, 12, RBU_STATIC);
        qelRefCountPtr<qelRHIBuffer> pack = State().CreatePixelBuffer(nullptr, 64, RBU_STREAM, false);
        qelRefCountPtr<qelRHIBuffer> unpack = State().CreatePixelBuffer(nullptr, 64, RBU_STREAM, true);
        EXPECT_EQ(State().m_vertexBuffers.Count(), vertexBuffers + 1);
        EXPECT_EQ(State().m_pixelBuffers.Count(), pixelBuffers + 2);
        // The last argument of CreatePixelBuffer picks the target: false is for reading pixels
        // back from GL, true for supplying them.
        EXPECT_EQ(static_cast<qelOpenGLBufferBase*>(pack.Get())->m_target, static_cast<uint32>(GL_PIXEL_PACK_BUFFER));
        EXPECT_EQ(static_cast<qelOpenGLBufferBase*>(unpack.Get())->m_target,
                  static_cast<uint32>(GL_PIXEL_UNPACK_BUFFER));
        // A pixel buffer is asked for in bytes, so its element size is 1.
        EXPECT_EQ(pack->m_dwStride, 1u);
    }
    // Leaving the scope drops the only references, and the buffers take themselves off the lists.
    EXPECT_EQ(State().m_vertexBuffers.Count(), vertexBuffers);
    EXPECT_EQ(State().m_pixelBuffers.Count(), pixelBuffers);
}

TEST_P(BufferGLTest, TextureBufferIsReadThroughItsTexture) {
    const float texels[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    // One element of 16 bytes is exactly one RGBA32F texel, four floats of 4 bytes.
    qelRefCountPtr<qelRHIBuffer> buffer = State().CreateTextureBuffer(texels, 1, 16, RBU_STATIC, RTPF_RGBA32F);
    auto* textureBuffer = static_cast<qelOpenGLTextureBufferBase*>(buffer.Get());
    ASSERT_NE(textureBuffer->m_texture, 0u);
    State().SetActiveTextureUnit(1);
    const int32 binds = State().m_textureBinds;
    State().BindTextureBuffer(buffer.Get());
    State().BindTextureBuffer(buffer.Get());
    // The second bind finds the texture already on the unit and is skipped.
    EXPECT_EQ(State().m_textureBinds - binds, 1);
    EXPECT_EQ(Integer(GL_TEXTURE_BINDING_BUFFER), static_cast<GLint>(textureBuffer->m_texture));
    GLint dataBuffer = 0;
    // GL answers for the texture bound on the active unit, so this must run while the buffer's
    // texture is still bound there.
    qglGetIntegerv(GL_TEXTURE_BUFFER_DATA_STORE_BINDING, &dataBuffer);
    EXPECT_EQ(dataBuffer, static_cast<GLint>(buffer->m_handle));
    // Other buffers are not texture buffers: ignored.
    qelRefCountPtr<qelRHIBuffer> vertex = State().CreateVertexBuffer(nullptr, 1, 4, RBU_STATIC);
    State().BindTextureBuffer(vertex.Get());
    // The vertex buffer was ignored altogether: the earlier texture is still in place rather than
    // replaced or cleared.
    EXPECT_EQ(State().m_textureUnits[1].texture, textureBuffer->m_texture);
    State().UnbindTextureBuffer(buffer.Get());
    EXPECT_EQ(State().m_textureUnits[1].texture, 0u);
    // Later code may expect unit 0 to be active, so the change made above is undone.
    State().SetActiveTextureUnit(0);
}

using BufferGLDeathTest = BufferGLTest;
// The alias gives these tests a suite name of their own, ending in DeathTest, which GoogleTest
// runs ahead of ordinary suites. A separate suite also needs its own instantiation.
INSTANTIATE_TEST_SUITE_P(Emulated, BufferGLDeathTest, testing::Values(false), ModeName);

// The statement runs in a child process, so the abort does not end the test program. The second
// mapping must fail, and the text is matched against what the child wrote to stderr, so rewording
// the assertion's condition breaks this test.
TEST_P(BufferGLDeathTest, MappingAMappedBufferFailsTheAssertion) {
    EXPECT_DEATH(
        {
            qelRefCountPtr<qelRHIBuffer> buffer = State().CreateVertexBuffer(nullptr, 4, 4, RBU_DYNAMIC);
            buffer->Bind();
            buffer->AllocateAndMap(RBA_WRITE, false);
            buffer->AllocateAndMap(RBA_WRITE, false);
        },
        "m_bMapped == false");
}

}  // namespace bufferGLTest

// Vertex attributes and the draws of the OpenGL back end. All drawing is
// indexed; attribute pointers, enable flags and the last vertex and index
// buffers are cached so that repeated draws skip what is in place.

#include <cassert>

#include "rhi/opengl/glFunctions.h"
#include "rhi/opengl/rhiShaderManagerGL.h"
#include "rhi/opengl/rhiShadersGL.h"
#include "rhi/opengl/rhiStateGL.h"

namespace qelGLTranslate {

// Any value other than RPT_TRIANGLES draws as lines.
uint32 Primitive(rhiPrimitive_t primitive) { return primitive == RPT_TRIANGLES ? GL_TRIANGLES : GL_LINES; }

// Types count from 1, so type 5 reads TYPES[4], four unsigned bytes. The table's order is
// therefore part of the layout format.
vertexAttribType_t VertexAttribType(int32 type) {
    static constexpr vertexAttribType_t TYPES[] = {
        {GL_FLOAT, 1, false, false},         {GL_FLOAT, 2, false, false},        {GL_FLOAT, 3, false, false},
        {GL_FLOAT, 4, false, false},         {GL_UNSIGNED_BYTE, 4, true, false}, {GL_UNSIGNED_BYTE, 4, false, true},
        {GL_SHORT, 2, true, false},          {GL_SHORT, 4, true, false},         {GL_UNSIGNED_SHORT, 2, true, false},
        {GL_UNSIGNED_SHORT, 2, true, false}, {GL_SHORT, 2, false, true},         {GL_UNSIGNED_SHORT, 2, false, true},
        {GL_UNSIGNED_INT, 1, true, false},
    };
    // The upper bound is the table's length and has to grow with it. With asserts compiled out, an
    // unknown type yields zero components.
    if (type < 1 || type > 13) {
        assert(0);
        return {0, 0, false, false};
    }
    return TYPES[type - 1];
}

}  // namespace qelGLTranslate

// Without a base the pointer is a byte offset into a buffer object; with one it is an address in
// client memory. OpenGL takes the source buffer from the GL_ARRAY_BUFFER binding at the time of
// the call, so the caller binds it first; the buffer argument only serves the cache.
void qelRHIStateGL::SetVertexAttribPointer(int32 index, int32 type, uint64 offset, int32 stride, const void* base,
                                           uint32 buffer) {
    assert(index >= 0 && index < MAX_VERTEX_ATTRIBS);
    assert(m_vertexAttribEnabled[index] == true);
    const qelGLTranslate::vertexAttribType_t format = qelGLTranslate::VertexAttribType(type);
    const uint64 pointer = base ? reinterpret_cast<uint64>(base) + offset : offset;

    qelGLVertexAttrib& cached = m_vertexAttribs[index];
    // The buffer belongs to the key because two buffers with the same layout give equal offsets,
    // and a skipped call would go on reading the old one. The type stands for the component count,
    // which is not cached: types 7 and 8 are both normalized GL_SHORT but have 2 and 4 components.
    if (cached.pointer == pointer && cached.type == type && cached.glType == format.glType && cached.stride == stride &&
        cached.buffer == buffer && cached.normalized == format.normalized) {
        return;
    }
    const void* glPointer = reinterpret_cast<const void*>(pointer);
    if (format.integer) {
        qglVertexAttribIPointer(index, format.components, format.glType, stride, glPointer);
    } else {
        qglVertexAttribPointer(index, format.components, format.glType, format.normalized ? GL_TRUE : GL_FALSE, stride,
                               glPointer);
    }
    cached = {pointer, type, format.glType, stride, buffer, format.normalized};
}

// Clearing the cached type to 0, which no valid type equals, makes the next SetVertexAttribPointer
// for this index reach OpenGL again.
void qelRHIStateGL::DisableAttribute(int32 index) {
    qglDisableVertexAttribArray(index);
    m_vertexAttribEnabled[index] = false;
    qelGLVertexAttrib& cached = m_vertexAttribs[index];
    cached.pointer = 0;
    cached.type = 0;
    cached.glType = 0;
    cached.stride = 0;
    cached.buffer = 0;
}

void qelRHIStateGL::DisableVertexAttribs() {
    for (int32 i = 0; i < MAX_VERTEX_ATTRIBS; i++) {
        if (m_vertexAttribEnabled[i]) DisableAttribute(i);
    }
}

void qelRHIStateGL::SetConstantAttribute(int32 attribute, const float* xyzw) {
    if (attribute < 0 || attribute >= MAX_VERTEX_ATTRIBS) return;
    // The constant holds only while no array feeds the attribute.
    DisableAttribute(attribute);
    qglVertexAttrib4fv(static_cast<GLuint>(attribute), xyzw);
}

// Adds to the used flags without clearing them, so a draw can call this once per vertex buffer and
// collect the attributes of all its sets.
void qelRHIStateGL::EnableAttributes(const qelRHIVertexLayoutElement* elements, int32 count, int32 stride,
                                     const void* base, uint32 buffer, bool (&used)[MAX_VERTEX_ATTRIBS]) {
    for (int32 i = 0; i < count; i++) {
        const int32 index = elements[i].attribute;
        assert(index >= 0 && index < MAX_VERTEX_ATTRIBS);
        if (index < 0 || index >= MAX_VERTEX_ATTRIBS) continue;
        used[index] = true;
        // Enabling comes first because SetVertexAttribPointer asserts that the attribute is
        // enabled.
        if (!m_vertexAttribEnabled[index]) {
            qglEnableVertexAttribArray(index);
            m_vertexAttribEnabled[index] = true;
        }
        SetVertexAttribPointer(index, elements[i].type, elements[i].offset, stride, base, buffer);
    }
}

// Runs after the last EnableAttributes of a draw. An array left on from an earlier draw would
// still be fetched, from a buffer that may be too short for the new indices.
void qelRHIStateGL::DisableUnusedAttributes(const bool (&used)[MAX_VERTEX_ATTRIBS]) {
    for (int32 i = 0; i < MAX_VERTEX_ATTRIBS; i++) {
        if (m_vertexAttribEnabled[i] && !used[i]) DisableAttribute(i);
    }
}

bool qelRHIStateGL::EnsureShader() {
    if (!g_rhiShaderManagerGL.CurrentShader()) g_rhiShaderManagerGL.BindDefaultShader();
    const qelRHIShaderGL* pShader = g_rhiShaderManagerGL.CurrentShader();
    assert(pShader);
    return pShader != nullptr;
}

// Keeps the cache in step with bindings made outside the draws; otherwise a draw could skip a bind
// it needs. Other targets are not tracked.
void qelRHIStateGL::NoteBufferBinding(uint32 target, uint32 buffer) {
    if (target == GL_ARRAY_BUFFER) m_lastVertexBuffer = buffer;
    if (target == GL_ELEMENT_ARRAY_BUFFER) m_lastIndexBuffer = buffer;
}

// OpenGL may give a deleted buffer's name to a new buffer. If name 7 came back while still cached,
// the draws would take the new buffer for the old one and skip the bind and the attribute
// pointers. Name 0 means no buffer and is left alone.
void qelRHIStateGL::ForgetBuffer(uint32 buffer) {
    if (buffer == 0) return;
    if (m_lastVertexBuffer == buffer) m_lastVertexBuffer = 0;
    if (m_lastIndexBuffer == buffer) m_lastIndexBuffer = 0;
    for (qelGLVertexAttrib& cached : m_vertexAttribs) {
        if (cached.buffer == buffer) cached = qelGLVertexAttrib();
    }
}

void qelRHIStateGL::DrawElements(rhiPrimitive_t primitive, const void* pVertices, const void* pIndices, int32 nVertices,
                                 int32 nIndices, const qelRHIVertexLayoutElement* elements, int32 elementCount,
                                 int32 stride, int32 indexSize) {
    assert(pVertices);
    assert(pIndices);
    assert(nVertices > 0);
    assert(nIndices > 0);
    assert(stride > 0);
    if (!pVertices || !pIndices || nIndices <= 0 || stride <= 0) return;

    // With a buffer bound, OpenGL would read the client addresses below as offsets into it. Both
    // bindings go to 0, and the cached names follow so that the next buffered draw binds again.
    qglBindBuffer(GL_ARRAY_BUFFER, 0);
    qglBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    m_lastVertexBuffer = 0;
    m_lastIndexBuffer = 0;
    if (!EnsureShader()) return;

    bool used[MAX_VERTEX_ATTRIBS] = {};
    EnableAttributes(elements, elementCount, stride, pVertices, 0, used);
    DisableUnusedAttributes(used);
    UploadEmulatedUniforms();
    qglDrawElements(qelGLTranslate::Primitive(primitive), nIndices,
                    indexSize == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT, pIndices);
    m_drawCalls++;
}

// Each set pairs a layout with its own vertex buffer, so one draw can gather attributes from
// several buffers.
void qelRHIStateGL::DrawVertexLayoutSet(rhiPrimitive_t primitive, const qelRHIVertexLayoutSet* sets, int32 setCount,
                                        qelRHIBuffer* indexBuffer, int32 indexCount, int32 firstIndex) {
    if (!EnsureShader()) return;
    assert(indexBuffer && "pIndexBuffer");
    assert(setCount > 0 && "nLayouts > 0");
    if (!indexBuffer || setCount <= 0) return;

    bool used[MAX_VERTEX_ATTRIBS] = {};
    for (int32 i = 0; i < setCount; i++) {
        assert(sets[i].ppVertexBuffer && "pVertexLayoutSet[i].ppVertexBuffer");
        assert(sets[i].pLayoutInfo && "pVertexLayoutSet[i].pLayoutInfo");
        // The attributes of a skipped set stay unmarked, so DisableUnusedAttributes turns them off
        // unless another set feeds them.
        if (!sets[i].ppVertexBuffer || !sets[i].pLayoutInfo || !*sets[i].ppVertexBuffer) continue;
        qelRHIBuffer* vertexBuffer = *sets[i].ppVertexBuffer;
        // The bind has to precede EnableAttributes, whose pointer calls capture the bound buffer.
        if (vertexBuffer->m_handle != m_lastVertexBuffer) {
            vertexBuffer->Bind();
            m_lastVertexBuffer = vertexBuffer->m_handle;
        }
        EnableAttributes(sets[i].pLayoutInfo, static_cast<int32>(sets[i].elementCount),
                         static_cast<int32>(vertexBuffer->m_dwStride), nullptr, vertexBuffer->m_handle, used);
    }
    DisableUnusedAttributes(used);

    if (indexBuffer->m_handle != m_lastIndexBuffer) {
        indexBuffer->Bind();
        m_lastIndexBuffer = indexBuffer->m_handle;
    }
    const uint32 indexStride = indexBuffer->m_dwStride;
    // An index count of 0 means as many indices as the buffer holds: 600 bytes with a stride of 2
    // give 300.
    const int32 count = indexCount != 0 ? indexCount : static_cast<int32>(indexBuffer->m_dwSize / indexStride);
    UploadEmulatedUniforms();
    // OpenGL wants the start in bytes: first index 6 with 16-bit indices gives 12. The cast widens
    // before the multiplication, so a large product does not wrap at 32 bits.
    const uint64 byteOffset = static_cast<uint64>(firstIndex) * indexStride;
    qglDrawElements(qelGLTranslate::Primitive(primitive), count, indexStride == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                    reinterpret_cast<const void*>(byteOffset));
    m_drawCalls++;
}

// Wraps the single buffer as a set of one. The set holds the address of the vertexBuffer
// parameter, which lives until the draw returns.
void qelRHIStateGL::DrawVertexLayout(rhiPrimitive_t primitive, qelRHIBuffer* vertexBuffer, qelRHIBuffer* indexBuffer,
                                     const qelRHIVertexLayoutElement* elements, int32 elementCount, int32 indexCount,
                                     int32 firstIndex) {
    const qelRHIVertexLayoutSet set = {elements, &vertexBuffer, static_cast<uint32>(elementCount), 0};
    DrawVertexLayoutSet(primitive, &set, 1, indexBuffer, indexCount, firstIndex);
}

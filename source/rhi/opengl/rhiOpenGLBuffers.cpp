// GPU buffers and uniform blocks of the OpenGL back end, and the state
// operations that create them.

#include "rhi/opengl/rhiOpenGLBuffers.h"

#include <cassert>
#include <cstring>

#include "core/assert.h"
#include "core/memHeap.h"
#include "rhi/opengl/glFunctions.h"
#include "rhi/opengl/rhiContextGL.h"
#include "rhi/opengl/rhiShaderManagerGL.h"
#include "rhi/opengl/rhiShadersGL.h"
#include "rhi/opengl/rhiStateGL.h"
#include "rhi/opengl/rhiTextureGL.h"

namespace qelGLTranslate {

// Returns 0 for an unknown usage. That is no valid GL usage value, so Allocate takes it as a sign
// to create nothing.
uint32 BufferUsage(int32 usage) {
    switch (usage) {
        case RBU_STATIC: return GL_STATIC_DRAW;
        case RBU_DYNAMIC: return GL_DYNAMIC_DRAW;
        case RBU_STREAM: return GL_STREAM_DRAW;
    }
    return 0;
}

// An unknown access gives 0, on which AllocateAndMap returns null before it touches the buffer.
uint32 BufferAccess(int32 access) {
    switch (access) {
        case RBA_READ: return GL_READ_ONLY;
        case RBA_WRITE: return GL_WRITE_ONLY;
        case RBA_READWRITE: return GL_READ_WRITE;
    }
    return 0;
}

}  // namespace qelGLTranslate

// ---------------------------------------------------------------------------
// Buffers

qelOpenGLTextureBufferBase::qelOpenGLTextureBufferBase(qelRefResourceList& list, uint32 count, uint32 stride,
                                                       rhiBufferUsage_t usage, uint32 target)
    : qelOpenGLBufferBase(list, count, stride, usage, target) {
    // Only the texture name is made here, before the derived constructor creates the buffer.
    // CreateTextureBuffer joins the two once the storage exists.
    qglGenTextures(1, &m_texture);
}

qelOpenGLTextureBufferBase::~qelOpenGLTextureBufferBase() {
    // GL may hand a deleted name out again, so the state tracker is told before the name goes;
    // otherwise a new texture with the same number could be taken for the one already bound.
    // DeleteBufferObject keeps the same order for buffers.
    g_rhiStateGL.ForgetTexture(m_texture);
    qglDeleteTextures(1, &m_texture);
    m_texture = 0;
}

template <typename BASE, uint32 TARGET>
qelOpenGLBuffer<BASE, TARGET>::qelOpenGLBuffer(qelRefResourceList& list, const void* data, uint32 count, uint32 stride,
                                               rhiBufferUsage_t usage)
    : BASE(list, count, stride, usage, TARGET) {
    Allocate(data);
}

template <typename BASE, uint32 TARGET>
void qelOpenGLBuffer<BASE, TARGET>::Allocate(const void* data) {
    // The usage is translated first so that an unknown one leaves before any GL object is
    // generated.
    const uint32 glUsage = qelGLTranslate::BufferUsage(this->m_usage);
    if (glUsage == 0) return;
    qglGenBuffers(1, &this->m_handle);
    qglBindBuffer(TARGET, this->m_handle);
    qglBufferData(TARGET, this->m_dwSize, data, glUsage);
    // Has to be cleared before the memory check below, because Free asserts that the buffer is not
    // mapped.
    m_bMapped = false;
    m_glUsage = glUsage;
    if (qglGetError() == GL_OUT_OF_MEMORY) {
        assert(0);
        Free();
        return;
    }
    // Creation leaves the target unbound and reports that to the state tracker, so a new buffer is
    // not ready for mapping or drawing until someone binds it.
    qglBindBuffer(TARGET, 0);
    g_rhiStateGL.NoteBufferBinding(TARGET, 0);
}

template <typename BASE, uint32 TARGET>
qelOpenGLBuffer<BASE, TARGET>::~qelOpenGLBuffer() {
    // A mapped buffer is unmapped by its deletion.
    if (this->IsAllocated()) DeleteBufferObject();
}

template <typename BASE, uint32 TARGET>
void qelOpenGLBuffer<BASE, TARGET>::DeleteBufferObject() {
    // Shared by Free and the destructor. Free insists on an unmapped buffer, while the destructor
    // comes here directly and so accepts a mapped one.
    g_rhiStateGL.ForgetBuffer(this->m_handle);
    qglDeleteBuffers(1, &this->m_handle);
    this->m_handle = 0;
    m_bMapped = false;
}

template <typename BASE, uint32 TARGET>
void qelOpenGLBuffer<BASE, TARGET>::Bind() {
    // These checks are plain asserts and vanish in builds with NDEBUG, so the caller has to keep
    // the rule. The bind is issued each time, even if the buffer is already bound, and
    // m_bufferBinds counts it.
    assert(m_bMapped == false);
    assert(this->IsAllocated());
    qglBindBuffer(TARGET, this->m_handle);
    g_rhiStateGL.NoteBufferBinding(TARGET, this->m_handle);
    g_rhiStateGL.m_bufferBinds++;
}

template <typename BASE, uint32 TARGET>
void qelOpenGLBuffer<BASE, TARGET>::Unbind() {
    assert(m_bMapped == false);
    qglBindBuffer(TARGET, 0);
    g_rhiStateGL.NoteBufferBinding(TARGET, 0);
}

template <typename BASE, uint32 TARGET>
void qelOpenGLBuffer<BASE, TARGET>::Free() {
    assert(m_bMapped == false);
    assert(this->IsAllocated());
    if (!this->IsAllocated()) return;
    DeleteBufferObject();
}

template <typename BASE, uint32 TARGET>
void* qelOpenGLBuffer<BASE, TARGET>::AllocateAndMap(rhiBufferAccess_t access, bool orphan) {
    // Mapping works on whatever is bound to TARGET and this method does not bind, so the caller
    // must have bound this buffer first, as the uniform buffer's Map does.
    assert(m_bMapped == false);
    assert(this->IsAllocated());
    if (m_bMapped || !this->IsAllocated()) return nullptr;
    const uint32 glAccess = qelGLTranslate::BufferAccess(access);
    if (glAccess == 0) return nullptr;
    // Respecifying the storage with null data, the same size and the same usage lets the driver
    // supply fresh memory instead of waiting for draws that still read the old. The former
    // contents are lost, so the caller must rewrite everything it needs.
    if (orphan) qglBufferData(TARGET, this->m_dwSize, nullptr, m_glUsage);
    m_bMapped = true;
    return qglMapBuffer(TARGET, glAccess);
}

template <typename BASE, uint32 TARGET>
void qelOpenGLBuffer<BASE, TARGET>::Unmap() {
    // Calling this on an unmapped buffer does nothing. Otherwise the buffer must be bound to
    // TARGET again, since GL unmaps the bound buffer and not the one named by m_handle.
    if (!m_bMapped) return;
    assert(this->IsAllocated());
    m_bMapped = false;
    qglUnmapBuffer(TARGET);
}

// The template's bodies live in this source file, so other files can link only against the targets
// instantiated here; a new target needs a line of its own. Texture buffers use a different base
// because they also own a texture name.
template class qelOpenGLBuffer<qelOpenGLBufferBase, GL_ARRAY_BUFFER>;
template class qelOpenGLBuffer<qelOpenGLBufferBase, GL_ELEMENT_ARRAY_BUFFER>;
template class qelOpenGLBuffer<qelOpenGLBufferBase, GL_PIXEL_PACK_BUFFER>;
template class qelOpenGLBuffer<qelOpenGLBufferBase, GL_PIXEL_UNPACK_BUFFER>;
template class qelOpenGLBuffer<qelOpenGLBufferBase, GL_UNIFORM_BUFFER>;
template class qelOpenGLBuffer<qelOpenGLTextureBufferBase, GL_TEXTURE_BUFFER>;

using qelVertexBufferGL = qelOpenGLBuffer<qelOpenGLBufferBase, GL_ARRAY_BUFFER>;
using qelIndexBufferGL = qelOpenGLBuffer<qelOpenGLBufferBase, GL_ELEMENT_ARRAY_BUFFER>;
using qelPackBufferGL = qelOpenGLBuffer<qelOpenGLBufferBase, GL_PIXEL_PACK_BUFFER>;
using qelUnpackBufferGL = qelOpenGLBuffer<qelOpenGLBufferBase, GL_PIXEL_UNPACK_BUFFER>;
using qelUniformStorageGL = qelOpenGLBuffer<qelOpenGLBufferBase, GL_UNIFORM_BUFFER>;
using qelTextureBufferGL = qelOpenGLBuffer<qelOpenGLTextureBufferBase, GL_TEXTURE_BUFFER>;

qelRHIBuffer* qelRHIStateGL::CreateVertexBuffer(const void* data, uint32 count, uint32 stride, rhiBufferUsage_t usage) {
    return new qelVertexBufferGL(m_vertexBuffers, data, count, stride, usage);
}

qelRHIBuffer* qelRHIStateGL::CreateIndexBuffer(const void* data, uint32 count, uint32 stride, rhiBufferUsage_t usage) {
    return new qelIndexBufferGL(m_indexBuffers, data, count, stride, usage);
}

qelRHIBuffer* qelRHIStateGL::CreatePixelBuffer(const void* data, uint32 size, rhiBufferUsage_t usage, bool unpack) {
    // The stride is 1, so the element count is the size in bytes. Unpack buffers feed uploads to
    // the driver, pack buffers receive what is read back.
    if (unpack) return new qelUnpackBufferGL(m_pixelBuffers, data, size, 1, usage);
    return new qelPackBufferGL(m_pixelBuffers, data, size, 1, usage);
}

qelRHIBuffer* qelRHIStateGL::CreateTextureBuffer(const void* data, uint32 count, uint32 stride, rhiBufferUsage_t usage,
                                                 rhiPixelFormat_t pixelFormat) {
    auto* buffer = new qelTextureBufferGL(m_textureBuffers, data, count, stride, usage);
    // glTexBuffer acts on the bound texture and makes it a view of the buffer's storage, read in
    // the given pixel format; no texels are copied.
    qglBindTexture(GL_TEXTURE_BUFFER, buffer->m_texture);
    qglTexBuffer(GL_TEXTURE_BUFFER, qelGLTranslate::InternalFormat(pixelFormat), buffer->m_handle);
    // The unit cache names what is bound on the active unit; this bind went
    // around it.
    ForgetActiveUnit();
    return buffer;
}

// ---------------------------------------------------------------------------
// Uniform blocks

uint32 qelRHIUniformBufferGL::ElementSize(const qelRHIUniformMember& member) {
    // Types 1, 2 and 4 take 4 bytes whatever their rows and columns say, matching UploadMember,
    // which reads them as 32-bit integers. Type 3 is float data sized by its shape, and any other
    // type counts as 0.
    switch (member.type) {
        case 1:
        case 2:
        case 4: return 4;
        case 3: break;
        default: return 0;
    }
    if (member.columns == 1) {
        switch (member.rows) {
            case 2: return 8;
            case 3: return 12;
            case 4: return 16;
            default: return 4;
        }
    }
    // Sixteen floats of 4 bytes make 64. Other matrix shapes have size 0, and UploadMember sets
    // nothing for them either.
    if (member.columns == 4 && member.rows == 4) return 64;
    return 0;
}

uint32 qelRHIUniformBufferGL::MemberSize(const qelRHIUniformMember& member) {
    // A negative count is clamped before the cast, which would otherwise turn it into a huge
    // unsigned number. Four elements of type 3 with one column and three rows give 4 * 12 = 48
    // bytes, with no padding between them.
    const uint32 count = member.count > 0 ? static_cast<uint32>(member.count) : 0;
    return count * ElementSize(member);
}

qelRHIUniformBufferGL::qelRHIUniformBufferGL(const char* name, uint32 size, rhiBufferUsage_t usage,
                                             getMemberFunc_t pGetMemberFunc)
    : qelRHIUniformBuffer(name, size, pGetMemberFunc) {
    // The GL buffer is created in both modes and starts with undefined contents, as no data is
    // passed.
    m_pBuffer = new qelUniformStorageGL(g_rhiStateGL.m_uniformBlockBuffers, nullptr, size, 1, usage);
    assert(m_szStructName.Length() > 0);
    if (!g_rhiContextGL.SupportsUniformBuffers()) {
        assert(m_dwSize > 0);
        // This copy in main memory exists only for the emulation. The object owns it and frees it
        // in its destructor, and UploadTo takes a null pointer here to mean that there is nothing
        // to upload.
        if (m_dwSize > 0) m_pEmulatedBuffer = static_cast<uint8*>(QEL_MALLOC(m_dwSize, g_tagStatic));
    }
}

qelRHIUniformBufferGL::~qelRHIUniformBufferGL() {
    if (m_pEmulatedBuffer) QEL_FREE(m_pEmulatedBuffer);
    m_pEmulatedBuffer = nullptr;
}

// Binds directly because the buffer's own Bind asserts that it is not mapped, and Unmap needs the
// binding while it still is.
void qelRHIUniformBufferGL::BindOwnBuffer() { qglBindBuffer(GL_UNIFORM_BUFFER, m_pBuffer->m_handle); }

void* qelRHIUniformBufferGL::Map() {
    // With the emulation the caller writes straight into the memory copy, which stays valid after
    // Unmap; the values reach a shader at the next UploadEmulatedUniforms.
    if (!g_rhiContextGL.SupportsUniformBuffers()) return m_pEmulatedBuffer;
    assert(m_pBuffer.IsValid() && "m_pBuffer.RefType()");
    assert(m_pBuffer.IsValid() && m_pBuffer->IsAllocated());
    if (!m_pBuffer.IsValid() || !m_pBuffer->IsAllocated()) return nullptr;
    BindOwnBuffer();
    // Mapped for writing only, so the caller must not read through the pointer. The storage is not
    // orphaned, which keeps bytes the caller leaves unwritten.
    m_pMapped = m_pBuffer->AllocateAndMap(RBA_WRITE, false);
    return m_pMapped;
}

void qelRHIUniformBufferGL::Unmap() {
    if (!g_rhiContextGL.SupportsUniformBuffers() || !m_pBuffer.IsValid()) return;
    // Another uniform buffer may have been bound since Map, and unmapping would then hit that one.
    if (m_pBuffer->IsMapped()) BindOwnBuffer();
    m_pBuffer->Unmap();
    m_pMapped = nullptr;
}

void qelRHIUniformBufferGL::BindRange() {
    // A binding of -1 means that the block has no binding point yet. Otherwise the whole block is
    // attached from offset 0.
    if (!g_rhiContextGL.SupportsUniformBuffers() || m_binding == -1) return;
    qglBindBufferRange(GL_UNIFORM_BUFFER, static_cast<GLuint>(m_binding), m_pBuffer->m_handle, 0, m_dwSize);
}

void qelRHIUniformBufferGL::Update(const void* data, uint32 offset, uint32 size) {
    // Size 0 stands for the whole block and therefore fits only with offset 0: for a block of 256
    // bytes, offset 64 gives 64 + 256 = 320 and is refused.
    if (size == 0) size = m_dwSize;
    // A write past the block would land in another allocation's bytes.
    const bool inside = static_cast<uint64>(offset) + size <= m_dwSize;
    // The sum is formed in 64 bits so that it cannot wrap: offset 4294967280 plus 32 would come
    // out as 16 in 32 bits and pass.
    qelAssert(inside);
    if (!inside) return;
    if (!g_rhiContextGL.SupportsUniformBuffers()) {
        assert(m_pEmulatedBuffer);
        if (m_pEmulatedBuffer) std::memcpy(m_pEmulatedBuffer + offset, data, size);
        return;
    }
    // Either branch leaves this block's buffer on the general GL_UNIFORM_BUFFER target, which the
    // write below goes to; glBindBufferRange sets that target along with the indexed binding
    // point.
    if (m_binding != -1) {
        BindRange();
    } else {
        BindOwnBuffer();
    }
    qglBufferSubData(GL_UNIFORM_BUFFER, offset, size, data);
}

void qelRHIUniformBufferGL::UploadTo(qelRHIShaderGL& shader) const {
    if (!m_pEmulatedBuffer) return;
    ForEachMember(m_members, [&](const qelRHIUniformMember& member, uint32 offset) {
        UploadMember(shader, member, m_pEmulatedBuffer + offset);
    });
}

void qelRHIUniformBufferGL::UploadMember(qelRHIShaderGL& shader, const qelRHIUniformMember& member, const uint8* data) {
    const int32 count = member.count;
    const auto* floats = reinterpret_cast<const float*>(data);
    if (member.type == 1 || member.type == 2 || member.type == 4) {
        const auto* ints = reinterpret_cast<const int32*>(data);
        // The array setters receive the element count, whereas a single value goes through its own
        // setter. The vector and matrix cases below divide in the same way.
        if (count > 1) {
            shader.SetIntArray(member.name, ints, count);
        } else {
            shader.SetInt(member.name, ints[0]);
        }
        return;
    }
    if (member.type != 3) {
        assert(0);
        return;
    }
    if (member.columns == 1) {
        const bool array = count > 1;
        if (member.rows == 2) {
            array ? shader.SetVec2Array(member.name, floats, count) : shader.SetVec2(member.name, floats);
        } else if (member.rows == 3) {
            array ? shader.SetVec3Array(member.name, floats, count) : shader.SetVec3(member.name, floats);
        } else if (member.rows == 4) {
            array ? shader.SetVec4Array(member.name, floats, count) : shader.SetVec4(member.name, floats);
        } else {
            // Only the first element of a float array is set.
            shader.SetFloat(member.name, floats[0]);
        }
        return;
    }
    if (member.columns == 4 && member.rows == 4) {
        // A matrix array passes its count to SetMat4, and a single matrix uses SetMat4v2.
        if (count > 1) {
            shader.SetMat4(member.name, floats, false, count);
        } else {
            shader.SetMat4v2(member.name, floats, false);
        }
    }
}

qelSharedPtr<qelRHIUniformBuffer> qelRHIStateGL::CreateUniformBuffer(const char* name, uint32 size,
                                                                     rhiBufferUsage_t usage,
                                                                     qelRHIUniformBuffer::getMemberFunc_t getMembers) {
    // The state object keeps a shared reference in this list, so a block outlives the caller's
    // pointer for as long as its entry remains. UploadEmulatedUniforms finds the blocks through
    // the same list.
    m_uniformBlocks.Push(qelSharedPtr<qelRHIUniformBuffer>(new qelRHIUniformBufferGL(name, size, usage, getMembers)));
    return m_uniformBlocks.Last();
}

void qelRHIStateGL::UploadEmulatedUniforms() {
    if (g_rhiContextGL.SupportsUniformBuffers()) return;
    qelRHIShaderGL* shader = g_rhiShaderManagerGL.CurrentShader();
    if (!shader) return;
    // Every listed block is sent on each call, with no record of what changed, so the shader that
    // needs the values must already be current. The cast relies on CreateUniformBuffer filling the
    // list with qelRHIUniformBufferGL objects.
    for (const qelSharedPtr<qelRHIUniformBuffer>& block : m_uniformBlocks) {
        if (block.IsValid()) static_cast<const qelRHIUniformBufferGL*>(block.Get())->UploadTo(*shader);
    }
}

#pragma once
// GPU buffers of the OpenGL back end: one class template over a base class
// and a GL target serves vertex, index, pixel, uniform and texture buffers.
// Uniform blocks live on top of them, as real uniform buffers or, when the
// context has none, as CPU copies whose members are set by name before every
// draw.

#include "core/types.h"
#include "rhi/rhiResources.h"

class qelRHIShaderGL;

class qelOpenGLBufferBase : public qelRHIBuffer {
public:
    qelOpenGLBufferBase(qelRefResourceList& list, uint32 count, uint32 stride, rhiBufferUsage_t usage, uint32 target)
        : qelRHIBuffer(list, count, stride, usage), m_target(target) {}

    uint32 m_target;
};

// A buffer that shaders read as a texture through its own texture name.
class qelOpenGLTextureBufferBase : public qelOpenGLBufferBase {
public:
    qelOpenGLTextureBufferBase(qelRefResourceList& list, uint32 count, uint32 stride, rhiBufferUsage_t usage,
                               uint32 target);
    ~qelOpenGLTextureBufferBase() override;

    uint32 m_texture = 0;
};

template <typename BASE, uint32 TARGET>
class qelOpenGLBuffer final : public BASE {
public:
    // Data may be null. An unknown usage leaves the buffer unallocated.
    qelOpenGLBuffer(qelRefResourceList& list, const void* data, uint32 count, uint32 stride, rhiBufferUsage_t usage);
    ~qelOpenGLBuffer() override;

    void Bind() override;
    void Unbind() override;
    void Free() override;
    void* AllocateAndMap(rhiBufferAccess_t access, bool orphan) override;
    void Unmap() override;
    bool IsMapped() const override { return m_bMapped; }

    bool m_bMapped = false;
    uint32 m_glUsage = 0;

private:
    void Allocate(const void* data);
    void DeleteBufferObject();
};

// GL constants of the interface's buffer values; 0 for unknown values.
namespace qelGLTranslate {

uint32 BufferUsage(int32 usage);
uint32 BufferAccess(int32 access);

}  // namespace qelGLTranslate

class qelRHIUniformBufferGL final : public qelRHIUniformBuffer {
public:
    // Visits every member with its byte offset in the block.
    template <typename F>
    static void ForEachMember(const qelArray<qelRHIUniformMember>& members, F&& visit);
    // Bytes one member takes (count x element size); 0 for shapes the
    // layout does not know.
    static uint32 MemberSize(const qelRHIUniformMember& member);
    static uint32 ElementSize(const qelRHIUniformMember& member);

    qelRHIUniformBufferGL(const char* name, uint32 size, rhiBufferUsage_t usage, getMemberFunc_t pGetMemberFunc);
    ~qelRHIUniformBufferGL() override;

    void* Map() override;
    void Unmap() override;
    void BindRange() override;
    void Update(const void* data, uint32 offset, uint32 size) override;

    // Sets every member into the shader by name (emulation).
    void UploadTo(qelRHIShaderGL& shader) const;

    int32 BindingPoint() const { return m_binding; }
    void SetBindingPoint(int32 binding) { m_binding = binding; }
    const uint8* EmulatedData() const { return m_pEmulatedBuffer; }

    void* m_pMapped = nullptr;
    uint8* m_pEmulatedBuffer = nullptr;

private:
    // Writes and maps go to this block's own buffer, whatever the uniform
    // target held before.
    void BindOwnBuffer();
    static void UploadMember(qelRHIShaderGL& shader, const qelRHIUniformMember& member, const uint8* data);

    int32 m_binding = -1;
};

template <typename F>
void qelRHIUniformBufferGL::ForEachMember(const qelArray<qelRHIUniformMember>& members, F&& visit) {
    uint32 end = 0;
    for (const qelRHIUniformMember& member : members) {
        const uint32 alignment = member.alignment > 0 ? static_cast<uint32>(member.alignment) : 1;
        const uint32 start = (end + alignment - 1) & ~(alignment - 1);
        visit(member, start);
        end = start + MemberSize(member);
    }
}

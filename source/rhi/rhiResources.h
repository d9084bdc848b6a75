#pragma once
// GPU objects handed out by the rendering interface. Textures, buffers,
// render targets and queries are reference counted and each kind is linked
// into one list of the state object, so the live objects of a kind can be
// counted or visited. Uniform blocks are held through shared pointers, and
// shaders are named resources of the shader manager.

#include "core/types.h"
#include "framework/array.h"
#include "framework/kstring.h"
#include "framework/refCount.h"
#include "rhi/rhiNamedResource.h"
#include "rhi/rhiEnums.h"

class qelRefResource;
class qelRHIRenderTarget;

// A list link: the next link, the address of the word that points at this
// link, and the resource that owns the link (null for a list head).
struct qelRefResourceLink {
    qelRefResourceLink* m_pNext;
    qelRefResourceLink** m_ppPrevNext;
    qelRefResource* m_pOwner;
};

// The circular list of one resource kind, newest first; the head of an empty
// list points to itself.
class qelRefResourceList {
public:
    constexpr qelRefResourceList() : m_head{&m_head, &m_head.m_pNext, nullptr} {}
    qelRefResourceList(const qelRefResourceList&) = delete;
    qelRefResourceList& operator=(const qelRefResourceList&) = delete;

    bool IsEmpty() const { return m_head.m_pNext == &m_head; }
    int32 Count() const;
    // The resources in list order; null past the last one.
    qelRefResource* First() const;
    qelRefResource* Next(const qelRefResource* resource) const;

    qelRefResourceLink& Head() { return m_head; }

private:
    qelRefResourceLink m_head;
};

class qelRefResource : public qelRefCountObject {
public:
    // Starts with no reference and joins the front of the list.
    explicit qelRefResource(qelRefResourceList& list);
    // Leaves the list; the base then checks that no reference is left.
    ~qelRefResource() override;

    const qelRefResourceLink& Link() const { return m_link; }

private:
    qelRefResourceLink m_link;
};

class qelRHIBuffer : public qelRefResource {
public:
    qelRHIBuffer(qelRefResourceList& list, uint32 count, uint32 stride, rhiBufferUsage_t usage)
        : qelRefResource(list), m_dwSize(count * stride), m_dwStride(stride), m_usage(usage) {}

    virtual void Bind() {}
    virtual void Unbind() {}
    // Releases the back-end object; the handle becomes 0.
    virtual void Free() {}
    // Orphaning asks for fresh storage of the same size, dropping the old contents.
    virtual void* AllocateAndMap(rhiBufferAccess_t access, bool orphan) { return nullptr; }
    virtual void Unmap() {}
    virtual bool IsMapped() const { return false; }

    bool IsAllocated() const { return m_handle > 0; }

    uint32 m_handle = 0;  // back-end object name; 0 = not allocated
    uint32 m_dwSize;      // count x stride
    uint32 m_dwStride;
    int32 m_usage;
};

class qelRHI1DTexture;
class qelRHI2DTexture;
class qelRHI3DTexture;
class qelRHICubeMapTexture;

class qelRHITexture : public qelRefResource {
public:
    qelRHITexture(qelRefResourceList& list, rhiTextureWrap_t wrap, rhiTextureFilter_t filter,
                  rhiDataFormat_t dataFormat, rhiPixelFormat_t pixelFormat, uint32 attributes)
        : qelRefResource(list), m_wrap(wrap), m_filter(filter), m_dataFormat(dataFormat), m_pixelFormat(pixelFormat),
          m_dwAttributes(attributes) {}

    // A caller tests a texture's kind by asking for it: each kind answers
    // itself and every other kind answers null.
    virtual const qelRHI1DTexture* Get1DTexture() const { return nullptr; }
    virtual qelRHI1DTexture* Get1DTexture() { return nullptr; }
    virtual const qelRHI2DTexture* Get2DTexture() const { return nullptr; }
    virtual qelRHI2DTexture* Get2DTexture() { return nullptr; }
    virtual const qelRHI3DTexture* Get3DTexture() const { return nullptr; }
    virtual qelRHI3DTexture* Get3DTexture() { return nullptr; }
    virtual const qelRHICubeMapTexture* GetCubeMapTexture() const { return nullptr; }
    virtual qelRHICubeMapTexture* GetCubeMapTexture() { return nullptr; }
    virtual void SetParameters(rhiTextureWrap_t wrap, rhiTextureFilter_t filter) {}
    // Copies mip level 0 into the memory *ppData points to.
    virtual void ReadBack(void** ppData) {
        if (ppData) *ppData = nullptr;
    }

    int32 m_wrap;
    int32 m_filter;
    int32 m_dataFormat;
    int32 m_pixelFormat;
    uint32 m_texid = 0;  // 0 = none
    uint32 m_dwAttributes;
};

class qelRHI1DTexture : public qelRHITexture {
public:
    qelRHI1DTexture(qelRefResourceList& list, rhiTextureWrap_t wrap, rhiTextureFilter_t filter,
                    rhiDataFormat_t dataFormat, rhiPixelFormat_t pixelFormat, uint32 attributes, int32 width)
        : qelRHITexture(list, wrap, filter, dataFormat, pixelFormat, attributes), m_width(width) {}

    const qelRHI1DTexture* Get1DTexture() const override { return this; }
    qelRHI1DTexture* Get1DTexture() override { return this; }
    virtual void Upload(const void* data, int32 x, int32 width) {}

    int32 m_width;
};

class qelRHI2DTexture : public qelRHITexture {
public:
    qelRHI2DTexture(qelRefResourceList& list, rhiTextureWrap_t wrap, rhiTextureFilter_t filter,
                    rhiDataFormat_t dataFormat, rhiPixelFormat_t pixelFormat, uint32 attributes, int32 width,
                    int32 height, int32 samples)
        : qelRHITexture(list, wrap, filter, dataFormat, pixelFormat, attributes), m_width(width), m_height(height),
          m_samples(samples < 1 ? 1 : samples) {}

    const qelRHI2DTexture* Get2DTexture() const override { return this; }
    qelRHI2DTexture* Get2DTexture() override { return this; }
    virtual void Upload(const void* data, int32 x, int32 y, int32 width, int32 height) {}
    // A null render target copies from the window.
    virtual void CopyFromFramebuffer(qelRHIRenderTarget* target, int32 attachment, int32 x, int32 y) {}

    int32 m_width;
    int32 m_height;
    int32 m_samples;  // at least 1
};

class qelRHI3DTexture : public qelRHITexture {
public:
    qelRHI3DTexture(qelRefResourceList& list, rhiTextureWrap_t wrap, rhiTextureFilter_t filter,
                    rhiDataFormat_t dataFormat, rhiPixelFormat_t pixelFormat, uint32 attributes, int32 width,
                    int32 height, int32 depth)
        : qelRHITexture(list, wrap, filter, dataFormat, pixelFormat, attributes), m_width(width), m_height(height),
          m_depth(depth) {}

    const qelRHI3DTexture* Get3DTexture() const override { return this; }
    qelRHI3DTexture* Get3DTexture() override { return this; }
    virtual void Upload(const void* data, int32 x, int32 y, int32 z, int32 width, int32 height, int32 depth) {}

    int32 m_width;
    int32 m_height;
    int32 m_depth;
};

class qelRHICubeMapTexture : public qelRHITexture {
public:
    qelRHICubeMapTexture(qelRefResourceList& list, rhiTextureWrap_t wrap, rhiTextureFilter_t filter,
                         rhiDataFormat_t dataFormat, rhiPixelFormat_t pixelFormat, uint32 attributes, int32 width,
                         int32 height)
        : qelRHITexture(list, wrap, filter, dataFormat, pixelFormat, attributes), m_width(width), m_height(height) {}

    const qelRHICubeMapTexture* GetCubeMapTexture() const override { return this; }
    qelRHICubeMapTexture* GetCubeMapTexture() override { return this; }
    // Replaces the whole face picked by the first non-zero direction: +1 the
    // positive face, -1 the negative one.
    virtual void Upload(int32 x, int32 y, int32 z, const void* data) {}

    int32 m_width;
    int32 m_height;
};

class qelRHIRenderTarget : public qelRefResource {
public:
    qelRHIRenderTarget(qelRefResourceList& list, int32 width, int32 height, uint32 bufferBits, int32 samples)
        : qelRefResource(list), m_bufferFlags(static_cast<uint8>(bufferBits)), m_width(width), m_height(height),
          m_samples(samples < 1 ? 1 : samples) {}

    // A null texture attaches a colour buffer that the target makes itself.
    virtual void AttachColor(int32 attachment, qelRHITexture* texture, rhiPixelFormat_t pixelFormat,
                             int32 mipLevel) {}
    virtual void Detach(int32 attachment) {}
    // Two slots without effect in every back end.
    virtual void Reserved0() {}
    virtual void Reserved1() {}
    virtual void ReadPixels(int32 attachment, void** ppData) {}
    // Copies from the source (null: the window) into this target.
    virtual void Blit(qelRHIRenderTarget* source, int32 sourceAttachment, int32 attachment, uint32 bufferBits) {}

    bool m_bComplete = false;  // set by the back end's status check
    uint8 m_bufferFlags;       // RBB_ bits
    int32 m_width;
    int32 m_height;
    int32 m_samples;  // at least 1
    qelRefCountPtr<qelRHITexture> m_colorTextures[RBM_MAXCOLORATTACHMENTS];
    qelRefCountPtr<qelRHITexture> m_depthTexture;
};

class qelRHITimerQuery : public qelRefResource {
public:
    explicit qelRHITimerQuery(qelRefResourceList& list) : qelRefResource(list) {}

    virtual void Begin() {}
    virtual void End() {}
    // Elapsed GPU time in nanoseconds.
    virtual uint64 GetResult() { return 0; }
    // True while an ended query's result is not yet available.
    virtual bool IsPending() { return false; }

    uint32 m_query = 0;  // 0 = none
    float m_fReserved = 1.0f;
};

class qelRHIOcclusionQuery : public qelRefResource {
public:
    explicit qelRHIOcclusionQuery(qelRefResourceList& list) : qelRefResource(list) {}

    virtual void Begin() {}
    virtual void End() {}
    // True when the volume counts as occluded (see the back end).
    virtual bool GetResult(int32 threshold) { return false; }
    virtual bool IsSupported() { return false; }
    virtual bool IsPending() { return false; }
    // Marks the query as never issued.
    virtual void Reset() {}

    uint32 m_query = 0;
    int32 m_lastSampleCount = -1;  // -1 until a result was read
    float m_fVisibleFraction = 0.0f;
    bool m_bCreated = false;
    bool m_bSkipNextResult = false;
    bool m_bLastOccluded = false;
};

// One member of a uniform block, in the block's declaration order.
struct qelRHIUniformMember {
    const char* name = nullptr;  // the member's uniform name, e.g. "uFogColor"
    int32 type = 0;              // 1, 2 or 4: an integer kind; 3: float
    int32 alignment = 0;         // of the member's first byte, a power of two
    int32 rows = 0;              // components per column, 1 to 4
    int32 columns = 0;           // 1 for scalars and vectors, 4 for a 4 x 4 matrix
    int32 count = 0;             // array length, 1 for a single value
};

class qelRHIUniformBuffer {
public:
    using getMemberFunc_t = void (*)(qelArray<qelRHIUniformMember>& members);

    // Calls the layout callback once to describe the block's members.
    qelRHIUniformBuffer(const char* name, uint32 size, getMemberFunc_t pGetMemberFunc);
    virtual ~qelRHIUniformBuffer();

    qelRHIUniformBuffer(const qelRHIUniformBuffer&) = delete;
    qelRHIUniformBuffer& operator=(const qelRHIUniformBuffer&) = delete;

    virtual void* Map() { return nullptr; }
    virtual void Unmap() {}
    // Rebinds the whole block at its binding point.
    virtual void BindRange() {}
    // A size of 0 means the whole block.
    virtual void Update(const void* data, uint32 offset, uint32 size) {}

    qelRefCountPtr<qelRHIBuffer> m_pBuffer;  // the block's GPU storage; null until the back end makes it
    qelStr m_szStructName;                  // the block's name as the shaders declare it
    uint32 m_dwSize;
    qelArray<qelRHIUniformMember> m_members;
};

class qelRHIShader : public qelNamedResource {
public:
    qelRHIShader(qelResourceNode& head, const char* name) : qelNamedResource(head, name) {}

    // True when the program was already current.
    virtual bool Bind() { return false; }
    virtual void Delete() {}
    // False when the program's source was missing and the default program
    // draws in its place.
    virtual bool HasOwnSource() const { return true; }

    // Setters that address a uniform by its well-known index.
    virtual void SetMat4Loc(int32 index, const float* matrices, bool transpose, int32 count) {}
    virtual void SetMat4Loc2(int32 index, const float* matrix, bool transpose) {}
    virtual void SetVec4Loc(int32 index, const float* v) {}
    virtual void SetVec3Loc(int32 index, const float* v, int32 count) {}
    virtual void SetVec3Loc2(int32 index, const float* v) {}
    virtual void SetVec2Loc(int32 index, const float* v) {}
    virtual void SetFloatLoc(int32 index, float value) {}
    virtual void SetIntArrayLoc(int32 index, const int32* values, int32 count) {}
    virtual void SetIntLoc(int32 index, int32 value) {}

    // Setters that address a uniform by name.
    virtual void SetMat4(const char* name, const float* matrices, bool transpose, int32 count) {}
    virtual void SetMat4v2(const char* name, const float* matrix, bool transpose) {}
    virtual void SetVec4(const char* name, const float* v) {}
    virtual void SetVec4Array(const char* name, const float* v, int32 count) {}
    virtual void SetVec3Array(const char* name, const float* v, int32 count) {}
    virtual void SetVec2Array(const char* name, const float* v, int32 count) {}
    virtual void SetVec3(const char* name, const float* v) {}
    virtual void SetVec2(const char* name, const float* v) {}
    virtual void SetFloat(const char* name, float value) {}
    virtual void SetIntArray(const char* name, const int32* values, int32 count) {}
    virtual void SetInt(const char* name, int32 value) {}

    uint8 m_bLinkFailed = 0;  // set while the last link attempt failed
    qelStr m_vertexSource;    // the file each stage was last compiled from
    qelStr m_pixelSource;
};

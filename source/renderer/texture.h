#pragma once
// A texture as the renderer hands it out: a named, counted wrapper around a
// GPU texture that remembers its sizes and sampling modes, so that it can be
// uploaded again with the same object (a restart keeps the pointers that
// materials, sprites and fonts hold).

#include "framework/refCount.h"
#include "renderer/resource.h"
#include "rhi/rhiResources.h"

class qelImage;

class qelTexture : public qelResource, public qelRefCountObject {
public:
    // From an image's pixels at its stored size.
    qelTexture(const qelImage& image, uint32 wrap, uint32 filter, qelResourceNode& list, const char* name);
    // Without pixels, in the rendering interface's format codes.
    qelTexture(int32 width, int32 height, rhiDataFormat_t dataFormat, rhiPixelFormat_t pixelFormat, uint32 wrap,
               uint32 filter, qelResourceNode& list, const char* name);
    // From RGBA pixels, clamped to the edge.
    qelTexture(const uint8* rgba, int32 width, int32 height, uint32 filter, qelResourceNode& list, const char* name);
    ~qelTexture() override;

    // Drops the GPU texture and makes it again from the image.
    void Upload(const qelImage& image, uint32 wrap, uint32 filter);
    // Makes the GPU texture of an empty texture again, without pixels.
    void UploadEmpty();
    void DropGPUTexture() { m_pTexture.Release(); }
    uint32 Wrap() const { return m_wrap; }
    uint32 Filter() const { return m_filter; }
    bool IsEmptyTexture() const { return m_bEmpty; }

    int32 m_pictureWidth = 0;
    int32 m_pictureHeight = 0;
    int32 m_width = 0;  // the GPU texture's size
    int32 m_height = 0;
    qelRefCountPtr<qelRHITexture> m_pTexture;
    uint32 m_wrap = 0;
    uint32 m_filter = 0;

private:
    void Create(const void* pixels, rhiDataFormat_t dataFormat, rhiPixelFormat_t pixelFormat);

    bool m_bEmpty = false;  // made without pixels
    rhiDataFormat_t m_dataFormat = RTDF_RGBA;
    rhiPixelFormat_t m_pixelFormat = RTPF_RGBA8;
};

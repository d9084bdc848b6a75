/*
 * Keeps a GPU texture together with the sizes and sampling modes it was made with. The
 * constructors and both uploads end in Create, which takes size, wrap and filter from the members,
 * so these have to be set before it is called. Without a rendering interface the object exists
 * with no GPU texture, until an upload makes one.
 */
#include "renderer/texture.h"

#include "renderer/image.h"
#include "rhi/rhi.h"

qelTexture::qelTexture(const qelImage& image, uint32 wrap, uint32 filter, qelResourceNode& list, const char* name)
    : qelResource(list, name) {
    Upload(image, wrap, filter);
}

qelTexture::qelTexture(int32 width, int32 height, rhiDataFormat_t dataFormat, rhiPixelFormat_t pixelFormat,
                       uint32 wrap, uint32 filter, qelResourceNode& list, const char* name)
    : qelResource(list, name),
      m_pictureWidth(width),
      m_pictureHeight(height),
      m_width(width),
      m_height(height),
      m_wrap(wrap),
      m_filter(filter),
      m_bEmpty(true),
      m_dataFormat(dataFormat),
      m_pixelFormat(pixelFormat) {
    // The formats are kept in the members as well, as UploadEmpty has no other source for them.
    Create(nullptr, dataFormat, pixelFormat);
}

qelTexture::qelTexture(const uint8* rgba, int32 width, int32 height, uint32 filter, qelResourceNode& list,
                       const char* name)
    : qelResource(list, name),
      m_pictureWidth(width),
      m_pictureHeight(height),
      m_width(width),
      m_height(height),
      m_wrap(RTW_CLAMP),
      m_filter(filter) {
    Create(rgba, RTDF_RGBA, RTPF_RGBA8);
}

qelTexture::~qelTexture() { m_pTexture.Release(); }

void qelTexture::Upload(const qelImage& image, uint32 wrap, uint32 filter) {
    m_pTexture.Release();
    if (qelRHI::cState) qelRHI::cState->PipelineSync();
    m_wrap = wrap;
    m_filter = filter;
    m_pictureWidth = image.m_pictureWidth;
    m_pictureHeight = image.m_pictureHeight;
    m_width = image.m_width;
    m_height = image.m_height;
    // The flag also tells how m_pData is laid out: four components a pixel with alpha, three
    // without.
    const bool alpha = image.m_hasAlpha != 0;
    Create(image.m_pData, alpha ? RTDF_RGBA : RTDF_RGB, alpha ? RTPF_RGBA8 : RTPF_RGB8);
}

// Size, wrap and filter stay as the members have them; the old contents are not carried over.
void qelTexture::UploadEmpty() {
    m_pTexture.Release();
    Create(nullptr, m_dataFormat, m_pixelFormat);
}

void qelTexture::Create(const void* pixels, rhiDataFormat_t dataFormat, rhiPixelFormat_t pixelFormat) {
    if (!qelRHI::cState) return;
    m_pTexture = qelRHI::cState->Create2DTexture(pixels, static_cast<rhiTextureWrap_t>(m_wrap),
                                                 static_cast<rhiTextureFilter_t>(m_filter), dataFormat, pixelFormat,
                                                 0, m_width, m_height, 1);
}

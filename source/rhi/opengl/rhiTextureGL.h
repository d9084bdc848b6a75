#pragma once
// Textures of the OpenGL back end: 1D, 2D (also multisampled), 3D and cube
// maps, and the translations of the interface's formats, wraps and filters.

#include "core/types.h"
#include "rhi/rhiResources.h"

class qelRHI1DTextureGL final : public qelRHI1DTexture {
public:
    qelRHI1DTextureGL(qelRefResourceList& list, const void* data, rhiTextureWrap_t wrap, rhiTextureFilter_t filter,
                      rhiDataFormat_t dataFormat, rhiPixelFormat_t pixelFormat, uint32 attributes, int32 width);
    ~qelRHI1DTextureGL() override;

    void SetParameters(rhiTextureWrap_t wrap, rhiTextureFilter_t filter) override;
    void ReadBack(void** ppData) override;
    void Upload(const void* data, int32 x, int32 width) override;
};

class qelRHI2DTextureGL final : public qelRHI2DTexture {
public:
    qelRHI2DTextureGL(qelRefResourceList& list, const void* data, rhiTextureWrap_t wrap, rhiTextureFilter_t filter,
                      rhiDataFormat_t dataFormat, rhiPixelFormat_t pixelFormat, uint32 attributes, int32 width,
                      int32 height, int32 samples);
    ~qelRHI2DTextureGL() override;

    void SetParameters(rhiTextureWrap_t wrap, rhiTextureFilter_t filter) override;
    void ReadBack(void** ppData) override;
    void Upload(const void* data, int32 x, int32 y, int32 width, int32 height) override;
    void CopyFromFramebuffer(qelRHIRenderTarget* target, int32 attachment, int32 x, int32 y) override;

    bool IsMultisampled() const { return m_samples > 1; }
    // Levels a full chain of a width x height texture has (1 x 1 included).
    static int32 MipChainLength(int32 width, int32 height);

    int32 m_mipLevels = 1;

private:
    void CreateSingleSampled(const void* data);
    void ApplyParameters();
};

class qelRHI3DTextureGL final : public qelRHI3DTexture {
public:
    qelRHI3DTextureGL(qelRefResourceList& list, const void* data, rhiTextureWrap_t wrap, rhiTextureFilter_t filter,
                      rhiDataFormat_t dataFormat, rhiPixelFormat_t pixelFormat, int32 width, int32 height, int32 depth);
    ~qelRHI3DTextureGL() override;

    void Upload(const void* data, int32 x, int32 y, int32 z, int32 width, int32 height, int32 depth) override;
};

class qelRHICubeMapTextureGL final : public qelRHICubeMapTexture {
public:
    static constexpr int32 FACES = 6;

    // Faces in the order +X, -X, +Y, -Y, +Z, -Z; any may be null.
    qelRHICubeMapTextureGL(qelRefResourceList& list, const void* const* faces, rhiTextureFilter_t filter,
                           rhiDataFormat_t dataFormat, rhiPixelFormat_t pixelFormat, int32 width, int32 height);
    ~qelRHICubeMapTextureGL() override;

    void Upload(int32 x, int32 y, int32 z, const void* data) override;

    // The face the first non-zero direction picks: 0 to 5, -1 for none and
    // -2 for a value other than 1 or -1.
    static int32 FaceIndex(int32 x, int32 y, int32 z);
};

namespace qelGLTranslate {

uint32 InternalFormat(int32 pixelFormat);
uint32 PixelType(int32 pixelFormat);
uint32 DataFormat(int32 dataFormat);
uint32 Wrap(int32 wrap);
uint32 Filter(int32 filter);
uint32 TextureTarget(const qelRHITexture* texture);

}  // namespace qelGLTranslate

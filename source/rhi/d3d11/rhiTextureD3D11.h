#pragma once
// Direct3D 11 textures: the Direct3D texture with its shader-resource and
// render-target views, and a name from the state's identifier table.

#include "rhi/d3d11/d3d11Ref.h"
#include "rhi/d3d11standin/d3d11Standin.h"
#include "rhi/rhiResources.h"

// A pixel format's Direct3D form.
struct qelD3D11PixelFormat {
    DXGI_FORMAT texture;
    uint32 bytesPerTexel;
    DXGI_FORMAT view;  // of the shader-resource view
};

qelD3D11PixelFormat D3D11_PixelFormat(int32 pixelFormat);

class qelRHI1DTextureD3D11 final : public qelRHI1DTexture {
public:
    // The data is not used: a 1D texture's contents are never filled here.
    qelRHI1DTextureD3D11(qelRefResourceList& list, rhiTextureWrap_t wrap, rhiTextureFilter_t filter,
                         rhiDataFormat_t dataFormat, rhiPixelFormat_t pixelFormat, uint32 dwAttributes, int32 width);
    ~qelRHI1DTextureD3D11() override;

    void SetParameters(rhiTextureWrap_t wrap, rhiTextureFilter_t filter) override;
    void ReadBack(void**) override {}
    void Upload(const void*, int32, int32) override {}

    qelD3D11Ref<ID3D11Texture1D> m_pResource;
    qelD3D11Ref<ID3D11ShaderResourceView> m_pShaderResourceView;
};

class qelRHI2DTextureD3D11 final : public qelRHI2DTexture {
public:
    qelRHI2DTextureD3D11(qelRefResourceList& list, const void* data, rhiTextureWrap_t wrap, rhiTextureFilter_t filter,
                         rhiDataFormat_t dataFormat, rhiPixelFormat_t pixelFormat, uint32 attributes, int32 width,
                         int32 height, int32 samples);
    ~qelRHI2DTextureD3D11() override;

    void SetParameters(rhiTextureWrap_t wrap, rhiTextureFilter_t filter) override;
    // Nothing is read back: the destination is left as it was.
    void ReadBack(void**) override {}
    // Source rows are laid out at the texture's full width.
    void Upload(const void* data, int32 x, int32 y, int32 width, int32 height) override;
    // A copy at 0, 0 copies the whole source; at an offset, the region is
    // clipped to both textures.
    void CopyFromFramebuffer(qelRHIRenderTarget* target, int32 attachment, int32 x, int32 y) override;

    qelD3D11Ref<ID3D11Texture2D> m_pResource;
    qelD3D11Ref<ID3D11ShaderResourceView> m_pShaderResourceView;
    qelD3D11Ref<ID3D11RenderTargetView> m_pRenderTargetView;

private:
    void TakeBackBuffer();
    void CreateResource(const void* data, uint32 bindFlags);
    void CreateViews(uint32 bindFlags);
};

class qelRHIRenderTargetD3D11 final : public qelRHIRenderTarget {
public:
    qelRHIRenderTargetD3D11(qelRefResourceList& list, int32 width, int32 height, uint32 bufferBits, int32 samples);

    // The pixel format and mip level are not used here.
    void AttachColor(int32 attachment, qelRHITexture* pTexture, rhiPixelFormat_t pixelFormat,
                     int32 mipLevel) override;
    void Detach(int32 attachment) override;

    qelD3D11Ref<ID3D11DepthStencilView> m_pDepthStencilView;
    qelD3D11Ref<ID3D11Texture2D> m_pDepthStencilTexture;
    qelD3D11Ref<ID3D11RenderTargetView> m_pRenderTargetViews[RBM_MAXCOLORATTACHMENTS];
};

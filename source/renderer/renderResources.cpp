#include "renderer/renderResources.h"

#include "core/memHeap.h"
#include "core/pakFile.h"
#include "framework/hashMap.h"
#include "renderer/image.h"
#include "rhi/rhi.h"
#include "system/system.h"

namespace {

constexpr int32 DEFAULT_SIZE = 8;

// The cache's references are released by Shutdown; at exit they are left to
// the process, since no GL context may be current any more.
qelHashMap<qelStr, qelRHITexture*>* s_pTextures = nullptr;
qelRHITexture* s_pDefaultTexture = nullptr;

qelHashMap<qelStr, qelRHITexture*>& Cache() {
    if (!s_pTextures) s_pTextures = new qelHashMap<qelStr, qelRHITexture*>();
    return *s_pTextures;
}

qelRHITexture* CreateTexture(const qelImage& image, rhiTextureWrap_t wrap, rhiTextureFilter_t filter) {
    qelRHITexture* texture = qelRHI::cState->Create2DTexture(image.m_pData, wrap, filter, RTDF_RGBA, RTPF_RGBA8, 0,
                                                             image.m_width, image.m_height, 1);
    texture->AddRef();
    return texture;
}

bool DecodeFile(const char* name, qelImage& image) {
    image.LoadFromFile(name);
    return !image.IsEmpty();
}

}  // namespace

qelRHITexture* qelRenderResources::DefaultTexture() {
    if (s_pDefaultTexture || !qelRHI::cState) return s_pDefaultTexture;
    qelImage image(DEFAULT_SIZE, DEFAULT_SIZE);
    for (int32 y = 0; y < DEFAULT_SIZE; y++) {
        for (int32 x = 0; x < DEFAULT_SIZE; x++) {
            const uint8 shade = ((x ^ y) & 1) ? 160 : 255;
            uint8* pixel = image.Pixel(x, y);
            pixel[0] = pixel[1] = pixel[2] = shade;
            pixel[3] = 255;
        }
    }
    s_pDefaultTexture = CreateTexture(image, RTW_REPEAT, RTF_NEAREST);
    return s_pDefaultTexture;
}

qelRHITexture* qelRenderResources::LoadTextureFromFile(const char* name, rhiTextureWrap_t wrap,
                                                       rhiTextureFilter_t filter) {
    if (!qelRHI::cState || !name) return nullptr;
    if (auto* cached = Cache().Find(name)) return cached->value;

    qelImage image;
    if (!DecodeFile(name, image)) {
        g_pSystem->DPrintf("qelRenderResourcesLocal::LoadTextureFromFile: %s not found, using default texture\n", name);
        return DefaultTexture();
    }
    qelRHITexture* texture = CreateTexture(image, wrap, filter);
    Cache().Add(qelStr(name), texture);
    return texture;
}

void qelRenderResources::Shutdown() {
    if (s_pTextures) {
        s_pTextures->ForEach([](auto& node) { node.value->Release(); });
        delete s_pTextures;
        s_pTextures = nullptr;
    }
    if (s_pDefaultTexture) s_pDefaultTexture->Release();
    s_pDefaultTexture = nullptr;
}

// The level's baked lighting: its lightmap pages, the frame's lightmapped
// surfaces and the pass that brightens the lit scene by them.

#include <zlib.h>

#include <cstring>

#include "core/assert.h"
#include "core/memHeap.h"
#include "renderer/matrixStack.h"
#include "renderer/scene/renderSceneCvars.h"
#include "renderer/scene/renderSceneLocal.h"
#include "rhi/rhi.h"
#include "rhi/rhiShaderManager.h"
#include "system/system.h"

namespace {

constexpr int32 PAGE_SIDE = 2048;
constexpr uint32 PAGE_BYTES = PAGE_SIDE * PAGE_SIDE * 4;
// 64 pages already take 1 GiB of textures: a level file asking for more is
// damaged, not bright.
constexpr int32 MAX_PAGES = 64;
constexpr const char* PROGRAM_LIGHTMAP = "progs/lightmap";

constexpr qelRHIVertexLayoutElement LIGHTMAP_ELEMENTS[] = {{0, 3, 0}, {1, 2, 12}};

// One raw deflate stream into the page buffer. A stream that ends early
// leaves the rest of the buffer as it was (zero).
void InflatePage(const uint8* bytes, int32 size, uint8* page) {
    z_stream stream{};
    stream.next_in = const_cast<Bytef*>(bytes);
    stream.avail_in = static_cast<uInt>(size);
    stream.next_out = page;
    stream.avail_out = PAGE_BYTES;
    int err = inflateInit2(&stream, -15);
    if (err != Z_OK) {
        Assert_Fail("err == Z_OK", __FILE__, __LINE__);
        return;
    }
    err = inflate(&stream, Z_SYNC_FLUSH);
    if (err != Z_OK && err != Z_STREAM_END) Assert_Fail("err == Z_OK || err == Z_STREAM_END", __FILE__, __LINE__);
    inflateEnd(&stream);
}

qelRHITexture* CreatePageTexture(const uint8* page) {
    return qelRHI::cState->Create2DTexture(page, RTW_REPEAT, RTF_LINEAR, RTDF_RGBA, RTPF_RGBA8, RTA_SHADERRESOURCE,
                                           PAGE_SIDE, PAGE_SIDE, 1);
}

// The page array at the new length: surplus pages are released, new slots
// start empty and survivors keep their textures until replaced.
void ResizePages(qelArray<qelRefCountPtr<qelRHITexture>>& pages, uint32 count) {
    if (count < pages.Length()) pages.Resize(count);
    while (pages.Length() < count) *pages.PushNew() = nullptr;
}

void SetStencilFirstSurfaceWins(qelRHIState* state) {
    state->SetStencil(true);
    state->SetStencilMask(255);
    state->SetClearStencil(1);
    state->SetCull(true);
    state->SetCullFace(RCM_BACK);
    state->Clear(RBB_STENCIL);
    state->SetStencilFuncOp(RCF_EQUAL, RCF_EQUAL, 1, 255, RSO_KEEP, RSO_KEEP, RSO_INCR, RSO_KEEP, RSO_KEEP, RSO_INCR);
}

}  // namespace

void qelRenderSceneLocal::LoadLightmaps(qelBlockArchive pages) {
    int32 count = pages.GetBlockCount();
    if (count < 1) return;
    if (count > MAX_PAGES) {
        g_pSystem->Warning("qelRenderScene::LoadLightmaps: %d lightmap pages, only the first %d are loaded\n", count,
                           MAX_PAGES);
        count = MAX_PAGES;
    }
    if (!qelRHI::cState) return;
    ResizePages(m_lightmapPages, static_cast<uint32>(count));
    uint8* page = static_cast<uint8*>(QEL_MALLOC(PAGE_BYTES, g_tagStatic));
    for (int32 i = 0; i < count; i++) {
        int32 size = 0;
        const uint8* bytes = pages.GetBlock(i, &size);
        std::memset(page, 0, PAGE_BYTES);
        InflatePage(bytes, bytes ? size : 0, page);
        m_lightmapPages[static_cast<uint32>(i)] = CreatePageTexture(page);
    }
    QEL_FREE(page);
}

lightmapSurface_t* qelRenderSceneLocal::AddLightmapSurface(int32 page, qelRHIBuffer* vertexBuffer,
                                                           qelRHIBuffer* indexBuffer) {
    lightmapSurface_t* surface = m_lightmapSurfaces.PushNew();
    surface->page = page;
    surface->vertexBuffer = vertexBuffer;
    surface->indexBuffer = indexBuffer;
    return surface;
}

// The pass draws into the lit scene's colour while testing against the
// G-buffer's depth: the lit colour takes the place of attachment 2 for the
// length of the pass.
void qelRenderSceneLocal::DrawLightmaps(qelRenderView& view) {
    if (m_bSubRender || !r_lightmaps.GetBool() || m_lightmapSurfaces.Count() == 0) return;
    if (!m_gBuffer.IsValid() || !m_sceneColor.IsValid()) return;
    qelRHIState* state = qelRHI::cState;
    qelRefCountPtr<qelRHITexture> surfaceColor = m_gBuffer->m_colorTextures[GBUFFER_COLOR];
    state->UnbindRenderTarget();
    m_gBuffer->Detach(GBUFFER_COLOR);
    m_gBuffer->AttachColor(GBUFFER_COLOR, m_sceneColor->m_colorTextures[0].Get(), RTPF_RGBA8, 0);

    state->SetColorMask(1);
    state->SetDepthMask(1);
    state->BindRenderTarget(m_gBuffer.Get());
    state->SetDrawBuffer(RTB_COLOR2);
    g_pMatrixStack->Load(MM_PROJECTION, view.m_current.projection);
    g_pMatrixStack->Load(MM_MODELVIEW, view.m_current.modelView);
    state->SetActiveTextureUnit(1);
    state->BindTexture(m_gBuffer->m_colorTextures[GBUFFER_DEPTH].Get());
    state->SetActiveTextureUnit(0);
    qelRHIShader* program = qelRHI::cShaderManager->FindShader(PROGRAM_LIGHTMAP);
    if (program) {
        program->Bind();
        program->SetFloat("uBrightness", m_lightmapBrightness);
    }
    state->SetDepthFunc(RCF_LEQUAL);
    state->SetDepthRange(0.0f, 1.0f);
    state->SetDepthTest(true);
    // Blended: scene x (1 + lightmap); shown alone, the lightmap replaces it.
    state->SetBlend(!r_showlightmaps.GetBool());
    state->SetBlendFunc(RBF_COLOR, RBF_ONE, RBF_COLOR, RBF_ONE);
    SetStencilFirstSurfaceWins(state);
    state->SetDepthMask(0);

    for (uint32 i = 0; i < m_lightmapSurfaces.Count(); i++) {
        const lightmapSurface_t& surface = m_lightmapSurfaces[i];
        if (!surface.vertexBuffer.IsValid() || !surface.indexBuffer.IsValid()) continue;
        // A page the level does not have is a damaged file, not a reason to
        // read past the pages.
        if (surface.page < 0 || static_cast<uint32>(surface.page) >= m_lightmapPages.Length()) continue;
        state->BindTexture(m_lightmapPages[static_cast<uint32>(surface.page)].Get());
        state->DrawVertexLayout(RPT_TRIANGLES, surface.vertexBuffer.Get(), surface.indexBuffer.Get(),
                                LIGHTMAP_ELEMENTS, 2, 0, 0);
    }

    state->SetStencil(false);
    state->SetDepthTest(false);
    state->SetDepthMask(1);
    state->SetDepthRange(0.0f, 1.0f);
    state->SetBlendFunc(RBF_SRC_ALPHA, RBF_ONE_MINUS_SRC_ALPHA, RBF_SRC_ALPHA, RBF_ONE_MINUS_SRC_ALPHA);
    state->UnbindRenderTarget();
    m_gBuffer->Detach(GBUFFER_COLOR);
    m_gBuffer->AttachColor(GBUFFER_COLOR, surfaceColor.Get(), RTPF_RGBA8, 0);
}

// Water refraction: the world's water surfaces drawn once more into a
// scene-size target with a program that moves the lit scene seen through
// them, then blended over the scene colour. The target's alpha stays 0
// outside the water.

#include <cstring>

#include "renderer/matrixStack.h"
#include "renderer/postprocess/postProcess.h"
#include "renderer/renderResourcesLocal.h"
#include "renderer/scene/renderSceneCvars.h"
#include "renderer/scene/renderSceneLocal.h"
#include "renderer/uniformBlocks.h"
#include "rhi/rhi.h"
#include "rhi/rhiShaderManager.h"
#include "system/system.h"

namespace {

constexpr const char* PROGRAM_REFRACTION = "progs/refraction";
constexpr uint32 OPAQUE_WHITE = 0xFFFFFFFF;

}  // namespace

qelRHITexture* qelRenderSceneLocal::RefractionMap() {
    const qelTexture* map = g_renderResourcesLocal.m_builtIns[qelRenderResourcesLocal::BT_REFRACTION_MAP].Get();
    if (map && map->m_pTexture.IsValid() && std::strcmp(map->GetName(), TEXTURE_REFRACTION_MAP) == 0) {
        return map->m_pTexture.Get();
    }
    const qelTexture* white = g_renderResourcesLocal.LoadTextureFromFile(TEXTURE_WHITE, RTW_REPEAT, RTF_LINEAR);
    return white ? white->m_pTexture.Get() : nullptr;
}

void qelRenderSceneLocal::DrawWaterRefraction(qelRenderView& view) {
    qelStack<sceneSurface_t>& water = m_surfaces[SL_WORLD_WATER];
    if (!r_water_refraction.GetBool() || water.Count() == 0) return;
    qelRHIState* state = qelRHI::cState;
    state->ResetTextureUnits();
    if (qelRHIShader* program = qelRHI::cShaderManager->FindShader(PROGRAM_REFRACTION)) program->Bind();
    state->SetBlend(false);
    state->SetCull(true);
    state->SetCullFace(RCM_BACK);
    state->SetDepthTest(true);
    state->SetDepthFunc(RCF_LEQUAL);
    g_pMatrixStack->Load(MM_PROJECTION, view.m_current.projection);
    g_pMatrixStack->Load(MM_MODELVIEW, view.m_current.modelView);
    state->SetColorMask(1);
    state->SetDepthMask(0);

    qelRefCountPtr<qelRHIRenderTarget> target;
    BindSceneRenderTarget(target);
    PostProcess_BindUnit(2, GBufferTexture(GBUFFER_DEPTH));
    PostProcess_BindUnit(1, SceneColorTexture());
    PostProcess_BindUnit(0, RefractionMap());
    DrawRefractedWater(water);
    state->SetDepthMask(1);

    state->SetBlend(true);
    state->SetBlendFunc(RBF_SRC_ALPHA, RBF_ONE_MINUS_SRC_ALPHA, RBF_SRC_ALPHA, RBF_ONE_MINUS_SRC_ALPHA);
    state->BindRenderTarget(m_sceneColor.Get());
    qelRenderScene_SetSceneViewport();
    state->SetScissor(true);
    qelRHI::cShaderManager->BindDefaultShader();
    PostProcess_BindUnit(0, target->m_colorTextures[0].Get());
    DrawFullScreenQuad(OPAQUE_WHITE);
    target = nullptr;
}

// Skinned water (an actor's) is left to the transparent pass.
void qelRenderSceneLocal::DrawRefractedWater(qelStack<sceneSurface_t>& water) {
    for (sceneSurface_t* surf = water.Begin(); surf != water.End(); surf++) {
        if (surf->forwardSkinMatrices.matrices) continue;
        // Water records come from map data: one whose buffers do not hold
        // its counts is left out with a message, not asserted.
        if (const char* fault = SceneSurface_BufferFault(*surf)) {
            g_pSystem->Warning("DrawWaterRefraction: a water record is skipped: %s\n", fault);
            continue;
        }
        UploadStaticParams(*surf);
        qelRHI::cState->DrawVertexLayout(RPT_TRIANGLES, surf->pVertexBuffer, surf->pIndiceBuffer,
                                         g_staticSurfaceLayout.elements,
                                         static_cast<int32>(g_staticSurfaceLayout.elementCount), surf->indexCount,
                                         surf->firstIndex);
        m_refractedWaterDraws++;
    }
}

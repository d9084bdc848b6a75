#include "renderer/render.h"

#include "renderer/lensFlares.h"
#include "renderer/material.h"
#include "renderer/matrixStack.h"
#include "renderer/renderResources.h"
#include "renderer/sprite.h"
#include "system/system.h"

namespace qelRender {

// Materials, lens flares, sprites and the passes join here as they arrive.
void Init() {
    g_pMatrixStack->Init();
    g_pRenderResources->Init();
    g_materialManager.Init();  // the built-in materials name built-in textures
    qelSprite::Init();
    qelLensFlares::LoadAll();
}

void Shutdown() {
    g_pSystem->Printf("Shutting down renderer\n");
    qelLensFlares::FreeAll();
    qelSprite::FreeAll();
    g_materialManager.Shutdown();
    g_pRenderResources->Shutdown();
}
void DrawBrightness() {}

}  // namespace qelRender

namespace qelRenderTargetCache {

void PurgeTextures() {}
void PurgeRenderTargets() {}

}  // namespace qelRenderTargetCache

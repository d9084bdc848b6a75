#include "renderer/render.h"

#include "renderer/matrixStack.h"

namespace qelRender {

// The resources, materials and passes join here as they arrive.
void Init() { g_pMatrixStack->Init(); }
void Shutdown() {}
void DrawBrightness() {}

}  // namespace qelRender

namespace qelRenderTargetCache {

void PurgeTextures() {}
void PurgeRenderTargets() {}

}  // namespace qelRenderTargetCache

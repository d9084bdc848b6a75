#include "renderer/render.h"

// Nothing to draw with yet: the front end has no resources to make or free.
namespace qelRender {

void Init() {}
void InitUniformBlocks() {}
void Shutdown() {}
void DrawBrightness() {}

}  // namespace qelRender

namespace qelRenderTargetCache {

void PurgeTextures() {}
void PurgeRenderTargets() {}

}  // namespace qelRenderTargetCache

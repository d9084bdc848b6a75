#pragma once
// The renderer front end's hooks into start-up, the frame and shutdown.

namespace qelRender {

void Init();
void InitUniformBlocks();
void Shutdown();
void DrawBrightness();

}  // namespace qelRender

namespace qelRenderTargetCache {

void PurgeTextures();
void PurgeRenderTargets();

}  // namespace qelRenderTargetCache

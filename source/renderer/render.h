#pragma once
// The renderer front end's hooks into start-up, the frame and shutdown.

class qelCvar;
extern qelCvar g_showintromovie;
extern qelCvar r_brightness;

namespace qelRender {

// Brings the renderer's services up; the game's start runs it.
void Init();
// Creates the global uniform blocks and binds the default shader; run once,
// right after the rendering interface is up.
void InitUniformBlocks();
void Shutdown();
// Makes the GPU objects again in place; definitions are kept.
void Restart();
// Ages the render-target cache's idle textures, then its idle targets.
void PurgeRenderTargetCache();
// Multiplies the whole window by the brightness setting.
void DrawBrightness();

}  // namespace qelRender

#pragma once
// The renderer front end's hooks into start-up, the frame and shutdown.

class qelCvar;
extern qelCvar g_showintromovie;

namespace qelRender {

// Brings the renderer's services up; the game's start runs it.
void Init();
// Creates the global uniform blocks and binds the default shader; run once,
// right after the rendering interface is up.
void InitUniformBlocks();
void Shutdown();
void DrawBrightness();

}  // namespace qelRender

#include "renderer/render.h"

#include "core/cvar.h"
#include "movie/moviePlayer.h"
#include "renderer/matrixStack.h"
#include "renderer/renderResources.h"
#include "system/system.h"

qelCvar g_showintromovie("g_showintromovie", "1", "Play intro movies on startup", CVF_SAVED | CVF_BOOL, 0.0f, 1.0f);

namespace qelRender {

namespace {

void PlayIntroMovie() {
    if (g_pSystem->CheckParam("-skipintromovies") || !g_showintromovie.GetBool()) return;
    g_pMoviePlayer->Play("movies/Ostrand.avi");
}

}  // namespace

// Materials, lens flares, sprites and the passes join here as they arrive.
void Init() {
    g_pMatrixStack->Init();
    g_pRenderResources->Init();
    PlayIntroMovie();
}

void Shutdown() {
    g_pSystem->Printf("Shutting down renderer\n");
    g_pRenderResources->Shutdown();
}
void DrawBrightness() {}

}  // namespace qelRender

namespace qelRenderTargetCache {

void PurgeTextures() {}
void PurgeRenderTargets() {}

}  // namespace qelRenderTargetCache

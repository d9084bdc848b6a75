#include "renderer/render.h"

#include "core/cvar.h"
#include "movie/moviePlayer.h"
#include "renderer/lensFlares.h"
#include "renderer/material.h"
#include "renderer/matrixStack.h"
#include "renderer/renderResources.h"
#include "renderer/sprite.h"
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
    g_materialManager.Init();  // the built-in materials name built-in textures
    qelSprite::Init();
    qelLensFlares::LoadAll();
    PlayIntroMovie();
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

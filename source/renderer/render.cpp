#include "renderer/render.h"

#include <algorithm>

#include "core/cvar.h"
#include "movie/moviePlayer.h"
#include "renderer/draw2D.h"
#include "renderer/lensFlares.h"
#include "renderer/material.h"
#include "renderer/matrixStack.h"
#include "renderer/postprocess/postProcess.h"
#include "renderer/renderFont.h"
#include "renderer/renderGame.h"
#include "renderer/renderResources.h"
#include "renderer/renderTargetCache.h"
#include "renderer/scene/renderScene.h"
#include "renderer/sprite.h"
#include "rhi/rhi.h"
#include "system/system.h"

qelCvar g_showintromovie("g_showintromovie", "1", "Play intro movies on startup", CVF_SAVED | CVF_BOOL, 0.0f, 1.0f);
qelCvar r_brightness("r_brightness", "0.0", "Applies overall display brightness", CVF_SAVED | CVF_FLOAT, 0.0f, 2.0f);

namespace qelRender {

namespace {

void PlayIntroMovie() {
    if (g_pSystem->CheckParam("-skipintromovies") > 0 || !g_showintromovie.GetBool()) return;
    g_pMoviePlayer->Play("movies/Ostrand.avi");
}

void DrawBrightnessQuad(float level) {
    const auto grey = static_cast<uint8>(static_cast<int32>(std::min(level, 1.0f) * 255.0f));
    Draw_FullScreenQuad({grey, grey, grey, 255});
}

}  // namespace

// Materials name built-in textures, lens flares load materials and the
// default sprite uses the default texture, so the registry comes first; the
// movie plays before the loading picture is shown.
void Init() {
    g_pMatrixStack->Init();
    PlayIntroMovie();
    g_pRenderGame->DrawLoadingScreen();
    g_pRenderResources->Init();
    g_materialManager.Init();
    qelLensFlares::LoadAll();
    qelSprite::Init();
    g_pRenderPostProcess->Init();
}

void Shutdown() {
    g_pSystem->Printf("Shutting down renderer\n");
    g_pRenderGame->ReleaseLoadingScreen();
    // The scene's lists and targets go while the device that made them lives.
    g_pRenderScene->Shutdown();
    g_pRenderScene->FreeTargets();
    g_pRenderPostProcess->Shutdown();
    qelRenderTargetCache::Clear();
    qelLensFlares::FreeAll();
    qelSprite::FreeAll();
    // Fonts hold their textures: they go before the registry does.
    qelFont::Clear();
    g_materialManager.Shutdown();
    g_pRenderResources->Shutdown();
}

// Definitions survive: only the GPU objects are made again.
void Restart() {
    g_pSystem->Printf("Restarting renderer\n");
    g_pMatrixStack->Init();
    g_pRenderResources->Restart();
    g_pRenderPostProcess->Reload();
}

void PurgeRenderTargetCache() { qelRenderTargetCache::Purge(); }

// Blending by the destination colour and one turns a grey quad g into a
// multiplication of the frame by (1 + g); a level above 1 takes a second quad.
void DrawBrightness() {
    qelRHIState* state = qelRHI::cState;
    // Sessions without a rendering interface draw nothing.
    if (!state || !qelRHI::cShaderManager) return;
    const float level = std::clamp(r_brightness.GetFloat(), 0.0f, 2.0f);
    Draw_BindWhite();
    // Whatever program the last pass left bound would shade the quad.
    qelRHI::cShaderManager->BindDefaultShader();
    state->SetBlend(true);
    state->SetBlendFunc(RBF_COLOR, RBF_ONE, RBF_COLOR, RBF_ONE);
    DrawBrightnessQuad(level);
    if (level > 1.0f) DrawBrightnessQuad(level - 1.0f);
    state->SetBlendFunc(RBF_SRC_ALPHA, RBF_ONE_MINUS_SRC_ALPHA, RBF_SRC_ALPHA, RBF_ONE_MINUS_SRC_ALPHA);
    state->SetDepthMask(1);
}

}  // namespace qelRender

/*
 * Fades the level's last picture to blue between two levels. Start resets the progress and
 * captures the window, Tick raises the progress and finally requests the next level, and Draw lays
 * blue over the captured picture at that opacity. Stop leaves the window blue, starts the matching
 * flash and drops the picture.
 */
#include "game/screens/warpScreen.h"

#include "core/cvar.h"
#include "game/hud/hud.h"
#include "game/soundShaders/soundShader.h"
#include "renderer/batchedVertices.h"
#include "renderer/draw2D.h"
#include "renderer/renderTargetCache.h"
#include "renderer/scene/renderScene.h"
#include "rhi/rhi.h"
#include "rhi/rhiShaderManager.h"
#include "rhi/rhiState.h"

qelCvar g_fastwarp("g_fastwarp", "0", "Fast warp between levels", CVF_BOOL | CVF_SAVED, 0.0f, 1.0f);

namespace {

// Colour, depth and stencil.
constexpr uint32 CLEAR_ALL = 7;
float s_progress = 0.0f;

// The picture the level left in the window, kept for Draw to tint.
void TakeLastFrame() {
    // A reference to the scene's own pointer, so the assignment below stores the target there for
    // Draw and Stop.
    qelRefCountPtr<qelRHIRenderTarget>& lastFrame = g_pRenderScene->m_lastFrame;
    // A picture already held is kept, and without a render state none can be taken.
    if (lastFrame.IsValid() || !qelRHI::cState) return;
    int32 width = 0;
    int32 height = 0;
    g_pSystem->GetWindowSize(width, height);
    if (width <= 0 || height <= 0) return;
    lastFrame = qelRenderTargetCache::GetRenderTarget(width, height, RBB_COLOR);
    lastFrame->AttachColor(0, qelRenderTargetCache::GetTexture(lastFrame.Get(), RTPF_RGBA8, RTDF_RGBA, RTF_LINEAR),
                           RTPF_RGBA8, 0);
    // Copied during Start, before this screen's first Draw paints over the window.
    lastFrame->Blit(nullptr, 0, 0, RBB_COLOR);
}

}  // namespace

float qelWarpScreen::Progress() { return s_progress; }

void qelWarpScreen::ResetProgress() { s_progress = 0.0f; }

void qelWarpScreen::Start() {
    ResetProgress();
    g_pSoundShaderManager->PlaySoundByName(WARP_SOUND, 1.0f, nullptr, qelVec3{0.0f, 0.0f, 0.0f}, false, false,
                                           false);
    TakeLastFrame();
}

void qelWarpScreen::Tick() {
    s_progress += STEP;
    // About 60 steps reach the end. Setting the value to exactly 1 matters to Draw: one step
    // beyond, 1.0167 * 255 is about 259 and does not fit in a uint8.
    if (s_progress > 1.0f || g_fastwarp.GetInt() != 0) {
        s_progress = 1.0f;
        qelGame::cLocal->m_pendingGameState = GAMESTATE_STARTGAME;
    }
}

void qelWarpScreen::Draw() {
    qelRHI::cShaderManager->BindDefaultShader();
    qelRHI::cState->SetBlend(true);
    qelRHI::cState->SetBlendFunc(RBF_SRC_ALPHA, RBF_ONE_MINUS_SRC_ALPHA, RBF_ZERO, RBF_ZERO);
    const qelRHIRenderTarget* lastFrame = g_pRenderScene->m_lastFrame.Get();
    // With no captured picture only the blue is drawn.
    if (lastFrame && lastFrame->m_colorTextures[0].IsValid()) {
        qelRHI::cState->BindTexture(lastFrame->m_colorTextures[0].Get());
        Draw_FullScreenQuad(qelColor4b{255, 255, 255, 255});
    }
    Draw_BindWhite();
    // The opacity follows the progress: 0.5 gives 127, 1 gives 255.
    Draw_FullScreenQuad(qelColor4b{0, 0, 255, static_cast<uint8>(s_progress * 255.0f)});
    g_batchedVertices.DrawTriangles();
}

void qelWarpScreen::Stop() {
    // Stop runs before the game starts the next map, so the window is already blue when that work
    // begins.
    qelRHI::cState->SetClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    qelRHI::cState->Clear(CLEAR_ALL);
    g_pHud->FlashToAll(qelColor4b{0, 0, 255, 255}, 0, 0, FLASH_FADE_SPEED);
    // The next warp keeps the picture of its own level.
    g_pRenderScene->m_lastFrame = nullptr;
}

/*
 * Drives a warp between levels: a full-screen blue quad grows opaque as a progress value climbs
 * from 0 to 1, then the start-game state is requested. Starting zeroes the progress, ticking
 * advances it, drawing reads it as alpha, and stopping clears to the same blue and starts a HUD
 * flash. The progress is one file-level value, shared by every instance.
 */
#include "game/warpScreen.h"

#include "core/cvar.h"
#include "game/hud/hud.h"
#include "game/soundShader.h"
#include "renderer/batchedVertices.h"
#include "renderer/draw2D.h"
#include "rhi/rhi.h"
#include "rhi/rhiShaderManager.h"
#include "rhi/rhiState.h"

qelCvar g_fastwarp("g_fastwarp", "0", "Fast warp between levels", CVF_BOOL | CVF_SAVED, 0.0f, 1.0f);

namespace {

// Colour, depth and stencil.
constexpr uint32 CLEAR_ALL = 7;
float s_progress = 0.0f;

}  // namespace

float qelWarpScreen::Progress() { return s_progress; }

void qelWarpScreen::ResetProgress() { s_progress = 0.0f; }

void qelWarpScreen::Start() {
    ResetProgress();
    g_pSoundShaderManager->PlaySoundByName(WARP_SOUND, 1.0f, nullptr, qelVec3{0.0f, 0.0f, 0.0f}, false, false,
                                           false);
}

void qelWarpScreen::Tick() {
    s_progress += STEP;
    if (s_progress > 1.0f || g_fastwarp.GetInt() != 0) {
        // Drawing scales this by 255 into a byte, so an overshoot past 1 must not stay: 0.5 gives
        // alpha 127, 1 gives 255.
        s_progress = 1.0f;
        qelGame::cLocal->m_pendingGameState = GAMESTATE_STARTGAME;
    }
}

// Until the scene keeps its last frame, the blue covers what the window
// last showed.
void qelWarpScreen::Draw() {
    qelRHI::cShaderManager->BindDefaultShader();
    qelRHI::cState->SetBlend(true);
    qelRHI::cState->SetBlendFunc(RBF_SRC_ALPHA, RBF_ONE_MINUS_SRC_ALPHA, RBF_ZERO, RBF_ZERO);
    Draw_FullScreenQuad(qelColor4b{0, 0, 255, static_cast<uint8>(s_progress * 255.0f)});
    g_batchedVertices.DrawTriangles();
}

void qelWarpScreen::Stop() {
    qelRHI::cState->SetClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    qelRHI::cState->Clear(CLEAR_ALL);
    g_pHud->FlashToAll(qelColor4b{0, 0, 255, 255}, 0, 0, FLASH_FADE_SPEED);
}

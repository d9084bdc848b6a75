/*
 * Shows the waiting picture of a network join and lets the player cancel it. Start loads the
 * picture and font into file-level variables, which Draw uses each frame, with the text drawn last
 * so that it lies on top. Tick only requests the title screen; the game object makes the switch on
 * a later tick, calling Stop first.
 */
#include "game/screens/networkScreen.h"

#include "core/session.h"
#include "framework/refCount.h"
#include "game/menu/menuCommands.h"
#include "game/screens/titleScreen.h"
#include "network/network.h"
#include "renderer/canvas.h"
#include "renderer/draw2D.h"
#include "renderer/renderFont.h"
#include "renderer/renderResources.h"
#include "renderer/texture.h"
#include "rhi/rhi.h"
#include "rhi/rhiShaderManager.h"
#include "rhi/rhiState.h"
#include "system/music.h"
#include "system/system.h"

namespace {

constexpr float CANVAS_WIDTH = 640.0f;
constexpr float CANVAS_HEIGHT = 480.0f;
constexpr float PICTURE_CANVAS_WIDTH = 1920.0f;
constexpr float PICTURE_CANVAS_HEIGHT = 1440.0f;
constexpr float PROMPT_RISE = 64.0f;
constexpr float PROMPT_SCALE = 2.0f;
// Colour, depth and stencil.
constexpr uint32 CLEAR_ALL = 7;

// Kept outside the screen object, which the game deletes at each loop switch, so the picture
// survives it.
qelRefCountPtr<qelTexture> s_background;
qelFont* s_pFont = nullptr;

void DrawConnecting() {
    float width = 0.0f;
    float height = 0.0f;
    Draw_WindowSize(width, height);
    // From here on units are window pixels, not canvas units: in a window 1080 high the text sits
    // at y = 1016.
    Draw_SetOrtho2D(0.0f, 0.0f, width, height);
    if (!s_pFont || !s_pFont->m_bLoaded) return;
    const auto alpha = static_cast<uint8>(Title_PulseAlpha(g_pSession ? g_pSession->m_time : 0));
    const qelColor4b white{255, 255, 255, alpha};
    const qelColor4b shadow{0, 0, 0, alpha};
    qelFont::DrawStringShadowed(s_pFont, "Connecting...", width / 2.0f, height - PROMPT_RISE, PROMPT_SCALE, true, 1.0f,
                                1.0f, white, white, shadow, shadow);
}

}  // namespace

// The second modulo keeps a negative second in range: -1 gives -1, then 2, then index 2.
const char* qelNetworkScreen::BackgroundFor(int32 second) { return BACKGROUNDS[((second % 3) + 3) % 3]; }

void qelNetworkScreen::Start() {
    qelDateRecord date = {};
    g_pSystem->GetDateString(date);
    qelTexture* picture = g_pRenderResources->LoadTextureFromFile(BackgroundFor(date.seconds), RTW_CLAMP, RTF_NEAREST);
    // If loading yields null, the old picture is dropped and Draw leaves the picture out.
    if (s_background.Get() != picture) s_background = picture;
    s_pFont = qelFont::Get("bigfont");
    qelGame::cLocal->PlayMusic(MUSIC_ID);
    // The game skips the loop's Tick while paused, so a leftover pause would keep the cancel key
    // from being seen.
    qelGame::cLocal->m_bPaused = 0;
}

void qelNetworkScreen::Stop() {
    Title_GiveFocusToGame();
    g_pMusic->Stop();
}

void qelNetworkScreen::Tick() {
    // Without a network object there is nothing to shut down, and the key is ignored.
    if (!(qelGame::cLocal->m_menuCommands & MENU_ACTIVATE) || !g_pNetwork) return;
    g_pSystem->Printf("Connection cancelled\n");
    g_pNetwork->Shutdown();
    qelGame::cLocal->m_pendingGameState = GAMESTATE_TITLE;
}

void qelNetworkScreen::Draw() {
    Draw_SetVirtualCanvas(false, CANVAS_WIDTH, CANVAS_HEIGHT);
    qelRHI::cShaderManager->BindDefaultShader();
    qelRHI::cState->SetBlend(true);
    qelRHI::cState->SetBlendFunc(RBF_SRC_ALPHA, RBF_ONE_MINUS_SRC_ALPHA, RBF_ZERO, RBF_ZERO);
    qelRHI::cState->Clear(CLEAR_ALL);
    Draw_SetVirtualCanvas(false, PICTURE_CANVAS_WIDTH, PICTURE_CANVAS_HEIGHT);
    if (s_background.IsValid()) {
        Draw_Texture(s_background.Get(), 0.0f, 0.0f, qelColor4b{255, 255, 255, 255}, 0.0f, 0.0f);
    }
    DrawConnecting();
}

const qelTexture* qelNetworkScreen::Background() { return s_background.Get(); }

void qelNetworkScreen::ReleaseBackground() { s_background.Release(); }

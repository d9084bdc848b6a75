/*
 * Runs the title screen as a small state machine over file-level variables: start delay, black
 * fade, logo opacity and whether the prompt is hidden by a menu. Start resets them, Tick moves
 * them and opens the main menu, and Draw only reads them. Because they live outside the screen
 * object, which is deleted at a loop switch, Start must reset each one on every visit. The pulse
 * and focus helpers at file scope also serve the network screen.
 */
#include "game/screens/titleScreen.h"

#include <algorithm>
#include <cmath>

#include "core/session.h"
#include "framework/refCount.h"
#include "game/cinema/cinemaPlayer.h"
#include "game/menu/uiMenuManager.h"
#include "game/menu/menuCommands.h"
#include "game/menu/uiSaveMenus.h"
#include "renderer/canvas.h"
#include "renderer/draw2D.h"
#include "renderer/renderFont.h"
#include "renderer/renderResources.h"
#include "renderer/texture.h"
#include "rhi/rhi.h"
#include "rhi/rhiShaderManager.h"
#include "rhi/rhiState.h"
#include "system/input.h"

namespace {

constexpr float CANVAS_WIDTH = 640.0f;
constexpr float CANVAS_HEIGHT = 480.0f;
constexpr float PROMPT_RISE = 128.0f;
constexpr float PROMPT_SCALE = 2.0f;
// The rises are measured in window pixels up from the bottom edge, not in canvas units.
constexpr float LEGAL_FIRST_RISE = 48.0f;
constexpr float LEGAL_SECOND_RISE = 32.0f;
constexpr const char* LEGAL_FIRST = "An independent game built on its own engine.";
constexpr const char* LEGAL_SECOND = "All pictures, sounds and texts are generated for it.";

// Held from the first Start to the program's end, whatever loop runs.
qelRefCountPtr<qelTexture> s_logo;
qelRefCountPtr<qelTexture> s_background;
qelFont* s_pFont = nullptr;
float s_startDelay = 0.0f;
float s_fade = 0.0f;
float s_logoAlpha = 0.0f;
bool s_bMenuOpen = false;

// Skips the assignment when the same texture is already held, as on a second visit to the title.
void Store(qelRefCountPtr<qelTexture>& reference, qelTexture* texture) {
    if (reference.Get() != texture) reference = texture;
}

// Converting a float outside 0..255 to uint8 is undefined, so it is clamped first: 300 gives 255,
// and 127.5 is cut to 127.
uint8 Byte(float value) { return static_cast<uint8>(std::clamp(value, 0.0f, 255.0f)); }

// Expects a non-null s_pFont, which Draw checks. It leaves the projection in window pixels, so
// canvas drawing has to come before it.
void DrawPrompt() {
    float width = 0.0f;
    float height = 0.0f;
    Draw_WindowSize(width, height);
    Draw_SetOrtho2D(0.0f, 0.0f, width, height);
    // This return also leaves out the two legal lines, although they use another font.
    if (!s_pFont->m_bLoaded) return;
    const uint8 pulse = Byte(Title_PulseAlpha(g_pSession ? g_pSession->m_time : 0));
    const qelColor4b white{255, 255, 255, pulse};
    const qelColor4b shadow{0, 0, 0, pulse};
    qelFont::DrawStringShadowed(s_pFont, "Press Enter", width / 2.0f, height - PROMPT_RISE, PROMPT_SCALE, true, 1.0f,
                                1.0f, white, white, shadow, shadow);
    qelFont* console = qelFont::Get("confont");
    const qelColor4b plain{255, 255, 255, 255};
    qelFont::DrawStringColor(console, LEGAL_FIRST, width / 2.0f, height - LEGAL_FIRST_RISE, 1.0f, true, plain);
    qelFont::DrawStringColor(console, LEGAL_SECOND, width / 2.0f, height - LEGAL_SECOND_RISE, 1.0f, true, plain);
}

}  // namespace

// One pulse lasts 2 * pi * 200, about 1257 milliseconds: 255 at time 0, close to 0 at 628, then up
// again. With no session the callers pass 0, which gives a fully opaque prompt.
float Title_PulseAlpha(int32 milliseconds) {
    return (std::cos(static_cast<float>(milliseconds) / 200.0f) * 0.5f + 0.5f) * 255.0f;
}

void Title_GiveFocusToGame() {
    // Either object may be missing, and each is handled on its own.
    if (g_pInput) g_pInput->m_bGrabMouse = true;
    if (g_pSession) g_pSession->m_bUIActive = false;
}

void qelTitleScreen::Start() {
    Store(s_logo, g_pRenderResources->LoadTextureFromFile(LOGO_TEXTURE, RTW_CLAMP, RTF_LINEAR));
    Store(s_background, g_pRenderResources->LoadTextureFromFile(BACKGROUND_TEXTURE, RTW_CLAMP, RTF_LINEAR));
    s_pFont = qelFont::Get("bigfont");
    qelGame::cLocal->PlayMusic(MUSIC_ID);
    s_fade = 1.0f;
    s_logoAlpha = 1.0f;
    s_startDelay = 0.0f;
    s_bMenuOpen = false;
    // A paused game does not call the loop's Tick, so the delay and the fade would never advance.
    qelGame::cLocal->m_bPaused = 0;
    g_pCinemaPlayer->StopCinema();
    // A load that ended here, refused with no level to go back to, says why.
    UILoad_ShowRefusedLoad();
}

void qelTitleScreen::Stop() { Title_GiveFocusToGame(); }

void qelTitleScreen::Tick() {
    // At 1/60 second per tick this holds for about 30 ticks. The early return also keeps the
    // screen fully black, and a button pressed meanwhile is lost because the game clears
    // m_menuCommands each tick.
    if (s_startDelay < START_DELAY) {
        s_startDelay += TICK_SECONDS;
        return;
    }
    // Reaches 0 about 60 ticks after the delay ends.
    s_fade = std::max(0.0f, s_fade - FADE_STEP);
    if (g_pMenuManager->IsActive()) {
        s_logoAlpha = std::max(0.0f, s_logoAlpha - LOGO_STEP);
    } else {
        // No menu is up any more, so the prompt returns while the logo takes about 30 ticks to
        // come back from 0.
        s_bMenuOpen = false;
        s_logoAlpha = std::min(1.0f, s_logoAlpha + LOGO_STEP);
    }
    if (qelGame::cLocal->m_menuCommands & (MENU_SELECT | MENU_ACTIVATE)) {
        // Set after the check above, so the prompt goes at once. If the menu does not become
        // active, the next tick clears the flag again.
        s_bMenuOpen = true;
        g_pMenuManager->Open(MAIN_MENU);
    }
}

void qelTitleScreen::Draw() {
    Draw_SetVirtualCanvas(false, CANVAS_WIDTH, CANVAS_HEIGHT);
    qelRHI::cShaderManager->BindDefaultShader();
    qelRHI::cState->SetBlend(true);
    qelRHI::cState->SetBlendFunc(RBF_SRC_ALPHA, RBF_ONE_MINUS_SRC_ALPHA, RBF_ZERO, RBF_ZERO);
    if (s_background.IsValid()) {
        Draw_TextureFillWindow(s_background.Get(), 0.0f, 0.0f, CANVAS_WIDTH, CANVAS_HEIGHT,
                               qelColor4b{120, 120, 120, 255});
    }
    if (s_logoAlpha > 0.0f && s_logo.IsValid()) {
        const float width = static_cast<float>(s_logo->m_pictureWidth);
        const float height = static_cast<float>(s_logo->m_pictureHeight);
        // Makes one canvas unit one logo pixel, so the logo drawn at its own size covers the
        // canvas.
        Draw_SetVirtualCanvas(false, width, height);
        Draw_Texture(s_logo.Get(), 0.0f, 0.0f, qelColor4b{255, 255, 255, Byte(s_logoAlpha * 255.0f)}, width, height);
    }
    if (!s_bMenuOpen && s_pFont) DrawPrompt();
    // Drawn last so that the black also covers the logo and the prompt.
    if (s_fade > 0.0f) Draw_ScreenFade(s_fade);
}

float qelTitleScreen::FadeLevel() { return s_fade; }
float qelTitleScreen::LogoAlpha() { return s_logoAlpha; }
bool qelTitleScreen::MenuOpen() { return s_bMenuOpen; }
const qelTexture* qelTitleScreen::Logo() { return s_logo.Get(); }
const qelTexture* qelTitleScreen::Background() { return s_background.Get(); }

// Draw tests both references before using them, so it can still run afterwards without the
// pictures.
void qelTitleScreen::ReleaseTextures() {
    s_logo.Release();
    s_background.Release();
}

// The HUD's frame: per active local view its widgets and centred message
// lines inside the view's viewport, then over the whole window the bars,
// the obituaries, the message log and the connection warning.

#include <cmath>

#include "game/cinema/cinemaPlayer.h"
#include "game/hud/hudDrawSupport.h"
#include "game/hud/hudWidgets.h"
#include "game/hud/sorvanHud.h"
#include "game/gameModes/gameMode.h"
#include "game/player/player.h"
#include "game/player/puppet.h"
#include "network/network.h"
#include "renderer/canvas.h"
#include "renderer/renderFont.h"
#include "renderer/renderResources.h"
#include "rhi/rhi.h"

namespace {

constexpr float CANVAS_WIDTH = 640.0f;
constexpr float CANVAS_HEIGHT = 480.0f;
constexpr float MESSAGE_X = 320.0f;
constexpr float MESSAGE_Y = 320.0f;
constexpr float MESSAGE_SPACING = 20.0f;
constexpr float OBITUARY_RIGHT = 632.0f;
constexpr float OBITUARY_GAP = 5.0f;
constexpr float LOG_X = 8.0f;
// Between the log's rows and the match clock.
constexpr float LOG_CLOCK_GAP = 8.0f;
constexpr float TOP_Y = 8.0f;
constexpr float BAR_Y = 32.0f;
constexpr int32 BAR_FILL_ALPHA = 240;
constexpr float BAR_INSET = 4.0f;
constexpr const char* CONNECTION_WARNING = "Connection Interrupted!";
constexpr const char* NO_WEAPON = "--";

// The HUD sets up the 2D state it draws with, whatever the scene left: no
// culling (the canvas's downward y turns its quads), no stencil, depth or
// scissor test, alpha blending, texture unit 0.
void BeginCanvas() {
    Draw_SetVirtualCanvas(false, CANVAS_WIDTH, CANVAS_HEIGHT);
    qelRHI::cShaderManager->BindDefaultShader();
    qelRHI::cState->SetCull(false);
    qelRHI::cState->SetStencil(false);
    qelRHI::cState->SetActiveTextureUnit(0);
    qelRHI::cState->SetColorMask(1);
    qelRHI::cState->SetDepthTest(false);
    qelRHI::cState->SetScissor(false);
    qelRHI::cState->SetBlend(true);
    qelRHI::cState->SetBlendFunc(RBF_SRC_ALPHA, RBF_ONE_MINUS_SRC_ALPHA, RBF_ZERO, RBF_ZERO);
}

}  // namespace

using namespace hudDraw;

void qelSorvanHud::Draw() {
    if (g_pCinemaPlayer->Playing() || m_bHidden || hud_show.GetInt() <= 0) return;
    const int32 opacity = hud_opacity.GetInt();
    m_opacity = static_cast<uint8>(opacity < 0 ? 0 : (opacity > 255 ? 255 : opacity));
    for (int32 i = 0; i < MAX_LOCALPLAYERS; i++) {
        if (ViewActive(i) && m_views[i].player) DrawView(i);
    }
    qelRHI::cState->SetViewport2();
    BeginCanvas();
    DrawBars();
    DrawObituaries();
    DrawLog();
    if (!g_pNetwork->IsHostResponsive()) DrawConnectionWarning();
}

void qelSorvanHud::DrawView(int32 localIndex) {
    const playerViewport_t& viewport = m_views[localIndex].player->m_viewport;
    qelRHI::cState->SetViewport(viewport.x, viewport.y, viewport.width, viewport.height);
    BeginCanvas();
    // Each of these sets up a canvas of its own; the widgets and the lines
    // after them are laid out on the virtual one again.
    DrawTintAndFlash(localIndex);
    DrawObjectiveMarkers(localIndex);
    DrawWeaponWheel(localIndex);
    DrawCrosshair(localIndex);
    DrawPlayerNames(localIndex);
    BeginCanvas();
    for (qelSharedPtr<qelHudWidget>& widget : m_views[localIndex].widgets) {
        if (widget.Get()) widget->Draw();
    }
    DrawStatusLines(localIndex);
    if (ScoreboardShown(localIndex)) DrawScoreboard(*m_views[localIndex].player);
    DrawMessageLines(m_viewStates[localIndex]);
}

// In a network mode: while the player lies dead (not spectating), while the
// scoreboard key is held, or during the intermission.
bool qelSorvanHud::ScoreboardShown(int32 localIndex) const {
    if (Game().GameMode() == 0) return false;
    const qelPuppet* puppet = m_views[localIndex].player->Puppet();
    const bool deadInPlay = puppet && (puppet->Flags & AF_DEAD) && !(puppet->PlayerFlags & PF_RESPAWNWAIT);
    qelGameMode* mode = Game().m_pGameModeObject.Get();
    return deadInPlay || m_viewStates[localIndex].scoreboardKey || (mode && mode->InIntermission());
}

void qelSorvanHud::DrawMessageLines(const hudViewState_t& state) {
    if (!Loaded(m_pBigFont)) return;
    for (int32 i = 0; i < hudViewState_t::NUM_MESSAGES; i++) {
        const int32 slot = ((state.nextMessage - i - 1) % hudViewState_t::NUM_MESSAGES + hudViewState_t::NUM_MESSAGES) %
                           hudViewState_t::NUM_MESSAGES;
        const hudMessage_t& message = state.messages[slot];
        if (message.state == hudMessage_t::FREE) break;
        DrawGradientText(m_pBigFont, message.text.c_str(), MESSAGE_X, MESSAGE_Y + MESSAGE_SPACING * i, message.scale,
                         static_cast<uint8>(message.alpha));
    }
}

void qelSorvanHud::DrawBars() {
    qelTexture* frame = m_pBarFrame.Get();
    if (!frame) return;
    const float width = PictureWidth(frame);
    const float height = PictureHeight(frame);
    for (int32 i = 0; i < MAXBARS; i++) {
        const hudBar_t& bar = m_bars[i];
        if (!bar.visible) continue;
        const int32 alpha = static_cast<int32>(bar.fade * 255.0f);
        const float x = CANVAS_WIDTH / 2.0f - width / 4.0f;
        const float y = BAR_Y + static_cast<float>(i) * height / 2.0f;
        if (alpha >= BAR_FILL_ALPHA) {
            float fraction = bar.maximum != 0 ? static_cast<float>(bar.shown) / static_cast<float>(bar.maximum) : 0.0f;
            fraction = fraction < 0.0f ? 0.0f : (fraction > 1.0f ? 1.0f : fraction);
            const qelColor4b fill{bar.color.r, bar.color.g, bar.color.b, static_cast<uint8>(alpha)};
            Draw_Texture(WhiteTexture(), x + BAR_INSET, y + BAR_INSET, fill, fraction * width / 2.0f - 2.0f * BAR_INSET,
                         height / 2.0f - 2.0f * BAR_INSET);
        }
        Draw_Texture(frame, x, y, qelColor4b{255, 255, 255, static_cast<uint8>(alpha)}, width / 2.0f, height / 2.0f);
    }
}

void qelSorvanHud::DrawObituaries() {
    qelFont* font = m_pTrueTypeFont;
    if (!Loaded(font)) return;
    const float lineHeight = qelFont::StringHeight(font, "A", SMALL_TEXT) * font->m_scale;
    float y = TOP_Y;
    for (int32 i = 0; i < NUM_OBITUARIES; i++) {
        const hudObituary_t& obituary = m_obituaries[((m_nextObituary - i - 1) % NUM_OBITUARIES + NUM_OBITUARIES) %
                                                     NUM_OBITUARIES];
        if (obituary.state == 0) break;
        DrawObituary(font, obituary, y, lineHeight);
        y += lineHeight;
    }
}

// Right to left: the victim ending at the right margin, the weapon's icon
// and the killer. The line keeps to the right of where the match clock
// stands: two names too long for it share the room, each cut to its share
// (a name shorter than half leaves the rest to the other).
void qelSorvanHud::DrawObituary(qelFont* font, const hudObituary_t& obituary, float y, float lineHeight) {
    // A means of death that names no weapon (none, or a peer's number past
    // the weapon list) shows as none.
    const bool weapon = obituary.means >= 0 && obituary.means < static_cast<int32>(m_weaponIcons.Length());
    qelTexture* icon = weapon ? m_weaponIcons[static_cast<uint32>(obituary.means)].Get() : nullptr;
    if (weapon && !icon) icon = DefaultTexture();
    const float middle = icon ? lineHeight * PictureWidth(icon) / PictureHeight(icon)
                              : DrawnWidth(font, NO_WEAPON, SMALL_TEXT, SHADOW);
    const float room = OBITUARY_RIGHT - KillLineLeft() - 2.0f * OBITUARY_GAP - middle;
    const float half = room / 2.0f;
    const float killerWidth = DrawnWidth(font, obituary.killer.c_str(), SMALL_TEXT, SHADOW);
    const float victimWidth = DrawnWidth(font, obituary.victim.c_str(), SMALL_TEXT, SHADOW);
    const qelStr killer = FittedName(font, obituary.killer.c_str(), SMALL_TEXT, SHADOW, room - std::fmin(victimWidth, half));
    const qelStr victim = FittedName(font, obituary.victim.c_str(), SMALL_TEXT, SHADOW, room - std::fmin(killerWidth, half));
    float x = OBITUARY_RIGHT - DrawnWidth(font, victim.c_str(), SMALL_TEXT, SHADOW);
    DrawTintedText(font, victim.c_str(), x, y, false, obituary.color);
    x -= OBITUARY_GAP + middle;
    if (icon) {
        Draw_Texture(icon, x, y, qelColor4b{255, 255, 255, 255}, middle, lineHeight);
    } else {
        DrawTintedText(font, NO_WEAPON, x, y, false, obituary.color);
    }
    x -= OBITUARY_GAP + DrawnWidth(font, killer.c_str(), SMALL_TEXT, SHADOW);
    DrawTintedText(font, killer.c_str(), x, y, false, obituary.color);
}

float qelSorvanHud::KillLineLeft() const {
    return CANVAS_WIDTH / 2.0f + qelHudTimerWidget::HalfWidth(m_pBigFont) + LOG_CLOCK_GAP;
}

// A timed network mode gives each view its clock at the top centre.
bool qelSorvanHud::ClockDrawn() const {
    for (int32 i = 0; i < MAX_LOCALPLAYERS; i++) {
        if (!ViewActive(i) || !m_views[i].player) continue;
        for (const qelSharedPtr<qelHudWidget>& widget : m_views[i].widgets) {
            if (widget.Get() && widget->IsMatchClock()) return true;
        }
    }
    return false;
}

// The log runs from the top left towards the match clock at the top centre
// when one is drawn, else across the canvas to the right margin: a line too
// wide for the room goes on in further rows, broken at its last space that
// fits (a word wider than the room between its characters). The canvas
// keeps its proportions in every video mode, so the room is the same in all
// of them.
float qelSorvanHud::LogRoom() const {
    if (!ClockDrawn()) return CANVAS_WIDTH - 2.0f * LOG_X;
    return CANVAS_WIDTH / 2.0f - qelHudTimerWidget::HalfWidth(m_pBigFont) - LOG_CLOCK_GAP - LOG_X;
}

void qelSorvanHud::WrapLogLine(const qelFont* font, const qelStr& text, float room, qelArray<qelStr>& rows) {
    const float scale = SMALL_TEXT * font->m_scale;
    const int32 length = text.Length();
    int32 start = 0;
    while (start < length) {
        float width = 0.0f;
        int32 end = start;
        int32 lastSpace = -1;
        for (; end < length; end++) {
            const float advance = (qelFont::CharAdvance(font, static_cast<uint8>(text[end])) + SHADOW) * scale;
            if (width + advance > room) break;
            if (text[end] == ' ') lastSpace = end;
            width += advance;
        }
        int32 next = end;
        if (end < length && lastSpace > start) {
            end = lastSpace;
            next = lastSpace + 1;
        } else if (end == start) {
            // Not even one character fits: it takes a row of its own.
            end = next = start + 1;
        }
        rows.Push(text.Substr(start, end - start));
        start = next;
        while (start < length && text[start] == ' ') start++;
    }
}

void qelSorvanHud::DrawLog() {
    qelFont* font = m_pTrueTypeFont;
    if (!Loaded(font)) return;
    const float lineHeight = qelFont::StringHeight(font, "A", SMALL_TEXT) * font->m_scale;
    const float room = LogRoom();
    float y = m_bChatActive ? DrawChatLine() : TOP_Y;
    qelArray<qelStr> rows(4);
    for (int32 i = 0; i < NUM_LOG_LINES; i++) {
        const hudLogLine_t& line = m_log[((m_nextLogLine - i - 1) % NUM_LOG_LINES + NUM_LOG_LINES) % NUM_LOG_LINES];
        if (line.state == 0 && !m_bChatActive) break;
        rows.Empty();
        WrapLogLine(font, line.text, room, rows);
        for (const qelStr& row : rows) {
            DrawTintedText(font, row.c_str(), LOG_X, y, false, line.color);
            y += lineHeight;
        }
        // An empty line still takes its row.
        if (rows.Length() == 0) y += lineHeight;
    }
}

void qelSorvanHud::DrawConnectionWarning() {
    if (!Loaded(m_pTrueTypeFont)) return;
    DrawTintedText(m_pTrueTypeFont, CONNECTION_WARNING, CANVAS_WIDTH / 2.0f, CANVAS_HEIGHT / 2.0f, true,
                   qelColor4b{255, 165, 0, 255});
}

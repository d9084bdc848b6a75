/*
 * Draws one bar for each mission objective at the point a qelHudSlide supplies. Show stores the
 * row to outline and restarts the slide, Tick moves it, and Draw passes the list's entries to
 * DrawRow while the slide is active. The list comes from the single-player game mode: the
 * constructor fetches a pointer to it once, and in another mode the pointer stays null and nothing
 * is drawn.
 */
#include "game/hud/hudObjectiveWidget.h"

#include <cmath>
#include <cstdio>

#include "core/assert.h"
#include "core/session.h"
#include "game/gameLoop.h"
#include "game/gameModes/gameMode.h"
#include "game/translation/translation.h"
#include "renderer/batchedVertices.h"
#include "renderer/canvas.h"
#include "renderer/draw2D.h"
#include "renderer/renderFont.h"
#include "renderer/renderResources.h"

namespace {

constexpr qelColor4b WHITE = {255, 255, 255, 255};
constexpr float PULSE_RATE = 0.25f;
constexpr float PULSE_DEPTH = 63.0f;
constexpr int32 PULSE_OFFSET = 64;

qelStr Translated(const qelStr& text) {
    if (!g_pTranslation) return text;
    qelStr out;
    g_pTranslation->TranslateToStr(text.c_str(), out);
    return out;
}

// The white texture leaves the line colour as it is. The lines go into the same batch as the bar's
// quad, so DrawRow draws its triangles before it calls this.
void DrawOutline(float x0, float y0, float x1, float y1, const qelColor4b& color) {
    Draw_BindWhite();
    g_batchedVertices.AddLineColor(x0, y0, 0.0f, x1, y0, 0.0f, color);
    g_batchedVertices.AddLineColor(x1, y0, 0.0f, x1, y1, 0.0f, color);
    g_batchedVertices.AddLineColor(x1, y1, 0.0f, x0, y1, 0.0f, color);
    g_batchedVertices.AddLineColor(x0, y1, 0.0f, x0, y0, 0.0f, color);
    g_batchedVertices.DrawLines();
}

}  // namespace

qelHudObjectiveWidget::qelHudObjectiveWidget()
    : m_pFont(qelFont::AllocTrueType(FONT_FILE, FONT_SIZE, true, 1)),
      m_pIncompleteIcon(g_pRenderResources->LoadTextureFromFile(INCOMPLETE_ICON, RTW_CLAMP, RTF_NEAREST)),
      m_pCompleteIcon(g_pRenderResources->LoadTextureFromFile(COMPLETE_ICON, RTW_CLAMP, RTF_NEAREST)) {
    m_slide.Setup(START_X, SLIDE_Y, END_X, SLIDE_Y, SLIDE_TICKS, HOLD_TICKS);
    qelSharedPtr<qelGameMode>& mode = qelGame::cLocal->m_pGameModeObject;
    qelAssert(mode.IsValid());
    // The kind is checked before the cast because GetMissionObjectives is called on qelGameModeSP.
    if (mode.IsValid() && mode->IsKindOf(qelGameModeSP::s_runtimeClass)) {
        m_pObjectives = static_cast<qelGameModeSP*>(mode.Get())->GetMissionObjectives();
    }
}

void qelHudObjectiveWidget::Show(int32 index) {
    m_slide.Restart();
    m_highlighted = index;
}

// The integer part's low byte: cos 1 gives 63 - 64 = 255, cos -1 gives 129.
uint8 qelHudObjectiveWidget::OutlineGrey(int32 tick) {
    // Going through int32 matters: converting a negative float straight to uint8 is undefined,
    // while int32 to uint8 wraps. A cosine of 0 gives 0 - 64 = -64, which becomes 192.
    const float wave = std::cos(static_cast<float>(tick) * PULSE_RATE) * PULSE_DEPTH;
    return static_cast<uint8>(static_cast<int32>(wave) - PULSE_OFFSET);
}

void qelHudObjectiveWidget::Draw() {
    if (!m_slide.active || !m_pObjectives) return;
    for (uint32 i = 0; i < m_pObjectives->Length(); i++) DrawRow((*m_pObjectives)[i], static_cast<int32>(i));
}

void qelHudObjectiveWidget::DrawRow(const qelMissionObjective& objective, int32 row) {
    const float x = m_slide.x;
    // With the slide at y 128, row 0 lands at 128 - 4 = 124 and row 2 at 156.
    const float r = m_slide.y + ROW_SPACING * static_cast<float>(row) - ROW_RAISE;
    const bool loaded = m_pFont && m_pFont->m_bLoaded;
    const qelStr title = Translated(objective.title);
    // Without a loaded font the bar has no height and the text is skipped, but the icon is still
    // drawn.
    const float h = loaded ? qelFont::StringHeight(m_pFont, title.c_str(), TEXT_SCALE) : 0.0f;
    Draw_BindWhite();
    g_batchedVertices.AddQuad(x, r, 0.0f, BAR_WIDTH, h, 0.0f, 0.0f, 1.0f, 1.0f, BAR_COLOR);
    g_batchedVertices.DrawTriangles();
    // Show stores its index unchecked, so -1 or an index past the list outlines nothing.
    const bool inList = m_highlighted >= 0 && m_highlighted < static_cast<int32>(m_pObjectives->Length());
    if (inList && m_highlighted == row) {
        const uint8 g = OutlineGrey(g_pSession ? g_pSession->m_tics : 0);
        DrawOutline(x, r, x + BAR_WIDTH, r + h, qelColor4b{g, g, g, 255});
    }
    const bool complete = objective.progress >= objective.required;
    const qelColor4b text = complete ? COMPLETE_COLOR : INCOMPLETE_COLOR;
    const qelColor4b shadow = {0, 0, 0, text.a};
    if (loaded) {
        qelFont::DrawStringShadowed(m_pFont, title.c_str(), x + TEXT_INDENT, r, TEXT_SCALE, false, 1.0f, 1.0f, text,
                                    text, shadow, shadow);
        // Two int32 values of up to 11 characters, the slash and the terminator need 24 bytes.
        char progress[32];
        std::snprintf(progress, sizeof(progress), "%i/%i", objective.progress, objective.required);
        qelFont::DrawStringShadowed(m_pFont, progress, x + PROGRESS_X, r, TEXT_SCALE, false, 1.0f, 1.0f, text, text,
                                    shadow, shadow);
    }
    qelTexture* icon = complete ? m_pCompleteIcon.Get() : m_pIncompleteIcon.Get();
    if (!icon) return;
    const float width = static_cast<float>(icon->m_pictureWidth);
    Draw_Texture(icon, x - width, r, WHITE, width, static_cast<float>(icon->m_pictureHeight));
}

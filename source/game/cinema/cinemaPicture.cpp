// What a playing cinema draws over the picture (the fade, the letterbox
// bars, a skip's darkening), its debug overlay and its console commands.

#include <algorithm>
#include <cmath>

#include "core/cmd.h"
#include "core/statsOverlay.h"
#include "game/cinema/cinemaPlayerLocal.h"
#include "game/gameLoop.h"
#include "renderer/batchedVertices.h"
#include "renderer/debugText.h"
#include "renderer/draw2D.h"
#include "rhi/rhi.h"
#include "rhi/rhiShaderManager.h"
#include "system/system.h"

namespace {

constexpr qelColor4b BLACK = {0, 0, 0, 255};

void CinemaPlayer_TestCinematic_f() {
    // The count includes the command's own name, so 2 means exactly one file.
    if (Cmd_Argc() != 2) {
        g_pSystem->Printf("testcinematic <file>\n");
        return;
    }
    g_pCinemaPlayer->StartCinema(Cmd_Argv(1));
}

// Runs the other command by its text, so it depends on the name given to s_testCinematicCommand
// below.
void CinemaPlayer_TestSaveHub_f() { Cmd_ExecuteString("testcinematic \"cinemas/save-sorvan.txt\"", 0); }

void CinemaPlayer_DebugCinemas_f() { qelCinemaPlayerLocal::s_bDebugCinemas = !qelCinemaPlayerLocal::s_bDebugCinemas; }

qelCommand s_testCinematicCommand("testcinematic", CinemaPlayer_TestCinematic_f);
qelCommand s_testSaveHubCommand("testsavehub", CinemaPlayer_TestSaveHub_f);
qelCommand s_debugCinemasCommand("debugcinemas", CinemaPlayer_DebugCinemas_f);

}  // namespace

// The bars slide in over the last 0.3 s before the path and out over the
// 0.3 s after it. A ratio that is not a positive number draws none.
float qelCinemaPlayerLocal::LetterboxHeight(float width, float height) const {
    const float ratio = m_desc.letterboxRatio;
    // The negated test catches NaN too. An infinite ratio would make width / ratio 0, and the two
    // bars would cover the whole picture.
    if (!(ratio > 0.0f) || !std::isfinite(ratio)) return 0.0f;
    float fraction = 1.0f;
    if (m_currentTime < m_pathBeginTime) {
        // The min keeps the fraction from falling below 0 when the time is more than one slide
        // away from the path.
        fraction = 1.0f - std::min(1.0f, (m_pathBeginTime - m_currentTime) / LETTERBOX_SLIDE);
    } else if (m_currentTime > m_pathEndTime) {
        fraction = 1.0f - std::min(1.0f, (m_currentTime - m_pathEndTime) / LETTERBOX_SLIDE);
    }
    // At 1920 x 1080 a ratio of 2.4 leaves 800 rows of picture and two bars of 140, or 70 when
    // they are half slid in. A ratio below the window's own width / height gives a negative
    // result.
    return (height - width / ratio) * 0.5f * fraction;
}

void qelCinemaPlayerLocal::Draw() {
    if (qelGame::cLocal->GameMode() != GM_SINGLEPLAYER || qelGame::cLocal->GameState() != GAMESTATE_PLAY) return;
    if (!m_bPlaying) {
        // A skip that had reached full darkness is held dark while the stay time runs, though the
        // cinema itself no longer plays. In any other case a stopped cinema draws nothing.
        if (m_stayInCinemaModeTime > 0.0f && m_skipTime >= 1.0f) {
            Draw_SetOrtho2DWindow();
            Draw_ScreenFade(1.0f);
        }
        return;
    }
    DrawPicture();
    if (s_bDebugCinemas) DrawDebugOverlay();
}

void qelCinemaPlayerLocal::DrawPicture() {
    float width = 0.0f;
    float height = 0.0f;
    Draw_WindowSize(width, height);
    const float bar = LetterboxHeight(width, height);
    qelColor4b fade = FadeColorAt(m_currentTime);
    // Overrides the alpha from FadeColorAt, which is opaque between keys and for an empty list;
    // without this a cinema with no fades would be all black.
    fade.a = static_cast<uint8>(FadeAlphaAt(m_currentTime) * 255.0f);
    qelRHIState* state = qelRHI::cState;
    qelRHI::cShaderManager->BindDefaultShader();
    Draw_BindWhite();
    Draw_SetOrtho2D(0.0f, 0.0f, width, height);
    // The quads must reach the whole window and lie over the scene whatever its depth, so the
    // scissor and the depth test are off before they are drawn.
    state->SetScissor(false);
    state->SetDepthTest(false);
    state->SetCull(false);
    state->SetBlend(true);
    state->SetBlendFunc(RBF_SRC_ALPHA, RBF_ONE_MINUS_SRC_ALPHA, RBF_ZERO, RBF_ZERO);
    // The fade goes in first and the bars after it, so the bars stay black whatever colour the
    // fade has. All three quads share one draw, which uses the state set above.
    g_batchedVertices.AddQuad(0.0f, 0.0f, 0.0f, width, height, 0.0f, 0.0f, 1.0f, 1.0f, fade);
    g_batchedVertices.AddQuad(0.0f, 0.0f, 0.0f, width, bar, 0.0f, 0.0f, 1.0f, 1.0f, BLACK);
    g_batchedVertices.AddQuad(0.0f, height - bar, 0.0f, width, bar, 0.0f, 0.0f, 1.0f, 1.0f, BLACK);
    g_batchedVertices.DrawTriangles();
    // Comes after the draw of the bars so that the darkening of a skip covers them too.
    if (m_bSkipping) Draw_ScreenFade(m_skipTime);
}

// The groups run from the description through the player's times and flags to two answers worked
// out on the spot. "Begin time" and "End time" appear twice, first as the description has them,
// then as the player holds them.
void qelCinemaPlayerLocal::DrawDebugOverlay() const {
    Draw_DebugText("Current cinema", "%s", m_fileName.c_str());
    Draw_DebugText("Player centered", "%i", m_desc.bPlayerCentered ? 1 : 0);
    Draw_DebugText("Target centered", "%i", m_desc.bTargetCentered ? 1 : 0);
    Draw_DebugText("Credits started", "%i", m_desc.bCreditsStarted ? 1 : 0);
    Draw_DebugText("Skippable", "%i", m_desc.bSkippable ? 1 : 0);
    Draw_DebugText("Send player back", "%i", m_desc.bSendPlayerBack ? 1 : 0);
    Draw_DebugText("Begin time", "%f", m_desc.beginTime);
    Draw_DebugText("End time", "%f", m_desc.endTime);
    Draw_DebugText("Cinema type ID", "%i", m_desc.type);
    Draw_DebugText("Desired level", "%s", m_desc.desiredLevel.c_str());
    Draw_DebugText("Force next cinematic", "%s", m_desc.nextCinematic.c_str());
    Draw_DebugText("Skip to cinematic", "%s", m_desc.skipToCinematic.c_str());
    g_pStatsOverlay->Skip();
    Draw_DebugText("Current time", "%f", m_currentTime);
    Draw_DebugText("Last time", "%f", m_lastTime);
    Draw_DebugText("Begin time", "%f", m_beginTime);
    Draw_DebugText("End time", "%f", m_endTime);
    Draw_DebugText("Path begin time", "%f", m_pathBeginTime);
    Draw_DebugText("Path end time", "%f", m_pathEndTime);
    Draw_DebugText("Skip time", "%f", m_skipTime);
    Draw_DebugText("Allow skip delay time", "%f", m_allowSkipDelay);
    Draw_DebugText("Stay in cinema mode time", "%f", m_stayInCinemaModeTime);
    g_pStatsOverlay->Skip();
    Draw_DebugText("Playing", "%i", m_bPlaying ? 1 : 0);
    Draw_DebugText("Enabled", "%i", m_bEnabled ? 1 : 0);
    Draw_DebugText("Path started", "%i", m_bPathStarted ? 1 : 0);
    Draw_DebugText("Path ended", "%i", m_bPathEnded ? 1 : 0);
    Draw_DebugText("Cinema ended", "%i", m_bCinemaEnded ? 1 : 0);
    Draw_DebugText("Skipping", "%i", m_bSkipping ? 1 : 0);
    Draw_DebugText("Request new cinema", "%i", m_bRequestNewCinema ? 1 : 0);
    Draw_DebugText("Move player back", "%i", m_bMovePlayerBack ? 1 : 0);
    Draw_DebugText("Do move players back", "%i", m_bDoMovePlayersBack ? 1 : 0);
    Draw_DebugText("Cinema started", "%i", m_bCinemaStarted ? 1 : 0);
    Draw_DebugText("Desired map ID", "%i", m_desiredMapID);
    g_pStatsOverlay->Skip();
    Draw_DebugText("Path track playing", "%i", PathTrackPlaying() ? 1 : 0);
    Draw_DebugText("Current map is valid", "%i", CurrentMapIsValid() ? 1 : 0);
}

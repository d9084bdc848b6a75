/*
 * Answers the renderer's questions about the running game and passes on its requests to draw or
 * release the loading pictures. The constructor puts the object into g_pRenderGame. Nothing is
 * cached: level look, split screen and cheat are read from qelGame::cLocal at each call, and while
 * that is null they answer false and DrawLoadingScreen does nothing.
 */
#include "game/renderGameLocal.h"

#include "game/cheats/cheatFlags.h"
#include "game/cinema/cinemaPlayer.h"
#include "game/gameLoop.h"
#include "game/mapInfo.h"
#include "game/screens/networkScreen.h"
#include "game/sorvanGame.h"
#include "game/screens/titleScreen.h"

qelRenderGameLocal::qelRenderGameLocal() { g_pRenderGame = this; }

// On false the look is left untouched, so the caller must not read it as filled.
bool qelRenderGameLocal::CurrentLevelLook(qelRenderLevelLook& look) const {
    const mapInfo_t* map = qelGame::cLocal ? qelGame::cLocal->m_pCurrentMap : nullptr;
    if (!map) return false;
    look.enableBloom = map->bEnableBloom;
    for (int32 i = 0; i < 3; i++) look.saturationColor[i] = map->saturation_color[i];
    look.saturationPower = map->saturation_power;
    return true;
}

bool qelRenderGameLocal::SplitScreen() const {
    return qelGame::cLocal && qelGame::cLocal->CountActiveLocalPlayers() > 1;
}

bool qelRenderGameLocal::PseudoColorCheat() const {
    return qelGame::cLocal && (qelGame::cLocal->m_cheatFlags & CHEAT_PSEUDOCOLOR);
}

bool qelRenderGameLocal::CinemaPathTrackPlaying() const { return g_pCinemaPlayer->PathTrackPlaying(); }

// The renderer's end: the pictures the game screens hold go before the
// textures do.
void qelRenderGameLocal::ReleaseLoadingScreen() {
    qelSorvanGame::ReleaseLoadingBackground();
    qelTitleScreen::ReleaseTextures();
    qelNetworkScreen::ReleaseBackground();
}

void qelRenderGameLocal::DrawLoadingScreen() {
    if (qelGame::cLocal) qelGame::cLocal->DrawLoadingScreen();
}

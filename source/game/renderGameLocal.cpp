// The game's answers to the renderer front end.

#include "game/cheatFlags.h"
#include "game/cinemaPlayer.h"
#include "game/gameLoop.h"
#include "game/mapInfo.h"
#include "renderer/renderGame.h"

namespace {

class qelRenderGameLocal : public qelRenderGame {
public:
    qelRenderGameLocal() { g_pRenderGame = this; }

    bool CurrentLevelLook(qelRenderLevelLook& look) const override {
        const qelMapInfo* map = qelGame::cLocal ? qelGame::cLocal->m_pCurrentMap : nullptr;
        if (!map) return false;
        look.enableBloom = map->bEnableBloom;
        for (int32 i = 0; i < 3; i++) look.saturationColor[i] = map->saturation_color[i];
        look.saturationPower = map->saturation_power;
        return true;
    }

    bool SplitScreen() const override { return qelGame::cLocal && qelGame::cLocal->CountActiveLocalPlayers() > 1; }

    bool PseudoColorCheat() const override {
        return qelGame::cLocal && (qelGame::cLocal->m_cheatFlags & CHEAT_PSEUDOCOLOR);
    }

    bool CinemaPathTrackPlaying() const override { return g_pCinemaPlayer->PathTrackPlaying(); }

    void DrawLoadingScreen() override {
        if (qelGame::cLocal) qelGame::cLocal->DrawLoadingScreen();
    }
};

qelRenderGameLocal s_renderGame;

}  // namespace

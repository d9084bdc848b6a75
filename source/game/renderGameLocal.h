#pragma once
// The game's answers to the renderer front end, read from the game object in
// place (qelGame::cLocal) at each question. Constructing it registers it.

#include "renderer/renderGame.h"

class qelRenderGameLocal : public qelRenderGame {
public:
    qelRenderGameLocal();

    bool CurrentLevelLook(qelRenderLevelLook& look) const override;
    bool SplitScreen() const override;
    bool PseudoColorCheat() const override;
    bool CinemaPathTrackPlaying() const override;
    void DrawLoadingScreen() override;
    void ReleaseLoadingScreen() override;
};

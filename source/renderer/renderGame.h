#pragma once
// What the renderer front end needs to know of the game: the current level's
// look (bloom, saturation), whether the screen is split between local
// players, the pseudo-colour cheat, whether the cinema is flying the camera
// along a path, and the loading picture shown at start-up. The game registers
// its answers; until it does, there is no game: no level, one view, no
// cheats, no cinema and nothing to show while loading.

#include "core/types.h"

// How the current level asks to be finished.
struct qelRenderLevelLook {
    bool enableBloom;
    float saturationColor[3];
    float saturationPower;
};

class qelRenderGame {
public:
    constexpr qelRenderGame() = default;
    virtual ~qelRenderGame() = default;

    // False without a level loaded.
    virtual bool CurrentLevelLook(qelRenderLevelLook& look) const { return false; }
    virtual bool SplitScreen() const { return false; }
    virtual bool PseudoColorCheat() const { return false; }
    virtual bool CinemaPathTrackPlaying() const { return false; }
    virtual void DrawLoadingScreen() {}
    // The renderer is going down: the game lets go of the textures it keeps
    // for the loading screen, while the rendering interface can still free them.
    virtual void ReleaseLoadingScreen() {}
};

extern qelRenderGame* g_pRenderGame;

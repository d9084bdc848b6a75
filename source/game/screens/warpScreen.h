#pragma once
// The between-level warp screen: the screen turns blue over about a second
// (at once with "g_fastwarp"), then the next level starts and fades in out
// of the same blue.

#include "game/gameLoop.h"

class qelCvar;

class qelWarpScreen : public qelGameLoop {
public:
    static constexpr const char* WARP_SOUND = "sounds/shaders/Warp Between Levels.qsnd";
    static constexpr float STEP = 1.0f / 60.0f;
    static constexpr uint8 FLASH_FADE_SPEED = 20;

    void Start() override;
    void Stop() override;
    void Draw() override;
    void Tick() override;

    // The blue's share, 0..1; Start sets it back to 0.
    static float Progress();
    static void ResetProgress();
};

extern qelCvar g_fastwarp;

#pragma once
// The screen shown while a network game connects: one of the three loading
// pictures, chosen by the second the screen starts in, and "Connecting..."
// pulsing under it. The picture stays held after the screen stops, until
// another one replaces it or the program ends.

#include "game/gameLoop.h"

class qelTexture;

class qelNetworkScreen : public qelGameLoop {
public:
    static constexpr int32 MUSIC_ID = 17;
    static constexpr const char* BACKGROUNDS[3] = {"gfx/loadback.png", "gfx/loadback2.png", "gfx/loadback3.png"};

    void Start() override;
    void Stop() override;
    void Draw() override;
    // Escape (the menu key) gives the connection up and returns to the title:
    // without it the screen is left only by an answer or the time-out.
    void Tick() override;

    // The picture for a start in that second of the minute.
    static const char* BackgroundFor(int32 second);
    static const qelTexture* Background();
    // Drops the picture; the program's end does it.
    static void ReleaseBackground();
};

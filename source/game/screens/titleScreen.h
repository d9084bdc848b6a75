#pragma once
// The title screen: the background and the logo, "Press Enter" pulsing
// under them, and the main menu on the select or menu button. The first
// half second ignores the buttons; the screen fades in from black and the
// logo fades out while a menu is open. Its two textures stay loaded from
// the first visit until the program ends.

#include "game/gameLoop.h"

class qelTexture;

class qelTitleScreen : public qelGameLoop {
public:
    static constexpr const char* LOGO_TEXTURE = "gfx/sorvan2Logo.png";
    static constexpr const char* BACKGROUND_TEXTURE = "gfx/titleback.png";
    static constexpr const char* MAIN_MENU = "qelUIMainMenuInstance";
    static constexpr int32 MUSIC_ID = 255;
    static constexpr float START_DELAY = 0.5f;
    static constexpr float TICK_SECONDS = 1.0f / 60.0f;
    static constexpr float FADE_STEP = 1.0f / 60.0f;
    static constexpr float LOGO_STEP = 1.0f / 30.0f;

    void Start() override;
    void Stop() override;
    void Draw() override;
    void Tick() override;

    // What the screen shows now: the black over it, the logo's opacity,
    // whether it opened a menu that is still up.
    static float FadeLevel();
    static float LogoAlpha();
    static bool MenuOpen();
    static const qelTexture* Logo();
    static const qelTexture* Background();
    // Drops both textures; the program's end does it.
    static void ReleaseTextures();
};

// The prompt's opacity at the session time, 0..255.
float Title_PulseAlpha(int32 milliseconds);
// Hands the input back from the menus to the game: the mouse grabbed again,
// the interface's pointer off.
void Title_GiveFocusToGame();

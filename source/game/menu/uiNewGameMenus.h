#pragma once
// The main menu's new-game page (the difficulty, after which the game
// starts, first offering to switch cheats off so achievements count again),
// the language page, and the "What's New" page that shows "changelog.txt"
// from the run folder, or else the package's.

#include "game/menu/uiMenu.h"

class qelUIDifficultyMenuInstance : public qelUIMenuInstance {
    QEL_DECLARE_CLASS(qelUIDifficultyMenuInstance)

public:
    void Build() override;
};

class qelUILanguageMenuInstance : public qelUIMenuInstance {
    QEL_DECLARE_CLASS(qelUILanguageMenuInstance)

public:
    void Build() override;
};

class qelUIChangeLogMenuInstance : public qelUIMenuInstance {
    QEL_DECLARE_CLASS(qelUIChangeLogMenuInstance)

public:
    static constexpr const char* FILE_NAME = "changelog.txt";
    // The file is outside the package: beyond these the rest is dropped.
    static constexpr int32 MAX_LINES = 4096;
    static constexpr int32 MAX_LINE_BYTES = 1023;
    static constexpr float STARRED_SCALE = 0.9f;
    static constexpr uint32 STARRED_COLOR = 0xffe0e0e0;

    void Build() override;
};

void MenuItem_Difficulty(int32 level);
void MenuItem_Language(int32 language);
// Starts a single-player game at the difficulty, first switching the
// achievement-blocking cheats off when asked.
void UIMenu_StartNewGame(int32 level, bool turnCheatsOff);

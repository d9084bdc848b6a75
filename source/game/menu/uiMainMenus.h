#pragma once
// The main menu, the first menu of the title screen, and the in-game menu,
// the pause menu of a running game. Both are list menus; the in-game menu's
// rows depend on whether the game is single player and on the network role.

#include "framework/kstring.h"
#include "game/menu/uiMenu.h"

class qelUIMainMenuInstance : public qelUIMenuInstance {
    QEL_DECLARE_CLASS(qelUIMainMenuInstance)

public:
    void Build() override;
};

class qelUIInGameMenuInstance : public qelUIMenuInstance {
    QEL_DECLARE_CLASS(qelUIInGameMenuInstance)

public:
    void Build() override;
    // Leaving the menu resumes a paused single-player game.
    void OnClose() override;
};

// The in-game rows for the current game: single player 10, host or local
// game 9, any other network role 7.
const qelUIMenuItem* UI_InGameItems(int32* count);

void MenuItem_Credits(qelUIMenuInstance* menu);
void MenuItem_QuitToDesktop(qelUIMenuInstance* menu);
void MenuItem_Resume(qelUIMenuInstance* menu);
void MenuItem_ExitToTitle(qelUIMenuInstance* menu);
void MenuItem_QuitFromGame(qelUIMenuInstance* menu);
void MenuItem_Invite(qelUIMenuInstance* menu);

// The navigation column of the option-style or extras pages: each page
// records its class here when built, so the menus reopen the page last seen.
struct qelUIOptionPageSet {
    qelStr title;
    qelStr lastPage;
    const qelUIMenuItem* items;
    int64 count;
};
extern qelUIOptionPageSet g_optionsPageSet;
extern qelUIOptionPageSet g_extrasPageSet;

void MenuItem_Options(qelUIMenuInstance* menu);
void MenuItem_Extras(qelUIMenuInstance* menu);

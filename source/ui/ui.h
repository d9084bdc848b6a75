#pragma once
// The user-interface toolkit's hooks into start-up and the session loop.

struct qelInputEvent;

bool UI_Init();
// False when the toolkit is not running or shows no window.
bool UI_ProcessEvent(const qelInputEvent& event);
void UI_Update();
void UI_Draw();
// True while the toolkit shows at least one window.
bool UI_HasOpenWindow();

// Set while the level editor runs, cleared when a menu opens: the mouse
// cursor is drawn even when a game controller gave the last input.
extern bool g_bPointerAlwaysShown;

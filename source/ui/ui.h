#pragma once
// The user-interface toolkit's hooks into start-up and the session loop.

struct qelInputEvent;

bool UI_Init();
// False when the toolkit is not running or shows no window.
bool UI_ProcessEvent(const qelInputEvent& event);
void UI_Update();
void UI_Draw();

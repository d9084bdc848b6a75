#include "ui/ui.h"

// No toolkit yet: it never starts, shows nothing and consumes no event.
bool UI_Init() { return false; }

bool UI_ProcessEvent(const qelInputEvent& event) { return false; }

void UI_Update() {}

void UI_Draw() {}

bool UI_HasOpenWindow() { return false; }

bool g_bPointerAlwaysShown = false;

#pragma once
// The level chooser that "ui_mapselect" opens: a window listing every level
// file of the mounted packages; "Load" starts the chosen one as a debug map
// change, which counts as cheating for achievements.

class qelTkWindow;

constexpr const char* MAPSELECT_CAPTION = "Choose level to load";
constexpr int MAPSELECT_WIDTH = 450;
constexpr int MAPSELECT_HEIGHT = 600;

// The chooser's window, or null when it is refused (the refusal warned).
qelTkWindow* MapSelect_Open();

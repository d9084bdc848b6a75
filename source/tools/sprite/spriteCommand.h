#pragma once
// The "makesprite" command's build: one at a time, held like the map
// builders' while another build runs or the game has not yet started.

#include "tools/progress/buildProgress.h"

// The window the running sheet is shown in.
qelBuildProgress& Sprite_ProgressWindow();
// Its timer: the window's Poll.
uint32 Sprite_UpdateProgress(qelTkTimer&, const qelTkEvent&);
// From the window's opening to the output step.
bool Sprite_BuildRuns();

#pragma once
// The game's "buildlightmap <file.map>": reads the map (a disk path, as
// given), opens the build progress window and bakes on the worker thread
// "kthread_lightmap_jobs"; the window's timer writes the map and the pages
// when the worker has ended. One build at a time: a second command while one
// runs is refused. A map that cannot be read ends the command silently (the
// reason is a developer line).

#include "tools/progress/buildProgress.h"

// The window of the lightmap build (its widgets for tests to find).
qelBuildProgress& Lightmap_ProgressWindow();
// The window's timer callback.
uint32 Lightmap_UpdateProgress(qelTkTimer& timer, const qelTkEvent& event);
// From a command that started a build to the timer call that wrote it.
bool Lightmap_BuildRuns();

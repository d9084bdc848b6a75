#pragma once
// "buildreject <file.map> [subdiv samples]" in the game: the map's reject
// table rebuilt on the job threads while the game goes on running, shown in
// the build progress window, whose timer writes the map back (blocks 0 to 7
// as they were read at the start, the new reject block after them) once the
// worker thread "kthread_reject_jobs" has ended, then reloads the map into
// the level editor when it runs. The third word is taken and unused: the
// sample spacing is fixed. One build at a time: a second command while one
// runs is refused.

#include "framework/array.h"
#include "tools/progress/buildProgress.h"

struct qelMapData;

// Prepares the work records of the checked map, opens the progress window
// and starts the worker; the map at path is rewritten from fileBytes (the
// file as it was read) when the worker has ended. False, with a warning and
// nothing started, when the window cannot be shown or the worker started.
bool Reject_Start(const qelMapData& map, qelArray<uint8>&& fileBytes, const char* path);

// The window of the reject build (its widgets for tests to find).
qelBuildProgress& Reject_ProgressWindow();
// The window's timer callback: the bar while the jobs run, the output once
// they have ended.
uint32 Reject_UpdateProgress(qelTkTimer& timer, const qelTkEvent& event);
// From a command that started a build to the timer call that wrote it.
bool Reject_BuildRuns();

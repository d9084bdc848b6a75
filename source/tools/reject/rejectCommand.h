#pragma once
// "buildreject <file.map> [subdiv samples]" in the game: the map's reject
// table rebuilt on the job threads and written back as the map's reject
// block, then the map reloaded into the level editor when it runs. The
// third word is taken and unused: the sample spacing is fixed.

#include "framework/kstring.h"

struct qelMapData;

// Prepares the work records of the checked map and runs the build; the map
// at path is rewritten when it ends.
void Reject_Start(const qelMapData& map, const char* path);

// Whether a build runs (a second one is refused until it has ended).
bool Reject_BuildRuns();

#pragma once
// One level load in progress: the file as an archive view, the records the
// checking reader has read from it so far, and what the reader reported.
// A later step checks its indices against what the earlier steps read.

#include "core/blockArchive.h"
#include "game/levelData/mapReader.h"

struct worldLoad_t {
    const char* name = "";
    qelBlockArchive file;
    qelMapData map;
    // report.error holds the rule a failed step found broken.
    mapReadReport_t report;
};

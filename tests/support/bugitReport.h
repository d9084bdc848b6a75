#pragma once
// Where the running game says the player stands: "bugit <title>" writes a
// report whose "bugitgo" line holds the player's position.

#include <cstdio>
#include <string>

#include "support/boundLines.h"
#include "support/consoleTyping.h"
#include "support/runningGame.h"
#include "support/tempDir.h"

struct place_t {
    float x = 0, y = 0, z = 0;
};

inline bool ReadReport(const TempDir& dir, const std::string& title, place_t& place) {
    const std::string report = dir.Read(title + ".txt");
    const size_t at = report.find("bugitgo ");
    if (at == std::string::npos) return false;
    return std::sscanf(report.c_str() + at, "bugitgo %f %f %f", &place.x, &place.y, &place.z) == 3;
}

// False when the report was not written or holds no position.
inline bool Report(RunningGame& game, TempDir& dir, const std::string& title, place_t& place) {
    if (!TypeAndWaitForLog(game, "bugit " + title, title + ".txt")) return false;
    return CloseConsole(game) && ReadReport(dir, title, place);
}

// The same through a key bound to "bugit <title>" (the line runs whole
// before its key's answer: the report is written by then).
inline bool Report(RunningGame& game, TempDir& dir, const BoundLines& lines, const std::string& title,
                   place_t& place) {
    return lines.Send(game, "bugit " + title) && ReadReport(dir, title, place);
}

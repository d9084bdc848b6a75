#pragma once
// The walk over the demo level's blaster and box of bullets, as a player
// makes it: put behind the start by a bound "bugitgo" line, then the
// forward key held until the puppet, as a bound "bugit walk" line reports it
// into walk.txt, has passed both.

#include <chrono>
#include <cstdio>
#include <string>

#include "support/boundLines.h"
#include "support/consoleTyping.h"
#include "support/runningGame.h"
#include "support/slowMachine.h"
#include "support/tempDir.h"

namespace pickupwalk {

// On the player start's line of view just beyond it, on the start floor's
// region 0 (below its diagonal, y < x: the start itself stands on the
// diagonal), facing as the start does: the blaster at (470, 445) and the
// bullets at (500, 464) lie ahead on that line, 60 and 95 units out.
constexpr const char* BEHIND_THE_START = "bugitgo 420 413 0 0 1 0 0";
constexpr const char* WHERE = "bugit walk";

// The puppet's place as "bugit" reports it: x and y.
inline bool PuppetPlace(RunningGame& game, const TempDir& dir, const BoundLines& lines, float& x, float& y) {
    if (!lines.Send(game, WHERE)) return false;
    const std::string report = dir.Read("walk.txt");
    const size_t at = report.find("bugitgo ");
    return at != std::string::npos && std::sscanf(report.c_str() + at, "bugitgo %f %f", &x, &y) == 2;
}

// Holds the forward key until the puppet has passed x = 530, beyond both
// pickups, as the game reports its place: on a busy machine seconds of the
// clock may be few of the game's ticks, so no fixed span of walking does.
inline bool WalkPastThePickups(RunningGame& game, const TempDir& dir, const BoundLines& lines) {
    if (!lines.Send(game, BEHIND_THE_START)) return false;
    if (!consoletyping::SendKeys(game, "keydown w")) return false;
    bool past = false;
    for (const auto end = std::chrono::steady_clock::now() + slowmachine::ALLOWANCE;
         !past && std::chrono::steady_clock::now() < end && !game.Ended();) {
        float x = -1e9f, y = 0.0f;
        if (!PuppetPlace(game, dir, lines, x, y)) break;
        past = x > 530.0f;
    }
    return consoletyping::SendKeys(game, "keyup w") && past;
}

}  // namespace pickupwalk

#pragma once
// The statistics overlay's rows read from a running game: "statprint" has
// the next whole frame's rows printed as "stat: <label> <value>" lines,
// ended by "stat: end of frame".

#include <cstdlib>
#include <functional>
#include <string>

#include "support/consoleTyping.h"
#include "support/runningGame.h"
#include "support/tempDir.h"

namespace overlayrows {

constexpr const char* FRAME_END = "stat: end of frame";

// Sends "statprint": typed into the console (left open) unless given, as
// through a key the game's start bound to it.
using Ask = std::function<bool()>;

// One frame's rows; empty when none came.
inline std::string ReadFrame(RunningGame& game, const TempDir& dir, const Ask& ask = {}) {
    const int before = consoletyping::CountLogged(dir, FRAME_END);
    const bool asked = ask ? ask() : consoletyping::SubmitInConsole(game, "statprint");
    if (!asked) return "";
    if (!consoletyping::WaitForLogged(game, FRAME_END, before)) return "";
    const std::string log = dir.Read("stdout.txt");
    const size_t end = log.rfind(FRAME_END);
    const size_t previous = end == 0 ? std::string::npos : log.rfind(FRAME_END, end - 1);
    const size_t start = previous == std::string::npos ? 0 : previous + 1;
    return log.substr(start, end - start);
}

// The number that follows "stat: <label> " in a frame's rows; -1 when the
// row is missing.
inline double Value(const std::string& frame, const std::string& label) {
    const std::string row = "stat: " + label + " ";
    const size_t at = frame.find(row);
    return at == std::string::npos ? -1.0 : std::atof(frame.c_str() + at + row.size());
}

// Reads frames until one passes the test, at most `asks` of them.
template <typename Test>
bool WaitForFrame(RunningGame& game, const TempDir& dir, int asks, Test test, const Ask& ask = {}) {
    for (int asked = 0; asked < asks; asked++) {
        const std::string frame = ReadFrame(game, dir, ask);
        if (frame.empty()) return false;
        if (test(frame)) return true;
    }
    return false;
}

}  // namespace overlayrows

#pragma once
// The statistics overlay's rows read from a running game: "statprint" has
// the next whole frame's rows printed as "stat: <label> <value>" lines,
// ended by "stat: end of frame".

#include <cstdlib>
#include <string>

#include "support/consoleTyping.h"
#include "support/runningGame.h"
#include "support/tempDir.h"

namespace overlayrows {

constexpr const char* FRAME_END = "stat: end of frame";

// One frame's rows, the console left open; empty when none came.
inline std::string ReadFrame(RunningGame& game, const TempDir& dir) {
    const int before = consoletyping::CountLogged(dir, FRAME_END);
    if (!consoletyping::SubmitInConsole(game, "statprint")) return "";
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
bool WaitForFrame(RunningGame& game, const TempDir& dir, int asks, Test test) {
    for (int ask = 0; ask < asks; ask++) {
        const std::string frame = ReadFrame(game, dir);
        if (frame.empty()) return false;
        if (test(frame)) return true;
    }
    return false;
}

}  // namespace overlayrows

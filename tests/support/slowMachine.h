#pragma once
// The suite's one allowance for a slow machine: how long a program case
// waits for what it must see (a start, a level faded in, a log line, a
// frame on the window, a step of the game's own) before it gives up. The
// game under the sanitizer, with two cores that other work also loads,
// takes minutes for the first frames after a load; a case that passes
// waits only as long as the game takes, so the allowance costs nothing
// then. Waits judge time in the game's ticks and frames, never in this.

#include <chrono>

namespace slowmachine {

constexpr auto ALLOWANCE = std::chrono::seconds(240);

}  // namespace slowmachine

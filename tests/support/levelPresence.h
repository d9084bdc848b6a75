#pragma once
// Whether a program test's game is in a level, told without developer mode:
// it would end a network session, and the level's own load lines print only
// in it. A script counts the level's actors, of which the title has none;
// its line is pressed through the test's bound keys.

#include <chrono>
#include <cstdlib>
#include <string>

#include "support/boundLines.h"
#include "support/runningGame.h"
#include "support/tempDir.h"

namespace levelpresence {

constexpr const char* SCRIPT_FILE = "count.txt";
constexpr const char* LINE = "callfile count.txt count";
constexpr const char* SCRIPT = R"(void count(void)
{
	qActorIterator actors;
	int n = 0;
	while (actors.GetNext() !is null) n++;
	Sys.Print(qStr("actors: ") + n + "\n");
}
)";
// The level's first frames (shaders made, lightmaps sent) on a busy machine.
constexpr auto LOAD_TIME = std::chrono::minutes(4);

inline void WriteScript(TempDir& dir) { dir.Write(SCRIPT_FILE, SCRIPT); }

// The number after the last "actors: " the game printed; -1 before any.
inline int LastCount(const TempDir& dir) {
    const std::string log = dir.Read("stdout.txt");
    const size_t at = log.rfind("actors: ");
    return at == std::string::npos ? -1 : std::atoi(log.c_str() + at + 8);
}

// Counts once; true when the game answered with no actors.
inline bool AtTitle(RunningGame& game, const BoundLines& lines) {
    return lines.Send(game, LINE) && LastCount(game.Dir()) == 0;
}

// Counts until the level has actors, the game ends or the load time passes.
inline bool WaitInLevel(RunningGame& game, const BoundLines& lines) {
    const auto deadline = std::chrono::steady_clock::now() + LOAD_TIME;
    while (std::chrono::steady_clock::now() < deadline && !game.Ended()) {
        if (!lines.Send(game, LINE)) return false;
        if (LastCount(game.Dir()) > 0) return true;
    }
    return false;
}

}  // namespace levelpresence

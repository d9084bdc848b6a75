#pragma once
// Waits of the program tests that run a network session: a line may take
// many frames on a machine whose every core is busy with sanitizer builds,
// and a session ended by an error never shows it.

#include <string>

#include "support/consoleTyping.h"
#include "support/findings.h"
#include "support/runningGame.h"
#include "support/tempDir.h"

namespace sessionwaits {

// WaitForLog's own wait (the slow-machine allowance), repeated this many
// times at most: a session's step runs two programs on the machine at once.
constexpr int LONG_WAITS = 2;
// A session ended by an error shows this line; waiting on past it is in vain.
constexpr const char* SESSION_ERROR = "incomplete framework!";

inline bool WaitLong(RunningGame& game, const std::string& text) {
    for (int i = 0; i < LONG_WAITS && !game.Ended() && !consoletyping::Logged(game.Dir(), SESSION_ERROR); i++) {
        if (game.WaitForLog(text)) return true;
    }
    return consoletyping::Logged(game.Dir(), text);
}

// A program's log (or another of its files) for a failure's message.
inline std::string Output(const char* who, const TempDir& dir, const char* file = "stdout.txt") {
    return std::string("\n--- ") + who + "\n" + dir.Read(file);
}

// Its log and its standard error.
inline std::string LogAndErrors(const char* who, const TempDir& dir) {
    return Output(who, dir) + Output((std::string(who) + "'s stderr").c_str(), dir, "stderr.txt");
}

// One program of a session test, named for the failure's message.
struct Program {
    const char* who;
    RunningGame& game;
    const TempDir& dir;
};

// Both programs asked to end together; each must end on its own with 0.
inline void CheckBothEndCleanly(Findings& found, const Program& first, const Program& second) {
    first.game.Terminate();
    second.game.Terminate();
    for (const Program* program : {&first, &second}) {
        const int exitCode = program->game.WaitForExit();
        found.Check(exitCode == 0, std::string("the ") + program->who + " after SIGTERM: " +
                                       program->game.HowItEnded() + LogAndErrors(program->who, program->dir));
    }
}

}  // namespace sessionwaits

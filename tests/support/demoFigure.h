#pragma once
// The demo level's figure walks up to the player once a pickup is taken
// from the start floor and can take a life of its own; a program test whose
// deaths or steps must be its own sends the figure out of the level first.

#include <string>

#include "support/consoleTyping.h"
#include "support/runningGame.h"
#include "support/tempDir.h"

namespace demofigure {

constexpr const char* REMOVE_SCRIPT =
    "void f(void)\n"
    "{\n"
    "  qActorIterator actors;\n"
    "  for (qActor @actor = actors.GetNext(); actor !is null; @actor = actors.GetNext())\n"
    "    if (actor.Type() == 2000)\n"
    "      actor.Remove();\n"
    "  Sys.Print(\"figure removed\\n\");\n"
    "}\n";

// Removes the figure from the running level; false when the game did not
// confirm it.
inline bool Remove(RunningGame& game, const TempDir& dir) {
    dir.Write("figure_away.txt", REMOVE_SCRIPT);
    return TypeAndWaitForLog(game, "callfile figure_away.txt f", "figure removed");
}

// The same through a key the game's start bound to BOUND_COMMAND: one key
// press instead of a console opened, typed into and closed.
constexpr const char* BOUND_COMMAND = "callfile figure_away.txt f";

inline bool RemoveWithKey(RunningGame& game, const TempDir& dir, const std::string& key) {
    dir.Write("figure_away.txt", REMOVE_SCRIPT);
    return consoletyping::SendKeys(game, "key " + key) && consoletyping::WaitForLogged(game, "figure removed");
}

}  // namespace demofigure

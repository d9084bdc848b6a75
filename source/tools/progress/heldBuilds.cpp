#include "tools/progress/heldBuilds.h"

#include "core/cmd.h"
#include "framework/array.h"
#include "framework/kstring.h"
#include "system/system.h"
#include "tools/progress/buildProgress.h"

namespace {

bool s_bHolding = false;
qelArray<qelStr> s_heldLines{8};
// Set while a held command is run: it is the one to run, not one to hold.
bool s_bRunningHeld = false;

// The command being run as a line that runs it again: every word quoted, so
// a path with spaces stays one word.
qelStr CurrentCommandLine() {
    qelStr line;
    for (int32 i = 0; i < Cmd_Argc(); i++) {
        if (i > 0) line += ' ';
        line += '"';
        line += Cmd_Argv(i);
        line += '"';
    }
    return line;
}

// Runs held commands in order until one leaves a build running (its end
// runs the next) or none is left. A command that fails to start a build
// (a missing map, a build that runs to its end at once) lets the next run.
void RunHeldCommands() {
    if (s_bHolding || s_bRunningHeld) return;
    while (s_heldLines.Length() > 0 && !qelBuildProgress::AnyRunning()) {
        const qelStr line = s_heldLines[0];
        s_heldLines.Remove(0);
        s_bRunningHeld = true;
        Cmd_ExecuteString(line.c_str(), 0);
        s_bRunningHeld = false;
    }
}

}  // namespace

void HeldBuilds_HoldFromNow() { s_bHolding = true; }

void HeldBuilds_InterfaceUp() {
    s_bHolding = false;
    RunHeldCommands();
}

bool HeldBuilds_Hold() {
    if (s_bRunningHeld) return false;
    const char* reason = nullptr;
    if (s_bHolding) {
        reason = "held until the game has started";
    } else if (qelBuildProgress::AnyRunning()) {
        reason = "held until the running build has written its map";
    } else {
        return false;
    }
    s_heldLines.Push(CurrentCommandLine());
    g_pSystem->Printf("%s: %s\n", Cmd_Argv(0), reason);
    return true;
}

void HeldBuilds_BuildEnded() { RunHeldCommands(); }

int32 HeldBuilds_Count() { return static_cast<int32>(s_heldLines.Length()); }

#include "tools/progress/heldBuilds.h"

#include "core/cmd.h"
#include "core/cmdLine.h"
#include "framework/array.h"
#include "framework/kstring.h"
#include "system/system.h"
#include "tools/progress/buildProgress.h"

namespace {

bool s_bHolding = false;
qelArray<qelStr> s_heldLines{8};
// Set while a held command is run: it is the one to run, not one to hold.
bool s_bRunningHeld = false;
// The command texts (their Cmd_TextSerial) that asked for the last build,
// held or started: the commands after it in them wait for it.
qelArray<uint32> s_buildTexts{CMD_MAX_DEPTH};

bool IsInABuildsText() {
    for (int32 level = 1; level <= Cmd_ExecDepth(); level++) {
        const uint32 serial = Cmd_TextSerial(level);
        for (uint32 text : s_buildTexts) {
            if (text == serial) return true;
        }
    }
    return false;
}

void Hold(const char* reason) {
    s_heldLines.Push(Cmd_QuotedLine());
    g_pSystem->Printf("%s: %s\n", Cmd_Argv(0), reason);
}

// Every command listed after a build, in the configuration or the line that
// asked for it, waits until the build has written its map ("map" on the
// map just built would otherwise load it as it was), and runs in its turn.
bool HoldAfterABuild() {
    if (s_bRunningHeld || s_buildTexts.Length() == 0 || !IsInABuildsText()) return false;
    if (s_bHolding) {
        Hold("held until the game has started");
    } else if (s_heldLines.Length() > 0 || qelBuildProgress::AnyRunning()) {
        Hold("held until the build before it has written its map");
    } else {
        return false;
    }
    return true;
}

// The texts the build command being run belongs to.
void MarkBuildsTexts() {
    s_buildTexts.Empty();
    for (int32 level = 1; level <= Cmd_ExecDepth(); level++) s_buildTexts.Push(Cmd_TextSerial(level));
    Cmd_SetHold(HoldAfterABuild);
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
    MarkBuildsTexts();
    if (s_bHolding) {
        Hold("held until the game has started");
    } else if (qelBuildProgress::AnyRunning()) {
        Hold("held until the running build has written its map");
    } else {
        return false;
    }
    return true;
}

void HeldBuilds_BuildEnded() { RunHeldCommands(); }

int32 HeldBuilds_Count() { return static_cast<int32>(s_heldLines.Length()); }

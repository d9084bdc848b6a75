#include "tools/progress/heldBuilds.h"

#include "core/cmd.h"
#include "framework/array.h"
#include "framework/kstring.h"
#include "system/system.h"

namespace {

bool s_bHolding = false;
qelArray<qelStr> s_heldLines{8};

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

}  // namespace

void HeldBuilds_HoldFromNow() { s_bHolding = true; }

void HeldBuilds_InterfaceUp() {
    s_bHolding = false;
    // Taken first: a held command may not hold again, but it may run others.
    qelArray<qelStr> lines(s_heldLines);
    s_heldLines.Empty();
    for (const qelStr& line : lines) Cmd_ExecuteString(line.c_str(), 0);
}

bool HeldBuilds_Hold() {
    if (!s_bHolding) return false;
    s_heldLines.Push(CurrentCommandLine());
    g_pSystem->Printf("%s: held until the game has started\n", Cmd_Argv(0));
    return true;
}

int32 HeldBuilds_Count() { return static_cast<int32>(s_heldLines.Length()); }

// The developer's console access to the script manager.

#include <cstdlib>

#include "core/cmd.h"
#include "core/cvar.h"
#include "core/memHeap.h"
#include "game/gameLoop.h"
#include "script/scriptManagerLocal.h"
#include "system/system.h"

qelCvar g_dumpmapscripts("g_dumpmapscripts", "0", "Dumps compiled level scripts to disk", CVF_BOOL | CVF_SAVED,
                         0.0f, 1.0f);

namespace {

constexpr qelColor4b MEMORY_HEADING_COLOR = {0, 255, 255, 255};
constexpr qelColor4b MEMORY_SIZE_COLOR = {255, 255, 0, 255};

// The typed name is placed in a full declaration: "call OpenGate" looks up "void OpenGate(void)".
// A function that takes parameters or returns a value therefore does not match. Cmd_Argc counts
// the command word itself, hence the minimum of two.
void Script_Call_f() {
    if (Cmd_Argc() < 2) {
        g_pSystem->Printf("Usage: call <\"function name\">\n");
        return;
    }
    g_pScriptManager->CallDeclaration(qelStr::Format("void %s(void)", Cmd_Argv(1)));
}

void Script_CallFile_f() {
    if (Cmd_Argc() < 3) {
        g_pSystem->Printf("Usage: callfile <\"file name\"> <\"function name\">\n");
        return;
    }
    const qelStr fileName(Cmd_Argv(1));
    g_pScriptManager->CallInSection(fileName.c_str(), qelStr::Format("void %s(void)", Cmd_Argv(2)));
}

void Script_Memory_f() {
    g_pSystem->CPrintf(MEMORY_HEADING_COLOR, "Script Memory Usage:\n");
    // The result is cut to whole kilobytes, so 2047 bytes prints as 1kb. The cast makes the
    // argument match %i.
    g_pSystem->CPrintf(MEMORY_SIZE_COLOR, "%ikb\n", static_cast<int32>(qelHeap::Usage(g_tagScript) / 1024));
}

void Script_Stats_f() { g_scriptManagerLocal.ToggleStats(); }

// Runs a map script of the level in play, with no instigator.
void Script_Puke_f() {
    if (qelGame::cLocal->m_gameState != GAMESTATE_PLAY) return;
    if (Cmd_Argc() != 2) {
        g_pSystem->Printf("puke <script number>\n");
        return;
    }
    if (!g_scriptManagerLocal.LevelModule()) return;
    // std::atoi yields 0 for text that is not a number, so "puke abc" asks for script 0.
    g_pScriptManager->QueueDelayedMapScript(
        qelStr::Format(qelScriptManagerLocal::MAP_SCRIPT_NAME, std::atoi(Cmd_Argv(1))), nullptr, 0.0f);
    // Runs the call queued just above at once. Nothing may be queued between the two statements,
    // or the newest call would be a different one.
    g_scriptManagerLocal.RunNewestCall();
}

qelCommand s_callCommand("call", Script_Call_f);
qelCommand s_callFileCommand("callfile", Script_CallFile_f);
qelCommand s_memoryCommand("scriptmem", Script_Memory_f);
qelCommand s_statsCommand("statscripts", Script_Stats_f);
qelCommand s_pukeCommand("puke", Script_Puke_f);

}  // namespace

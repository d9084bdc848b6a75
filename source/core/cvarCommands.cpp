// The cvar system's part in start-up, the configuration file, console
// completion and its console commands.

#include <strings.h>

#include <cctype>
#include <cstring>

#include "core/cmd.h"
#include "core/cvar.h"
#include "framework/array.h"
#include "framework/kstring.h"
#include "system/system.h"

namespace {

bool IsVisible(const qelCvar* cvar) { return (cvar->flags & CVF_HIDDEN) == 0; }

// The value as it may stand between the quotes of a configuration line: a
// quote, carriage return or line feed would end the quoted text or the
// line early and let the rest run as commands of its own.
qelStr QuotableValue(const char* text) {
    qelStr quotable;
    for (const char* c = text; *c; c++) {
        if (*c != '"' && *c != '\r' && *c != '\n') quotable += *c;
    }
    return quotable;
}

qelCommand s_listVarsCommand("listvars", Cvar_ListVars_f);
qelCommand s_setaCommand("seta", Cvar_Seta_f);

}  // namespace

void Cvar_Init() {
    Cvar_ApplyCommandLine(true);
    g_pSystem->Printf("Cvar System Initialized\n");
}

void Cvar_ApplyCommandLine(bool warnUnknown) {
    const int32 first = g_pSystem->CheckParam("-setvar");
    if (first == 0) return;
    const int32 argc = g_pSystem->ArgCount();
    char** argv = g_pSystem->ArgValues();
    // Pairs run up to the next option, which begins with '-' or, as the
    // lobby join "+connect_lobby <id>" does, with '+'; a value itself may
    // begin with either. They hold for this start only: the configuration
    // saved at exit keeps the player's own values.
    int32 i = first + 1;
    for (; i + 1 < argc && argv[i][0] != '-' && argv[i][0] != '+'; i += 2) {
        if (qelCvar* cvar = qelCvar::Find(argv[i])) {
            cvar->SetForThisStart(argv[i + 1]);
        } else if (warnUnknown) {
            Cvar_Set(argv[i], argv[i + 1]);  // reports the unknown name
        }
    }
    if (!warnUnknown) return;
    for (; i < argc; i++) {
        if (strcasecmp(argv[i], "-setvar") != 0) continue;
        g_pSystem->Warning("The pairs after a second -setvar are not read: give every pair after the first -setvar\n");
        return;
    }
}

void Cvar_WriteConfig(FILE* file) {
    for (qelCvar* cvar = qelCvar::First(); cvar; cvar = cvar->next) {
        if (!(cvar->flags & CVF_SAVED) || !IsVisible(cvar)) continue;
        std::fprintf(file, "seta %s \"%s\"\n", cvar->name, QuotableValue(cvar->SavedValue()).c_str());
    }
}

void Cvar_CompleteName(const char* prefix, qelArray<qelStr>& list) {
    qelStr lowered(prefix);
    lowered.ToLower();
    if (lowered.IsEmpty()) return;

    bool headerShown = false;
    for (qelCvar* cvar = qelCvar::First(); cvar; cvar = cvar->next) {
        if (!IsVisible(cvar)) continue;
        // Byte comparison against the lowered prefix: a prefix reaching a
        // capital of the name does not match it.
        if (std::strncmp(cvar->name, lowered.c_str(), lowered.Length()) != 0) continue;
        if (!headerShown) {
            g_pSystem->CPrintf(COLOR_NAME, "\nCvars:");
            headerShown = true;
        }
        g_pSystem->CPrintf(COLOR_HEADER, "%s\n", cvar->name);
        list.Push(qelStr(cvar->name));
    }
}

void Cvar_ListVars_f() {
    g_pSystem->CPrintf(COLOR_HEADER, "Available cvars:\n");
    for (qelCvar* cvar = qelCvar::First(); cvar; cvar = cvar->next) {
        if (IsVisible(cvar)) g_pSystem->CPrintf(COLOR_NAME, "%s\n", cvar->name);
    }
}

void Cvar_Seta_f() {
    if (Cmd_Argc() < 2) return;
    // Cmd_Argv past the last argument reads the empty text.
    Cvar_Set(Cmd_Argv(1), Cmd_Argv(2));
}

#include "system/system.h"

#include <SDL2/SDL.h>
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/actions.h"
#include "core/cmd.h"
#include "core/cvar.h"
#include "core/memHeap.h"
#include "core/pakFile.h"
#include "framework/kstring.h"
#include "system/outputFile.h"

namespace {

// A configuration file that executes itself (directly or in a cycle) stops here.
constexpr int32 MAX_EXEC_DEPTH = 8;
int32 s_execDepth = 0;

void System_Exec_f() {
    if (Cmd_Argc() < 2) {
        g_pSystem->Printf("exec <file.cfg>\n");
        return;
    }
    g_pSystem->ExecConfig(Cmd_Argv(1));
}

qelCommand s_execCommand("exec", System_Exec_f);

}  // namespace

int32 qelSystem::CheckParam(const char* name) {
    for (int32 i = 1; i < m_argc; i++) {
        if (m_argv[i] && strcasecmp(m_argv[i], name) == 0) return i;
    }
    return 0;
}

void qelSystem::Error(const char* format, ...) { std::exit(1); }

void qelSystem::GetWindowSize(int32& width, int32& height) {
    width = 0;
    height = 0;
    if (SDL_Window* window = GetWindow()) SDL_GetWindowSize(window, &width, &height);
}

bool qelSystem::FileExists(const char* name) {
    qelStr path = qelStr::MakeBasePath(name);
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    std::fclose(file);
    return true;
}

bool qelSystem::ExecConfig(const char* name) {
    if (s_execDepth >= MAX_EXEC_DEPTH) {
        Warning("qelSystem::ExecConfig: %s executes configuration files too deeply, skipped\n", name);
        return false;
    }
    void* text = nullptr;
    int32 size = g_pPakFile->OpenFileFromDisk(name, &text);
    bool packaged = false;
    if (size == -1) {
        size = g_pPakFile->OpenFile(name, &text, g_tagStatic);
        packaged = true;
    }
    // An empty file on disk runs (and does nothing); an empty packaged one counts as missing.
    if (size == -1 || (packaged && size == 0) || !text) {
        if (text) QEL_FREE(text);
        Warning("Warning: %s not found\n", name);
        return false;
    }
    s_execDepth++;
    Cmd_ExecuteString(static_cast<const char*>(text), 0);
    s_execDepth--;
    QEL_FREE(text);
    return true;
}

void qelSystem::WriteConfig(const char* name) {
    const qelStr path = qelStr::MakeBasePath(name);
    // Written beside the old one and renamed over it: a full disk keeps the
    // player's bindings and settings as they were.
    const int32 failure = Sys_ReplaceFile(path.c_str(), [](const char* temporary) {
        FILE* file = std::fopen(temporary, "w");
        if (!file) return false;
        qelActions::WriteBindings(file);
        Cvar_WriteConfig(file);
        return Sys_CloseWrittenFile(file);
    });
    if (failure != 0) Warning("Could not write %s: %s; the old one is kept\n", path.c_str(), Sys_FailureText(failure));
}

// Command execution: splitting command text into commands and arguments and
// running each as a command, else as a cvar.

#include <cstring>

#include "core/cmd.h"
#include "core/cmdLine.h"
#include "core/cvar.h"
#include "framework/kstring.h"
#include "system/system.h"

namespace {

// The argument state of one Cmd_ExecuteString call. Invariant between
// commands: argc is 0 and every slot reads the empty text.
struct qelCmdArgs {
    int32 argc;
    int32 device;
    char argv[CMD_MAX_ARGS][CMD_MAX_ARG_LENGTH];

    void Clear() {
        for (int32 i = 0; i < argc; i++) argv[i][0] = '\0';
        argc = 0;
    }
};

// One argument state per nesting level, so a handler that runs command text
// of its own keeps its arguments, its device and the rest of its line.
qelCmdArgs s_frames[CMD_MAX_DEPTH];
uint32 s_serials[CMD_MAX_DEPTH];
int32 s_depth = 0;
uint32 s_lastSerial = 0;
cmdHold_t s_hold = nullptr;

qelCmdArgs& CurrentArgs() { return s_frames[s_depth > 0 ? s_depth - 1 : 0]; }

// A command named by argument 0, else a cvar: one argument prints it, more
// set it to argument 1.
void RunArgs(qelCmdArgs& args) {
    if (s_hold && s_hold()) return;
    if (Cmd_RunCommand()) return;
    if (qelCvar* cvar = qelCvar::Find(args.argv[0])) {
        if (args.argc == 1) {
            g_pSystem->Printf("%s: %s (%s) - %s\n", cvar->name, cvar->GetValue(), cvar->defaultValue,
                              cvar->description);
        } else {
            cvar->Set(args.argv[1]);
        }
        return;
    }
    if (args.argv[0][0] != '\0') g_pSystem->Warning("Unknown command: %s\n", args.argv[0]);
}

// Splits the text of one Cmd_ExecuteString call and runs each command as
// soon as it ends.
class qelCmdSplitter {
public:
    explicit qelCmdSplitter(qelCmdArgs& args) : m_args(args) {}

    void Run(const char* text) {
        const size_t length = std::strlen(text);
        for (size_t i = 0; i <= length; i++) {
            const unsigned char c = i < length ? static_cast<unsigned char>(text[i]) : '\0';
            if (c == '\0' || c == '\n' || (c == ';' && !m_bQuoted)) {
                if (m_bQuoted) {
                    g_pSystem->Warning("Command contains incomplete quote\n");
                    return;
                }
                EndCommand();
            } else if (c == '"') {
                m_bQuoted = !m_bQuoted;
            } else if (c == ' ' && !m_bQuoted) {
                m_bInArgument = false;
            } else if (c < 0x20 || c >= 0x80) {
                // Neither stored nor a separator.
            } else if (!Store(static_cast<char>(c))) {
                return;
            }
        }
    }

private:
    // False when the command has grown too long and the rest is abandoned.
    bool Store(char c) {
        if (!m_bInArgument) {
            // Characters of arguments past the last slot are dropped.
            if (m_args.argc == CMD_MAX_ARGS) return true;
            m_args.argc++;
            m_position = 0;
            m_bInArgument = true;
        }
        if (m_stored == CMD_MAX_LENGTH - 1) {
            g_pSystem->Warning("Command string is too long (%i limit)\n", CMD_MAX_LENGTH);
            return false;
        }
        char* slot = m_args.argv[m_args.argc - 1];
        slot[m_position++] = c;
        slot[m_position] = '\0';
        m_stored++;
        return true;
    }

    void EndCommand() {
        if (m_args.argc > 0) RunArgs(m_args);
        m_args.Clear();
        m_stored = 0;
        m_bInArgument = false;
    }

    qelCmdArgs& m_args;
    int32 m_stored = 0;    // characters stored over the command's arguments
    int32 m_position = 0;  // in the open argument's slot
    bool m_bQuoted = false;
    bool m_bInArgument = false;
};

}  // namespace

void Cmd_ExecuteString(const char* text, int32 device) {
    if (!text) return;
    if (s_depth == CMD_MAX_DEPTH) {
        g_pSystem->Warning("Cmd_ExecuteString: commands nested too deeply (%i limit)\n", CMD_MAX_DEPTH);
        return;
    }
    s_serials[s_depth] = ++s_lastSerial;
    qelCmdArgs& args = s_frames[s_depth++];
    args.Clear();
    args.device = device;
    qelCmdSplitter(args).Run(text);
    // An abandoned command leaves its arguments behind.
    args.Clear();
    s_depth--;
}

int32 Cmd_Argc() { return CurrentArgs().argc; }

const char* Cmd_Argv(int32 index) {
    if (index < 0 || index >= CMD_MAX_ARGS) return "";
    return CurrentArgs().argv[index];
}

int32 Cmd_GetDevice() { return CurrentArgs().device; }

qelStr Cmd_QuotedLine() {
    qelStr line;
    for (int32 i = 0; i < Cmd_Argc(); i++) {
        if (i > 0) line += ' ';
        line += '"';
        line += Cmd_Argv(i);
        line += '"';
    }
    return line;
}

int32 Cmd_ExecDepth() { return s_depth; }

uint32 Cmd_TextSerial(int32 level) { return level >= 1 && level <= s_depth ? s_serials[level - 1] : 0; }

void Cmd_SetHold(cmdHold_t hold) { s_hold = hold; }

bool Cmd_RunCommand() {
    const qelCmdArgs& args = CurrentArgs();
    if (args.argc == 0) return false;
    qelCommand* command = qelCommand::Find(args.argv[0]);
    if (!command) return false;
    if (command->handler) command->handler();
    return true;
}

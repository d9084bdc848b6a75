#pragma once
// Console commands and command execution. A command is a static record that
// its module defines in any translation unit; it joins the global list before
// main starts. Handlers take no parameters and read the arguments of the
// command being run through Cmd_Argc, Cmd_Argv and Cmd_GetDevice.

#include "core/types.h"

class qelStr;
template <typename T>
class qelArray;

constexpr int32 CMD_MAX_ARGS = 64;
constexpr int32 CMD_MAX_ARG_LENGTH = 1024;  // bytes of one argument slot
constexpr int32 CMD_MAX_LENGTH = 1024;      // stored characters of one command, exclusive
// Cmd_ExecuteString calls may nest this deep (a handler running command text
// that itself runs command text); deeper calls are refused with a warning.
constexpr int32 CMD_MAX_DEPTH = 16;

class qelCommand {
public:
    using handler_t = void (*)();

    // Appends the record to the command list.
    qelCommand(const char* name, handler_t handler);

    qelCommand(const qelCommand&) = delete;
    qelCommand& operator=(const qelCommand&) = delete;

    // The first command in list order.
    static qelCommand* First();
    // Case-insensitive lookup; null when no command has the name.
    static qelCommand* Find(const char* name);

    const char* name;
    qelCommand* next;
    handler_t handler;  // may be null: the command then does nothing
    bool allocated;     // made by Cmd_AddCommand; freed at exit
};

// Runs every command of the text in order for the device set (0 for the
// console, configuration files and menus). Re-entrant: a handler may run
// command text of its own without disturbing the line it was called from.
void Cmd_ExecuteString(const char* text, int32 device);

// The arguments and device of the command being run; Cmd_Argv of an index
// at or past the count reads the empty text.
int32 Cmd_Argc();
const char* Cmd_Argv(int32 index);
int32 Cmd_GetDevice();

// How many Cmd_ExecuteString calls are active (0 outside of any).
int32 Cmd_ExecDepth();
// A number for the active Cmd_ExecuteString call at `level` (1 the
// outermost, up to Cmd_ExecDepth()), never given to another call while the
// program runs; 0 for a level that is not active.
uint32 Cmd_TextSerial(int32 level);

// Lets a module keep a command back to run later: called before each
// command runs, with its words readable through Cmd_Argv; true when the
// command has been kept and is not to run now.
using cmdHold_t = bool (*)();
void Cmd_SetHold(cmdHold_t hold);

// Runs the handler of the command named by argument 0; false when there are
// no arguments or no command has that name.
bool Cmd_RunCommand();

// Run-time registration; refused (false, with a warning) when the name is
// already a cvar, a command or a key-binding action.
bool Cmd_AddCommand(const char* name, qelCommand::handler_t handler);

// Lets the key-binding actions refuse their names to Cmd_AddCommand.
using cmdActionCheck_t = bool (*)(const char* name);
void Cmd_SetActionCheck(cmdActionCheck_t isAction);

// Appends (and prints) the command names that begin with the first length
// bytes of the prefix, case-sensitively; true when any matched.
bool Cmd_CompleteName(const char* prefix, qelArray<qelStr>& list, int32 length);

// Console command handlers.
void Cmd_ListCmds_f();
void Cmd_Help_f();

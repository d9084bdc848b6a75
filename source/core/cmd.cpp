// The command list: static and run-time registration, lookup, completion and
// the list's own console commands.

#include "core/cmd.h"

#include <strings.h>

#include <cstring>

#include "core/cvar.h"
#include "framework/array.h"
#include "framework/kstring.h"
#include "system/system.h"

namespace {

// Constant-initialised, so records of any translation unit can join it from
// their static initialisers whatever the link order.
struct qelCommandList {
    qelCommand* m_pHead = nullptr;
    qelCommand* m_pTail = nullptr;

    // Keeps registration order. The record's next must be null, as its constructor leaves it,
    // because it becomes the end of the list.
    void Append(qelCommand* command) {
        if (m_pTail) {
            m_pTail->next = command;
        } else {
            m_pHead = command;
        }
        m_pTail = command;
    }

    // Unlinks and deletes the records made at run time.
    void DeleteAllocated() {
        // The last record kept so far; while it is null, removing a record moves the head instead.
        qelCommand* prev = nullptr;
        qelCommand* command = m_pHead;
        while (command) {
            // Read now, because the record may be deleted below.
            qelCommand* following = command->next;
            if (command->allocated) {
                if (prev) {
                    prev->next = following;
                } else {
                    m_pHead = following;
                }
                // Keeps the list fit for further appends; if no record is left, head and tail are
                // both null again.
                if (m_pTail == command) m_pTail = prev;
                delete[] command->name;
                delete command;
            } else {
                prev = command;
            }
            command = following;
        }
    }
};

constinit qelCommandList s_commands;
constinit cmdActionCheck_t s_isAction = nullptr;

// Frees the run-time records when the program ends.
struct qelCommandCleanup {
    ~qelCommandCleanup() { s_commands.DeleteAllocated(); }
};
// The list has no destructor of its own, so its links are still usable when this one runs.
qelCommandCleanup s_cleanup;

// The caller owns the copy, which must be freed with delete[]. Copying lets a command be added
// under a name held in a temporary buffer.
char* CopyName(const char* name) {
    const size_t length = std::strlen(name);
    char* copy = new char[length + 1];
    std::memcpy(copy, name, length + 1);
    return copy;
}

bool IsCommandName(const char* name) {
    for (qelCommand* command = s_commands.m_pHead; command; command = command->next) {
        if (std::strcmp(command->name, name) == 0) return true;
    }
    return false;
}

qelCommand s_listCmdsCommand("listcmds", Cmd_ListCmds_f);
qelCommand s_helpCommand("help", Cmd_Help_f);

}  // namespace

// Keeps the name pointer without copying it, so the text must outlive the record. Records start as
// not allocated, which makes DeleteAllocated leave static ones alone.
qelCommand::qelCommand(const char* name, handler_t handler)
    : name(name), next(nullptr), handler(handler), allocated(false) {
    s_commands.Append(this);
}

qelCommand* qelCommand::First() { return s_commands.m_pHead; }

qelCommand* qelCommand::Find(const char* name) {
    for (qelCommand* command = s_commands.m_pHead; command; command = command->next) {
        // Ignores case, unlike IsCommandName; of names differing only in case, the one registered
        // first is returned.
        if (strcasecmp(command->name, name) == 0) return command;
    }
    return nullptr;
}

// The name must be free among variables, commands and actions. The checks come before any
// allocation, so a refusal leaves nothing to undo.
bool Cmd_AddCommand(const char* name, qelCommand::handler_t handler) {
    if (qelCvar::Find(name)) {
        g_pSystem->Warning("Cmd_AddCommand: %s already defined as a var\n", name);
        return false;
    }
    if (IsCommandName(name)) {
        g_pSystem->Warning("Cmd_AddCommand: %s already defined\n", name);
        return false;
    }
    // Until Cmd_SetActionCheck installs a check, names are not compared with actions.
    if (s_isAction && s_isAction(name)) {
        g_pSystem->Warning("%s is already added as an action\n", name);
        return false;
    }
    qelCommand* command = new qelCommand(CopyName(name), handler);
    // The constructor has already linked the record; this flag makes DeleteAllocated free both it
    // and its name copy.
    command->allocated = true;
    return true;
}

void Cmd_SetActionCheck(cmdActionCheck_t isAction) { s_isAction = isAction; }

bool Cmd_CompleteName(const char* prefix, qelArray<qelStr>& list, int32 length) {
    // A negative length means the whole prefix. With length 0 strncmp compares nothing, so every
    // command matches; "listvars" with length 4 matches listcmds.
    if (length < 0) length = static_cast<int32>(std::strlen(prefix));
    bool matched = false;
    for (qelCommand* command = s_commands.m_pHead; command; command = command->next) {
        if (std::strncmp(command->name, prefix, length) != 0) continue;
        if (!matched) {
            g_pSystem->CPrintf(COLOR_NAME, "\nCommands:\n");
            matched = true;
        }
        g_pSystem->CPrintf(COLOR_HEADER, "%s\n", command->name);
        // The list is not cleared first, so matches follow whatever it already holds.
        list.Push(qelStr(command->name));
    }
    return matched;
}

void Cmd_ListCmds_f() {
    g_pSystem->CPrintf(COLOR_HEADER, "Available commands:\n");
    int32 count = 0;
    for (qelCommand* command = s_commands.m_pHead; command; command = command->next) {
        g_pSystem->CPrintf(COLOR_NAME, "%s\n", command->name);
        count++;
    }
    g_pSystem->CPrintf(COLOR_HEADER, "%i commands\n", count);
}

void Cmd_Help_f() {
    // Both listings are run by name as command text instead of by calling their handlers; listcmds
    // is the record registered above.
    Cmd_ExecuteString("listcmds", 0);
    g_pSystem->Printf("\n");
    Cmd_ExecuteString("listvars", 0);
}

// Input actions and key bindings: the key name tables, the bindings of every
// key, the registered actions with their per-device-set states, and the
// "bind", "unbind" and "listbinds" commands.

#include "core/actions.h"

#include <strings.h>

#include <cstring>

#include "core/assert.h"
#include "core/cmd.h"
#include "core/memHeap.h"
#include "framework/array.h"
#include "framework/kstring.h"
#include "system/input.h"
#include "system/system.h"

namespace {

// Translates key codes to names and back, keeps a list of bindings for each key, and turns key
// events into action states or console commands. Bind copies a text and settles whether it names a
// registered action, so actions have to be registered before the texts that name them are bound.
// KeyEvent turns mouse and gamepad buttons into key codes and walks the key's list in binding
// order: an action's binding changes the state kept for the event's device, and other texts go to
// the command system. GetActionState polls those states and consumes what it reads.
struct qelKeyName {
    int32 code;
    // Must be lower case: GetKeyCode lowers the name it is given and then compares exactly, so a
    // row with a capital would not be found.
    const char* name;
    const char* label;  // shown to users; null when the name serves
};

// Each table ends with a row whose name is null.
constexpr qelKeyName s_keyboardKeys[] = {
    {13, "enter", nullptr},
    {27, "escape", nullptr},
    {8, "backspace", nullptr},
    {9, "tab", nullptr},
    {32, "space", nullptr},
    {48, "0", nullptr},
    {49, "1", nullptr},
    {50, "2", nullptr},
    {51, "3", nullptr},
    {52, "4", nullptr},
    {53, "5", nullptr},
    {54, "6", nullptr},
    {55, "7", nullptr},
    {56, "8", nullptr},
    {57, "9", nullptr},
    {59, "semicolon", nullptr},
    {60, "less", nullptr},
    {61, "equals", nullptr},
    {62, "greater", nullptr},
    {63, "question mark", nullptr},
    {91, "left brack", "Left Bracket"},
    {92, "backslash", nullptr},
    {93, "right brack", "Right Bracket"},
    {94, "caret", nullptr},
    {97, "a", nullptr},
    {98, "b", nullptr},
    {99, "c", nullptr},
    {100, "d", nullptr},
    {101, "e", nullptr},
    {102, "f", nullptr},
    {103, "g", nullptr},
    {104, "h", nullptr},
    {105, "i", nullptr},
    {106, "j", nullptr},
    {107, "k", nullptr},
    {108, "l", nullptr},
    {109, "m", nullptr},
    {110, "n", nullptr},
    {111, "o", nullptr},
    {112, "p", nullptr},
    {113, "q", nullptr},
    {114, "r", nullptr},
    {115, "s", nullptr},
    {116, "t", nullptr},
    {117, "u", nullptr},
    {118, "v", nullptr},
    {119, "w", nullptr},
    {120, "x", nullptr},
    {121, "y", nullptr},
    {122, "z", nullptr},
    {256, "caps_lock", "Caps Lock"},
    {257, "f1", nullptr},
    {258, "f2", nullptr},
    {259, "f3", nullptr},
    {260, "f4", nullptr},
    {261, "f5", nullptr},
    {262, "f6", nullptr},
    {263, "f7", nullptr},
    {264, "f8", nullptr},
    {265, "f9", nullptr},
    {266, "f10", nullptr},
    {267, "f11", nullptr},
    {268, "f12", nullptr},
    {269, "prnscreen", "Print Screen"},
    {270, "scrlock", "Scroll Lock"},
    {271, "pause", nullptr},
    {272, "insert", nullptr},
    {273, "home", nullptr},
    {274, "pageup", nullptr},
    {275, "delete", nullptr},
    {276, "end", nullptr},
    {277, "pagedown", nullptr},
    {278, "right", nullptr},
    {279, "left", nullptr},
    {280, "down", nullptr},
    {281, "up", nullptr},
    {282, "numlock", nullptr},
    {283, "kp_divide", "NumPad Divide"},
    {284, "kp_mul", "NumPad Multiply"},
    {285, "kp_minus", "NumPad Minus"},
    {286, "kp_plus", "NumPad Plus"},
    {287, "kp_enter", "NumPad Enter"},
    {288, "kp_1", "NumPad 1"},
    {289, "kp_2", "NumPad 2"},
    {290, "kp_3", "NumPad 3"},
    {291, "kp_4", "NumPad 4"},
    {292, "kp_5", "NumPad 5"},
    {293, "kp_6", "NumPad 6"},
    {294, "kp_7", "NumPad 7"},
    {295, "kp_8", "NumPad 8"},
    {296, "kp_9", "NumPad 9"},
    {297, "kp_0", "NumPad 0"},
    {298, "kp_period", "NumPad Period"},
    {299, "lctrl", "Left Ctrl"},
    {300, "lshift", "Left Shift"},
    {301, "lalt", "Left Alt"},
    {302, "rctrl", "Right Ctrl"},
    {303, "rshift", "Right Shift"},
    {304, "ralt", "Right Alt"},
    {45, "minus", nullptr},
    {44, "comma", nullptr},
    {46, "period", nullptr},
    {47, "slash", nullptr},
    {39, "quote", nullptr},
    {305, "isokey1", "ISO Key 1"},
    {306, "isokey2", "ISO Key 2"},
    {0, nullptr, nullptr},
};

// The codes run on without a gap because MouseButtonToKey adds the button number to the first one.
// A button is accepted only if its sum has a row here.
constexpr qelKeyName s_mouseKeys[] = {
    {308, "mouse_left", "Mouse Left"},
    {309, "mouse_middle", "Mouse Middle"},
    {310, "mouse_right", "Mouse Right"},
    {311, "mouse_wheel_up", "Mouse Wheel Up"},
    {312, "mouse_wheel_down", "Mouse Wheel Down"},
    {313, "mouse_misc1", "Mouse X1"},
    {314, "mouse_misc2", "Mouse X2"},
    {315, "mouse_misc3", "Mouse X3"},
    {0, nullptr, nullptr},
};

// Row joy_N has code 316 + N, so joy_4 is 320. These codes lie above those of the other two
// tables, which lets a controller-only search simply start at the first gamepad key.
constexpr qelKeyName s_controllerKeys[] = {
    {316, "joy_0", "Gamepad A"},
    {317, "joy_1", "Gamepad B"},
    {318, "joy_2", "Gamepad X"},
    {319, "joy_3", "Gamepad Y"},
    {320, "joy_4", "Back"},
    {321, "joy_5", "Guide"},
    {322, "joy_6", "Start"},
    {323, "joy_7", "Left Stick"},
    {324, "joy_8", "Right Stick"},
    {325, "joy_9", "Left Shoulder"},
    {326, "joy_10", "Right Shoulder"},
    {327, "joy_11", "DPad Up"},
    {328, "joy_12", "DPad Down"},
    {329, "joy_13", "DPad Left"},
    {330, "joy_14", "DPad Right"},
    {331, "joy_15", "Left Trigger"},
    {332, "joy_16", "Right Trigger"},
    {333, "joy_17", nullptr},
    {334, "joy_18", nullptr},
    {335, "joy_19", nullptr},
    {336, "joy_20", nullptr},
    {337, "joy_21", nullptr},
    {338, "joy_22", nullptr},
    {339, "joy_23", nullptr},
    {340, "joy_24", nullptr},
    {341, "joy_25", nullptr},
    {342, "joy_26", nullptr},
    {343, "joy_27", nullptr},
    {344, "joy_28", nullptr},
    {345, "joy_29", nullptr},
    {346, "joy_30", nullptr},
    {347, "joy_31", nullptr},
    {0, nullptr, nullptr},
};

// No code or name occurs in two of the tables, so the search order does not affect the result.
constexpr const qelKeyName* s_keyTables[] = {s_keyboardKeys, s_mouseKeys, s_controllerKeys};

// The loop stops on the null name, not on the code, so asking for code 0 gives null and not the
// closing row.
const qelKeyName* FindRow(const qelKeyName* table, int32 code) {
    for (const qelKeyName* row = table; row->name; row++) {
        if (row->code == code) return row;
    }
    return nullptr;
}

const qelKeyName* FindKeyRow(int32 code) {
    for (const qelKeyName* table : s_keyTables) {
        if (const qelKeyName* row = FindRow(table, code)) return row;
    }
    return nullptr;
}

struct qelBinding;

// A node of a key's circular list; the key's list head has no owner.
struct qelBindingNode {
    // The node sits inside its binding, so unlinking needs no search, and freeing the binding
    // frees the node with it.
    qelBindingNode* m_pNext;
    qelBindingNode* m_pPrev;
    qelBinding* m_pOwner;
};

// Bind allocates the record as zeroed raw memory and UnlinkAndFree frees it, with no constructor
// or destructor run. Its members must therefore stay plain data.
struct qelBinding {
    // Owned copy. A leading '*' makes a command hear press and release; a leading '+' makes an
    // action report each press once. Since action names are matched whole, the '+' is part of the
    // action's name.
    char* m_pText;
    // The action's index, not its record: the action array may grow and move.
    int32 m_action;
    qelBindingNode m_node;
};

// Has to equal FindAction's "not found" result, which Bind stores unchanged.
constexpr int32 NO_ACTION = -1;

// Starts out zeroed, which is not yet a valid empty list. Go through KeyList, which completes a
// head on first use.
qelBindingNode s_keys[qelActions::NUM_KEYS];

// Does not check the key: callers test it with IsKey or loop below NUM_KEYS.
qelBindingNode& KeyList(int32 key) {
    qelBindingNode& head = s_keys[key];
    // An empty circular list is a head that points at itself both ways, so linking and unlinking
    // need no null checks.
    if (!head.m_pNext) head.m_pNext = head.m_pPrev = &head;
    return head;
}

// Also turns away the -1 that the name and button lookups return for an unknown key.
bool IsKey(int32 key) { return key >= 0 && key < qelActions::NUM_KEYS; }

// The binding and its node are gone afterwards, so a caller walking the list must have read the
// next pointer beforehand. The text is freed first because its pointer lives in the record.
void UnlinkAndFree(qelBinding* binding) {
    qelBindingNode& node = binding->m_node;
    node.m_pPrev->m_pNext = node.m_pNext;
    node.m_pNext->m_pPrev = node.m_pPrev;
    QEL_FREE(binding->m_pText);
    QEL_FREE(binding);
}

// The wanted node is only compared by address and never read, so it may already have been freed.
bool IsLinked(int32 key, const qelBindingNode* wanted) {
    qelBindingNode& head = KeyList(key);
    for (qelBindingNode* node = head.m_pNext; node != &head; node = node->m_pNext) {
        if (node == wanted) return true;
    }
    return false;
}

// The index is kept in 8 bits, so it must lie between 0 and 255.
struct qelAction {
    uint8 m_index;
    qelStr m_name;
};

// Constant initialisation makes the array usable before other static objects are constructed, so
// the name check installed below can scan it even during start-up.
constinit qelArray<qelAction> s_actions;
// Runs parallel to s_actions: s_states[device][i] is the state of action i on that device set.
// AddAction lengthens all of them together.
constinit qelArray<int32> s_states[MAX_SETS];

// The range is tested again after the assertion, so a caller still gets false if the assertion
// does not stop the program.
bool IsValidDevice(int32 device) {
    qelAssert(device >= 0 && device < MAX_SETS);
    return device >= 0 && device < MAX_SETS;
}

bool IsActionName(const char* name) { return qelActions::FindAction(name) != -1; }

// Lets the command registry refuse the actions' names.
struct qelActionCheckInstaller {
    qelActionCheckInstaller() { Cmd_SetActionCheck(IsActionName); }
};
// Defined above the three commands at the end of this namespace. Static objects of one source file
// are constructed in order of definition, so the check is installed before those commands are
// constructed.
qelActionCheckInstaller s_actionCheckInstaller;

// A binding's text as it may stand between the quotes of a configuration
// line: a quote, carriage return or line feed would end the text or the line
// early and let the rest run as commands of its own.
qelStr QuotableText(const char* text) {
    qelStr quotable;
    for (const char* c = text; *c; c++) {
        // The characters are dropped, not escaped: say "hi" is written as say hi.
        if (*c != '"' && *c != '\r' && *c != '\n') quotable += *c;
    }
    return quotable;
}

// A key name with a space ("question mark") is quoted so that the line reads
// back as one argument.
qelStr ConfigKeyName(const char* name) {
    if (!std::strchr(name, ' ')) return qelStr(name);
    qelStr quoted("\"");
    quoted += name;
    quoted += "\"";
    return quoted;
}

// Keys are tried in rising code order, so the lowest code wins: a command bound to both "a" (97)
// and "mouse_left" (308) gives "a". The type behind wanted must be the one the matching function
// casts to.
const char* FindKeyFrom(int32 first, bool (*matches)(const qelBinding&, const void*), const void* wanted) {
    for (int32 key = first; key < qelActions::NUM_KEYS; key++) {
        qelBindingNode& head = KeyList(key);
        for (qelBindingNode* node = head.m_pNext; node != &head; node = node->m_pNext) {
            if (matches(*node->m_pOwner, wanted)) return qelActions::GetKeyDisplayName(key);
        }
    }
    return nullptr;
}

bool MatchesCommand(const qelBinding& binding, const void* text) {
    return strcasecmp(binding.m_pText, static_cast<const char*>(text)) == 0;
}

// Plain commands all carry NO_ACTION, so a wanted index of -1 would match every one of them.
bool MatchesAction(const qelBinding& binding, const void* index) {
    return binding.m_action == *static_cast<const int32*>(index);
}

// Adds to the list without clearing it. A key appears once per matching binding, and keys without
// a name are left out.
void AppendKeys(qelArray<qelStr>& list, bool (*matches)(const qelBinding&, const void*), const void* wanted) {
    for (int32 key = 0; key < qelActions::NUM_KEYS; key++) {
        const char* shown = qelActions::GetKeyDisplayName(key);
        qelBindingNode& head = KeyList(key);
        for (qelBindingNode* node = head.m_pNext; node != &head; node = node->m_pNext) {
            if (shown && matches(*node->m_pOwner, wanted)) list.Push(qelStr(shown));
        }
    }
}

// "*zoom" runs "zoom 0" on press and "zoom 1" on release, while "zoom" runs on press alone. The
// binding must not be read after the command has run, since the command may have freed it.
void RunBinding(const qelBinding& binding, bool released, int32 device) {
    const char* text = binding.m_pText;
    if (text[0] == '*') {
        // The command hears both edges: 0 on press, 1 on release.
        qelStr command(text + 1);
        command += released ? " 1" : " 0";
        Cmd_ExecuteString(command.c_str(), device);
    } else if (!released) {
        const qelStr command(text);  // the command may unbind this very binding
        Cmd_ExecuteString(command.c_str(), device);
    }
}

// Moves an action between four states, so that a press is not lost between two polls. The binding
// must have an action, as its index is used unchecked.
void SetActionState(const qelBinding& binding, bool released, int32 device) {
    int32& state = s_states[device][binding.m_action];
    if (!released) {
        const bool once = binding.m_pText[0] == '+';
        state = once ? qelActions::STATE_PRESSED_UNREAD : qelActions::STATE_HELD_UNREAD;
    } else if (state != qelActions::STATE_PRESSED_UNREAD && state != qelActions::STATE_HELD_UNREAD) {
        // The press has already been read, or the states were cleared meanwhile, so there is
        // nothing left to report.
        state = qelActions::STATE_IDLE;
    } else {
        // Released before anyone polled. The tap is kept for one read: GetActionState then returns
        // STATE_HELD once and STATE_IDLE after that.
        state = qelActions::STATE_PRESSED_UNREAD;
    }
}

qelCommand s_bindCommand("bind", Cmd_Bind_f);
qelCommand s_unbindCommand("unbind", Cmd_Unbind_f);
qelCommand s_listBindsCommand("listbinds", Cmd_ListBinds_f);

}  // namespace

// Actions must be added in index order from 0. FindAction returns the stored index, while
// ActionName and the state arrays go by position, and the two agree only then.
void qelActions::AddAction(int32 index, const char* name) {
    s_actions.Push(qelAction{static_cast<uint8>(index), qelStr(name)});
    for (qelArray<int32>& states : s_states) states.Push(STATE_IDLE);
}

// Case matters here, and of two actions with the same name the one registered first is found.
int32 qelActions::FindAction(const char* name) {
    for (const qelAction& action : s_actions) {
        if (std::strcmp(action.m_name.c_str(), name) == 0) return action.m_index;
    }
    return -1;
}

int32 qelActions::ActionCount() { return static_cast<int32>(s_actions.Length()); }

// The pointer leads into the action's record, so do not keep it across an AddAction, which may
// move the records.
const char* qelActions::ActionName(int32 index) {
    if (index < 0 || index >= ActionCount()) return nullptr;
    return s_actions[index].m_name.c_str();
}

// Accepts names, not labels: "LCtrl" gives 299, but "Left Ctrl" gives -1.
int32 qelActions::GetKeyCode(const char* name) {
    qelStr lowered(name);
    lowered.ToLower();
    for (const qelKeyName* table : s_keyTables) {
        for (const qelKeyName* row = table; row->name; row++) {
            if (std::strcmp(row->name, lowered.c_str()) == 0) return row->code;
        }
    }
    return -1;
}

const char* qelActions::GetKeyName(int32 key) {
    const qelKeyName* row = FindKeyRow(key);
    return row ? row->name : nullptr;
}

// Code 299 gives "Left Ctrl", 97 gives "a" for want of a label, and 307, which has no row, gives
// null.
const char* qelActions::GetKeyDisplayName(int32 key) {
    const qelKeyName* row = FindKeyRow(key);
    if (!row) return nullptr;
    return row->label ? row->label : row->name;
}

// Looking only in the mouse table keeps a button number past its end from turning into a gamepad
// key.
int32 qelActions::MouseButtonToKey(int32 button) {
    const int32 key = FIRST_MOUSE_KEY + button;
    return FindRow(s_mouseKeys, key) ? key : -1;
}

int32 qelActions::JoyButtonToKey(int32 button) {
    const int32 key = FIRST_JOY_KEY + button;
    return FindRow(s_controllerKeys, key) ? key : -1;
}

// Adds the text even if the key already has it; Cmd_Bind_f does the duplicate check. A null text
// or a key out of range is ignored.
void qelActions::Bind(int32 key, const char* text) {
    if (!IsKey(key) || !text) return;
    auto* binding = static_cast<qelBinding*>(QEL_CALLOC(sizeof(qelBinding), g_tagStatic));
    const size_t length = std::strlen(text);
    binding->m_pText = static_cast<char*>(QEL_MALLOC(length + 1, g_tagStatic));
    std::memcpy(binding->m_pText, text, length + 1);
    // Decided once: a later registration of the name does not convert it.
    binding->m_action = FindAction(text);
    qelBindingNode& head = KeyList(key);
    qelBindingNode& node = binding->m_node;
    node.m_pOwner = binding;
    // Links in just before the head, which is the end of the list, so bindings run in the order
    // they were made. On an empty list head.m_pPrev is the head itself and the same lines serve.
    node.m_pNext = &head;
    node.m_pPrev = head.m_pPrev;
    // Must come before the next line, which overwrites the pointer to the old last node.
    head.m_pPrev->m_pNext = &node;
    head.m_pPrev = &node;
}

// Removes every binding of the key whose text matches, ignoring case.
void qelActions::Unbind(int32 key, const char* text) {
    if (!IsKey(key)) return;
    qelBindingNode& head = KeyList(key);
    qelBindingNode* node = head.m_pNext;
    while (node != &head) {
        // Read before the binding is freed, because the node is part of it.
        qelBindingNode* next = node->m_pNext;
        if (strcasecmp(node->m_pOwner->m_pText, text) == 0) UnlinkAndFree(node->m_pOwner);
        node = next;
    }
}

// Compares case, unlike Unbind: "Jump" and "jump" can both be bound to one key, and unbinding
// either removes both.
bool qelActions::IsBound(int32 key, const char* text) {
    if (!IsKey(key)) return false;
    qelBindingNode& head = KeyList(key);
    for (qelBindingNode* node = head.m_pNext; node != &head; node = node->m_pNext) {
        if (std::strcmp(node->m_pOwner->m_pText, text) == 0) return true;
    }
    return false;
}

void qelActions::UnbindAll() {
    for (int32 key = 0; key < NUM_KEYS; key++) {
        qelBindingNode& head = KeyList(key);
        while (head.m_pNext != &head) UnlinkAndFree(head.m_pNext->m_pOwner);
    }
}

// For mouse and gamepad kinds the key argument is a button number; for other kinds it is already a
// key code. Whether the key went up is taken from released, not from kind.
void qelActions::KeyEvent(int32 key, bool released, int32 kind, int32 device) {
    if (!IsValidDevice(device)) return;
    if (kind == IEV_MOUSEDOWN || kind == IEV_MOUSEUP) {
        key = MouseButtonToKey(key);
    } else if (kind == IEV_GAMEPADDOWN || kind == IEV_GAMEPADUP) {
        key = JoyButtonToKey(key);
    }
    if (!IsKey(key)) return;
    qelBindingNode& head = KeyList(key);
    qelBindingNode* node = head.m_pNext;
    while (node != &head) {
        // Saved first because the command may free this node. If this was the last node, next is
        // already the head, so a binding the command appends waits for the next event.
        qelBindingNode* next = node->m_pNext;
        const qelBinding& binding = *node->m_pOwner;
        if (binding.m_action != NO_ACTION) {
            SetActionState(binding, released, device);
        } else {
            RunBinding(binding, released, device);
            // A command that unbound the rest of this key's list ends the walk.
            if (next != &head && !IsLinked(key, next)) return;
        }
        node = next;
    }
}

// Reading changes the state, so a tap is seen only by the first caller to ask. The index is not
// checked and must belong to a registered action; FindAction's -1 must not be passed on.
int32 qelActions::GetActionState(int32 index, int32 device) {
    if (!IsValidDevice(device)) return STATE_IDLE;
    int32& state = s_states[device][index];
    if (state == STATE_PRESSED_UNREAD) {
        state = STATE_IDLE;
        return STATE_HELD;
    }
    if (state == STATE_HELD_UNREAD) state = STATE_HELD;
    return state;
}

// A key still held down reads as idle until its next press event; its release then leaves the
// state idle.
void qelActions::ClearStates() {
    for (qelArray<int32>& states : s_states) {
        for (int32& state : states) state = STATE_IDLE;
    }
}

void qelActions::GetKeysForAction(qelArray<qelStr>& list, int32 index) { AppendKeys(list, MatchesAction, &index); }

void qelActions::GetKeysForCommand(qelArray<qelStr>& list, const char* text) {
    AppendKeys(list, MatchesCommand, text);
}

// The result points into the constant key tables, so it needs no freeing. It is null when no key
// matches.
const char* qelActions::FindKeyForCommand(const char* text, bool controllerOnly) {
    return FindKeyFrom(controllerOnly ? FIRST_JOY_KEY : 0, MatchesCommand, text);
}

const char* qelActions::FindKeyForAction(int32 index, bool controllerOnly) {
    return FindKeyFrom(controllerOnly ? FIRST_JOY_KEY : 0, MatchesAction, &index);
}

void qelActions::ListBinds() {
    g_pSystem->Printf("\n");
    for (int32 key = 0; key < NUM_KEYS; key++) {
        const char* name = GetKeyName(key);
        // A key without a name could not be typed back into the bind command, so its bindings are
        // not listed.
        if (!name) continue;
        qelBindingNode& head = KeyList(key);
        for (qelBindingNode* node = head.m_pNext; node != &head; node = node->m_pNext) {
            g_pSystem->CPrintf(COLOR_HEADER, "%s : \"%s\"\n", name, node->m_pOwner->m_pText);
        }
    }
}

// Keys go out by code and each key's bindings in list order, so running the lines rebuilds the
// same order.
void qelActions::WriteBindings(FILE* file) {
    for (int32 key = 0; key < NUM_KEYS; key++) {
        const char* name = GetKeyName(key);
        if (!name) continue;
        const qelStr keyName = ConfigKeyName(name);
        qelBindingNode& head = KeyList(key);
        for (qelBindingNode* node = head.m_pNext; node != &head; node = node->m_pNext) {
            const qelBinding& binding = *node->m_pOwner;
            const char* text = binding.m_action != NO_ACTION ? ActionName(binding.m_action) : binding.m_pText;
            std::fprintf(file, "bind %s \"%s\"\n", keyName.c_str(), QuotableText(text).c_str());
        }
    }
}

void Cmd_Bind_f() {
    if (Cmd_Argc() < 3) {
        g_pSystem->Printf("bind <key> <command>\n");
        return;
    }
    const int32 key = qelActions::GetKeyCode(Cmd_Argv(1));
    if (key == -1) {
        g_pSystem->Warning("\"%s\" isn't a valid key\n", Cmd_Argv(1));
        return;
    }
    qelStr text;
    // Joins the remaining arguments with single spaces, so bind a say hello stores "say hello"
    // without needing quotes.
    for (int32 i = 2; i < Cmd_Argc(); i++) {
        if (i > 2) text += " ";
        text += Cmd_Argv(i);
    }
    // Bind would append a second copy, and one press would then run the command twice.
    if (qelActions::IsBound(key, text.c_str())) {
        g_pSystem->Warning("\"%s\" is already binded to %s\n", Cmd_Argv(1), text.c_str());
        return;
    }
    qelActions::Bind(key, text.c_str());
}

void Cmd_Unbind_f() {
    // Takes exactly one text argument, so a command of several words must be quoted here, although
    // bind accepts it unquoted.
    if (Cmd_Argc() != 3) {
        g_pSystem->Printf("unbind <key> <command>\n");
        return;
    }
    const int32 key = qelActions::GetKeyCode(Cmd_Argv(1));
    if (key == -1) {
        g_pSystem->Warning("\"%s\" isn't a valid key\n", Cmd_Argv(1));
        return;
    }
    qelActions::Unbind(key, Cmd_Argv(2));
}

void Cmd_ListBinds_f() { qelActions::ListBinds(); }

#pragma once
// Input actions and key bindings. A key (keyboard key, mouse button or
// controller button, codes 0-347) holds any number of bindings, each a text.
// A binding whose whole text names a registered action drives that action's
// state in the pressing player's device set; any other binding runs its text
// as a command line for that device set.

#include <cstdio>

#include "core/types.h"

class qelStr;
template <typename T>
class qelArray;

constexpr int32 MAX_SETS = 4;  // device sets: one per local player

namespace qelActions {

constexpr int32 NUM_KEYS = 348;
constexpr int32 FIRST_MOUSE_KEY = 307;  // mouse button n (from 1) is key 307 + n
constexpr int32 FIRST_JOY_KEY = 316;    // controller button n (from 0) is key 316 + n

// Action states as a device set holds them.
enum actionState_t : int32 {
    STATE_IDLE = 0,
    STATE_HELD = 1,
    STATE_PRESSED_UNREAD = -1,  // a press to be read once: a '+' action's, or one let go before any read
    STATE_HELD_UNREAD = -2,     // a plain action held and not yet read
};

// Registration: the registrant passes 0, 1, 2, ... in order.
void AddAction(int32 index, const char* name);
// Exact, case-sensitive match of the whole name; -1 when none.
int32 FindAction(const char* name);
int32 ActionCount();
const char* ActionName(int32 index);

// Key names: case-insensitive, searched keyboard, mouse, controller; -1 when none.
int32 GetKeyCode(const char* name);
// The name of the key (first table that holds it), or null.
const char* GetKeyName(int32 key);
// What a user is shown: the display label when there is one, else the name.
const char* GetKeyDisplayName(int32 key);
int32 MouseButtonToKey(int32 button);
int32 JoyButtonToKey(int32 button);

void Bind(int32 key, const char* text);
// Removes every binding of the key whose text matches ignoring case.
void Unbind(int32 key, const char* text);
// True when the key holds a binding with exactly the text (case-sensitive).
bool IsBound(int32 key, const char* text);
// Removes every binding of every key.
void UnbindAll();

// A key, mouse-button or controller-button event (event kinds 0/1, 3/4, 7/6).
void KeyEvent(int32 key, bool released, int32 kind, int32 device);
// 1 while a plain action's key is held; 1 once per press for a '+' action.
// A press let go before any read still reads 1 once, so a click that falls
// between two frames is not lost.
int32 GetActionState(int32 index, int32 device);
void ClearStates();

// Queries for the key-binding menus; shown names are appended in key order.
void GetKeysForAction(qelArray<qelStr>& list, int32 index);
void GetKeysForCommand(qelArray<qelStr>& list, const char* text);
const char* FindKeyForCommand(const char* text, bool controllerOnly);
const char* FindKeyForAction(int32 index, bool controllerOnly);

void ListBinds();
// One "bind" line per binding, in key order, then list order.
void WriteBindings(FILE* file);

}  // namespace qelActions

// Console command handlers.
void Cmd_Bind_f();
void Cmd_Unbind_f();
void Cmd_ListBinds_f();

#pragma once
// The input devices a driver owns: the keyboard (key symbols, pressed state,
// modifiers) and the mouse (position, buttons, last relative motion), and
// the toolkit's global key bindings.

#include "core/types.h"

// Key symbols. Printable keys (32-126) and 8, 9, 13, 27 are their own
// character codes; the rest are the numbers below.
enum qelTkKey : int32 {
    QEL_TK_KEY_NONE = 0,
    QEL_TK_KEY_BACKSPACE = 8,
    QEL_TK_KEY_TAB = 9,
    QEL_TK_KEY_RETURN = 13,
    QEL_TK_KEY_PAUSE = 19,
    QEL_TK_KEY_ESCAPE = 27,
    QEL_TK_KEY_SPACE = 32,
    QEL_TK_KEY_DELETE = 127,
    QEL_TK_KEY_KP0 = 256,  // to 265 for keypad 9
    QEL_TK_KEY_KP_PERIOD = 266,
    QEL_TK_KEY_KP_DIVIDE = 267,
    QEL_TK_KEY_KP_MULTIPLY = 268,
    QEL_TK_KEY_KP_MINUS = 269,
    QEL_TK_KEY_KP_PLUS = 270,
    QEL_TK_KEY_KP_ENTER = 271,
    QEL_TK_KEY_UP = 273,
    QEL_TK_KEY_DOWN = 274,
    QEL_TK_KEY_RIGHT = 275,
    QEL_TK_KEY_LEFT = 276,
    QEL_TK_KEY_INSERT = 277,
    QEL_TK_KEY_HOME = 278,
    QEL_TK_KEY_END = 279,
    QEL_TK_KEY_PAGEUP = 280,
    QEL_TK_KEY_PAGEDOWN = 281,
    QEL_TK_KEY_F1 = 282,  // to 293 for F12
    QEL_TK_KEY_NUMLOCK = 300,
    QEL_TK_KEY_CAPSLOCK = 301,
    QEL_TK_KEY_SCROLLOCK = 302,
    QEL_TK_KEY_RSHIFT = 303,
    QEL_TK_KEY_LSHIFT = 304,
    QEL_TK_KEY_RCTRL = 305,
    QEL_TK_KEY_LCTRL = 306,
    QEL_TK_KEY_RALT = 307,
    QEL_TK_KEY_LALT = 308,
    QEL_TK_KEY_PRINT = 355,
    QEL_TK_KEY_JOY0 = 369,  // to 385 for controller button 16
    QEL_TK_KEY_LAST = 386,
};

// Modifier bits, held while the symbols 303 to 308 are down.
constexpr uint32 QEL_TK_MOD_LSHIFT = 0x001;
constexpr uint32 QEL_TK_MOD_RSHIFT = 0x002;
constexpr uint32 QEL_TK_MOD_LCTRL = 0x040;
constexpr uint32 QEL_TK_MOD_RCTRL = 0x080;
constexpr uint32 QEL_TK_MOD_LALT = 0x100;
constexpr uint32 QEL_TK_MOD_RALT = 0x200;
constexpr uint32 QEL_TK_MOD_SHIFT = QEL_TK_MOD_LSHIFT | QEL_TK_MOD_RSHIFT;
constexpr uint32 QEL_TK_MOD_CTRL = QEL_TK_MOD_LCTRL | QEL_TK_MOD_RCTRL;
constexpr uint32 QEL_TK_MOD_ALT = QEL_TK_MOD_LALT | QEL_TK_MOD_RALT;
// A global binding with this modifier matches whatever modifiers are held.
constexpr uint32 QEL_TK_MOD_ANY = 0xFFFFFFFF;

enum class qelTkKeyAction : uint8 { PRESSED, RELEASED };

// A short name ("return", "left", "f5", "a"); "" for a symbol without one.
const char* qelTkKeyName(int32 symbol);

class qelTkKeyboard {
public:
    // Records the key's state and the modifiers it changes; symbols out of
    // range are ignored.
    void Update(qelTkKeyAction action, int32 symbol, int32 character);
    bool IsPressed(int32 symbol) const;
    uint32 GetModifiers() const { return m_modifiers; }
    int32 GetLastCharacter() const { return m_lastCharacter; }
    void Reset();

private:
    bool m_pressed[QEL_TK_KEY_LAST] = {};
    uint32 m_modifiers = 0;
    int32 m_lastCharacter = 0;
};

class qelTkMouse {
public:
    // Buttons 1 to 7 (left, middle, right, wheel up, wheel down, two extra).
    static constexpr int32 MAX_BUTTON = 7;

    void MotionUpdate(int32 x, int32 y);
    void ButtonUpdate(qelTkKeyAction action, int32 button);
    // Puts the pointer where a button event says it is. The motion is polled
    // only after the frame's button events, so a press elsewhere keeps the
    // last relative motion; a press where the pointer already was shows it
    // at rest, however long ago it last moved.
    void SetPosition(int32 x, int32 y) {
        if (x == m_x && y == m_y) {
            m_xRel = 0;
            m_yRel = 0;
        }
        m_x = x;
        m_y = y;
    }
    int32 GetX() const { return m_x; }
    int32 GetY() const { return m_y; }
    int32 GetRelativeX() const { return m_xRel; }
    int32 GetRelativeY() const { return m_yRel; }
    // Bit (button - 1) for each held button.
    uint32 GetButtons() const { return m_buttons; }

private:
    int32 m_x = 0;
    int32 m_y = 0;
    int32 m_xRel = 0;
    int32 m_yRel = 0;
    uint32 m_buttons = 0;
};

// Global key bindings: run before any window sees a key down.
using qelTkGlobalKeyFn = void (*)();
// False when the table is full.
bool qelTkBindGlobalKey(int32 symbol, uint32 modifiers, qelTkGlobalKeyFn fn);
void qelTkUnbindGlobalKey(int32 symbol, uint32 modifiers);
void qelTkClearGlobalKeys();
// Runs the first binding of the symbol whose modifiers match exactly (or
// that takes any); whether one ran.
bool qelTkExecGlobalKeys(int32 symbol, uint32 modifiers);

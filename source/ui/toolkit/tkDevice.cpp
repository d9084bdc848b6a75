/*
 * Keeps the state of one keyboard and one mouse from the events fed to them, names key symbols,
 * and holds one process-wide table of key bindings. A keyboard update turns a key symbol into its
 * pressed entry and modifier bit. The driver's event walk then hands those modifiers to the
 * binding lookup, so a modifier counts for a binding only once its own key press has been
 * recorded. The table belongs to no driver or keyboard: resetting a keyboard leaves the bindings
 * in place.
 */
#include "ui/toolkit/tkDevice.h"

namespace {

struct KeyName {
    int32 symbol;
    const char* name;
};

constexpr KeyName NAMED_KEYS[] = {
    {QEL_TK_KEY_BACKSPACE, "backspace"}, {QEL_TK_KEY_TAB, "tab"},
    {QEL_TK_KEY_RETURN, "return"},       {QEL_TK_KEY_PAUSE, "pause"},
    {QEL_TK_KEY_ESCAPE, "escape"},       {QEL_TK_KEY_SPACE, "space"},
    {QEL_TK_KEY_DELETE, "delete"},       {256, "kp0"},
    {257, "kp1"},                        {258, "kp2"},
    {259, "kp3"},                        {260, "kp4"},
    {261, "kp5"},                        {262, "kp6"},
    {263, "kp7"},                        {264, "kp8"},
    {265, "kp9"},                        {QEL_TK_KEY_KP_PERIOD, "kp_period"},
    {QEL_TK_KEY_KP_DIVIDE, "kp_divide"}, {QEL_TK_KEY_KP_MULTIPLY, "kp_multiply"},
    {QEL_TK_KEY_KP_MINUS, "kp_minus"},   {QEL_TK_KEY_KP_PLUS, "kp_plus"},
    {QEL_TK_KEY_KP_ENTER, "kp_enter"},   {QEL_TK_KEY_UP, "up"},
    {QEL_TK_KEY_DOWN, "down"},           {QEL_TK_KEY_RIGHT, "right"},
    {QEL_TK_KEY_LEFT, "left"},           {QEL_TK_KEY_INSERT, "insert"},
    {QEL_TK_KEY_HOME, "home"},           {QEL_TK_KEY_END, "end"},
    {QEL_TK_KEY_PAGEUP, "page_up"},      {QEL_TK_KEY_PAGEDOWN, "page_down"},
    {282, "f1"},                         {283, "f2"},
    {284, "f3"},                         {285, "f4"},
    {286, "f5"},                         {287, "f6"},
    {288, "f7"},                         {289, "f8"},
    {290, "f9"},                         {291, "f10"},
    {292, "f11"},                        {293, "f12"},
    {QEL_TK_KEY_NUMLOCK, "num_lock"},    {QEL_TK_KEY_CAPSLOCK, "caps_lock"},
    {QEL_TK_KEY_SCROLLOCK, "scroll_lock"}, {QEL_TK_KEY_RSHIFT, "right_shift"},
    {QEL_TK_KEY_LSHIFT, "left_shift"},   {QEL_TK_KEY_RCTRL, "right_ctrl"},
    {QEL_TK_KEY_LCTRL, "left_ctrl"},     {QEL_TK_KEY_RALT, "right_alt"},
    {QEL_TK_KEY_LALT, "left_alt"},       {QEL_TK_KEY_PRINT, "print"},
};

// One-character names of the printable keys.
struct PrintableNames {
    // Row c holds the character c and a terminating zero, so row 97 reads as "a" and a name can be
    // returned without building a string.
    char text[128][2];
    constexpr PrintableNames() : text() {
        for (int32 c = 33; c < 127; c++) text[c][0] = static_cast<char>(c);
    }
};
constexpr PrintableNames PRINTABLE;

// Zero for ordinary keys makes both the set and the clear in the keyboard update do nothing.
constexpr uint32 ModifierOf(int32 symbol) {
    switch (symbol) {
        case QEL_TK_KEY_LSHIFT: return QEL_TK_MOD_LSHIFT;
        case QEL_TK_KEY_RSHIFT: return QEL_TK_MOD_RSHIFT;
        case QEL_TK_KEY_LCTRL: return QEL_TK_MOD_LCTRL;
        case QEL_TK_KEY_RCTRL: return QEL_TK_MOD_RCTRL;
        case QEL_TK_KEY_LALT: return QEL_TK_MOD_LALT;
        case QEL_TK_KEY_RALT: return QEL_TK_MOD_RALT;
        default: return 0;
    }
}

struct GlobalKey {
    int32 symbol;
    uint32 modifiers;
    qelTkGlobalKeyFn fn;
};

constexpr int32 MAX_GLOBAL_KEYS = 64;
// Only the first s_globalKeyCount entries are live, in the order they were bound; later ones may
// hold old data.
constinit GlobalKey s_globalKeys[MAX_GLOBAL_KEYS] = {};
constinit int32 s_globalKeyCount = 0;

}  // namespace

const char* qelTkKeyName(int32 symbol) {
    for (const KeyName& key : NAMED_KEYS) {
        if (key.symbol == symbol) return key.name;
    }
    // Space (32) and delete (127) fall outside this range and get their names from the table
    // above.
    if (symbol > 32 && symbol < 127) return PRINTABLE.text[symbol];
    if (symbol >= QEL_TK_KEY_JOY0 && symbol < QEL_TK_KEY_LAST) return "joystick";
    return "";
}

void qelTkKeyboard::Update(qelTkKeyAction action, int32 symbol, int32 character) {
    if (symbol <= 0 || symbol >= QEL_TK_KEY_LAST) return;
    const bool pressed = action == qelTkKeyAction::PRESSED;
    m_pressed[symbol] = pressed;
    if (pressed) {
        m_modifiers |= ModifierOf(symbol);
        m_lastCharacter = character;
    } else {
        // Left and right keys have separate bits, so releasing left shift while right shift is
        // down leaves 0x002 set.
        m_modifiers &= ~ModifierOf(symbol);
    }
}

bool qelTkKeyboard::IsPressed(int32 symbol) const {
    return symbol > 0 && symbol < QEL_TK_KEY_LAST && m_pressed[symbol];
}

void qelTkKeyboard::Reset() { *this = qelTkKeyboard(); }

void qelTkMouse::MotionUpdate(int32 x, int32 y) {
    // The differences must be taken before the new position is stored: from x 100 to 130 gives 30,
    // and a repeat of 130 gives 0.
    m_xRel = x - m_x;
    m_yRel = y - m_y;
    m_x = x;
    m_y = y;
}

void qelTkMouse::ButtonUpdate(qelTkKeyAction action, int32 button) {
    if (button < 1 || button > MAX_BUTTON) return;
    // Button 3 becomes 1 << 2, or 4; the range check above keeps the shift from going negative.
    const uint32 bit = 1u << (button - 1);
    if (action == qelTkKeyAction::PRESSED) {
        m_buttons |= bit;
    } else {
        m_buttons &= ~bit;
    }
}

bool qelTkBindGlobalKey(int32 symbol, uint32 modifiers, qelTkGlobalKeyFn fn) {
    if (!fn || s_globalKeyCount >= MAX_GLOBAL_KEYS) return false;
    // Duplicates are not looked for; the earlier of two equal bindings is the one that runs.
    s_globalKeys[s_globalKeyCount++] = {symbol, modifiers, fn};
    return true;
}

void qelTkUnbindGlobalKey(int32 symbol, uint32 modifiers) {
    for (int32 i = 0; i < s_globalKeyCount; i++) {
        if (s_globalKeys[i].symbol != symbol || s_globalKeys[i].modifiers != modifiers) continue;
        // Closing the gap by shifting keeps the binding order, which decides the match. Only the
        // first equal entry goes, and QEL_TK_MOD_ANY here removes just a binding made with that
        // same value.
        for (int32 j = i + 1; j < s_globalKeyCount; j++) s_globalKeys[j - 1] = s_globalKeys[j];
        s_globalKeyCount--;
        return;
    }
}

void qelTkClearGlobalKeys() { s_globalKeyCount = 0; }

bool qelTkExecGlobalKeys(int32 symbol, uint32 modifiers) {
    for (int32 i = 0; i < s_globalKeyCount; i++) {
        const GlobalKey& key = s_globalKeys[i];
        if (key.symbol != symbol) continue;
        // The whole mask must be equal: a binding for QEL_TK_MOD_SHIFT (0x003) needs both shift
        // keys held, not either one.
        if (key.modifiers != QEL_TK_MOD_ANY && key.modifiers != modifiers) continue;
        // The table is not read again after the call, so the function may bind or unbind keys
        // itself.
        key.fn();
        return true;
    }
    return false;
}

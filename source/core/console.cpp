#include "core/console.h"

#include <cstring>

#include "core/cmd.h"
#include "core/consoleCanvas.h"
#include "core/cvar.h"
#include "core/session.h"
#include "core/version.h"
#include "system/input.h"
#include "system/system.h"
#include "system/timer.h"

qelCvar con_alwaysShowConsole("con_alwaysShowConsole", "0", "TODO", CVF_BOOL | CVF_SAVED, 0, 1);
qelCvar con_showfps("con_showfps", "0", "Displays current FPS", CVF_BOOL | CVF_SAVED, 0, 1);
qelCvar con_stickySpeed("con_stickySpeed", "500", "TODO", CVF_BOOL | CVF_SAVED, 0, 1);

// Built before every other static initialiser, so that prints made while the
// program is still being set up are kept.
qelConsole g_console __attribute__((init_priority(101)));

namespace {

constexpr qelColor4b COLOR_WHITE = {255, 255, 255, 255};
constexpr qelColor4b COLOR_SUBMITTED = {192, 192, 192, 255};
constexpr qelColor4b COLOR_BACKGROUND = {4, 8, 16, 192};
constexpr qelColor4b COLOR_BORDER = {0, 128, 255, 255};
constexpr qelColor4b COLOR_ENGINE_BANNER = {255, 0, 0, 255};
constexpr qelColor4b COLOR_GAME_BANNER = {255, 255, 0, 255};

constexpr float CONSOLE_HEIGHT_FRACTION = 0.6875f;
constexpr float LINE_HEIGHT = 16.0f;
constexpr float INPUT_X = 16.0f;
constexpr float BANNER_MARGIN = 8.0f;

qelCommand s_clearCommand("clear", Cmd_Clear_f);

}  // namespace

qelConsole::qelConsole() { ClearScrollback(); }

void qelConsole::Init() {
    m_pFont = Canvas()->FindFont("confont");
    for (int32 c = 0; c < 256; c++) m_shiftTable[c] = ' ';
    const char* digits = "1234567890";
    const char* shiftedDigits = "!@#$%^&*()";
    for (int32 i = 0; i < 10; i++) m_shiftTable[static_cast<uint8>(digits[i])] = shiftedDigits[i];
    const char* plain = "-=[]\\;',./`";
    const char* shifted = "_+{}|:\"<>?~";
    for (int32 i = 0; plain[i]; i++) m_shiftTable[static_cast<uint8>(plain[i])] = shifted[i];
    for (int32 c = 'a'; c <= 'z'; c++) m_shiftTable[c] = static_cast<char>(c - 'a' + 'A');
}

// ---- scroll-back ----

void qelConsole::Print(const qelColor4b& color, const char* text) {
    char piece[LINE_LENGTH];
    int32 length = 0;
    for (const char* c = text; *c; c++) {
        if (*c == '\n') {
            piece[length] = '\0';
            AddLine(color, piece);
            length = 0;
            continue;
        }
        if (length == LINE_LENGTH - 1) {
            // A full line: the character that does not fit is dropped and the
            // rest continues on the next line.
            piece[length] = '\0';
            AddLine(color, piece);
            length = 0;
            continue;
        }
        piece[length++] = *c;
    }
    if (length > 0) {
        piece[length] = '\0';
        AddLine(color, piece);
    }
}

void qelConsole::AddLine(const qelColor4b& color, const char* text) {
    Line& line = m_lines[m_nextLine];
    size_t length = strnlen(text, LINE_LENGTH - 1);
    std::memcpy(line.text, text, length);
    line.text[length] = '\0';
    line.color = color;
    m_nextLine = (m_nextLine + 1) % MAX_LINES;
    if (m_lineCount < MAX_LINES) m_lineCount++;
}

void qelConsole::ClearScrollback() {
    for (Line& line : m_lines) {
        line.text[0] = '\0';
        line.color = COLOR_WHITE;
    }
    m_nextLine = 0;
    m_lineCount = 0;
}

void qelConsole::ClearInput() {
    m_input.Clear();
    m_cursor = 0;
    m_scrollOffset = 0;
}

const qelConsole::Line* qelConsole::NewestLine(int32 n) const {
    if (n < 0 || n >= m_lineCount) return nullptr;
    return &m_lines[(m_nextLine - 1 - n + MAX_LINES) % MAX_LINES];
}

void qelConsole::ScrollUp() {
    if (m_scrollOffset < m_lineCount) m_scrollOffset++;
}

void qelConsole::ScrollDown() {
    if (m_scrollOffset > 0) m_scrollOffset--;
}

// ---- input events ----

void qelConsole::Show() {
    m_bShown = true;
    m_historyIndex = 0;
    // A key held before the console opened (a movement key, the console key
    // itself) is the game's: it must not repeat into the input line.
    ClearKeyRepeat();
}

void qelConsole::ClearKeyRepeat() {
    m_bKeyHeld = false;
    m_bRepeating = false;
    m_pressTime = 0;
}

void qelConsole::Hide() { m_bShown = false; }

bool qelConsole::ProcessInput(const qelInputEvent& event) {
    m_eventsOffered++;
    if (event.type == IEV_MOUSE) return false;
    if (event.type == IEV_MOUSEDOWN) return ProcessMouseButton(event);

    SampleModifiers(event);
    TrackRepeat(event);
    if (!m_bShown) {
        if (event.type != IEV_KEYDOWN || event.code != KEY_BACKQUOTE) return false;
        Show();
        return true;
    }
    // Key releases, controller buttons and typed text still reach the game.
    if (event.type != IEV_KEYDOWN) return false;
    switch (event.code) {
        case KEY_TAB: Complete(); break;
        case KEY_ENTER: Submit(); break;
        case KEY_BACKQUOTE: Hide(); break;
        case KEY_DOWN: RecallHistory(true); break;
        case KEY_UP: RecallHistory(false); break;
        default: EditKey(event.code); break;
    }
    return true;
}

// A key event says which modifiers were held when it happened; the live
// state, read later, may already have moved on.
void qelConsole::SampleModifiers(const qelInputEvent& event) {
    if (Input_CarriesModifiers(event)) {
        m_bCapsLock = (event.extra & KEYMOD_CAPSLOCK) != 0;
        m_bShift = (event.extra & KEYMOD_SHIFT) != 0;
        m_bCtrl = (event.extra & KEYMOD_CTRL) != 0;
        return;
    }
    m_bCapsLock = g_pInput->IsCapsLockOn();
    m_bShift = g_pInput->IsShiftDown(event.code);
    m_bCtrl = g_pInput->IsCtrlDown(event.code);
}

// The wheel scrolls the shown console; other buttons go on to the game.
bool qelConsole::ProcessMouseButton(const qelInputEvent& event) {
    if (!m_bShown) return false;
    if (event.code == MOUSE_WHEEL_UP) {
        ScrollUp();
        return true;
    }
    if (event.code == MOUSE_WHEEL_DOWN) {
        ScrollDown();
        return true;
    }
    return false;
}

// ---- editing ----

void qelConsole::EditKey(int32 key) {
    switch (key) {
        case KEY_BACKSPACE:
            if (!m_input.IsEmpty() && m_cursor > 0) {
                m_input.Remove(m_cursor - 1, 1);
                m_cursor--;
            }
            break;
        case KEY_DELETE:
            if (m_cursor < m_input.Length()) m_input.Remove(m_cursor, 1);
            break;
        case KEY_HOME: m_cursor = 0; break;
        case KEY_END: m_cursor = m_input.Length(); break;
        case KEY_LEFT:
            if (m_cursor > 0) m_cursor--;
            break;
        case KEY_RIGHT:
            if (m_cursor < m_input.Length()) m_cursor++;
            break;
        case KEY_PAGEUP: ScrollUp(); break;
        case KEY_PAGEDOWN: ScrollDown(); break;
        default:
            if (key == 'v' && m_bCtrl) {
                Paste();
            } else {
                TypeCharacter(key);
            }
            break;
    }
}

// Caps lock shifts only letters; shift on top of caps lock undoes it.
void qelConsole::TypeCharacter(int32 key) {
    if (key < ' ' || key > 'z' || m_cursor >= MAX_INPUT_LENGTH) return;
    const bool capsLetter = m_bCapsLock && key >= 'a' && key <= 'z';
    const char c = capsLetter != m_bShift ? m_shiftTable[key] : static_cast<char>(key);
    const char text[2] = {c, '\0'};
    m_input.Insert(text, m_cursor);
    m_cursor++;
}

// A paste goes in whole; the typing limit does not apply to it.
void qelConsole::Paste() {
    const char* text = g_pSystem->GetClipboardText();
    if (!text) return;
    m_input.Insert(text, m_cursor);
    m_cursor = m_input.Length();
}

// ---- key repeat ----

void qelConsole::TrackRepeat(const qelInputEvent& event) {
    if (m_bShift || m_bCtrl || event.code == KEY_TAB || event.code == KEY_ENTER) return;
    m_repeatKey = event.code;
    if (event.type == IEV_KEYDOWN) {
        if (!m_bKeyHeld) {
            m_bKeyHeld = true;
            m_pressTime = g_pTimer->GetMS();
        }
    } else if (event.type == IEV_KEYUP) {
        m_bKeyHeld = false;
        m_bRepeating = false;
        m_pressTime = 0;
    }
}

// Repeats run at the tick rate once the key has been held for con_stickySpeed
// milliseconds; only editing keys repeat.
void qelConsole::Update() {
    if (m_bRepeating) {
        EditKey(m_repeatKey);
        return;
    }
    if (!m_bKeyHeld) return;
    int32 delay = con_stickySpeed.GetInt();
    if (delay < 0) delay = 0;
    if (g_pTimer->GetMS() - m_pressTime >= delay) m_bRepeating = true;
}

// ---- submitting, history and completion ----

void qelConsole::Submit() {
    if (m_cursor == 0 || m_input.IsEmpty()) return;
    // The command may print, clear the console or change the input line.
    const qelStr line(m_input);
    AddLine(COLOR_SUBMITTED, line.c_str());
    Cmd_ExecuteString(line.c_str(), 0);
    AddHistory(line.c_str());
    ClearInput();
    m_historyIndex = 0;
}

void qelConsole::AddHistory(const char* text) {
    if (m_historyCount == HISTORY_SIZE) {
        std::memmove(m_history[0], m_history[1], sizeof(m_history[0]) * (HISTORY_SIZE - 1));
        m_historyCount--;
    }
    qelStr::Copy(m_history[m_historyCount], text, LINE_LENGTH);
    m_historyCount++;
}

void qelConsole::RecallHistory(bool forward) {
    if (forward) {
        m_historyIndex++;
        if (m_historyIndex >= m_historyCount) m_historyIndex = 0;
    } else {
        m_historyIndex--;
        if (m_historyIndex < 0) m_historyIndex = m_historyCount >= 2 ? m_historyCount - 1 : 0;
    }
    ClearInput();
    SetInput(m_history[m_historyIndex]);
}

void qelConsole::SetInput(const char* text) {
    m_input = text;
    m_cursor = m_input.Length();
}

// A first tab collects the cvar and then the command names that begin with
// the input; repeated tabs cycle through them.
void qelConsole::Complete() {
    if (!(m_input == m_lastCompletion)) {
        m_completions.Clear();
        m_completionIndex = 0;
        Cvar_CompleteName(m_input.c_str(), m_completions);
        if (!m_input.IsEmpty()) Cmd_CompleteName(m_input.c_str(), m_completions, m_input.Length());
        if (m_completions.Length() == 0) {
            m_lastCompletion = m_input;
            return;
        }
    } else {
        if (m_completions.Length() == 0) return;
        m_completionIndex = (m_completionIndex + 1) % static_cast<int32>(m_completions.Length());
    }
    SetInput(m_completions[m_completionIndex].c_str());
    m_lastCompletion = m_input;
}

// ---- drawing ----

void qelConsole::Draw() { Draw(g_pSystem->VideoWidth(), g_pSystem->VideoHeight()); }

void qelConsole::Draw(int32 windowWidth, int32 windowHeight) {
    const float width = static_cast<float>(windowWidth);
    const float bottom = static_cast<float>(windowHeight) * CONSOLE_HEIGHT_FRACTION;
    Canvas()->Begin(width, static_cast<float>(windowHeight));
    if (con_showfps.GetBool()) {
        Canvas()->Text(m_pFont, qelStr::Format("fps: %i", g_pSession->m_fps), width - 64.0f, 32.0f, COLOR_WHITE);
    }
    if (!m_bShown) {
        if (con_alwaysShowConsole.GetBool()) DrawScrollback(bottom);
        return;
    }
    Canvas()->Quad(0.0f, 0.0f, width, bottom, COLOR_BACKGROUND);
    Canvas()->Quad(0.0f, bottom - 17.0f, width, 1.0f, COLOR_BORDER);
    Canvas()->Quad(0.0f, bottom, width, 1.0f, COLOR_BORDER);
    Canvas()->Flush();
    DrawInputArea(width, bottom);
    DrawScrollback(bottom);
}

void qelConsole::DrawInputArea(float width, float bottom) {
    const char* engineBanner = qelStr::Format("%s %i.%i (%s)", qelVersion::ENGINE_NAME, qelVersion::ENGINE_MAJOR,
                                                  qelVersion::ENGINE_MINOR, qelVersion::ENGINE_CODE_NAME);
    Canvas()->Text(m_pFont, engineBanner, width - BANNER_MARGIN - Canvas()->TextWidth(m_pFont, engineBanner, 0),
                    bottom - 49.0f, COLOR_ENGINE_BANNER);
    const char* gameBanner = qelStr::Format("%s %i.%i.%i", qelVersion::GAME_TITLE, qelVersion::GAME_MAJOR,
                                                qelVersion::GAME_MINOR, qelVersion::GAME_REVISION);
    Canvas()->Text(m_pFont, gameBanner, width - BANNER_MARGIN - Canvas()->TextWidth(m_pFont, gameBanner, 0),
                    bottom - 34.0f, COLOR_GAME_BANNER);
    const float inputY = bottom - 15.0f;
    Canvas()->Text(m_pFont, "> ", 0.0f, inputY, COLOR_WHITE);
    Canvas()->Text(m_pFont, m_input.c_str(), INPUT_X, inputY, COLOR_WHITE);
    if (m_bBlinkOn) Canvas()->Text(m_pFont, "_", CursorX(), inputY, COLOR_WHITE);
}

// A width limit of 0 would measure the whole line, so the cursor at the
// start of the line is not measured at all.
float qelConsole::CursorX() const {
    if (m_cursor == 0) return INPUT_X;
    return INPUT_X + Canvas()->TextWidth(m_pFont, m_input.c_str(), m_cursor);
}

// From the line the view is scrolled to, upwards until the oldest line or
// the top of the window.
void qelConsole::DrawScrollback(float bottom) {
    float y = bottom - 34.0f;
    for (int32 n = m_scrollOffset; n < m_lineCount && y >= 0.0f; n++, y -= LINE_HEIGHT) {
        const Line* line = NewestLine(n);
        Canvas()->Text(m_pFont, line->text, 0.0f, y, line->color);
    }
}

void Cmd_Clear_f() {
    g_console.ClearScrollback();
    g_console.ClearInput();
}

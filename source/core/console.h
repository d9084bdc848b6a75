#pragma once
// The developer console: a scroll-back of coloured lines that every print
// reaches, an input line with history, key repeat and tab completion over
// command and cvar names, drawn over the top of the frame. The back-quote
// key shows and hides it.

#include "core/consoleCanvas.h"
#include "core/types.h"
#include "framework/array.h"
#include "framework/kstring.h"

struct qelInputEvent;
class qelFont;

class qelConsole {
public:
    static constexpr int32 MAX_LINES = 1024;
    static constexpr int32 LINE_LENGTH = 512;  // 511 characters and the NUL
    static constexpr int32 MAX_INPUT_LENGTH = LINE_LENGTH - 1;
    static constexpr int32 HISTORY_SIZE = 16;
    static constexpr int32 BLINK_MS = 350;

    struct Line {
        qelColor4b color;
        char text[LINE_LENGTH];
    };

    qelConsole();

    qelConsole(const qelConsole&) = delete;
    qelConsole& operator=(const qelConsole&) = delete;

    // Gets the console font and fills the shifted-character table.
    void Init();
    // Splits the text at line feeds; each piece becomes one line.
    void Print(const qelColor4b& color, const char* text);
    void AddLine(const qelColor4b& color, const char* text);
    void ClearScrollback();
    // Empties the input line and scrolls back to the newest line.
    void ClearInput();

    // True when the console took the event (nobody else sees it then).
    bool ProcessInput(const qelInputEvent& event);
    // Key repeat; called once per tick while the console is shown.
    void Update();
    // Forgets the held key, so that nothing repeats until the next key-down.
    void ClearKeyRepeat();
    // Draws over the whole window.
    void Draw();
    void Draw(int32 windowWidth, int32 windowHeight);

    bool IsShown() const { return m_bShown; }
    // How many events have been offered to the console since start.
    int32 EventsOffered() const { return m_eventsOffered; }
    int32 LineCount() const { return m_lineCount; }
    // The n-th newest line (0 = the newest), or null past the stored lines.
    const Line* NewestLine(int32 n) const;
    const char* Input() const { return m_input.c_str(); }
    int32 Cursor() const { return m_cursor; }
    int32 ScrollOffset() const { return m_scrollOffset; }
    int32 HistoryCount() const { return m_historyCount; }
    // x of the input cursor: after the characters before it.
    float CursorX() const;

    // The default canvas draws through the renderer; tests record instead.
    void SetCanvas(qelConsoleCanvas* canvas) { m_pCanvas = canvas; }
    qelConsoleCanvas* Canvas() const { return m_pCanvas ? m_pCanvas : g_pConsoleCanvas; }

    // The blinking input cursor, toggled by the session loop while shown.
    int32 m_blinkDeadline = 0;
    bool m_bBlinkOn = true;

private:
    void Show();
    void Hide();
    bool ProcessMouseButton(const qelInputEvent& event);
    void SampleModifiers(const qelInputEvent& event);
    void TrackRepeat(const qelInputEvent& event);
    void EditKey(int32 key);
    void TypeCharacter(int32 key);
    void Paste();
    void ScrollUp();
    void ScrollDown();
    void Submit();
    void AddHistory(const char* text);
    void RecallHistory(bool forward);
    void Complete();
    void SetInput(const char* text);

    void DrawScrollback(float bottom);
    void DrawInputArea(float width, float bottom);

    Line m_lines[MAX_LINES];
    int32 m_lineCount = 0;
    int32 m_nextLine = 0;
    int32 m_scrollOffset = 0;

    qelStr m_input;
    int32 m_cursor = 0;

    char m_history[HISTORY_SIZE][LINE_LENGTH] = {};
    int32 m_historyCount = 0;
    int32 m_historyIndex = -1;

    qelArray<qelStr> m_completions;
    int32 m_completionIndex = 0;
    qelStr m_lastCompletion;

    bool m_bShown = false;
    bool m_bShift = false;
    bool m_bCapsLock = false;
    bool m_bCtrl = false;

    bool m_bKeyHeld = false;
    bool m_bRepeating = false;
    int32 m_repeatKey = 0;
    int64 m_pressTime = 0;

    int32 m_eventsOffered = 0;
    qelFont* m_pFont = nullptr;
    qelConsoleCanvas* m_pCanvas = nullptr;  // null: the renderer's
    char m_shiftTable[256] = {};
};

extern qelConsole g_console;

// Console command handler: "clear".
void Cmd_Clear_f();

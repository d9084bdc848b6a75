#pragma once
// The developer console: a scroll-back of coloured lines that every print
// reaches, an input line, and drawing over the frame.

#include "core/types.h"

struct qelInputEvent;
class qelFont;

class qelConsole {
public:
    static constexpr int32 MAX_LINES = 1024;
    static constexpr int32 LINE_LENGTH = 512;  // 511 characters and the NUL

    struct Line {
        qelColor4b color;
        char text[LINE_LENGTH];
    };

    void Init();
    // Splits the text at line feeds; each piece becomes one line.
    void Print(const qelColor4b& color, const char* text);
    void AddLine(const qelColor4b& color, const char* text);
    void ClearScrollback();

    // True when the console took the event (nobody else sees it then).
    bool ProcessInput(const qelInputEvent& event);
    void Update();
    void Draw();

    bool IsShown() const { return m_bShown; }
    // How many events have been offered to the console since start.
    int32 EventsOffered() const { return m_eventsOffered; }
    int32 LineCount() const { return m_lineCount; }
    // The n-th newest line (0 = the newest), or null past the stored lines.
    const Line* NewestLine(int32 n) const;

    // The blinking input cursor, toggled by the session loop while shown.
    int32 m_blinkDeadline = 0;
    bool m_bBlinkOn = false;

private:
    Line m_lines[MAX_LINES] = {};
    int32 m_nextLine = 0;
    int32 m_lineCount = 0;
    bool m_bShown = false;
    int32 m_eventsOffered = 0;
    qelFont* m_pFont = nullptr;
};

extern qelConsole g_console;

#include "core/console.h"

#include <cstring>

#include "renderer/font.h"

constinit qelConsole g_console;

void qelConsole::Init() { m_pFont = qelFont::Get("confont"); }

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
    m_nextLine = 0;
    m_lineCount = 0;
}

const qelConsole::Line* qelConsole::NewestLine(int32 n) const {
    if (n < 0 || n >= m_lineCount) return nullptr;
    return &m_lines[(m_nextLine - 1 - n + MAX_LINES) % MAX_LINES];
}

// Opening, editing and drawing come with the input layer; until then the
// console stays hidden and lets every event through.
bool qelConsole::ProcessInput(const qelInputEvent& event) {
    m_eventsOffered++;
    return false;
}

void qelConsole::Update() {}

void qelConsole::Draw() {}

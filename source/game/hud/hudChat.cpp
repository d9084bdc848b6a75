// The chat line: "chat" opens it while a level runs, typed characters fill
// it (at most 139), BackSpace and Delete take the last one back, Return
// sends it to the other players and Escape throws it away. It is drawn at
// the top left with a blinking cursor, above the message log, in as many
// rows as the log's room needs.

#include <cstring>

#include "core/cmd.h"
#include "core/console.h"
#include "game/gameLoop.h"
#include "game/hud/hudDrawSupport.h"
#include "game/hud/sorvanHud.h"
#include "network/network.h"
#include "system/input.h"

namespace {

constexpr int32 CHAT_LIMIT = qelSorvanHud::CHAT_SIZE - 1;
constexpr int32 CURSOR_HIDDEN_FRAMES = 30;
constexpr int32 BLINK_PERIOD = 60;
constexpr float CHAT_X = 8.0f;
constexpr float CHAT_Y = 8.0f;
constexpr float LOG_GAP = 5.0f;
constexpr const char* CURSOR = "_";

void Cmd_Chat_f() {
    qelGameLocal* game = qelGame::cLocal;
    uint8* active = g_pHud->GetChatActive();
    if (!game || !active || game->GameState() != GS_LEVEL) return;
    *active = 1;
}

qelCommand s_chatCommand("chat", Cmd_Chat_f);

}  // namespace

bool qelSorvanHud::ChatInput(const qelInputEvent& event) {
    // While the console is down it has the keyboard; the text of the key
    // that puts it away comes after it is gone and is skipped as the
    // opening key's is.
    if (!m_bChatActive || g_console.IsShown()) {
        m_bChatSkip = 1;
        return false;
    }
    if (m_bChatSkip) {
        if (event.type != IEV_KEYDOWN) m_bChatSkip = 0;
        return false;
    }
    if (event.type == IEV_CHAR) {
        // The line keeps its terminator: a character past 139 is dropped.
        const size_t length = std::strlen(m_chatText);
        if (length < static_cast<size_t>(CHAT_LIMIT)) {
            m_chatText[length] = static_cast<char>(event.code);
            m_chatText[length + 1] = '\0';
        }
        return true;
    }
    if (event.type != IEV_KEYDOWN) return false;
    return ChatKey(event.code);
}

bool qelSorvanHud::ChatKey(int32 key) {
    const size_t length = std::strlen(m_chatText);
    switch (key) {
        case KEY_ESCAPE:
            CloseChat();
            return true;
        case KEY_ENTER:
        case KEY_KP_ENTER: {
            // An empty line lets Return through to the bindings.
            if (length == 0) return false;
            const qelStr text(m_chatText);
            if (!text.IsEmpty()) g_pNetwork->SendChat(text);
            CloseChat();
            return true;
        }
        case KEY_BACKSPACE:
        case KEY_DELETE:
            if (length == 0) return false;
            m_chatText[length - 1] = '\0';
            return true;
        default:
            return false;
    }
}

void qelSorvanHud::CloseChat() {
    m_bChatActive = 0;
    std::memset(m_chatText, 0, sizeof(m_chatText));
}

bool qelSorvanHud::StepChatCursor() {
    const bool cursor = m_chatBlink > CURSOR_HIDDEN_FRAMES;
    m_chatBlink++;
    if (cursor && m_chatBlink > BLINK_PERIOD) m_chatBlink = 0;
    return cursor;
}

float qelSorvanHud::DrawChatLine() {
    using namespace hudDraw;
    const bool cursor = StepChatCursor();
    qelFont* font = m_pTrueTypeFont;
    const float lineHeight = qelFont::StringHeight(font, "A", SMALL_TEXT) * font->m_scale;
    // Laid out with its cursor whether shown or not, so that no word jumps
    // between rows as it blinks.
    qelStr line(m_chatText);
    line += CURSOR;
    qelArray<qelStr> rows(4);
    WrapLogLine(font, line, LogRoom(), rows);
    if (!cursor) {
        qelStr& last = rows[rows.Length() - 1];
        last.Truncate(last.Length() - 1);
    }
    float y = CHAT_Y;
    for (const qelStr& row : rows) {
        DrawTintedText(font, row.c_str(), CHAT_X, y, false, qelColor4b{255, 255, 255, 255});
        y += lineHeight;
    }
    return y + LOG_GAP;
}

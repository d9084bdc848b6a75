// The game's messages: printed on the console and shown at the top left of
// the window for 150 ticks, newest first. An error also drops a running game
// to the title screen.

#include <cstdio>
#include <cstring>

#include "game/gameModes/gameMode.h"
#include "game/sorvanGame.h"
#include "network/network.h"
#include "renderer/draw2D.h"
#include "renderer/renderFont.h"
#include "rhi/rhi.h"
#include "system/system.h"

namespace {

constexpr qelColor4b MESSAGE_ERROR_COLOR = {255, 0, 0, 255};

}  // namespace

// vsnprintf cuts a text that does not fit and always ends it; a failed
// format leaves it empty.
gameMessage_t& qelSorvanGame::PushMessage(const char* format, va_list args) {
    if (m_messages.Count() >= MAX_MESSAGES) {
        gameMessage_t* first = m_messages.Begin();
        std::memmove(first, first + 1, (m_messages.Count() - 1) * sizeof(gameMessage_t));
        m_messages.Pop();
    }
    gameMessage_t* message = m_messages.PushNew();
    *message = gameMessage_t();
    if (std::vsnprintf(message->text, sizeof(message->text), format, args) < 0) message->text[0] = '\0';
    return *message;
}

void qelSorvanGame::ShowMessage(const qelColor4b& color, const char* format, va_list args) {
    gameMessage_t& message = PushMessage(format, args);
    g_pSystem->Warning("%s", message.text);
    message.color = color;
    message.ticks = MESSAGE_TICKS;
}

void qelSorvanGame::Printf(const qelColor4b& color, const char* format, ...) {
    va_list args;
    va_start(args, format);
    ShowMessage(color, format, args);
    va_end(args);
}

void qelSorvanGame::Warning(const char* format, ...) {
    va_list args;
    va_start(args, format);
    ShowMessage(COLOR_WARNING, format, args);
    va_end(args);
}

// Before the first loop switch there is no title screen to fall back to.
void qelSorvanGame::Error(const char* format, ...) {
    va_list args;
    va_start(args, format);
    gameMessage_t& message = PushMessage(format, args);
    va_end(args);
    if (m_gameState == GAMESTATE_NONE) g_pSystem->Error("%s", message.text);
    m_bErrorRaised = 1;
    g_pSystem->CPrintf(MESSAGE_ERROR_COLOR, "%s", message.text);
    message.color = MESSAGE_ERROR_COLOR;
    message.ticks = MESSAGE_TICKS;
    g_pNetwork->Shutdown();
    m_pendingGameState = GAMESTATE_TITLE;
    if (m_pGameModeObject.IsValid()) {
        for (int32 id = 0; id < MAX_PLAYERS; id++) m_pGameModeObject->ResetPlayerOnError(id);
    }
}

// Only the newest message ages; the older ones wait until it has gone.
void qelSorvanGame::AgeMessages() {
    if (m_messages.Count() == 0) return;
    gameMessage_t& newest = m_messages.Top();
    newest.ticks--;
    if (newest.ticks < 1) m_messages.Pop();
}

// Rows below the window are not drawn: a long stack costs nothing to show.
void qelSorvanGame::DrawMessages() {
    if (m_messages.Count() == 0 || !qelRHI::cState) return;
    float width = 0.0f;
    float height = 0.0f;
    Draw_WindowSize(width, height);
    Draw_BeginFullScreen2D();
    float y = MESSAGE_TOP;
    for (uint32 i = m_messages.Count(); i > 0 && y < height; i--, y += MESSAGE_STEP) {
        DrawMessageLine(m_messages[i - 1], MESSAGE_X, y);
    }
    Draw_End2D();
}

void qelSorvanGame::DrawMessageLine(const gameMessage_t& message, float x, float y) {
    qelFont::DrawString(qelFont::Get("confont"), message.text, x, y, 1.0f, false, message.color, message.color);
}

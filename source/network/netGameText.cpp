#include "network/netGameText.h"

#include <cstdarg>
#include <cstdio>

#include "framework/kstring.h"
#include "game/gameLoop.h"
#include "game/hud/hud.h"
#include "game/soundShaders/soundShader.h"
#include "network/network.h"

namespace {

constexpr qelColor4b CHAT_COLOR = {0, 255, 0, 255};

enum class Kind { PRINT, WARNING, ERROR };

void Say(Kind kind, const char* format, va_list args) {
    char text[1024];
    std::vsnprintf(text, sizeof(text), format, args);
    qelGameLocal* game = qelGame::cLocal;
    if (!game && kind == Kind::PRINT) {
        g_pSystem->Printf("%s", text);
    } else if (!game) {
        // Without a game there is no running game for an error to drop.
        g_pSystem->Warning("%s", text);
    } else if (kind == Kind::PRINT) {
        game->Printf(COLOR_PRINT, "%s", text);
    } else if (kind == Kind::WARNING) {
        game->Warning("%s", text);
    } else {
        game->Error("%s", text);
    }
}

}  // namespace

#define NET_GAME_SAY(kind)           \
    va_list args;                    \
    va_start(args, format);          \
    Say(kind, format, args);         \
    va_end(args)

void NetGame_Printf(const char* format, ...) { NET_GAME_SAY(Kind::PRINT); }
void NetGame_Warning(const char* format, ...) { NET_GAME_SAY(Kind::WARNING); }
void NetGame_Error(const char* format, ...) { NET_GAME_SAY(Kind::ERROR); }

void NetGame_ShowChat(const qelStr& name, const qelStr& text) {
    // The sender's name cut as the scoreboard cuts it: a long one would take
    // rows of the log before the line's text.
    if (g_pHud) {
        g_pHud->AddMessage(qelStr::Format("%s: %s", g_pHud->ShownPlayerName(name).c_str(), text.c_str()), CHAT_COLOR);
    }
    if (g_pSoundShaderManager) {
        g_pSoundShaderManager->PlaySound(qelNetwork::CHAT_SOUND, 1.0f, nullptr, qelVec3::vecZero, false, false, false);
    }
}

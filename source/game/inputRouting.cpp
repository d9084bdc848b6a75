// The game's half of input: every engine event that the console and the
// menus let through drives the key bindings or fills the local input
// records, and once per tick each active local slot's record becomes its
// player's command.

#include "core/actions.h"
#include "game/hud/hud.h"
#include "game/sorvanGame.h"
#include "network/network.h"
#include "system/input.h"
#include "ui/ui.h"

namespace {

// Keyboard and mouse events carry -1: they belong to the first local player.
int32 DeviceSetOf(const qelInputEvent& event) {
    return event.controller >= 0 && event.controller < MAX_SETS ? event.controller : 0;
}

void RouteToBindings(const qelInputEvent& event, int32 device) {
    switch (event.type) {
        case IEV_KEYDOWN:
        case IEV_MOUSEDOWN:
        case IEV_GAMEPADDOWN:
            qelActions::KeyEvent(event.code, false, event.type, device);
            break;
        case IEV_KEYUP:
        case IEV_MOUSEUP:
        case IEV_GAMEPADUP:
            qelActions::KeyEvent(event.code, true, event.type, device);
            break;
        case IEV_MOUSE: {
            // The last motion of a tick wins; nothing is added up.
            qelPlayerInput& input = g_playerInputs[device];
            input.mouseX = event.code;
            input.mouseY = event.x;
            break;
        }
        case IEV_GAMEPADAXIS:
            g_playerInputs[device].SetJoystickAxes(event.x, event.code, event.y, event.extra);
            break;
        default:
            break;
    }
}

}  // namespace

// A window with focus takes the event from the game altogether; the chat line
// takes only the bindings (the play loop still sees what is typed). Either
// releases every held action, so nothing stays down behind them.
bool qelSorvanGame::ProcessInput(const qelInputEvent& event) {
    if (InterfaceHasFocus()) {
        qelActions::ClearStates();
        return false;
    }
    const uint8* chatActive = g_pHud->GetChatActive();
    if (chatActive && *chatActive) {
        qelActions::ClearStates();
    } else {
        RouteToBindings(event, DeviceSetOf(event));
    }
    return m_pCurrentLoop->ProcessInput(event);
}

bool qelSorvanGame::InterfaceHasFocus() { return UI_HasOpenWindow(); }

// A client's commands go to the host (and its own players) with the input it
// sends; here they are the players' own only in a local game or on the host.
void qelSorvanGame::BuildLocalInputs() {
    const netRole_t role = g_pNetwork->GetRole();
    const bool commandsAreOwn = role == NETROLE_LOCAL || role == NETROLE_HOST;
    for (int32 slot = 0; slot < MAX_LOCALPLAYERS; slot++) {
        if (!IsLocalPlayerActive(slot)) continue;
        qelPlayerInput& input = g_playerInputs[slot];
        input.Build(slot);
        if (commandsAreOwn) qelPlayerCmd::CopyInput(GetLocalPlayer(slot)->m_cmd, input);
    }
}

void qelSorvanGame::CopyPreviousCommands() {
    for (qelPlayer& player : m_players) qelPlayerCmd::CopyInput(player.m_prevCmd, player.m_cmd);
}

void qelSorvanGame::ClearLocalInputs() {
    for (qelPlayerInput& input : g_playerInputs) input.Clear();
}

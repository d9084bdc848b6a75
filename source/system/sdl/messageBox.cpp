/*
 * Answers a message box by the first of three routes that applies: an environment variable naming
 * a button, a refusal when nobody could respond, or a real SDL box. The first two return before
 * any SDL call, so an automated run cannot block here. A result of -1 means that no button was
 * chosen.
 */
#include "system/sdl/messageBox.h"

#include <SDL2/SDL.h>
#include <strings.h>

#include <cstdlib>

namespace {

// Case is ignored and the first match wins: "ok" picks a button labelled "OK" and returns its id.
int32 PresetAnswer(const qelMessageBoxDesc& desc, const char* answer) {
    for (int32 i = 0; i < desc.numButtons; i++) {
        if (strcasecmp(desc.buttons[i].text, answer) == 0) return desc.buttons[i].id;
    }
    return -1;
}

bool SomeoneCanAnswer() {
    const char* ci = std::getenv("CI");
    // A variable that is set but empty counts as unset, here and for the displays.
    if (ci && *ci) return false;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

}  // namespace

int32 Sys_RunMessageBox(const qelMessageBoxDesc& desc, SDL_Window* parent) {
    if (const char* answer = std::getenv("QEL_MESSAGEBOX_ANSWER")) return PresetAnswer(desc, answer);
    if (!SomeoneCanAnswer()) return -1;

    SDL_MessageBoxButtonData buttons[qelMessageBoxDesc::MAX_BUTTONS];
    // The count is capped because the array below has a fixed size.
    int count = desc.numButtons < qelMessageBoxDesc::MAX_BUTTONS ? desc.numButtons : qelMessageBoxDesc::MAX_BUTTONS;
    for (int i = 0; i < count; i++) {
        buttons[i].flags = static_cast<Uint32>(desc.buttons[i].flags);
        buttons[i].buttonid = desc.buttons[i].id;
        buttons[i].text = desc.buttons[i].text;
    }
    SDL_MessageBoxData data = {};
    data.flags = static_cast<Uint32>(desc.flags);
    data.window = parent;
    data.title = desc.title;
    data.message = desc.message;
    data.numbuttons = count;
    data.buttons = buttons;
    int pressed = -1;
    if (SDL_ShowMessageBox(&data, &pressed) != 0) return -1;
    return pressed;
}

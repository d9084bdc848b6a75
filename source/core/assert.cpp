/*
 * Turns a failed check into one message that serves both the backtrace dump and the message box.
 * The dump is written before the box opens, so the record exists whichever button is chosen.
 */
#include "core/assert.h"

#include <SDL2/SDL_messagebox.h>

#include "framework/kstring.h"
#include "system/system.h"
#include "win32/backtrace.h"

namespace {

constexpr int32 BUTTON_EXIT = 0;
constexpr int32 BUTTON_CONTINUE = 1;

}  // namespace

void Assert_Fail(const char* condition, const char* file, int line) {
    qelStr message(qelStr::Format("Assertion failed.\n\nCondition: %s\nFile: %s\nLine: %d\n", condition, file, line));
    Sys_WriteBacktrace(message.c_str());

    qelMessageBoxDesc desc = {};
    desc.flags = SDL_MESSAGEBOX_ERROR;
    desc.title = "Qel Assertion Failure";
    desc.message = message.c_str();
    desc.numButtons = 2;
    desc.buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, BUTTON_EXIT,
                       "Exit"};
    desc.buttons[1] = {0, BUTTON_CONTINUE, "Continue"};

    // Any result other than BUTTON_CONTINUE takes the exit path. Return and Escape both select
    // Exit, so continuing needs a deliberate choice.
    if (g_pSystem->ShowMessageBox(desc) != BUTTON_CONTINUE) {
        // Leaving after a failed check is a failure, whoever chose it.
        g_pSystem->SetExitCode(1);
        g_pSystem->Shutdown();
    }
}

#pragma once
// Console commands typed into the real program as a player would: keys sent
// with xdotool to the game's window on its own X server (see
// privateDisplay.h), where nothing else takes the focus or the keys.
//
// The console key toggles: the presses sent so far say whether the console
// is shown, and after each press the window is read (the console's two
// border lines run its whole width) until it shows the game took it. Each
// step waits for what it needs: the console seen open before the line is
// typed, the line's effect in the log, the console seen closed again.

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/runningGame.h"
#include "support/slowMachine.h"
#include "support/tempDir.h"
#include "support/windowCapture.h"

namespace consoletyping {

// Between two keys: the test types quickly, as a player's fingers could.
constexpr int KEY_DELAY_MS = 12;
constexpr uint8 BORDER_COLOUR[3] = {0, 128, 255};
constexpr auto POLL = std::chrono::milliseconds(50);
// A press of the console key that shows nothing this long is taken as lost
// and sent again (three presses in all): a retry, not the give-up.
constexpr auto STATE_TIMEOUT = std::chrono::seconds(30);
// A line's effect logged on a slow machine.
constexpr auto LOG_TIMEOUT = slowmachine::ALLOWANCE;

// A row in the border colour from one side to the other.
inline bool IsBorderRow(const Picture& picture, int y) {
    for (int x = 0; x < picture.width; x++) {
        const uint8* p = picture.At(x, y);
        for (int c = 0; c < 3; c++) {
            if (std::abs(p[c] - BORDER_COLOUR[c]) > 8) return false;
        }
    }
    return true;
}

inline bool ShowsConsole(const Picture& picture) {
    int borderRows = 0;
    for (int y = 0; y < picture.height; y++) borderRows += IsBorderRow(picture, y);
    return borderRows >= 2;
}

// The console's state as the window shows it now; false when there is no
// window to read it from. A window in one colour (before the first frame, or
// a screen that draws nothing) shows no console.
inline bool ReadConsoleState(RunningGame& game, bool& shown) {
    Picture picture;
    if (!CaptureWindow(game, picture)) return false;
    shown = ShowsConsole(picture);
    return true;
}

// Waits until the window shows the console in the wanted state.
inline bool WaitForConsole(RunningGame& game, bool wanted) {
    const auto end = std::chrono::steady_clock::now() + STATE_TIMEOUT;
    while (std::chrono::steady_clock::now() < end && !game.Ended()) {
        bool shown = false;
        if (ReadConsoleState(game, shown) && shown == wanted) return true;
        std::this_thread::sleep_for(POLL);
    }
    return false;
}

// Focuses the game's window, then sends the xdotool steps (e.g. "key grave").
inline bool SendKeys(RunningGame& game, const std::string& steps) {
    const std::string& window = game.Window();
    if (window.empty()) return false;
    return game.RunOnDisplay("xdotool windowfocus --sync " + window + " " + steps) == 0;
}

inline int CountLogged(const TempDir& dir, const std::string& text) {
    const std::string log = dir.Read("stdout.txt") + dir.Read("stderr.txt");
    int count = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size())) count++;
    return count;
}

inline bool Logged(const TempDir& dir, const std::string& text) { return CountLogged(dir, text) > 0; }

// Waits until the log (stdout and stderr) holds the text more than `before`
// times, or the game has ended.
inline bool WaitForLogged(RunningGame& game, const std::string& text, int before = 0) {
    const auto end = std::chrono::steady_clock::now() + LOG_TIMEOUT;
    while (std::chrono::steady_clock::now() < end) {
        const bool ended = game.Ended();
        if (CountLogged(game.Dir(), text) > before) return true;
        if (ended) return false;
        std::this_thread::sleep_for(POLL);
    }
    return false;
}

// Presses the console key when the console is not in the wanted state, and
// waits until the window shows that the game took the press.
//
// Only the console key shows or hides the console, so the presses sent say
// its state; a picture alone can mislead: "bugit" puts a frame without the
// console on the window while the console stays open, and a press the game
// has not taken yet leaves the old state on the window. So the window is
// first seen in the state the presses left (an ordinary frame after any
// such one-off frame), and only then is the key pressed and the new state
// waited for. A press that shows nothing for the whole timeout is taken as
// lost (the window lacked the focus) and sent again.
inline bool SetConsoleShown(RunningGame& game, bool wanted) {
    if (game.ConsoleShown() == wanted) return true;
    // A window that never shows the old state (one that draws nothing) is
    // pressed on after the timeout all the same.
    WaitForConsole(game, game.ConsoleShown());
    for (int press = 0; press < 3; press++) {
        if (!SendKeys(game, "key grave")) return false;
        if (WaitForConsole(game, wanted)) {
            game.SetConsoleShown(wanted);
            return true;
        }
    }
    return false;
}

// Opens the console, empties its input line, types the line and sends it.
inline bool SubmitInConsole(RunningGame& game, const std::string& line) {
    if (!SetConsoleShown(game, true)) {
        ADD_FAILURE() << "the console did not open for: " << line;
        return false;
    }
    std::string erase = "key --delay " + std::to_string(KEY_DELAY_MS) + " End";
    for (int i = 0; i < 40; i++) erase += " BackSpace";
    const std::string delay = std::to_string(KEY_DELAY_MS);
    // xdotool's type takes every word after it as text: Return goes on its own.
    return SendKeys(game, erase + " type --delay " + delay + " '" + line + "'") && SendKeys(game, "key Return");
}

}  // namespace consoletyping

// Closes the console and waits until the window shows it closed.
inline bool CloseConsole(RunningGame& game) {
    if (consoletyping::SetConsoleShown(game, false)) return true;
    ADD_FAILURE() << "the console did not close";
    return false;
}

// Types the line, waits until the log holds the text and closes the console
// (unless the line ended the game).
inline bool TypeAndWaitForLog(RunningGame& game, const std::string& line, const std::string& text) {
    if (!consoletyping::SubmitInConsole(game, line)) return false;
    const bool logged = consoletyping::WaitForLogged(game, text);
    if (game.Ended()) return logged;
    return CloseConsole(game) && logged;
}

// The same for a line that prints nothing: a cvar query after it on the same
// line shows that the line ran.
inline bool TypeConfirmed(RunningGame& game, const std::string& line) {
    const std::string printed = "developer: ";
    const int before = consoletyping::CountLogged(game.Dir(), printed);
    if (!consoletyping::SubmitInConsole(game, line + ";developer")) return false;
    const bool ran = consoletyping::WaitForLogged(game, printed, before);
    return CloseConsole(game) && ran;
}

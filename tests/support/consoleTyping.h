#pragma once
// Console commands typed into the real program as a player would: keys sent
// through the X server with xdotool to the game's own window.

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "support/runningGame.h"
#include "support/tempDir.h"

// Whether keys can be sent: an X display and xdotool. TypeConsoleCommand
// opens the console, empties its input line, types the command, sends it and
// closes the console again. TypeUntilLogged types the command until the log
// (stdout and stderr) holds the text or the program has ended.
// TypeConfirmed does the same for a command that prints nothing: a cvar
// query on the same line shows that the line ran.
//
// The console key toggles, so a try only knows the console's state from what
// it saw: another program on the X server may take the focus and the key
// with it. A try whose text did not show typed into the closed console's
// game (the key closed a console left open, or never arrived), so it leaves
// the console as it is; closing it blindly would leave it open for every
// later try, and each of those would close it and type into the game again.

namespace consoletyping {

inline std::string Repeated(const std::string& text, int count) {
    std::string all;
    for (int i = 0; i < count; i++) all += text;
    return all;
}

inline int CountLogged(const TempDir& dir, const std::string& text) {
    const std::string log = dir.Read("stdout.txt") + dir.Read("stderr.txt");
    int count = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size())) count++;
    return count;
}

inline bool Logged(const TempDir& dir, const std::string& text) { return CountLogged(dir, text) > 0; }

// Focuses the game's window, then runs the keys.
inline void SendKeys(RunningGame& game, const std::string& keys) {
    const std::string command =
        game.FindWindowShell() + " && timeout 10 xdotool windowfocus --sync \"$win\" && " + keys;
    std::system(command.c_str());
}

// Opens the console, empties its input line, types the command and sends it.
inline void SubmitInConsole(RunningGame& game, const std::string& command) {
    // The game keeps 64 input events between ticks; a slow frame (a loaded
    // machine, the sanitizer) must not lose the console key to a burst, so
    // keys go in short bursts with pauses the game drains them in.
    const std::string erase = "xdotool key --delay 20" + Repeated(" BackSpace", 10) + " && sleep 0.2";
    SendKeys(game, "xdotool key grave && sleep 0.3 && xdotool key End && " + erase + " && " + erase + " && " +
                       erase + " && " + erase + " && xdotool type --delay 20 '" + command +
                       "' && sleep 0.2 && xdotool key Return && sleep 0.2");
}

inline void CloseConsole(RunningGame& game) { SendKeys(game, "xdotool key grave && sleep 0.2"); }

}  // namespace consoletyping

inline bool CanTypeIntoTheGame() { return std::getenv("DISPLAY") && std::system("command -v xdotool >/dev/null") == 0; }

inline void TypeConsoleCommand(RunningGame& game, const std::string& command) {
    consoletyping::SubmitInConsole(game, command);
    consoletyping::CloseConsole(game);
}

inline bool TypeUntilLogged(RunningGame& game, const TempDir& dir, const std::string& command,
                            const std::string& text) {
    for (int attempt = 0; attempt < 8 && !game.Ended(); attempt++) {
        consoletyping::SubmitInConsole(game, command);
        for (int i = 0; i < 60; i++) {
            if (consoletyping::Logged(dir, text)) {
                consoletyping::CloseConsole(game);
                return true;
            }
            if (game.Ended()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    return consoletyping::Logged(dir, text);
}

inline bool TypeConfirmed(RunningGame& game, const TempDir& dir, const std::string& command) {
    const std::string probe = "developer";
    const std::string printed = probe + ": ";
    for (int attempt = 0; attempt < 8 && !game.Ended(); attempt++) {
        const int before = consoletyping::CountLogged(dir, printed);
        consoletyping::SubmitInConsole(game, command + ";" + probe);
        for (int i = 0; i < 60; i++) {
            if (consoletyping::CountLogged(dir, printed) > before) {
                consoletyping::CloseConsole(game);
                return true;
            }
            if (game.Ended()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    return false;
}

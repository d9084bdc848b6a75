#pragma once
// Console commands typed into the running game as a player would type them
// (keys sent through the X server with xdotool).

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "support/runningGame.h"
#include "support/tempDir.h"

inline std::string Repeated(const std::string& text, int count) {
    std::string all;
    for (int i = 0; i < count; i++) all += text;
    return all;
}

inline bool CanType() { return std::getenv("DISPLAY") && std::system("command -v xdotool >/dev/null") == 0; }

// Opens the console, empties its input line, types the command and sends
// it. Other test programs share the X server and may take the focus, so the
// caller tries again until the log shows the command's effect; each try
// works from either console state (a try from an open console closes it and
// types into the game, harmlessly).
inline void TypeCommand(RunningGame& game, const std::string& command) {
    const std::string keys =
        "win=$(timeout 20 xdotool search --sync --onlyvisible --pid " + std::to_string(game.Pid()) +
        " | head -n 1) && [ -n \"$win\" ] && timeout 10 xdotool windowfocus --sync \"$win\" && "
        "xdotool key --delay 15 grave End" + Repeated(" BackSpace", 40) + " && xdotool type --delay 15 '" +
        command + "' && xdotool key --delay 15 Return grave";
    std::system(keys.c_str());
}

// Types the command until the log (stdout and stderr) holds the text or the
// program has ended.
inline bool TypeUntilLogged(RunningGame& game, const TempDir& dir, const std::string& command, const std::string& text) {
    for (int attempt = 0; attempt < 8 && !game.Ended(); attempt++) {
        TypeCommand(game, command);
        for (int i = 0; i < 60; i++) {
            if ((dir.Read("stdout.txt") + dir.Read("stderr.txt")).find(text) != std::string::npos) return true;
            if (game.Ended()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    return (dir.Read("stdout.txt") + dir.Read("stderr.txt")).find(text) != std::string::npos;
}


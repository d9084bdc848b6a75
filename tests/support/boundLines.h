#pragma once
// Console lines bound to keys by the game's "autoexec.cfg", so that a step
// of a program test is one key press instead of a console opened, typed
// into and closed again (each waited for on pictures, which a busy machine
// makes the slowest part of a test by far).
//
// Each line is bound together with a "developer" query, whose answer in the
// log says the line ran. A picture taken then may still be the frame drawn
// before it: a frame reads input before each of its ticks, so any number of
// answers can come before the frame is drawn. Run also presses a key bound
// to "statprint", whose "stat: end of frame" is printed once a whole frame
// begun after the press has been drawn and shown.

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/consoleTyping.h"
#include "support/runningGame.h"
#include "support/slowMachine.h"

class BoundLines {
public:
    explicit BoundLines(std::vector<std::string> lines) : m_lines(std::move(lines)) {
        EXPECT_LE(m_lines.size(), std::size(KEYS)) << "more lines than free keys";
    }

    // The "bind" lines for the game's "autoexec.cfg".
    std::string Binds() const {
        std::string binds = Bind(CONFIRM_KEY, std::string("statprint;") + QUERY);
        for (size_t i = 0; i < m_lines.size() && i < std::size(KEYS); i++) {
            binds += Bind(KEYS[i], m_lines[i] + ";" + QUERY);
        }
        return binds;
    }

    // Presses the line's key and waits until the line ran; false (with a
    // failure naming the line) otherwise.
    bool Send(RunningGame& game, const std::string& line) const {
        const char* key = KeyOf(line);
        if (!key) return false;
        if (Press(game, key)) return true;
        ADD_FAILURE() << "the bound line did not run: " << line;
        return false;
    }

    // The same, and then a later frame is on the window, for a picture.
    bool Run(RunningGame& game, const std::string& line) const {
        if (!Send(game, line)) return false;
        const int framesBefore = consoletyping::CountLogged(game.Dir(), FRAME_SHOWN);
        if (Press(game, CONFIRM_KEY) && consoletyping::WaitForLogged(game, FRAME_SHOWN, framesBefore)) return true;
        ADD_FAILURE() << "no frame after the bound line: " << line;
        return false;
    }

    // The key bound to the line (an xdotool key name); null when none is.
    const char* KeyOf(const std::string& line) const {
        for (size_t i = 0; i < m_lines.size() && i < std::size(KEYS); i++) {
            if (m_lines[i] == line) return KEYS[i];
        }
        ADD_FAILURE() << "no key is bound to: " << line;
        return nullptr;
    }

private:
    static constexpr const char* QUERY = "developer";
    static constexpr const char* ANSWER = "developer: ";
    static constexpr const char* CONFIRM_KEY = "F12";
    static constexpr const char* FRAME_SHOWN = "stat: end of frame";
    // Keys the default bindings leave free (F5 and F9 save and load).
    static constexpr const char* KEYS[] = {"F1", "F2", "F3", "F4", "F6", "F7", "F8", "F10", "F11", "e", "f", "g",
                                           "h",  "i",  "j",  "k",  "l",  "m",  "n",  "o",   "p",   "q", "t", "u",
                                           "v",  "y"};

    static std::string Bind(const std::string& key, const std::string& text) {
        return "bind " + key + " \"" + text + "\"\n";
    }

    static bool Press(RunningGame& game, const std::string& key) {
        const int before = consoletyping::CountLogged(game.Dir(), ANSWER);
        return consoletyping::SendKeys(game, "key " + key) && consoletyping::WaitForLogged(game, ANSWER, before);
    }

    std::vector<std::string> m_lines;
};

// The level's first ticks put the player at its start, undoing a step sent
// before them; they are over once the level has faded in from black (for
// the time after the `fadesBefore` fades counted so far).
// The first frames after a load (shaders made, lightmaps sent) take minutes
// on a busy machine, the more so when a frame may run only a few ticks.
constexpr const char* FADED_IN = "Level faded in";
constexpr auto FADE_TIMEOUT = slowmachine::ALLOWANCE;
inline bool WaitForPlay(RunningGame& game, int fadesBefore = 0) {
    const auto end = std::chrono::steady_clock::now() + FADE_TIMEOUT;
    while (std::chrono::steady_clock::now() < end) {
        const bool ended = game.Ended();
        if (consoletyping::CountLogged(game.Dir(), FADED_IN) > fadesBefore) return true;
        if (ended) return false;
        std::this_thread::sleep_for(consoletyping::POLL);
    }
    return false;
}

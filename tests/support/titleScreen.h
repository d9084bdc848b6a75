#pragma once
// Whether the real program shows its title screen, told from its window: the
// title's picture leaves the window's middle bright, which the loading
// screen and the first frames do not. Keys sent before it is up are lost.

#include <chrono>
#include <string>
#include <thread>

#include "support/consoleTyping.h"
#include "support/runningGame.h"
#include "support/windowCapture.h"

namespace titlescreen {

// The mean of r + g + b over the middle 4% of the window.
inline int MiddleBrightness(const Picture& picture) {
    long sum = 0;
    int count = 0;
    for (int y = picture.height * 48 / 100; y < picture.height * 52 / 100; y++) {
        for (int x = picture.width * 48 / 100; x < picture.width * 52 / 100; x++) {
            const uint8* p = picture.At(x, y);
            sum += p[0] + p[1] + p[2];
            count++;
        }
    }
    return count ? static_cast<int>(sum / count) : 0;
}

inline bool WaitShown(RunningGame& game) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    const std::string file = game.Dir().File("title.png");
    while (std::chrono::steady_clock::now() < deadline && !game.Ended()) {
        Picture picture;
        if (CaptureWindow(game, file, picture) && MiddleBrightness(picture) > 300) return true;
        std::this_thread::sleep_for(consoletyping::POLL);
    }
    return false;
}

}  // namespace titlescreen

#pragma once
// The real program's window as its own X server shows it, captured through
// ImageMagick's import and read as RGBA rows, top row first.

#include <png.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/types.h"
#include "support/privateDisplay.h"
#include "support/runningGame.h"

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8> rgba;  // top row first

    const uint8* At(int x, int y) const { return &rgba[static_cast<size_t>((y * width + x) * 4)]; }
};

inline bool ReadPicture(const std::string& file, Picture& picture) {
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str())) return false;
    image.format = PNG_FORMAT_RGBA;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.rgba.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr) != 0;
}

// Whether every pixel has the same colour (an empty picture counts as one):
// what a window shows before its first frame, or when something covers it.
inline bool OneColour(const Picture& picture) {
    for (size_t at = 4; at < picture.rgba.size(); at += 4) {
        if (picture.rgba[at] != picture.rgba[0] || picture.rgba[at + 1] != picture.rgba[1] ||
            picture.rgba[at + 2] != picture.rgba[2]) {
            return false;
        }
    }
    return true;
}

// Pictures are taken on the game's own X server only.
inline bool CanCaptureWindows() { return PrivateDisplay::Available(); }

// Writes the window as it is now to the file (PNG) and reads it back; false
// when the game shows no window.
inline bool CaptureWindow(RunningGame& game, const std::string& file, Picture& picture) {
    const std::string& window = game.Window();
    if (window.empty()) return false;
    const std::string command = "import -window " + window + " " + file + " 2>/dev/null";
    return game.RunOnDisplay(command) == 0 && ReadPicture(file, picture);
}

// A picture that an assertion is about: a window in one colour shows nothing
// the game drew, so it fails the test that took it.
inline bool TakePicture(RunningGame& game, const std::string& file, Picture& picture) {
    if (!CaptureWindow(game, file, picture)) {
        ADD_FAILURE() << "no picture of the game's window in " << file;
        return false;
    }
    if (OneColour(picture)) {
        ADD_FAILURE() << file << " is one colour (" << picture.width << "x" << picture.height << ")";
        return false;
    }
    return true;
}

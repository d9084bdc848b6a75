#pragma once
// The real program's window as its own X server shows it, read as RGBA
// rows, top row first.

#include <png.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/types.h"
#include "support/privateDisplay.h"
#include "support/runningGame.h"
#include "support/windowPixels.h"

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

// The window as it is now, read from its X server (the part on the screen);
// false when the game shows no window.
inline bool CaptureWindow(RunningGame& game, Picture& picture) {
    const std::string& window = game.Window();
    if (window.empty()) return false;
    return ReadWindowPixels(game.DisplayName(), std::stoul(window), picture.width, picture.height, picture.rgba);
}

inline bool WritePicture(const std::string& file, const Picture& picture) {
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&image, file.c_str(), 0, picture.rgba.data(), 0, nullptr) != 0;
}

// The same, also written to the file (PNG) for a person to look at.
inline bool CaptureWindow(RunningGame& game, const std::string& file, Picture& picture) {
    return CaptureWindow(game, picture) && WritePicture(file, picture);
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

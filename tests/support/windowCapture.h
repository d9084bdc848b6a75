#pragma once
// The real program's window as the X server shows it, captured through
// ImageMagick's import and read as RGBA rows, top row first.

#include <png.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/types.h"
#include "support/runningGame.h"
#include "support/tempDir.h"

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

inline bool CanCaptureWindows() {
    return std::getenv("DISPLAY") && std::system("command -v xdotool >/dev/null && command -v import >/dev/null") == 0;
}

// Writes the window to the file (PNG) and reads it back. import walks the
// display's windows too, so a failed capture is tried again.
inline bool CaptureWindow(const RunningGame& game, const std::string& file, Picture& picture) {
    const std::string command =
        game.FindWindowShell() + " && timeout 20 import -window \"$win\" " + file + " 2>/dev/null";
    for (int attempt = 0; attempt < 3; attempt++) {
        if (std::system(command.c_str()) == 0) return ReadPicture(file, picture);
    }
    return false;
}

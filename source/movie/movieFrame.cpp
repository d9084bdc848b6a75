/*
 * Turns a decoded planar picture into RGBA bytes and works out where it sits in the window. The
 * two functions share no state, and the caller supplies buffers of the right size.
 */
#include "movie/movieFrame.h"

namespace {

// The cast drops the fraction towards zero, so -0.9 gives 0 and 255.9 gives 255; the limits are
// tested on the integer.
uint8 ClampToByte(float value) {
    const int32 truncated = static_cast<int32>(value);
    if (truncated < 0) return 0;
    if (truncated > 255) return 255;
    return static_cast<uint8>(truncated);
}

}  // namespace

void Movie_ConvertYUV420ToRGBA(const uint8* const planes[3], const int32 lineSizes[3], int32 width, int32 height,
                               uint8* rgba) {
    for (int32 j = 0; j < height; j++) {
        const uint8* lumaRow = planes[0] + j * lineSizes[0];
        // Two picture rows and two columns share one chroma sample: rows 4 and 5 both read chroma
        // row 2.
        const uint8* cbRow = planes[1] + (j / 2) * lineSizes[1];
        const uint8* crRow = planes[2] + (j / 2) * lineSizes[2];
        for (int32 i = 0; i < width; i++) {
            const float y = lumaRow[i];
            const float cb = static_cast<float>(cbRow[i / 2]) - 128.0f;
            const float cr = static_cast<float>(crRow[i / 2]) - 128.0f;
            *rgba++ = ClampToByte(y + 1.402f * cr);
            *rgba++ = ClampToByte(y - 0.34414f * cb - 0.71414f * cr);
            *rgba++ = ClampToByte(y + 1.772f * cb);
            *rgba++ = 255;
        }
    }
}

qelMovieRect Movie_Letterbox(float windowWidth, float windowHeight, float movieWidth, float movieHeight) {
    qelMovieRect rect{0.0f, 0.0f, windowWidth, windowHeight};
    // A 1920 x 1080 window with a 640 x 480 movie: 1.78 > 1.33, so the width becomes 640 * 1080 /
    // 480 = 1440 and x becomes 240.
    if (windowWidth / windowHeight > movieWidth / movieHeight) {
        rect.width = movieWidth * windowHeight / movieHeight;
    } else {
        rect.height = movieHeight * windowWidth / movieWidth;
    }
    if (windowWidth > rect.width) rect.x = (windowWidth - rect.width) * 0.5f;
    if (windowHeight > rect.height) rect.y = (windowHeight - rect.height) * 0.5f;
    return rect;
}

#pragma once
// Counting pixels of a window picture inside a box given on the HUD's
// 640 x 480 canvas, which keeps its 4:3 shape in the middle of a wider
// window.

#include "support/windowCapture.h"

struct box_t {
    int x0, y0, x1, y1;  // on the 640 x 480 canvas
};

// How many pixels of the box pass the test (a call taking the pixel's bytes).
template <typename Test>
int CountIn(const Picture& picture, const box_t& box, Test test) {
    const int width = picture.height * 640 / 480;
    const int left = (picture.width - width) / 2;
    int count = 0;
    for (int y = picture.height * box.y0 / 480; y < picture.height * box.y1 / 480; y++) {
        for (int x = left + width * box.x0 / 640; x < left + width * box.x1 / 640; x++) {
            count += test(picture.At(x, y)) ? 1 : 0;
        }
    }
    return count;
}

// The picture helpers: the letterbox rectangle and the colour conversion of
// planar 4:2:0 frames.

#include <gtest/gtest.h>

#include <vector>

#include "movie/movieFrame.h"

namespace movieFrameTest {

TEST(MovieLetterbox, KeepsTheMovieAspectCentredInTheWindow) {
    struct Case {
        const char* what;
        float windowWidth, windowHeight, movieWidth, movieHeight;
        qelMovieRect expected;
    } cases[] = {
        {"wider window: bars left and right", 1280, 720, 320, 240, {160, 0, 960, 720}},
        {"narrower window: bars above and below", 640, 480, 640, 272, {0, 104, 640, 272}},
        {"equal aspects fill the window", 1280, 720, 640, 360, {0, 0, 1280, 720}},
    };
    for (const Case& c : cases) {
        const qelMovieRect rect = Movie_Letterbox(c.windowWidth, c.windowHeight, c.movieWidth, c.movieHeight);
        EXPECT_FLOAT_EQ(rect.x, c.expected.x) << c.what;
        EXPECT_FLOAT_EQ(rect.y, c.expected.y) << c.what;
        EXPECT_FLOAT_EQ(rect.width, c.expected.width) << c.what;
        EXPECT_FLOAT_EQ(rect.height, c.expected.height) << c.what;
    }
}

// A 4 x 4 picture: two chroma rows, and line sizes that differ per plane and
// are wider than the picture, so reading the wrong row, column or plane
// stride shows.
TEST(MovieConvert, ReadsHalvedChromaWithEachPlanesLineSize) {
    const uint8 luma[4 * 6] = {81, 100, 0, 255, 9, 9, 81, 100, 0, 255, 9, 9,
                               50, 120, 200, 30, 9, 9, 50, 120, 200, 30, 9, 9};
    const uint8 cb[2 * 3] = {90, 128, 7, 128, 200, 7};
    const uint8 cr[2 * 5] = {240, 128, 7, 7, 7, 128, 60, 7, 7, 7};
    const uint8* const planes[3] = {luma, cb, cr};
    const int32 lineSizes[3] = {6, 3, 5};
    std::vector<uint8> rgba(4 * 4 * 4);
    Movie_ConvertYUV420ToRGBA(planes, lineSizes, 4, 4, rgba.data());
    // Y 81, Cb 90, Cr 240: R = 81 + 1.402 * 112 = 238.0, G = 81 + 0.34414 * 38
    // - 0.71414 * 112 = 14.1, B = 81 - 1.772 * 38 = 13.7, each truncated.
    // Y 200, Cb 200, Cr 60: R = 200 - 1.402 * 68 = 104.7, G = 200 - 0.34414 * 72
    // + 0.71414 * 68 = 223.8, B = 200 + 1.772 * 72 = 327.6, clamped to 255.
    // Y 30 with the same chroma: R = -65.3 (0), G = 53.8, B = 157.6.
    const uint8 top[4][4] = {{238, 14, 13, 255}, {255, 33, 32, 255}, {0, 0, 0, 255}, {255, 255, 255, 255}};
    const uint8 bottom[4][4] = {{50, 50, 50, 255}, {120, 120, 120, 255}, {104, 223, 255, 255}, {0, 53, 157, 255}};
    for (int j = 0; j < 4; j++) {
        const uint8(&expected)[4][4] = j < 2 ? top : bottom;
        for (int i = 0; i < 4; i++) {
            for (int k = 0; k < 4; k++) {
                EXPECT_EQ(rgba[(j * 4 + i) * 4 + k], expected[i][k]) << "pixel " << i << "," << j << " byte " << k;
            }
        }
    }
}

}  // namespace movieFrameTest
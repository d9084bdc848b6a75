// qelnoise: writes a square PNG of random unit rotations for the renderer's
// screen-space passes ("textures/special/noise.png").
//
//   qelnoise <output.png> <side> <seed>
//
// Each pixel holds an angle's (cos, sin) mapped from -1..1 to 0..255 in red
// and green, blue 128 (zero) and alpha 255. The ambient occlusion tiles it
// over the screen and turns its sample kernel by it, so neighbouring pixels
// sample different directions and the blur afterwards evens them out. The
// engine's own twister draws the angles from the given seed, so the same
// arguments give the same file.

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>

#include "math/mathlib.h"
#include "math/random.h"
#include "renderer/image.h"
#include "tools/common/pictureFile.h"

namespace {

constexpr int SMALLEST_SIDE = 1;
constexpr int LARGEST_SIDE = 1024;

uint8 ToByte(float value) { return static_cast<uint8>(std::lround((value * 0.5f + 0.5f) * 255.0f)); }

void FillRotations(qelImage& image) {
    for (int32 y = 0; y < image.m_height; y++) {
        for (int32 x = 0; x < image.m_width; x++) {
            const float angle = qelMath::RandTwisterFloat() * qelMath::TWO_PI;
            uint8* pixel = image.Pixel(x, y);
            pixel[0] = ToByte(std::cos(angle));
            pixel[1] = ToByte(std::sin(angle));
            pixel[2] = 128;
            pixel[3] = 255;
        }
    }
}

// A whole number from the word, all of it, in first..last: "64x" and "abc"
// are no numbers, and nothing is wrapped.
bool ReadWhole(const char* word, unsigned long long first, unsigned long long last, unsigned long long& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtoull(word, &end, 10);
    return *word >= '0' && *word <= '9' && *end == '\0' && errno != ERANGE && value >= first && value <= last;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: qelnoise <output.png> <side> <seed>\n");
        return 2;
    }
    unsigned long long side = 0;
    // The image keeps power-of-two sides, so any other side would be padded.
    if (!ReadWhole(argv[2], SMALLEST_SIDE, LARGEST_SIDE, side) || (side & (side - 1)) != 0) {
        std::fprintf(stderr, "qelnoise: side is no power of two in %d..%d: %s\n", SMALLEST_SIDE, LARGEST_SIDE,
                     argv[2]);
        return 1;
    }
    unsigned long long seed = 0;
    if (!ReadWhole(argv[3], 0, UINT32_MAX, seed)) {
        std::fprintf(stderr, "qelnoise: seed is no whole number in 0..%u: %s\n", UINT32_MAX, argv[3]);
        return 1;
    }
    qelMath::SeedTwister(static_cast<uint32>(seed));
    qelImage image(static_cast<int32>(side), static_cast<int32>(side));
    FillRotations(image);
    if (!Tool_WritePNGInPlace(argv[1], image)) {
        std::fprintf(stderr, "qelnoise: cannot write %s: %s\n", argv[1], Sys_FailureText(errno));
        return 1;
    }
    return 0;
}

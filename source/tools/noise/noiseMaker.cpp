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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: qelnoise <output.png> <side> <seed>\n");
        return 2;
    }
    const int side = std::atoi(argv[2]);
    // The image keeps power-of-two sides, so any other side would be padded.
    if (side < SMALLEST_SIDE || side > LARGEST_SIDE || (side & (side - 1)) != 0) {
        std::fprintf(stderr, "qelnoise: side is no power of two in %d..%d: %s\n", SMALLEST_SIDE, LARGEST_SIDE,
                     argv[2]);
        return 1;
    }
    qelMath::SeedTwister(static_cast<uint32>(std::strtoul(argv[3], nullptr, 10)));
    qelImage image(side, side);
    FillRotations(image);
    if (!Tool_WritePNGInPlace(argv[1], image)) {
        std::fprintf(stderr, "qelnoise: cannot write %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    return 0;
}

// qeltexture: writes a PNG texture from a recipe, for the game's pictures
// and surfaces.
//
//   qeltexture <output.png> <width> <height> <mode> [words of the mode ...]
//
// The modes and their words are listed by the usage (textureModes.cpp holds
// them). What it promises: the same arguments give the same file (random
// grain comes from the engine's twister with the recipe's seed); the picture
// is width x height pixels at the top left of the stored image, whose sides
// the image writer rounds up to powers of two, and the padding repeats the
// picture's last column and row; the file is written under a temporary name
// and renamed into place, so a failed run leaves nothing half-made.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/common/pictureFile.h"
#include "renderer/image.h"
#include "textureModes.h"

namespace {

// The engine's images are at most this large on a side.
constexpr int LARGEST_SIDE = 4096;

int Usage() {
    std::fprintf(stderr, "usage: qeltexture <output.png> <width> <height> <mode> [words ...]\nmodes:\n");
    for (const textureMode_t& mode : TextureModes()) std::fprintf(stderr, "  %s\n", mode.usage);
    return 2;
}

bool ReadSide(const char* word, int& side) {
    char* end = nullptr;
    const long value = std::strtol(word, &end, 10);
    if (*word == '\0' || *end != '\0' || value < 1 || value > LARGEST_SIDE) return false;
    side = static_cast<int>(value);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) return Usage();
    int width = 0;
    int height = 0;
    if (!ReadSide(argv[2], width) || !ReadSide(argv[3], height)) {
        std::fprintf(stderr, "qeltexture: sides must be 1..%d: %s x %s\n", LARGEST_SIDE, argv[2], argv[3]);
        return 1;
    }
    const textureMode_t* mode = FindTextureMode(argv[4]);
    if (!mode) {
        std::fprintf(stderr, "qeltexture: no mode \"%s\"\n", argv[4]);
        return Usage();
    }
    const std::vector<std::string> words(argv + 5, argv + argc);
    if (static_cast<int>(words.size()) != mode->wordCount) {
        std::fprintf(stderr, "qeltexture: %s takes %d words: %s\n", mode->name, mode->wordCount, mode->usage);
        return 1;
    }
    qelImage image(width, height);
    std::string error;
    if (!mode->paint(image, width, height, words, error)) {
        std::fprintf(stderr, "qeltexture: %s: %s\n", mode->name, error.c_str());
        return 1;
    }
    PadTextureEdges(image, width, height);
    if (!Tool_WritePNGInPlace(argv[1], image)) {
        std::fprintf(stderr, "qeltexture: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}

// qeltexture: writes a PNG texture from a recipe, for the game's pictures
// and surfaces.
//
//   qeltexture <output.png|output.bmp> <width> <height> <mode> [words of the mode ...]
//
// The modes and their words are listed by the usage (textureModes.cpp holds
// them). What it promises: the same arguments give the same file (random
// grain comes from the engine's twister with the recipe's seed); the picture
// is width x height pixels at the top left of the stored image, whose sides
// the image writer rounds up to powers of two, and the padding repeats the
// picture's last column and row; an output whose name ends ".bmp" is the
// picture alone (width x height, no padding) as a 24-bit uncompressed BMP,
// the form the toolkit's reader takes, laid over black by its alpha; the file is
// written under a temporary name and renamed into place, so a failed run
// leaves nothing half-made, and never over a file the mode reads (the
// caption's face, however it is spelt).

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/common/pictureFile.h"
#include "renderer/image.h"
#include "system/outputFile.h"
#include "textureModes.h"

namespace {

// The engine's images are at most this large on a side.
constexpr int LARGEST_SIDE = 4096;

int Usage() {
    std::fprintf(stderr, "usage: qeltexture <output.png|output.bmp> <width> <height> <mode> [words ...]\nmodes:\n");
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

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The picture's rows, top first, are the image's last rows (the PNG writer
// writes the last row first). A BMP keeps no alpha: a shape on a clear
// ground shows on black.
bool WriteBMP(const char* path, qelImage& image, int width, int height) {
    uint8 laid[3];
    const std::vector<uint8> bytes = Tool_BMPBytes(width, height, [&image, &laid](int32 x, int32 row) {
        const uint8* pixel = image.Pixel(x, image.m_height - 1 - row);
        const int alpha = image.BytesPerPixel() == 4 ? pixel[3] : 255;
        for (int c = 0; c < 3; c++) laid[c] = static_cast<uint8>((pixel[c] * alpha + 127) / 255);
        return static_cast<const uint8*>(laid);
    });
    return Tool_WriteBytesInPlace(path, bytes);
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
    // Refused before the face is read: the output would take its place.
    if (mode->inputWord >= 0 && Sys_SameFile(words[size_t(mode->inputWord)].c_str(), argv[1])) {
        std::fprintf(stderr, "qeltexture: cannot write %s: it is the %s; it is left as it was\n", argv[1],
                     mode->inputKind);
        return 1;
    }
    qelImage image(width, height);
    std::string error;
    if (!mode->paint(image, width, height, words, error)) {
        std::fprintf(stderr, "qeltexture: %s: %s\n", mode->name, error.c_str());
        return 1;
    }
    PadTextureEdges(image, width, height);
    const bool written =
        EndsWith(argv[1], ".bmp") ? WriteBMP(argv[1], image, width, height) : Tool_WritePNGInPlace(argv[1], image);
    if (!written) {
        std::fprintf(stderr, "qeltexture: cannot write %s: %s\n", argv[1], Sys_FailureText(errno));
        return 1;
    }
    return 0;
}

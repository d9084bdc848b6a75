// qelsmaa: writes one of the two lookup pictures of subpixel morphological
// anti-aliasing, computed from the technique's definition (smaaTables.h).
//
//   qelsmaa <output.png> area      160 x 560: red and green, blue 0
//   qelsmaa <output.png> search    64 x 16: the value in red, green and blue
//
// What it promises: the picture is exactly the table's size (no rounding
// of the sides), its top row is the table's row 0 (the row sampled at
// texture coordinate 0 once the engine has read it), the same arguments
// give the same file, and the file is written under a temporary name and
// renamed into place, so a failed run leaves nothing half-made.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tools/common/pictureFile.h"
#include "renderer/image.h"
#include "smaaTables.h"

namespace {

// `channels` bytes a texel, row after row, into an RGB picture whose top
// row is the table's first; channels a texel lacks are repeated from its
// first (one channel) or left 0 (two).
void FillPicture(qelImage& image, const std::vector<uint8>& table, int width, int height, int channels) {
    image.AllocateExact(width, height, false);
    for (int row = 0; row < height; row++) {
        // The PNG writer writes the image's last row first.
        uint8* pixel = image.Pixel(0, height - 1 - row);
        const uint8* texel = table.data() + static_cast<size_t>(row) * static_cast<size_t>(width * channels);
        for (int x = 0; x < width; x++, pixel += 3, texel += channels) {
            pixel[0] = texel[0];
            pixel[1] = channels == 1 ? texel[0] : texel[1];
            pixel[2] = channels == 1 ? texel[0] : 0;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: qelsmaa <output.png> area|search\n");
        return 2;
    }
    qelImage image;
    if (std::strcmp(argv[2], "area") == 0) {
        FillPicture(image, smaaTables::AreaTable(), smaaTables::AREA_WIDTH, smaaTables::AREA_HEIGHT, 2);
    } else if (std::strcmp(argv[2], "search") == 0) {
        FillPicture(image, smaaTables::SearchTable(), smaaTables::SEARCH_WIDTH, smaaTables::SEARCH_HEIGHT, 1);
    } else {
        std::fprintf(stderr, "qelsmaa: no table \"%s\" (area or search)\n", argv[2]);
        return 2;
    }
    if (!Tool_WritePNGInPlace(argv[1], image)) {
        std::fprintf(stderr, "qelsmaa: cannot write %s: %s\n", argv[1], Sys_FailureText(errno));
        return 1;
    }
    return 0;
}

// The texture generator run as the build runs it: each mode's picture read
// back by the engine's own PNG reader (top row first, padding repeating the
// edges), the same file from the same recipe, and refused recipes that
// leave nothing behind.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "renderer/image.h"
#include "support/recordingSystem.h"
#include "support/tempDir.h"
#include "support/toolProgram.h"
#include "support/writerTemporaries.h"

namespace textureToolTest {

int RunTool(const TempDir& dir, const std::string& arguments) {
    return RunToolProgram(QEL_TEXTURE_TOOL, dir, arguments);
}

TEST(TextureTool, FlatFillsThePictureAndItsPaddingWithOneColour) {
    RecordingSystem system;
    TempDir dir;
    ASSERT_EQ(RunTool(dir, dir.File("flat.png") + " 3 2 flat 10 20 30"), 0) << dir.Read("stderr.txt");
    qelImage image;
    DecodeWrittenPicture(dir, "flat.png", image);
    ASSERT_EQ(image.m_width, 4);
    ASSERT_EQ(image.m_height, 2);
    for (int y = 0; y < 2; y++) {
        for (int x = 0; x < 4; x++) {
            const uint8* p = image.Pixel(x, y);
            EXPECT_EQ(p[0] + (p[1] << 8) + (p[2] << 16) + (p[3] << 24), 10 + (20 << 8) + (30 << 16) + (255 << 24))
                << x << "," << y;
        }
    }
}

TEST(TextureTool, ABackdropBlendsFromItsTopColourDownAndRepeatsItsEdgesIntoThePadding) {
    RecordingSystem system;
    TempDir dir;
    ASSERT_EQ(RunTool(dir, dir.File("a.png") + " 6 3 backdrop 200 0 0 0 0 200 7"), 0) << dir.Read("stderr.txt");
    qelImage image;
    DecodeWrittenPicture(dir, "a.png", image);
    ASSERT_EQ(image.m_width, 8);
    ASSERT_EQ(image.m_height, 4);
    // The reader keeps row 0 the top: red there, blue at the picture's last row.
    EXPECT_GT(image.Pixel(0, 0)[0], 100);
    EXPECT_LT(image.Pixel(0, 0)[2], 10);
    EXPECT_LT(image.Pixel(0, 2)[0], 10);
    EXPECT_GT(image.Pixel(0, 2)[2], 100);
    for (int x = 6; x < 8; x++) {
        for (int y = 0; y < 3; y++) EXPECT_EQ(std::memcmp(image.Pixel(x, y), image.Pixel(5, y), 4), 0) << x << "," << y;
    }
    for (int x = 0; x < 8; x++) EXPECT_EQ(std::memcmp(image.Pixel(x, 3), image.Pixel(x < 6 ? x : 5, 2), 4), 0) << x;

    ASSERT_EQ(RunTool(dir, dir.File("b.png") + " 6 3 backdrop 200 0 0 0 0 200 7"), 0);
    EXPECT_EQ(dir.Read("a.png"), dir.Read("b.png")) << "the same recipe, the same file";
}

// The pixel's colour is the face's, shaded by at most 8 percent either way
// per cell and, on boards, 6 percent more by the grain.
void ExpectFace(const uint8* p, int r, int g, int b, const char* what, double spread = 0.08) {
    const int face[3] = {r, g, b};
    for (int c = 0; c < 3; c++) EXPECT_NEAR(p[c], face[c] * 1.0, face[c] * spread + 1) << what;
}

void ExpectJoint(const uint8* p, int r, int g, int b, const char* what) {
    EXPECT_EQ(p[0], r) << what;
    EXPECT_EQ(p[1], g) << what;
    EXPECT_EQ(p[2], b) << what;
}

TEST(TextureTool, TilesBricksAndPlanksLayTheirJointsWhereTheCountsSay) {
    RecordingSystem system;
    TempDir dir;
    ASSERT_EQ(RunTool(dir, dir.File("t.png") + " 16 16 tiles 200 100 50 10 10 10 2"), 0) << dir.Read("stderr.txt");
    ASSERT_EQ(RunTool(dir, dir.File("b.png") + " 32 16 bricks 150 70 50 220 220 210 2"), 0) << dir.Read("stderr.txt");
    ASSERT_EQ(RunTool(dir, dir.File("p.png") + " 16 16 planks 160 110 60 30 20 10 2"), 0) << dir.Read("stderr.txt");
    qelImage tiles, bricks, planks;
    DecodeWrittenPicture(dir, "t.png", tiles);
    DecodeWrittenPicture(dir, "b.png", bricks);
    DecodeWrittenPicture(dir, "p.png", planks);
    // Two tiles across of 8 pixels: the grout on each tile's edge pixels.
    for (int at : {0, 7, 8, 15}) ExpectJoint(tiles.Pixel(at, 4), 10, 10, 10, "tile edge");
    for (int at : {2, 4, 11, 13}) ExpectFace(tiles.Pixel(at, 4), 200, 100, 50, "tile face");
    // Two rows of two 16-pixel bricks: the upper row's joint at x 16, the
    // lower row's half a brick further, at x 8 and 24.
    ExpectJoint(bricks.Pixel(16, 4), 220, 220, 210, "upper joint");
    ExpectFace(bricks.Pixel(8, 4), 150, 70, 50, "upper brick");
    ExpectJoint(bricks.Pixel(8, 12), 220, 220, 210, "lower joint");
    ExpectFace(bricks.Pixel(16, 12), 150, 70, 50, "lower brick");
    // Two boards with gaps at their sides, unbroken down the picture.
    for (int y : {0, 9, 15}) {
        ExpectJoint(planks.Pixel(0, y), 30, 20, 10, "board side");
        ExpectJoint(planks.Pixel(8, y), 30, 20, 10, "board side");
        ExpectFace(planks.Pixel(4, y), 160, 110, 60, "board", 0.14);
    }
}

TEST(TextureTool, PoolsLayLightOverTheBaseThatPeaksAtLeastOnceAtTheLightColour) {
    RecordingSystem system;
    TempDir dir;
    ASSERT_EQ(RunTool(dir, dir.File("a.png") + " 64 64 pools 20 10 5 200 100 50 1 7"), 0) << dir.Read("stderr.txt");
    ASSERT_EQ(RunTool(dir, dir.File("b.png") + " 64 64 pools 20 10 5 200 100 50 1 7"), 0) << dir.Read("stderr.txt");
    EXPECT_EQ(dir.Read("a.png"), dir.Read("b.png"));
    qelImage image;
    DecodeWrittenPicture(dir, "a.png", image);
    ASSERT_EQ(image.m_width, 64);
    // One pool: its centre, somewhere on the picture, gets base + light
    // (rounded to the nearest pixel centre, so a little less); far from it
    // the base shows through.
    int brightest = 0;
    int darkest = 255;
    for (int y = 0; y < 64; y++) {
        for (int x = 0; x < 64; x++) {
            const uint8* p = image.Pixel(x, y);
            ASSERT_GE(p[0], 20);
            EXPECT_EQ(p[3], 255);
            brightest = std::max<int>(brightest, p[0]);
            darkest = std::min<int>(darkest, p[0]);
        }
    }
    EXPECT_GE(brightest, 200);
    EXPECT_LE(brightest, 220);
    EXPECT_LE(darkest, 30);
}

// The pointer: its tip the top left pixel, its tail reaching the bottom;
// the outline colour along its edge, the fill inside, nothing around it.
TEST(TextureTool, AnArrowPointsFromTheTopLeftCornerAndIsClearAroundItsOutline) {
    RecordingSystem system;
    TempDir dir;
    ASSERT_EQ(RunTool(dir, dir.File("a.png") + " 32 32 arrow 250 240 230 10 20 30"), 0) << dir.Read("stderr.txt");
    qelImage image;
    DecodeWrittenPicture(dir, "a.png", image);
    ASSERT_EQ(image.m_width, 32);
    ASSERT_EQ(image.m_height, 32);
    const uint8* tip = image.Pixel(0, 0);
    EXPECT_EQ(tip[0], 10);
    EXPECT_GT(tip[3], 0) << "the tip covers part of its pixel";
    // Inside the body, well away from its sides (x 0 and x = y at that height).
    const uint8* body = image.Pixel(6, 16);
    EXPECT_EQ(body[0], 250);
    EXPECT_EQ(body[1], 240);
    EXPECT_EQ(body[2], 230);
    EXPECT_EQ(body[3], 255);
    // Right of the diagonal edge and below the wing: clear.
    for (const auto& [x, y] : {std::pair{20, 4}, std::pair{31, 0}, std::pair{31, 31}, std::pair{2, 31}}) {
        EXPECT_EQ(image.Pixel(x, y)[3], 0) << x << "," << y;
    }
    // The tail reaches the last rows.
    int lowest = 0;
    for (int y = 0; y < 32; y++) {
        for (int x = 0; x < 32; x++) lowest = image.Pixel(x, y)[3] > 0 ? y : lowest;
    }
    EXPECT_GE(lowest, 30);
}

// The largest channel difference between two pixels.
int Difference(const uint8* a, const uint8* b) {
    int largest = 0;
    for (int c = 0; c < 3; c++) largest = std::max(largest, std::abs(int(a[c]) - int(b[c])));
    return largest;
}

TEST(TextureTool, NoiseIsReproducibleByItsSeedStaysBetweenItsColoursAndTiles) {
    RecordingSystem system;
    TempDir dir;
    const std::string recipe = " 64 32 noise 40 60 80 200 180 160 4 3 ";
    ASSERT_EQ(RunTool(dir, dir.File("a.png") + recipe + "11"), 0) << dir.Read("stderr.txt");
    ASSERT_EQ(RunTool(dir, dir.File("b.png") + recipe + "11"), 0) << dir.Read("stderr.txt");
    ASSERT_EQ(RunTool(dir, dir.File("c.png") + recipe + "12"), 0) << dir.Read("stderr.txt");
    EXPECT_EQ(dir.Read("a.png"), dir.Read("b.png")) << "the same recipe, the same file";
    EXPECT_NE(dir.Read("a.png"), dir.Read("c.png")) << "another seed, other bytes";

    qelImage image;
    DecodeWrittenPicture(dir, "a.png", image);
    ASSERT_EQ(image.m_width, 64);
    ASSERT_EQ(image.m_height, 32);
    int darkest = 255, lightest = 0;
    for (int y = 0; y < 32; y++) {
        for (int x = 0; x < 64; x++) {
            const uint8* p = image.Pixel(x, y);
            EXPECT_TRUE(p[0] >= 40 && p[0] <= 200 && p[1] >= 60 && p[1] <= 180 && p[2] >= 80 && p[2] <= 160)
                << x << "," << y;
            darkest = std::min<int>(darkest, p[0]);
            lightest = std::max<int>(lightest, p[0]);
        }
    }
    EXPECT_GT(lightest - darkest, 40) << "the noise varies";
    // Across the wrap seam the picture changes no more than between any two
    // neighbouring inner columns or rows.
    int seam = 0, inner = 0;
    for (int y = 0; y < 32; y++) {
        seam = std::max(seam, Difference(image.Pixel(63, y), image.Pixel(0, y)));
        for (int x = 0; x + 1 < 64; x++) inner = std::max(inner, Difference(image.Pixel(x, y), image.Pixel(x + 1, y)));
    }
    EXPECT_LE(seam, inner) << "columns";
    seam = inner = 0;
    for (int x = 0; x < 64; x++) {
        seam = std::max(seam, Difference(image.Pixel(x, 31), image.Pixel(x, 0)));
        for (int y = 0; y + 1 < 32; y++) inner = std::max(inner, Difference(image.Pixel(x, y), image.Pixel(x, y + 1)));
    }
    EXPECT_LE(seam, inner) << "rows";
}

// How many runs of the colour a line of pixels shows, the line read as a loop
// (a run across its ends counts once; a line of that colour alone, none).
int BandsAlong(qelImage& image, int x, int y, int dx, int dy, int length, const uint8* color) {
    auto is = [&](int i) { return std::memcmp(image.Pixel(x + dx * i, y + dy * i), color, 3) == 0; };
    int bands = 0;
    for (int i = 0; i < length; i++) {
        if (is(i) && !is((i + length - 1) % length)) bands++;
    }
    return bands;
}

TEST(TextureTool, StripesShowTheirCountOfBandsAtTheirAngle) {
    RecordingSystem system;
    TempDir dir;
    ASSERT_EQ(RunTool(dir, dir.File("v.png") + " 64 32 stripes 250 200 0 20 20 20 5 90"), 0) << dir.Read("stderr.txt");
    ASSERT_EQ(RunTool(dir, dir.File("h.png") + " 64 32 stripes 250 200 0 20 20 20 3 0"), 0) << dir.Read("stderr.txt");
    ASSERT_EQ(RunTool(dir, dir.File("d.png") + " 32 32 stripes 250 200 0 20 20 20 4 45"), 0) << dir.Read("stderr.txt");
    const uint8 band[3] = {250, 200, 0};
    const uint8 gap[3] = {20, 20, 20};
    qelImage upright, level, diagonal;
    DecodeWrittenPicture(dir, "v.png", upright);
    DecodeWrittenPicture(dir, "h.png", level);
    DecodeWrittenPicture(dir, "d.png", diagonal);
    for (int y = 0; y < 32; y++) {
        EXPECT_EQ(BandsAlong(upright, 0, y, 1, 0, 64, band), 5) << y;
        EXPECT_EQ(BandsAlong(upright, 0, y, 1, 0, 64, gap), 5) << y;
        for (int x = 1; x < 64; x++) EXPECT_EQ(std::memcmp(level.Pixel(x, y), level.Pixel(0, y), 3), 0) << x << "," << y;
    }
    for (int x = 0; x < 64; x++) {
        EXPECT_EQ(BandsAlong(level, x, 0, 0, 1, 32, band), 3) << x;
        for (int y = 1; y < 32; y++) {
            EXPECT_EQ(std::memcmp(upright.Pixel(x, y), upright.Pixel(x, 0), 3), 0) << x << "," << y;
        }
    }
    // Diagonal bands: each row shows them all, and a step right and up stays
    // on the same band.
    for (int y = 0; y < 32; y++) {
        EXPECT_EQ(BandsAlong(diagonal, 0, y, 1, 0, 32, band), 4) << y;
        for (int x = 0; x + 1 < 32 && y > 0; x++) {
            EXPECT_EQ(std::memcmp(diagonal.Pixel(x, y), diagonal.Pixel(x + 1, y - 1), 3), 0) << x << "," << y;
        }
    }
}

constexpr const char* CAPTION_FACE = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// The columns (of the picture's width) where a pixel is neither of the two
// band colours: what the letters and their shadow cover.
std::vector<bool> ColumnsCovered(qelImage& image, int width, int height, const uint8* band, const uint8* gap) {
    std::vector<bool> columns(static_cast<size_t>(width), false);
    for (int x = 0; x < width; x++) {
        for (int y = 0; y < height; y++) {
            const uint8* p = image.Pixel(x, y);
            if (std::memcmp(p, band, 3) != 0 && std::memcmp(p, gap, 3) != 0) columns[static_cast<size_t>(x)] = true;
        }
    }
    return columns;
}

bool HasColor(qelImage& image, int width, int height, const uint8* color) {
    for (int x = 0; x < width; x++) {
        for (int y = 0; y < height; y++) {
            if (std::memcmp(image.Pixel(x, y), color, 3) == 0) return true;
        }
    }
    return false;
}

// The runs of columns with ink: one per word of a line set with a space.
int Runs(const std::vector<bool>& columns, int minimumGap) {
    int runs = 0;
    int gap = minimumGap;
    for (bool inked : columns) {
        if (inked && gap >= minimumGap) runs++;
        gap = inked ? 0 : gap + 1;
    }
    return runs;
}

TEST(TextureTool, ACaptionSetsItsLineInTheMiddleOverBands) {
    RecordingSystem system;
    TempDir dir;
    const std::string recipe = " 128 32 caption 250 200 0 20 20 20 2 255 255 255 " + std::string(CAPTION_FACE);
    ASSERT_EQ(RunTool(dir, dir.File("a.png") + recipe + " 'Game Over'"), 0) << dir.Read("stderr.txt");
    ASSERT_EQ(RunTool(dir, dir.File("b.png") + recipe + " 'Game Over'"), 0) << dir.Read("stderr.txt");
    EXPECT_EQ(dir.Read("a.png"), dir.Read("b.png")) << "the same recipe, the same file";
    qelImage picture;
    DecodeWrittenPicture(dir, "a.png", picture);
    const uint8 band[3] = {250, 200, 0};
    const uint8 gap[3] = {20, 20, 20};
    const uint8 ink[3] = {255, 255, 255};
    // The letters keep off the edges: the corners and the first and last
    // columns show the bands as "stripes ... 0" lays them.
    for (int y = 0; y < 32; y++) {
        const uint8* expected = y < 8 || (y >= 16 && y < 24) ? band : gap;
        for (int x : {0, 1, 126, 127}) EXPECT_EQ(std::memcmp(picture.Pixel(x, y), expected, 3), 0) << x << "," << y;
    }
    EXPECT_TRUE(HasColor(picture, 128, 32, ink)) << "the letters' cores in the ink's own colour";
    const std::vector<bool> columns = ColumnsCovered(picture, 128, 32, band, gap);
    const int first = static_cast<int>(std::find(columns.begin(), columns.end(), true) - columns.begin());
    const int last = 127 - static_cast<int>(std::find(columns.rbegin(), columns.rend(), true) - columns.rbegin());
    ASSERT_LT(first, last) << "no letters";
    EXPECT_GE(first, 6);
    EXPECT_LE(last, 121);
    EXPECT_LE(std::abs((first + last) - 127), 4) << "centred: " << first << " to " << last;
    EXPECT_EQ(Runs(columns, 4), 2) << "two words";
}

// The game-over banner as the build makes it for the package.
TEST(TextureTool, TheGameOverBannerSaysGameOver) {
    RecordingSystem system;
    qelImage banner;
    const std::string file = std::string(QEL_MADE_DATA_DIR) + "/gfx/hud/h_gameover.png";
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty()) << file;
    banner.Decode(file.c_str(), reinterpret_cast<const uint8*>(bytes.data()), bytes.size());
    ASSERT_EQ(banner.m_pictureWidth, 256);
    ASSERT_EQ(banner.m_pictureHeight, 64);
    const uint8 band[3] = {170, 30, 30};
    const uint8 gap[3] = {90, 12, 12};
    const uint8 ink[3] = {255, 226, 150};
    EXPECT_TRUE(HasColor(banner, 256, 64, ink));
    EXPECT_EQ(Runs(ColumnsCovered(banner, 256, 64, band, gap), 6), 2) << "\"Game\" and \"Over\"";
}

struct RefusedCase {
    const char* name;
    const char* arguments;
    int status;
    const char* message;
};

TEST(TextureTool, RefusedRecipesSayWhyAndWriteNothing) {
    const RefusedCase cases[] = {
        {"unknown mode", "4 4 marble", 2, "no mode \"marble\""},
        {"modes listed", "4 4 marble", 2, "backdrop <top r g b> <bottom r g b> <seed>"},
        {"word count", "4 4 flat 1 2", 1, "flat takes 3 words"},
        {"colour byte", "4 4 flat 1 2 256", 1, "colour byte out of 0..255: 256"},
        {"zero side", "0 4 flat 1 2 3", 1, "sides must be 1..4096"},
        {"huge side", "4 4097 flat 1 2 3", 1, "sides must be 1..4096"},
        {"seed", "4 4 backdrop 1 2 3 4 5 6 x", 1, "seed is no whole number: x"},
        {"count", "4 4 tiles 1 2 3 4 5 6 0", 1, "count out of 1..64: 0"},
        {"pool count", "4 4 pools 1 2 3 4 5 6 65 1", 1, "count out of 1..64: 65"},
        {"pool seed", "4 4 pools 1 2 3 4 5 6 2 -1", 1, "seed is no whole number: -1"},
        {"arrow colour", "4 4 arrow 1 2 3 4 5 300", 1, "colour byte out of 0..255: 300"},
        {"noise cells", "4 4 noise 1 2 3 4 5 6 0 1 7", 1, "cells out of 1..64: 0"},
        {"noise octaves", "4 4 noise 1 2 3 4 5 6 4 9 7", 1, "octaves out of 1..8: 9"},
        {"noise seed", "4 4 noise 1 2 3 4 5 6 4 2 -3", 1, "seed is no whole number: -3"},
        {"noise colour", "4 4 noise 1 2 3 4 5 256 4 2 3", 1, "colour byte out of 0..255: 256"},
        {"stripes count", "4 4 stripes 1 2 3 4 5 6 65 0", 1, "count out of 1..64: 65"},
        {"stripes angle", "4 4 stripes 1 2 3 4 5 6 4 30", 1, "angle is not 0, 45 or 90: 30"},
        {"check colour", "4 4 check 1 2 256", 1, "colour byte out of 0..255: 256"},
        {"check words", "4 4 check 1 2", 1, "check takes 3 words"},
        {"caption face", "64 16 caption 1 2 3 4 5 6 2 7 8 9 /nonexistent/face.ttf Text", 1,
         "cannot read the face /nonexistent/face.ttf"},
        {"caption fit", "16 8 caption 1 2 3 4 5 6 2 7 8 9 /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf Long", 1,
         "the text does not fit: Long"},
        {"caption colour", "16 8 caption 1 2 3 4 5 6 2 7 8 900 face.ttf Text", 1, "colour byte out of 0..255: 900"},
    };
    for (const RefusedCase& c : cases) {
        TempDir dir;
        EXPECT_EQ(RunTool(dir, dir.File("out.png") + " " + c.arguments), c.status) << c.name;
        EXPECT_NE(dir.Read("stderr.txt").find(c.message), std::string::npos) << c.name << ": " << dir.Read("stderr.txt");
        EXPECT_FALSE(std::filesystem::exists(dir.File("out.png"))) << c.name;
        EXPECT_EQ(WriterTemporaries(dir.Path()), "") << c.name;
    }
}

// The face is read and the output written: one file given as both is
// refused before the face is read, however it is spelt, and stays whole.
TEST(TextureTool, ACaptionIsNeverWrittenOverItsFace) {
    TempDir dir;
    const std::string face = dir.Write("face.ttf", ReadWholeFile(CAPTION_FACE));
    ASSERT_FALSE(dir.Read("face.ttf").empty());
    const std::string output = dir.File("fonts/../face.ttf");
    std::filesystem::create_directory(dir.File("fonts"));
    EXPECT_EQ(RunTool(dir, output + " 128 32 caption 250 200 0 20 20 20 2 255 255 255 " + face + " Title"), 1);
    EXPECT_EQ(dir.Read("stderr.txt"),
              "qeltexture: cannot write " + output + ": it is the caption's face; it is left as it was\n");
    EXPECT_EQ(dir.Read("face.ttf"), ReadWholeFile(CAPTION_FACE));
}

TEST(TextureTool, StepsRunInEqualGreyBandsFromBlackToWhite) {
    RecordingSystem system;
    TempDir dir;
    ASSERT_EQ(RunTool(dir, dir.File("s.png") + " 64 8 steps 4"), 0) << dir.Read("stderr.txt");
    qelImage picture;
    DecodeWrittenPicture(dir, "s.png", picture);
    // Four bands of 16 columns: 0, 85, 170, 255.
    const uint8 greys[4] = {0, 85, 170, 255};
    for (int x = 0; x < 64; x++) {
        for (int y = 0; y < 8; y++) {
            const uint8* p = picture.Pixel(x, y);
            ASSERT_EQ(p[0], greys[x / 16]) << x << "," << y;
            ASSERT_EQ(p[1], p[0]) << x << "," << y;
            ASSERT_EQ(p[2], p[0]) << x << "," << y;
        }
    }
    TempDir refused;
    EXPECT_EQ(RunTool(refused, refused.File("s.png") + " 4 4 steps 0"), 1);
    EXPECT_NE(refused.Read("stderr.txt").find("count out of 1..256: 0"), std::string::npos) << refused.Read("stderr.txt");
}

}  // namespace textureToolTest
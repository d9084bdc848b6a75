// The anti-aliasing lookup tables: areas and search steps at points whose
// values follow from the geometry by hand, the layout of both tables, the
// tool that writes them as pictures, and the two pictures in the game's
// package.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/pakFile.h"
#include "renderer/image.h"
#include "smaaTables.h"
#include "support/recordingSystem.h"
#include "support/tempDir.h"
#include "support/toolProgram.h"

namespace smaaTablesTest {

using namespace smaaTables;

// Orthogonal patterns by their crossing edges.
constexpr int PLAIN = 0, L_DOWN_LEFT = 1, L_DOWN_RIGHT = 2, U_DOWN = 3, L_UP_LEFT = 4, CROSS_LEFT = 5,
              Z_UP_LEFT = 7, L_UP_RIGHT = 8, CROSS_RIGHT = 10, CROSS_BOTH = 15;

struct OrthoCase {
    const char* name;
    int pattern, left, right;
    double offset;
    double red, green;
};

// Each silhouette runs from the middle of a crossing edge (half a pixel
// below or above the line, moved by the offset) to the middle of the line,
// or straight across a Z; the pixel's area between it and the line:
const OrthoCase ORTHO_CASES[] = {
    // No crossing edge, or crossing edges through both sides: nothing to smooth.
    {"plain line", PLAIN, 3, 5, 0.0, 0.0, 0.0},
    {"cross at the left", CROSS_LEFT, 0, 4, 0.0, 0.0, 0.0},
    {"cross at the right", CROSS_RIGHT, 4, 0, 0.0, 0.0, 0.0},
    {"crosses at both", CROSS_BOTH, 2, 2, 0.25, 0.0, 0.0},
    // A one-pixel line: from (0, -0.5) to (0.5, 0), a triangle of 1/2 x 1/2 x 1/2 below.
    {"L down, one pixel", L_DOWN_LEFT, 0, 0, 0.0, 0.125, 0.0},
    {"L up, one pixel", L_UP_LEFT, 0, 0, 0.0, 0.0, 0.125},
    // The offset lifts the end to -0.25: a triangle of 1/2 x 1/4 x 1/2.
    {"L down, offset", L_DOWN_LEFT, 0, 0, 0.25, 0.0625, 0.0},
    // An L is smoothed only on the half of its crossing edge.
    {"L down, far half", L_DOWN_LEFT, 3, 1, 0.0, 0.0, 0.0},
    {"L right, far half", L_DOWN_RIGHT, 1, 3, 0.0, 0.0, 0.0},
    // Length 5, pixel [1, 2]: heights -0.3 and -0.1 under the line to x = 2.5.
    {"L down, second pixel", L_DOWN_LEFT, 1, 3, 0.0, 0.2, 0.0},
    // A Z across one pixel from +0.5 to -0.5: a triangle of 1/8 on each side.
    {"Z, one pixel", Z_UP_LEFT, 0, 0, 0.0, 0.125, 0.125},
    // Length 4 from +0.5 to -0.5, pixel [1, 2]: heights 0.25 and 0, one triangle above.
    {"Z, second pixel", Z_UP_LEFT, 1, 2, 0.0, 0.0, 0.125},
    // A U one pixel long: two triangles of 1/8 below, each bent to
    // sqrt(2 x 1/8) / 2 = 1/4 and moved back 1/32 of the way: 2 x (1/4 - 1/256).
    {"U, one pixel", U_DOWN, 0, 0, 0.0, 0.4921875, 0.0},
};

TEST(SMAATables, OrthogonalAreasFollowTheSilhouette) {
    for (const OrthoCase& c : ORTHO_CASES) {
        const area_t area = OrthoArea(c.pattern, c.left, c.right, c.offset);
        EXPECT_NEAR(area.red, c.red, 1e-12) << c.name;
        EXPECT_NEAR(area.green, c.green, 1e-12) << c.name;
    }
}

// A pattern and its mirror image cover mirrored pixels alike.
TEST(SMAATables, MirroredPatternsGiveMirroredAreas) {
    for (int band = 0; band < ORTHO_OFFSETS; band++) {
        for (int left = 0; left < ORTHO_TILE * ORTHO_TILE; left += 7) {
            for (int right = 0; right < ORTHO_TILE * ORTHO_TILE; right += 5) {
                const double offset = OrthoOffset(band);
                const area_t a = OrthoArea(L_DOWN_LEFT, left, right, offset);
                const area_t b = OrthoArea(L_DOWN_RIGHT, right, left, offset);
                const area_t c = OrthoArea(L_UP_LEFT, left, right, offset);
                const area_t d = OrthoArea(L_UP_RIGHT, right, left, offset);
                ASSERT_NEAR(a.red, b.red, 1e-9) << left << " " << right << " band " << band;
                ASSERT_NEAR(c.green, d.green, 1e-9) << left << " " << right << " band " << band;
            }
        }
    }
}

// Pattern 3's diagonal line from (1, 0) to (2, 1), both ends moved by the
// fourth offset (1/8, -1/8): y = x - 1.25. Of the pixel's 30 x 30 sample
// points (steps of 1/29 from its corner) those with i - j >= 8 lie right of
// (below) it: 22 + 21 + ... + 1 = 253. The pixel above has none.
TEST(SMAATables, DiagonalAreasCountTheSamplesRightOfTheLine) {
    double x = 0.0, y = 0.0;
    DiagOffset(3, x, y);
    ASSERT_EQ(x, 0.125);
    ASSERT_EQ(y, -0.125);
    const area_t area = DiagArea(3, 0, 0, x, y);
    EXPECT_NEAR(area.red, 1.0 - 253.0 / 900.0, 1e-12);
    EXPECT_NEAR(area.green, 0.0, 1e-12);
}

struct Texel {
    int x, y;
    uint8 red, green;
};

TEST(SMAATables, TheAreaTableLaysOutItsTilesAndBands) {
    const std::vector<uint8> table = AreaTable();
    ASSERT_EQ(table.size(), size_t(AREA_WIDTH) * AREA_HEIGHT * 2);
    auto at = [&](int x, int y, int channel) {
        return table[(size_t(y) * AREA_WIDTH + size_t(x)) * 2 + size_t(channel)];
    };
    const Texel texels[] = {
        // The L down-left tile is the fourth across (crossing code 3 on the
        // left), its first texel the one-pixel line: 255 x 1/8 = 31.875.
        {48, 0, 31, 0},
        // The U: tile (3, 3); 255 x 0.4921875 = 125.5.
        {48, 48, 125, 0},
        // The same L in the band of offset +0.25 (the third, rows 160..239).
        {48, 160, 15, 0},
        // The second texel across holds distance 1 to the left: with 0 to
        // the right the far half of an L is not smoothed.
        {49, 0, 0, 0},
        // The diagonal half: pattern 3's tile (1, 2) in the fourth band (rows
        // 240..319), 255 x 647 / 900 = 183.3.
        {100, 280, 183, 0},
    };
    for (const Texel& t : texels) {
        EXPECT_EQ(at(t.x, t.y, 0), t.red) << t.x << "," << t.y;
        EXPECT_EQ(at(t.x, t.y, 1), t.green) << t.x << "," << t.y;
    }
    // The plain line's tile (0, 0) in every band, and the diagonal half's two
    // bands past its five offsets, hold nothing.
    int plain = 0;
    int pastDiagonal = 0;
    for (int band = 0; band < ORTHO_OFFSETS; band++) {
        for (int y = 0; y < ORTHO_TILE; y++) {
            for (int x = 0; x < ORTHO_TILE; x++) plain += at(x, band * 80 + y, 0) + at(x, band * 80 + y, 1);
        }
    }
    for (int y = DIAG_OFFSETS * 80; y < AREA_HEIGHT; y++) {
        for (int x = 80; x < AREA_WIDTH; x++) pastDiagonal += at(x, y, 0) + at(x, y, 1);
    }
    EXPECT_EQ(plain, 0);
    EXPECT_EQ(pastDiagonal, 0);
}

struct SearchCase {
    const char* name;
    int leftCode, topCode;
    int toLeft, toRight;
};

// Codes are 32 x the bilinear fetch of four edges e0..e3 at weights 1, 3, 7
// and 21 thirty-seconds (e3 the current pixel). The top block says whether
// the line goes on (e3) and on once more (e2); the left block holds the
// crossing edges that stop a search: e1 or e3 for both directions, e0 or e2
// for the second step to the right.
const SearchCase SEARCH_CASES[] = {
    {"no edge here", 0, 7, 0, 0},
    {"edge, then another", 0, 28, 2, 2},
    {"edge, no second", 1, 21, 1, 1},
    {"crossing at e3 stops the right", 21, 21, 1, 0},
    {"crossing at e1 stops the second step", 3, 28, 1, 0},
    {"crossing at e2 stops the right's second", 7, 28, 2, 1},
    {"a code no fetch gives", 2, 28, -1, -1},
};

TEST(SMAATables, SearchStepsFollowTheEdgesOfTheFetch) {
    for (const SearchCase& c : SEARCH_CASES) {
        EXPECT_EQ(SearchDelta(false, c.leftCode, c.topCode), c.toLeft) << c.name;
        EXPECT_EQ(SearchDelta(true, c.leftCode, c.topCode), c.toRight) << c.name;
    }
}

// The cut keeps rows 17..32 of the full table, the last first, and columns
// 0..63; what it leaves out holds nothing.
TEST(SMAATables, TheSearchTableIsCutWithoutLoss) {
    const std::vector<uint8> full = FullSearchTable();
    const std::vector<uint8> table = SearchTable();
    ASSERT_EQ(full.size(), size_t(SEARCH_FULL_WIDTH) * SEARCH_FULL_HEIGHT);
    ASSERT_EQ(table.size(), size_t(SEARCH_WIDTH) * SEARCH_HEIGHT);
    int left = 0;
    for (int y = 0; y < SEARCH_FULL_HEIGHT; y++) {
        for (int x = 0; x < SEARCH_FULL_WIDTH; x++) {
            const uint8 value = full[size_t(y) * SEARCH_FULL_WIDTH + size_t(x)];
            if (y < 17 || x >= SEARCH_WIDTH) {
                left += value;
            } else {
                EXPECT_EQ(table[size_t(32 - y) * SEARCH_WIDTH + size_t(x)], value) << x << "," << y;
            }
        }
    }
    EXPECT_EQ(left, 0);
    // Left code 0, top code 28 (row 32 - 28 = 4): two steps both ways, 2 x 127.
    EXPECT_EQ(table[4 * SEARCH_WIDTH + 0], 254);
    EXPECT_EQ(table[4 * SEARCH_WIDTH + 33], 254);
    // Left code 21, top code 21 (row 11): one step left, none right.
    EXPECT_EQ(table[11 * SEARCH_WIDTH + 21], 127);
    EXPECT_EQ(table[11 * SEARCH_WIDTH + 33 + 21], 0);
}

int RunTool(const TempDir& dir, const std::string& arguments) {
    return RunToolProgram(QEL_SMAA_TOOL, dir, arguments);
}

// The pictures at the tables' own sizes, the table's row 0 read back as the
// picture's row 0; a table the tool does not know leaves nothing.
TEST(SMAATool, WritesBothTablesAsPicturesOfTheirSize) {
    RecordingSystem system;
    TempDir dir;
    ASSERT_EQ(RunTool(dir, dir.File("area.png") + " area"), 0) << dir.Read("stderr.txt");
    ASSERT_EQ(RunTool(dir, dir.File("search.png") + " search"), 0) << dir.Read("stderr.txt");
    qelImage area, search;
    DecodeWrittenPicture(dir, "area.png", area);
    DecodeWrittenPicture(dir, "search.png", search);
    ASSERT_EQ(area.m_width, AREA_WIDTH);
    ASSERT_EQ(area.m_height, AREA_HEIGHT);
    ASSERT_EQ(search.m_width, SEARCH_WIDTH);
    ASSERT_EQ(search.m_height, SEARCH_HEIGHT);
    const std::vector<uint8> areas = AreaTable();
    const std::vector<uint8> steps = SearchTable();
    for (int y = 0; y < AREA_HEIGHT; y++) {
        for (int x = 0; x < AREA_WIDTH; x++) {
            const uint8* p = area.Pixel(x, y);
            const size_t at = (size_t(y) * AREA_WIDTH + size_t(x)) * 2;
            ASSERT_TRUE(p[0] == areas[at] && p[1] == areas[at + 1] && p[2] == 0) << x << "," << y;
        }
    }
    for (int y = 0; y < SEARCH_HEIGHT; y++) {
        for (int x = 0; x < SEARCH_WIDTH; x++) {
            const uint8* p = search.Pixel(x, y);
            const uint8 step = steps[size_t(y) * SEARCH_WIDTH + size_t(x)];
            ASSERT_TRUE(p[0] == step && p[1] == step && p[2] == step) << x << "," << y;
        }
    }
    EXPECT_EQ(area.Pixel(48, 0)[0], 31);

    EXPECT_EQ(RunTool(dir, dir.File("other.png") + " other"), 2);
    EXPECT_NE(dir.Read("stderr.txt").find("no table \"other\""), std::string::npos) << dir.Read("stderr.txt");
    EXPECT_FALSE(std::filesystem::exists(dir.File("other.png")));
}

#ifdef QEL_GAME_PACKAGE
// The package holds both lookup pictures where the anti-aliasing pass reads
// them, and the mouse pointer's picture.
TEST(SMAATool, TheGamePackageHoldsTheLookupPicturesAndThePointer) {
    RecordingSystem system;
    g_pPakFile->Init();
    g_pPakFile->LoadZipFile(QEL_GAME_PACKAGE, false);
    const struct {
        const char* name;
        int width, height;
    } pictures[] = {{"progs/SMAA/smaa_area.png", AREA_WIDTH, AREA_HEIGHT},
                    {"progs/SMAA/smaa_search.png", SEARCH_WIDTH, SEARCH_HEIGHT},
                    {"gfx/cursor.png", 32, 32}};
    for (const auto& picture : pictures) {
        qelImage image;
        image.LoadFromFile(picture.name);
        EXPECT_EQ(image.m_width, picture.width) << picture.name;
        EXPECT_EQ(image.m_height, picture.height) << picture.name;
    }
    g_pPakFile->Shutdown();
    EXPECT_TRUE(system.Warnings().empty()) << system.All();
}
#endif

}  // namespace smaaTablesTest
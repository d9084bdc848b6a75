// The visibility builder's numbers: the command's spacing and row sizes,
// the colour counter, the samples scattered over a region, the eye heights
// over a sample and the crawl projection, against figures worked out by hand.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/levelData/mapDisk.h"
#include "tools/visibility/visibility.h"

namespace visSamplesTest {

// value is worked out while the table is built, during static initialisation, so the functions
// under test have already run when the first test starts.
struct sizeCase_t {
    const char* name;
    float value;
    float expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the type's namespace;
// without it a failing case would print as raw bytes.
void PrintTo(const sizeCase_t& c, std::ostream* os) { *os << c.name; }

// An argument counts in steps of 10.24, and no argument gives the same 30.72 as an argument of 3.
// Rows grow in groups of 64 placements: 1, 24 and 64 all fit in 8 bytes, and the 65th opens
// another 8.
const sizeCase_t SIZE_CASES[] = {
    {"spacing by default", Vis_Spacing(2, nullptr), 30.72f},
    {"spacing of the argument 1", Vis_Spacing(3, "1"), 10.24f},
    {"spacing of the argument 3", Vis_Spacing(3, "3"), 30.72f},
    {"row of 1 placement", static_cast<float>(Vis_RowBytes(1)), 8.0f},
    {"row of 24 placements", static_cast<float>(Vis_RowBytes(24)), 8.0f},
    {"row of 64 placements", static_cast<float>(Vis_RowBytes(64)), 8.0f},
    {"row of 65 placements", static_cast<float>(Vis_RowBytes(65)), 16.0f},
    {"read-back buffer", static_cast<float>(VIS_READBACK_BYTES), 65536.0f},
};

class VisSizes : public testing::TestWithParam<sizeCase_t> {};

TEST_P(VisSizes, MatchTheHandFigure) { EXPECT_NEAR(GetParam().value, GetParam().expected, 1e-5f); }

INSTANTIATE_TEST_SUITE_P(Table, VisSizes, testing::ValuesIn(SIZE_CASES));

TEST(VisColors, TheFirstFourAndTheirPixelValues) {
    const uint8 expected[4][3] = {{233, 152, 1}, {210, 49, 3}, {187, 202, 4}, {164, 99, 6}};
    uint32 value = VIS_COLOR_STEP;  // the counter's first value
    // Adding the step carries from byte to byte: 233 + 233 = 466 leaves 210 and carries 1, 152 +
    // 152 + 1 = 305 leaves 49 and carries 1, and 1 + 1 + 1 gives 3, which is the second row.
    for (const auto& bytes : expected) {
        EXPECT_EQ(value & 0xFF, bytes[0]);
        EXPECT_EQ((value >> 8) & 0xFF, bytes[1]);
        EXPECT_EQ((value >> 16) & 0xFF, bytes[2]);
        value = Vis_AdvanceColor(value);
    }
    // The first byte lands lowest and the top byte is filled with 0xFF: 233, 152 and 1 are E9, 98
    // and 01. Three zero bytes give the background's value, so a colour of zero could not be told
    // from an empty pixel.
    EXPECT_EQ(Vis_PixelValue(233, 152, 1), 0xFF0198E9u);
    EXPECT_EQ(Vis_PixelValue(0, 0, 0), VIS_BACKGROUND);
}

// The sums rely on unsigned arithmetic wrapping at 2^32. 0xFFFFFFF0 is 16 short of the wrap, so
// one step from there ends at the step less 16.
TEST(VisColors, TheCounterNeverLandsOnZeroOrAllOnes) {
    // One step short of 2^32 - 1: that value is taken as 0, and 0 steps again.
    EXPECT_EQ(Vis_AdvanceColor(0xFFFFFFFFu - VIS_COLOR_STEP), VIS_COLOR_STEP);
    // A step that wraps onto 0 steps again.
    EXPECT_EQ(Vis_AdvanceColor(0u - VIS_COLOR_STEP), VIS_COLOR_STEP);
    // An ordinary wrap keeps its remainder.
    EXPECT_EQ(Vis_AdvanceColor(0xFFFFFFF0u), VIS_COLOR_STEP - 16u);
}

struct splitCase_t {
    const char* name;
    qelVec3 corners[3];
    // Empty when the split returns 0, which means no edge was over the spacing.
    std::vector<std::vector<qelVec3>> triangles;
};

void PrintTo(const splitCase_t& c, std::ostream* os) { *os << c.name; }

// Spacing 10 throughout; corners P1, P2, P3 and the triangles in push order.
const splitCase_t SPLIT_CASES[] = {
    {"no long edge (two exactly at the spacing)", {{0, 0, 0}, {10, 0, 0}, {6, 8, 0}}, {}},
    {"P2P3 long",
     {{0, 0, 0}, {6, -6, 0}, {6, 6, 0}},
     {{{0, 0, 0}, {6, -6, 0}, {6, 0, 0}}, {{0, 0, 0}, {6, 0, 0}, {6, 6, 0}}}},
    {"P1P2 long",
     {{6, -6, 0}, {6, 6, 0}, {0, 0, 0}},
     {{{6, -6, 0}, {6, 0, 0}, {0, 0, 0}}, {{6, 0, 0}, {6, 6, 0}, {0, 0, 0}}}},
    {"P1P3 long",
     {{6, -6, 0}, {0, 0, 0}, {6, 6, 0}},
     {{{6, -6, 0}, {0, 0, 0}, {6, 0, 0}}, {{6, 0, 0}, {0, 0, 0}, {6, 6, 0}}}},
    {"two long edges",
     {{0, 0, 0}, {11, 0, 0}, {0, 8, 4}},
     {{{0, 4, 2}, {5.5f, 0, 0}, {5.5f, 4, 2}},
      {{0, 0, 0}, {5.5f, 0, 0}, {0, 4, 2}},
      {{5.5f, 0, 0}, {11, 0, 0}, {5.5f, 4, 2}},
      {{0, 4, 2}, {5.5f, 4, 2}, {0, 8, 4}}}},
};

class VisSplit : public testing::TestWithParam<splitCase_t> {};

// One long edge is cut at its midpoint into two triangles. With two long edges all three are
// halved: in the last case they measure 11, about 14.2 and about 8.9, and even the short one gets
// a midpoint. That gives four triangles, the middle one pushed first, and each keeps the winding
// of the original.
TEST_P(VisSplit, PushesTheTrianglesInOrder) {
    const splitCase_t& c = GetParam();
    qelVec3 out[4][3];
    const int32 count = Vis_SplitTriangle(c.corners[0], c.corners[1], c.corners[2], 10.0f, out);
    // Stops here on a mismatch, because the loop below indexes the expected list by count.
    ASSERT_EQ(count, static_cast<int32>(c.triangles.size()));
    for (int32 t = 0; t < count; t++) {
        for (int32 k = 0; k < 3; k++) {
            EXPECT_EQ(out[t][k], c.triangles[static_cast<size_t>(t)][static_cast<size_t>(k)]) << t << " " << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, VisSplit, testing::ValuesIn(SPLIT_CASES));

// Puts a flat ceiling straight above the floor corners. The ceiling is filled in whatever the
// flags are; it limits the eye heights only in a region flagged as having one.
visRegion_t Region(const qelVec3& a, const qelVec3& b, const qelVec3& c, uint32 flags = 0, float ceiling = 0.0f) {
    visRegion_t region;
    region.floor[0] = a, region.floor[1] = b, region.floor[2] = c;
    for (int32 v = 0; v < 3; v++) region.ceiling[v] = qelVec3(region.floor[v].x, region.floor[v].y, ceiling);
    region.flags = flags;
    return region;
}

TEST(VisSamples, ASmallTriangleGivesItsCornersOnly) {
    qelArray<qelVec3> samples;
    // The second and third corners are only about 8.9 apart, less than the spacing of 10, yet both
    // stay: corners are stored without the distance test that later samples go through.
    Vis_GenerateSamples(Region({0, 0, 0}, {10, 0, 0}, {6, 8, 0}), 10.0f, samples);
    ASSERT_EQ(samples.Length(), 3u);
    EXPECT_EQ(samples[0], qelVec3(0, 0, 0));
    EXPECT_EQ(samples[1], qelVec3(10, 0, 0));
    EXPECT_EQ(samples[2], qelVec3(6, 8, 0));
}

// A spacing too fine for a region stops the scattering as soon as the
// samples pass the bound, instead of comparing millions of points; the
// demo level takes the spacing of an argument of 1 everywhere.
TEST(VisSamples, ASpacingTooFineIsCaughtAtTheBoundAndTheDemoLevelTakesAnArgumentOfOne) {
    const visRegion_t region = Region({0, 0, 0}, {800, 0, 0}, {0, 800, 0});
    qelArray<qelVec3> samples;
    EXPECT_FALSE(Vis_GenerateSamples(region, 0.1024f, samples));
    // The sample that crosses the bound is still stored before the scattering stops, hence the one
    // extra.
    EXPECT_EQ(samples.Length(), uint32(VIS_MAX_REGION_SAMPLES) + 1);
    EXPECT_TRUE(Vis_GenerateSamples(region, 10.24f, samples));
    // The array came in holding one more than the bound, so this also shows that each call starts
    // from an empty list.
    EXPECT_LE(samples.Length(), uint32(VIS_MAX_REGION_SAMPLES));

    qelMapData map;
    mapReadReport_t report;
    const std::string path = std::string(QEL_MADE_DATA_DIR) + "/levels/demo.map";
    ASSERT_TRUE(MapFile_ReadDisk(path.c_str(), map, report)) << report.error.c_str();
    int32 refused = -1;
    EXPECT_TRUE(Vis_CheckSpacing(map, Vis_Spacing(3, "1"), refused)) << "region " << refused;
    EXPECT_FALSE(Vis_CheckSpacing(map, Vis_Spacing(3, "0.01"), refused));
    // The failed check reports the index of the region that went past the bound, here the level's
    // first.
    EXPECT_EQ(refused, 0);
}

TEST(VisSamples, APointAtTheSpacingIsKeptACloserOneDropped) {
    qelArray<qelVec3> samples;
    samples.Push(qelVec3(0, 0, 0));
    Vis_AddSample(samples, qelVec3(10, 0, 0), 10.0f);
    Vis_AddSample(samples, qelVec3(0, 9.99f, 0), 10.0f);
    // Nearly 20 from the first sample, so it is dropped only if a new point is compared with all
    // kept samples and not just the first.
    Vis_AddSample(samples, qelVec3(19.99f, 0, 0), 10.0f);  // 9.99 from (10, 0, 0) alone
    ASSERT_EQ(samples.Length(), 2u);
    EXPECT_EQ(samples[1], qelVec3(10, 0, 0));
}

TEST(VisSamples, ALargeTriangleIsCoveredWithinTwiceTheSpacing) {
    const visRegion_t region = Region({0, 0, 0}, {400, 0, 100}, {0, 300, 0});
    const float spacing = 30.72f;
    qelArray<qelVec3> samples;
    Vis_GenerateSamples(region, spacing, samples);
    // Without samples beyond the corners the spacing loop below would check nothing.
    ASSERT_GT(samples.Length(), 3u);
    // Past the corners no two samples are closer than the spacing.
    for (uint32 i = 3; i < samples.Length(); i++) {
        // Unit() serves as the length of the difference here. The factor 0.999 leaves room for
        // rounding.
        for (uint32 j = 0; j < i; j++) EXPECT_GE((samples[i] - samples[j]).Unit(), spacing * 0.999f) << i << " " << j;
    }
    // Every point of the triangle (on a 10-unit grid) has a sample near it.
    for (float x = 0; x <= 400; x += 10) {
        for (float y = 0; y <= 300 - 0.75f * x; y += 10) {
            // The floor rises 100 over 400 units of x, so a point on it has z = x / 4.
            const qelVec3 point(x, y, x * 0.25f);
            float nearest = 1e30f;
            for (const qelVec3& sample : samples) nearest = std::min(nearest, (sample - point).Unit());
            EXPECT_LE(nearest, 2.0f * spacing) << x << " " << y;
        }
    }
}

struct eyeCase_t {
    const char* name;
    uint32 flags;
    float sampleZ;
    // Absolute z values, not offsets: an open sample at 10 has its first eye at 10 + 20.48 =
    // 30.48. Under the ceiling at 100 no eye goes above 100 - 51.2 = 48.8, so the upper three
    // coincide but still count. Either crawl flag leaves one eye 12.8 up, with or without a
    // ceiling.
    std::vector<float> heights;
    // Six for each eye height: 4 x 6 = 24, or 6 for a crawl region.
    int32 renders;
};

void PrintTo(const eyeCase_t& c, std::ostream* os) { *os << c.name; }

// The ceiling plane stands at 100 wherever the region has one.
const eyeCase_t EYE_CASES[] = {
    {"open region", 0, 0.0f, {20.48f, 51.2f, 122.88f, 245.76f}, 24},
    {"open region raised", 0, 10.0f, {30.48f, 61.2f, 132.88f, 255.76f}, 24},
    {"ceiling", VIS_REGION_CEILING, 0.0f, {20.48f, 48.8f, 48.8f, 48.8f}, 24},
    {"crawl", VIS_REGION_CRAWL, 0.0f, {12.8f}, 6},
    {"enter crawl", VIS_REGION_ENTER_CRAWL, 5.0f, {17.8f}, 6},
    {"crawl under a ceiling", VIS_REGION_CEILING | VIS_REGION_CRAWL, 0.0f, {12.8f}, 6},
};

class VisEyes : public testing::TestWithParam<eyeCase_t> {};

TEST_P(VisEyes, HeightsAndRendersPerSample) {
    const eyeCase_t& c = GetParam();
    const visRegion_t region = Region({0, 0, c.sampleZ}, {100, 0, c.sampleZ}, {0, 100, c.sampleZ}, c.flags, 100.0f);
    float heights[4] = {};
    const int32 count = Vis_EyeHeights(region, qelVec3(20, 20, c.sampleZ), heights);
    ASSERT_EQ(count, static_cast<int32>(c.heights.size()));
    for (int32 i = 0; i < count; i++) EXPECT_NEAR(heights[i], c.heights[static_cast<size_t>(i)], 1e-4f) << i;
    EXPECT_EQ(Vis_RendersPerSample(region), c.renders);
}

INSTANTIATE_TEST_SUITE_P(Table, VisEyes, testing::ValuesIn(EYE_CASES));

TEST(VisProjection, OneHundredTwentyDegreesToTheDemosFar) {
    // 1 / tan(60 degrees) = 0.57735 on both axes, so the view is square. The depth terms are -(far
    // + near) / (far - near) and -2 * far * near / (far - near). The -1 at index 11 makes w the
    // negated view z, with the matrix stored column by column.
    const qelMatrix p = Vis_ProjectionMatrix(120.0f, 0.1f, 12192.0f);
    const float expected[16] = {0.57735f, 0, 0, 0, 0, 0.57735f, 0, 0, 0, 0, -1.0000164f, -1, 0, 0, -0.2000016f, 0};
    for (int32 i = 0; i < 16; i++) EXPECT_NEAR(p.m[i], expected[i], 2e-6f) << i;
}

}  // namespace visSamplesTest

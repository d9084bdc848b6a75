// The reject builder's table: row sizes, the sample points of a region and
// the flood's walls and grown bounds on small floors.

#include <gtest/gtest.h>

#include <vector>

#include "core/chunkArchive.h"
#include "tools/reject/rejectBuilder.h"
#include "tools/rejectFixtures.h"

namespace rejectBuilderTest {

using rejectfixture::BuildRows;

std::vector<int32> RowBits(int32 region) {
    const rejectRegion_t& record = Reject_Regions()[static_cast<uint32>(region)];
    std::vector<int32> bits;
    for (int32 n = 0; n < record.row.GetSize() * 8; n++) {
        if (record.row.GetMask()[n >> 3] & (1 << (n & 7))) bits.push_back(n);
    }
    return bits;
}

std::vector<int32> Range(int32 first, int32 last) {
    std::vector<int32> values;
    for (int32 n = first; n <= last; n++) values.push_back(n);
    return values;
}

struct rowCase_t {
    int32 regions;
    int32 rowBytes;
};

void PrintTo(const rowCase_t& c, std::ostream* os) { *os << c.regions << " regions"; }

class RejectRows : public testing::TestWithParam<rowCase_t> {};

TEST_P(RejectRows, TableIsAChunkListOfWholeWords) {
    const rowCase_t& c = GetParam();
    // Squares give regions in pairs; an odd count drops the last triangle.
    qelMapData map = rejectfixture::Squares(rejectfixture::Corridor((c.regions + 1) / 2));
    map.regions.Resize(static_cast<uint32>(c.regions));
    for (mapRegion_t& region : map.regions) {
        for (int16& link : region.links) {
            if (link >= c.regions) link = -1;
        }
    }
    BuildRows(map);
    qelArray<uint8> bytes;
    Reject_TableBytes(bytes);
    ASSERT_EQ(bytes.Length(), static_cast<uint32>(8 + c.regions * c.rowBytes));
    qelChunkArchive table(bytes.Data(), static_cast<int32>(bytes.Length()));
    EXPECT_EQ(table.GetChunkSize(), c.rowBytes);
    EXPECT_EQ(table.GetChunkCount(), c.regions);
    for (int32 i = 0; i < c.regions; i++) {
        const uint8* row = table.GetChunk(i);
        EXPECT_TRUE(row[i >> 3] & (1 << (i & 7))) << "region " << i << " lacks its own bit";
    }
    if (c.regions == 0) {
        for (uint8 byte : bytes) EXPECT_EQ(byte, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, RejectRows,
                         testing::Values(rowCase_t{0, 0}, rowCase_t{1, 8}, rowCase_t{64, 8}, rowCase_t{65, 16}));

struct sampleCase_t {
    const char* name;
    qelVec3 corners[3];
    uint32 samples;
};

void PrintTo(const sampleCase_t& c, std::ostream* os) { *os << c.name; }

const sampleCase_t SAMPLE_CASES[] = {
    // Sides of at most 20.48 after the split: the subdivision adds nothing.
    {"small", {{0, 0, 0}, {20, 0, 0}, {0, 20, 0}}, 35},
    {"large", {{0, 0, 0}, {128, 0, 0}, {0, 128, 0}}, 44},
};

class RejectSamples : public testing::TestWithParam<sampleCase_t> {};

TEST_P(RejectSamples, CentreCornersStepsThenSubdivision) {
    const sampleCase_t& c = GetParam();
    rejectRegion_t region;
    const qelVec3 centre = (c.corners[0] + c.corners[1] + c.corners[2]) / 3.0f;
    region.samples.Push(centre);
    Reject_GenerateSamples(region, c.corners);
    ASSERT_EQ(region.samples.Length(), c.samples);
    EXPECT_EQ(region.samples[1], c.corners[0]);
    EXPECT_EQ(region.samples[3], c.corners[2]);
    EXPECT_EQ(region.samples[4], centre);
    // Step 0 repeats the corners; step 9 is nine tenths of the way in.
    EXPECT_EQ(region.samples[5], c.corners[0]);
    const qelVec3 last = c.corners[2] + (centre - c.corners[2]) * 0.9f;
    EXPECT_NEAR(region.samples[34].x, last.x, 1e-4f);
    EXPECT_NEAR(region.samples[34].y, last.y, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(Table, RejectSamples, testing::ValuesIn(SAMPLE_CASES));

TEST(RejectSamples, SpacingIsStrict) {
    qelArray<qelVec3> samples;
    samples.Push(qelVec3(0, 0, 0));
    Reject_AddSample(qelVec3(20.47f, 0, 0), samples);
    EXPECT_EQ(samples.Length(), 1u);
    Reject_AddSample(qelVec3(20.48f, 0, 0), samples);
    EXPECT_EQ(samples.Length(), 2u);
}

// L corridors from square 0: the east leg's squares are 0 .. east - 1, the
// north leg's follow; square s holds regions 2s and 2s + 1.
TEST(RejectFlood, FarLegBehindTheCornerIsNotSeen) {
    // The corner at x 900..1000: its first north square is seen past the
    // corner's edge, the second lies beyond the grown bounds behind the
    // corridor's north wall, and the rest only through it.
    const qelMapData map = rejectfixture::Squares(rejectfixture::LCorridor(10, 4));
    BuildRows(map);
    EXPECT_EQ(RowBits(0), Range(0, 21));
}

TEST(RejectFlood, RegionInsideTheGrownBoundsIsSeenBehindAWall) {
    // The corner at x 200..300: the north leg's far squares lie behind the
    // corridor's north wall but within twice 307.2 of the source.
    const qelMapData map = rejectfixture::Squares(rejectfixture::LCorridor(3, 3));
    BuildRows(map);
    EXPECT_EQ(RowBits(0), Range(0, 11));
}

TEST(RejectFlood, RowsAreNotMadeSymmetric) {
    // Region 0 has no wall of its own, so its far neighbour is entered
    // without a sight test; from region 1 its own west wall hides region 0.
    qelMapData map = mapfixture::TinyMap();
    map.points.Clear();
    map.regions.Clear();
    for (const mapPoint_t& p : {mapPoint_t{0, 0, 0, 128}, mapPoint_t{100, 0, 0, 128}, mapPoint_t{0, 100, 0, 128},
                                mapPoint_t{2000, -1000, 0, 128}, mapPoint_t{2100, 50, 0, 128},
                                mapPoint_t{2000, 1100, 0, 128}}) {
        map.points.Push(p);
    }
    map.regions.Push(mapfixture::Region(0, 0, 1, 2, 1, 1, 1));
    map.regions.Push(mapfixture::Region(0, 3, 4, 5, -1, 0, -1));
    BuildRows(map);
    EXPECT_EQ(RowBits(0), (std::vector<int32>{0, 1}));
    EXPECT_EQ(RowBits(1), (std::vector<int32>{1}));
}

}  // namespace rejectBuilderTest
// The demo level's lightmaps as the build bakes them: lookups the renderer
// can draw, the pillar's sun shadow and the open floor in the sun. (The map
// tests run the tool again and compare the bytes: two bakes are the same.)

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/levelData/mapDisk.h"
#include "tools/lightmapOutput.h"

namespace lightmapDemoTest {

class DemoLightmaps : public testing::Test {
protected:
    static void SetUpTestSuite() {
        s_map = new qelMapData;
        mapReadReport_t report;
        const std::string path = std::string(QEL_MADE_DATA_DIR) + "/levels/demo.map";
        ASSERT_TRUE(MapFile_ReadDisk(path.c_str(), *s_map, report)) << report.error.c_str();
        s_pages = new std::vector<std::vector<uint8>>;
        for (const qelArray<uint8>& compressed : s_map->lightmaps.compressedPages) {
            s_pages->push_back(lightmapoutput::Inflate(compressed));
        }
    }
    static void TearDownTestSuite() {
        delete s_map;
        delete s_pages;
    }

    // The one floor texel over (x, y) at height 0.
    static const uint8* FloorTexel(float x, float y) {
        const auto hits = lightmapoutput::TexelsUnder(*s_map, x, y, 0.0f);
        EXPECT_EQ(hits.size(), 1u) << x << " " << y;
        if (hits.empty() || hits[0].page >= static_cast<int32>(s_pages->size())) return nullptr;
        return lightmapoutput::Pixel((*s_pages)[static_cast<size_t>(hits[0].page)], hits[0]);
    }

    static qelMapData* s_map;
    static std::vector<std::vector<uint8>>* s_pages;
};

qelMapData* DemoLightmaps::s_map = nullptr;
std::vector<std::vector<uint8>>* DemoLightmaps::s_pages = nullptr;

TEST_F(DemoLightmaps, EveryLookupNumbersItsVerticesInOrderOnAPageThatInflates) {
    ASSERT_TRUE(s_map->lightmaps.present);
    ASSERT_FALSE(s_pages->empty());
    for (const std::vector<uint8>& page : *s_pages) EXPECT_FALSE(page.empty());
    int32 drawn = 0;
    for (const mapLightmapSection_t& section : s_map->lightmaps.sections) {
        for (const mapLightmapLookup_t& lookup : section.lookups) {
            ASSERT_EQ(lookup.indices.Length(), lookup.vertices.Length());
            EXPECT_EQ(lookup.vertices.Length() % 3, 0u);
            for (uint32 i = 0; i < lookup.indices.Length(); i++) ASSERT_EQ(lookup.indices[i], i);
            for (const mapLightmapVertex_t& v : lookup.vertices) {
                EXPECT_TRUE(v.s > 0.0f && v.s < 1.0f && v.t > 0.0f && v.t < 1.0f);
            }
            drawn += static_cast<int32>(lookup.vertices.Length());
        }
    }
    EXPECT_GT(drawn, 0);
}

TEST_F(DemoLightmaps, ThePillarsShadowIsBlackAndTheOpenFloorSunlit) {
    // North-east of the pillar at (420, 560): the sun shines from the south-west.
    const uint8* shadow = FloorTexel(449, 603);
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(shadow[0], 0);
    EXPECT_EQ(shadow[1], 0);
    EXPECT_EQ(shadow[2], 0);
    EXPECT_EQ(shadow[3], 255);
    // Sun colour (1, 0.95, 0.85) x 0.96675 (the up component of the direction
    // from yaw 0.6 and pitch 0.9) x 255.
    const uint8* open = FloorTexel(300, 650);
    ASSERT_NE(open, nullptr);
    EXPECT_NEAR(open[0], 246, 2);
    EXPECT_NEAR(open[1], 234, 2);
    EXPECT_NEAR(open[2], 209, 2);
    EXPECT_EQ(open[3], 255);
}

}  // namespace lightmapDemoTest
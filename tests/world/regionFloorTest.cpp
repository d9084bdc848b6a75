// Moving floors: a region and the linked regions of its set set to a height
// together, on small levels built by the map builder.

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "game/levelData/regionFlags.h"
#include "game/world/region.h"
#include "game/world/regionSet.h"
#include "game/world/world.h"
#include "level/levelTestSupport.h"
#include "tools/map/mapBuilder.h"

namespace regionFloorTest {

class RegionFloor : public leveltest::LevelTest {
protected:
    bool Load(const std::string& name, const std::string& text) {
        qelMapDescription description;
        MapDescription_Parse(name.c_str(), text.data(), static_cast<int32>(text.size()), description);
        qelMapBuilder builder;
        qelMapData map;
        if (!builder.Build(description, map)) return false;
        WriteMap("levels/" + name + ".map", map);
        return leveltest::World().LoadMap(("levels/" + name + ".map").c_str());
    }
    static qelRegion* Region(int32 index) { return &leveltest::World().m_regions[static_cast<uint32>(index)]; }
    static bool FloorAt(const qelRegion& region, float height) {
        for (const mapPoint_t* point : region.m_pPoints) {
            if (point->floorZ != height) return false;
        }
        return true;
    }
};

// A strip along x of unit squares: lift squares 0..count-1 (regions 0 ..
// 2 count - 1), then one floor square beyond, whose near edge the lift
// shares; and a lift square of its own far off, linked to nothing.
std::string Strip(int32 count, bool slopeTest) {
    std::string text;
    for (int32 i = 0; i <= count + 1; i++) {
        text += "point a" + std::to_string(i) + " " + std::to_string(i * 100) + " 0 0\n";
        text += "point b" + std::to_string(i) + " " + std::to_string(i * 100) + " 100 0\n";
    }
    text += "point c0 5000 0 0\npoint c1 5100 0 0\npoint c2 5100 100 0\npoint c3 5000 100 0\n";
    text += std::string("regionset lift {\n") + (slopeTest ? "flag \"Slope Test\"\n" : "") + "}\n";
    text += "regionset floor {\nflag \"Draw Sun\"\n}\n";
    for (int32 i = 0; i < count; i++) {
        const std::string a = std::to_string(i), b = std::to_string(i + 1);
        text += "rectangle lift a" + a + " a" + b + " b" + b + " b" + a + "\n";
    }
    const std::string a = std::to_string(count), b = std::to_string(count + 1);
    text += "rectangle floor a" + a + " a" + b + " b" + b + " b" + a + "\n";
    text += "rectangle lift c0 c1 c2 c3\n";
    return text;
}

TEST_F(RegionFloor, TheLinkedRegionsOfTheSetRiseTogether) {
    ASSERT_TRUE(Load("lift", Strip(2, false))) << Messages();
    EXPECT_EQ(leveltest::World().SetFloorHeight(Region(0), 64.0f), 4);
    for (int32 r = 0; r < 4; r++) EXPECT_TRUE(FloorAt(*Region(r), 64.0f)) << "lift region " << r;
    EXPECT_FALSE(FloorAt(*Region(4), 64.0f)) << "another set's floor keeps its far points";
    EXPECT_TRUE(FloorAt(*Region(6), 0.0f)) << "a lift square linked to nothing stays";
    EXPECT_FLOAT_EQ(Region(1)->GetFloorHeight(qelVec3(50, 80, 0)), 64.0f);

    // Within 0.1 of the height nothing is set; past it everything is.
    EXPECT_EQ(leveltest::World().SetFloorHeight(Region(2), 64.09f), 0);
    EXPECT_TRUE(FloorAt(*Region(0), 64.0f));
    EXPECT_EQ(leveltest::World().SetFloorHeight(Region(2), 64.2f), 4);
    EXPECT_EQ(leveltest::World().SetFloorHeight(Region(2), std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_TRUE(FloorAt(*Region(3), 64.2f));
}

// Only "Slope Test" regions get their planes rebuilt; a long strip of 200
// squares is walked without recursion, each region once.
TEST_F(RegionFloor, SlopeTestPlanesFollowAndLongStripsEnd) {
    ASSERT_TRUE(Load("slopelift", Strip(200, true))) << Messages();
    ASSERT_TRUE(Region(0)->m_flags & RSF_SLOPETEST);
    EXPECT_EQ(leveltest::World().SetFloorHeight(Region(399), -32.0f), 400);
    for (int32 r = 0; r < 400; r += 57) {
        const qelRegion& region = *Region(r);
        EXPECT_NEAR(region.m_floorPlane.Distance(region.Centroid()), 0.0f, 1e-3f) << r;
        EXPECT_NEAR(region.m_floorPlane.Distance(qelVec3(region.Centroid().x, region.Centroid().y, 0.0f)), 32.0f,
                    1e-3f)
            << r;
    }
}

}  // namespace regionFloorTest

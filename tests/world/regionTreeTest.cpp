// The region tree over a floor of 4,000 regions: the nodes it uses, the
// regions its root holds, and its lookup checked against a scan of every
// region. The figures go to test-output/region_tree.txt.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "support/worldBuilder.h"

namespace regionTreeTest {

TEST(RegionTree, AFloorOf4000RegionsIsFoundAsByAFullScan) {
    qelWorldLocal world;
    BuildFloor(world, 40, 50, 100.0f);
    ASSERT_EQ(world.m_regions.Length(), 4000u);

    // 4000 x 5000 halves on its longer side down to 500 x 625, whose
    // half-diagonal of 400 is within the budget of 512: 7 levels. The root
    // splits at y 2500 and keeps the rows on both sides of the line.
    const uint32 nodes = world.m_regionNodes.m_dwNodesUsed;
    const int32 root = world.m_regionNodes.Root()->CountLinks();
    EXPECT_EQ(nodes, 127u);
    EXPECT_EQ(root, 2 * 40 * 2);

    constexpr int32 POINTS = 100000;
    std::mt19937 random(20261213);
    std::uniform_real_distribution<float> x(0.0f, 4000.0f);
    std::uniform_real_distribution<float> y(0.0f, 5000.0f);
    std::uniform_real_distribution<float> z(0.0f, 200.0f);
    int32 agree = 0;
    for (int32 i = 0; i < POINTS; i++) {
        const qelVec3 point(x(random), y(random), z(random));
        const qelRegion* found = world.FindRegionAtPoint(nullptr, point);
        const qelRegion* scanned = ScanRegionAtPoint(world, point);
        // On an edge shared by two regions both hold the point at the same
        // height; the tree may meet the other one first.
        if (found == scanned ||
            (found && scanned && found->PointInside(point) &&
             point.z - found->GetFloorHeight(point) == point.z - scanned->GetFloorHeight(point))) {
            agree++;
        }
    }
    EXPECT_EQ(agree, POINTS);

    std::filesystem::create_directories("test-output");
    std::ofstream out("test-output/region_tree.txt");
    out << "nodes " << nodes << "\nroot " << root << "\nagree " << agree << " of " << POINTS << "\n";
    EXPECT_TRUE(out.good());
}

}  // namespace regionTreeTest
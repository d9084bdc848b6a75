// 360 level traces of 1,000 units across the packed demo level, one a
// degree (yaw 0 along +y, 90 along +x), from 32 units above the player
// start, written to test-output/demo_traces.txt and checked against the
// map as it was read from the package: every intercept on its ray, level,
// inside the level and at most 1,000 away (exactly, for a miss), floor hits
// on a floor under them, edge hits on a region's edge. The geometry of the
// checks is worked out in doubles from the map's points.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "game/collision/clipFlags.h"
#include "game/collision/clipInfo.h"
#include "game/collision/cmodel_trace.h"
#include "level/levelTestSupport.h"

using namespace leveltest;

namespace demoTracesTest {

constexpr int32 PLAYER_START_TYPE = 100;
constexpr double RAY_LENGTH = 1000.0;
constexpr double EYE_HEIGHT = 32.0;
// Float positions a thousand units out.
constexpr double TOLERANCE = 0.01;

struct Point {
    double x, y, z;
};

class DemoTraces : public PackedDemoLevelTest {
protected:
    Point Corner(int32 region, int32 corner) const {
        const mapPoint_t& p = m_map.points[static_cast<uint32>(m_map.regions[static_cast<uint32>(region)].points[corner])];
        return {p.x, p.y, p.floorZ};
    }
    // Inside the triangle (counter-clockwise from above), borders included.
    bool Inside(int32 region, const Point& q) const {
        for (int32 i = 0; i < 3; i++) {
            const Point a = Corner(region, i);
            const Point b = Corner(region, (i + 1) % 3);
            const double cross = (b.x - a.x) * (q.y - a.y) - (b.y - a.y) * (q.x - a.x);
            const double length = std::hypot(b.x - a.x, b.y - a.y);
            if (cross < -TOLERANCE * length) return false;
        }
        return true;
    }
    // The floor plane through the three corners at the point's x, y.
    double FloorAt(int32 region, const Point& q) const {
        const Point a = Corner(region, 0), b = Corner(region, 1), c = Corner(region, 2);
        const double nx = (b.y - a.y) * (c.z - a.z) - (b.z - a.z) * (c.y - a.y);
        const double ny = (b.z - a.z) * (c.x - a.x) - (b.x - a.x) * (c.z - a.z);
        const double nz = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        return a.z - (nx * (q.x - a.x) + ny * (q.y - a.y)) / nz;
    }
    bool InsideLevel(const Point& q) const {
        for (uint32 r = 0; r < m_map.regions.Length(); r++) {
            if (Inside(static_cast<int32>(r), q)) return true;
        }
        return false;
    }
    // On the segment between two corners of a region.
    bool OnSomeEdge(const Point& q) const {
        for (uint32 r = 0; r < m_map.regions.Length(); r++) {
            for (int32 i = 0; i < 3; i++) {
                const Point a = Corner(static_cast<int32>(r), i);
                const Point b = Corner(static_cast<int32>(r), (i + 1) % 3);
                const double dx = b.x - a.x, dy = b.y - a.y;
                const double length = std::hypot(dx, dy);
                const double along = ((q.x - a.x) * dx + (q.y - a.y) * dy) / length;
                const double across = std::fabs((q.x - a.x) * dy - (q.y - a.y) * dx) / length;
                if (across <= TOLERANCE && along >= -TOLERANCE && along <= length + TOLERANCE) return true;
            }
        }
        return false;
    }
};

TEST_F(DemoTraces, LevelTracesFromThePlayerStart) {
    ASSERT_TRUE(World().LoadMap(DEMO)) << Messages();
    const mapActorEntry_t* playerStart = nullptr;
    for (const mapActorEntry_t& actor : m_map.actors) {
        if (actor.header.type == PLAYER_START_TYPE) playerStart = &actor;
    }
    ASSERT_NE(playerStart, nullptr);
    const Point eye{playerStart->header.origin[0], playerStart->header.origin[1],
                    playerStart->header.origin[2] + EYE_HEIGHT};
    const qelVec3 start(static_cast<float>(eye.x), static_cast<float>(eye.y), static_cast<float>(eye.z));
    qelRegion* startRegion = World().FindRegionAtPoint(nullptr, start);
    ASSERT_NE(startRegion, nullptr);
    // The actor spawned at the start, if any, does not stop its own traces.
    qelActor* source = nullptr;
    for (qelActor* actor : Actors()) {
        if (actor->vOrigin.x == start.x && actor->vOrigin.y == start.y) source = actor;
    }

    std::filesystem::create_directories("test-output");
    std::ofstream out("test-output/demo_traces.txt");
    out << "# angle clipResult x y z region\n";
    qelCModelTrace state;
    qelClipInfo clip;
    int32 hits[5] = {0, 0, 0, 0, 0};
    for (int32 degree = 0; degree < 360; degree++) {
        const double yaw = degree * M_PI / 180.0;
        const Point direction{std::sin(yaw), std::cos(yaw), 0.0};
        const qelVec3 end(static_cast<float>(eye.x + direction.x * RAY_LENGTH),
                          static_cast<float>(eye.y + direction.y * RAY_LENGTH), start.z);
        state.Trace(clip, startRegion, start, end, CF_RAYCAST | CF_COLLIDEFLOOR, source, 0.0f);
        const qelVec3& v = clip.vInterceptVector;
        const int32 region = World().RegionIndex(clip.pContactRegion);
        char line[128];
        std::snprintf(line, sizeof(line), "%d %u %.3f %.3f %.3f %d\n", degree, clip.clipResult, v.x, v.y, v.z, region);
        out << line;

        SCOPED_TRACE(line);
        ASSERT_LT(clip.clipResult, 5u);
        hits[clip.clipResult]++;
        const Point q{v.x, v.y, v.z};
        const double along = (q.x - eye.x) * direction.x + (q.y - eye.y) * direction.y;
        const double across = (q.x - eye.x) * direction.y - (q.y - eye.y) * direction.x;
        EXPECT_NEAR(across, 0.0, TOLERANCE) << "on the ray";
        EXPECT_NEAR(q.z, eye.z, TOLERANCE) << "level";
        EXPECT_GE(along, -TOLERANCE);
        EXPECT_LE(along, RAY_LENGTH + TOLERANCE);
        EXPECT_TRUE(InsideLevel(q)) << "inside the level";
        ASSERT_GE(region, 0);
        ASSERT_LT(static_cast<uint32>(region), m_map.regions.Length());
        EXPECT_TRUE(Inside(region, q)) << "in its contact region";
        if (clip.clipResult == CR_NONE) EXPECT_NEAR(along, RAY_LENGTH, TOLERANCE) << "a miss runs the whole way";
        if (clip.clipResult == CR_FLOOR) {
            const bool onFloor = std::fabs(FloorAt(region, q) - q.z) <= TOLERANCE;
            const bool atStart = std::fabs(along) <= TOLERANCE;
            EXPECT_TRUE(onFloor || atStart) << "a floor under it, or cut back to the start";
        }
        if (clip.clipResult == CR_EDGE) EXPECT_TRUE(OnSomeEdge(q)) << "on a region's edge";
    }
    // The course walls the start floor in: the rays meet edges and the
    // rising slope, and none leaves the level.
    EXPECT_GT(hits[CR_EDGE], 0);
    EXPECT_GT(hits[CR_FLOOR], 0);
}

}  // namespace demoTracesTest
#pragma once
// Worlds filled in code as a level load fills them: points, region sets and
// regions from point indices, then the region set-up, the region tree and
// the marks. Also the test floor of the region lookup (squares of two
// triangles each) and the lookup by a scan of every region, which the tree
// walk must agree with.

#include <vector>

#include "game/world/worldLocal.h"

class WorldBuilder {
public:
    explicit WorldBuilder(qelWorldLocal& world) : m_world(world) {}

    int16 AddPoint(float x, float y, float floorZ, float ceilingZ = 0.0f) {
        m_points.push_back({x, y, floorZ, ceilingZ});
        return static_cast<int16>(m_points.size() - 1);
    }
    // A region over three points given counter-clockwise from above, in the
    // first region set.
    int32 AddRegion(int16 p0, int16 p1, int16 p2) {
        mapRegion_t region;
        region.points[0] = p0;
        region.points[1] = p1;
        region.points[2] = p2;
        m_regions.push_back(region);
        return static_cast<int32>(m_regions.size() - 1);
    }
    // A triangle with its own three points.
    int32 AddTriangle(const qelVec3& a, const qelVec3& b, const qelVec3& c) {
        const int16 p0 = AddPoint(a.x, a.y, a.z);
        const int16 p1 = AddPoint(b.x, b.y, b.z);
        return AddRegion(p0, p1, AddPoint(c.x, c.y, c.z));
    }

    // Moves everything into the world and runs the set-up of a load.
    void Finish() {
        for (const mapPoint_t& point : m_points) m_world.m_points.Push(point);
        m_world.m_regionSets.PushNew();
        for (const mapRegion_t& record : m_regions) m_world.m_regions.PushNew()->m_map = record;
        for (qelRegion& region : m_world.m_regions) m_world.SetupRegion(region);
        m_world.BuildRegionNodes();
        m_world.AllocateRegionMarks();
    }

private:
    qelWorldLocal& m_world;
    std::vector<mapPoint_t> m_points;
    std::vector<mapRegion_t> m_regions;
};

// A flat floor at height 0 of columns x rows squares of the given size from
// (0, 0), each split into two triangles along its diagonal.
inline void BuildFloor(qelWorldLocal& world, int32 columns, int32 rows, float size) {
    WorldBuilder builder(world);
    for (int32 y = 0; y <= rows; y++) {
        for (int32 x = 0; x <= columns; x++) builder.AddPoint(static_cast<float>(x) * size, static_cast<float>(y) * size, 0.0f);
    }
    auto point = [columns](int32 x, int32 y) { return static_cast<int16>(y * (columns + 1) + x); };
    for (int32 y = 0; y < rows; y++) {
        for (int32 x = 0; x < columns; x++) {
            builder.AddRegion(point(x, y), point(x + 1, y), point(x + 1, y + 1));
            builder.AddRegion(point(x, y), point(x + 1, y + 1), point(x, y + 1));
        }
    }
    builder.Finish();
}

// Every region in array order: of those holding the point's x, y whose floor
// lies below the point (or up to 0.1 above it), the one whose floor is
// nearest; the first of equals. Null when none holds the point.
inline qelRegion* ScanRegionAtPoint(qelWorldLocal& world, const qelVec3& point) {
    qelRegion* best = nullptr;
    float bestHeight = 0.0f;
    for (qelRegion& region : world.m_regions) {
        if (!region.PointInside(point)) continue;
        const float height = point.z - region.GetFloorHeight(point);
        if (height > -0.1f && (!best || height < bestHeight)) {
            best = &region;
            bestHeight = height;
        }
    }
    return best;
}

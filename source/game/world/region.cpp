/*
 * Derives a triangle's edges, planes and bounds from its three map points and answers point and
 * height questions from them. BuildGeometry has to run first, and again after a point changes,
 * because PointInside reads the stored edges and GetFloorHeight the stored floor plane. Centroid
 * reads the points directly.
 */
#include "game/world/region.h"

#include "math/mathlib.h"

namespace {

qelVec3 FloorPoint(const mapPoint_t& point) { return qelVec3(point.x, point.y, point.floorZ); }
qelVec3 CeilingPoint(const mapPoint_t& point) { return qelVec3(point.x, point.y, point.ceilingZ); }

}  // namespace

void qelRegion::BuildGeometry() {
    for (int32 e = 0; e < 3; e++) {
        regionEdge_t& edge = m_edges[e];
        const mapPoint_t& a = *m_pPoints[EDGE_START[e]];
        const mapPoint_t& b = *m_pPoints[EDGE_END[e]];
        edge.start = qelVec2(a.x, a.y);
        edge.end = qelVec2(b.x, b.y);
        edge.delta = edge.end - edge.start;
        edge.normal = qelVec2(edge.delta.y, -edge.delta.x);
        edge.unitNormal = edge.normal * qelMath::InvSqrt(edge.normal.UnitSq());
    }
    for (int32 e = 0; e < 3; e++) {
        const regionEdge_t& edge = m_edges[e];
        qelVec3 normal = qelVec3(edge.delta, 0.0f).Cross(qelVec3::vecUp);
        normal.Normalize();
        m_edgePlanes[e] = qelPlane(normal, normal.Dot(qelVec3(edge.end, 0.0f)));
    }
    const mapPoint_t& p0 = *m_pPoints[0];
    const mapPoint_t& p1 = *m_pPoints[1];
    const mapPoint_t& p2 = *m_pPoints[2];
    m_floorPlane = qelPlane(FloorPoint(p0), FloorPoint(p1), FloorPoint(p2));
    // The ceiling faces down: the same plane through the points taken the other way round.
    m_ceilingPlane = qelPlane(CeilingPoint(p0), CeilingPoint(p2), CeilingPoint(p1));
    m_bounds.Clear();
    for (const mapPoint_t* point : m_pPoints) m_bounds.AddPoint(FloorPoint(*point));
}

bool qelRegion::PointInside(const qelVec3& point) const {
    for (const regionEdge_t& edge : m_edges) {
        // This is the dot product of the offset from the edge's start with the edge's inward
        // normal. For P0 (0,0), P1 (4,0), P2 (0,4), the point (1,1) gives 4, 4 and 8 and is
        // inside; (5,1) gives -8 on edge 2 and is outside.
        if ((point.x - edge.start.x) * edge.delta.y - (point.y - edge.start.y) * edge.delta.x < 0.0f) return false;
    }
    return true;
}

float qelRegion::GetFloorHeight(const qelVec3& point) const {
    const qelVec3& n = m_floorPlane.normal;
    const mapPoint_t& p0 = *m_pPoints[0];
    if (n.z == 0.0f) return (p0.floorZ + m_pPoints[1]->floorZ + m_pPoints[2]->floorZ) / 3.0f;
    // Solves the plane equation through p0 for z, which needs a nonzero n.z. With a normal along
    // (-1,0,2) and p0 at (0,0,10), x = 4 gives (4 + 20) / 2 = 12.
    return (n.y * (p0.y - point.y) + n.x * (p0.x - point.x) + p0.floorZ * n.z) / n.z;
}

qelVec3 qelRegion::Centroid() const {
    qelVec3 sum;
    for (const mapPoint_t* point : m_pPoints) sum += FloorPoint(*point);
    return sum / 3.0f;
}

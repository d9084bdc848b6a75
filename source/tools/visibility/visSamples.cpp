// The visibility builder's numbers: the command's spacing, row sizes, the
// colour counter, the sample points scattered over a region, the eye
// heights over a sample and the projection of crawl regions.

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "game/levelData/mapBuild.h"
#include "game/levelData/mapData.h"
#include "math/mathlib.h"
#include "tools/visibility/visibility.h"

namespace {

// Starts at one step: the first placement's colour is the step itself.
uint32 s_colorCounter = VIS_COLOR_STEP;

// Valid indices run from 0 to length - 1; an empty list holds none.
bool InList(int32 index, uint32 length) { return index >= 0 && static_cast<uint32>(index) < length; }

qelVec3 Midpoint(const qelVec3& a, const qelVec3& b) { return (a + b) * 0.5f; }

// Compares squares to spare the root. An edge exactly as long as the spacing is not long and is
// not split.
bool Long(const qelVec3& a, const qelVec3& b, float spacingSq) { return (b - a).UnitSq() > spacingSq; }

void Set(qelVec3 out[3], const qelVec3& a, const qelVec3& b, const qelVec3& c) {
    out[0] = a;
    out[1] = b;
    out[2] = c;
}

// Must agree with the test of the same name in visRender.cpp: this one chooses the eye heights,
// that one the projection.
bool IsCrawl(const visRegion_t& region) { return (region.flags & (VIS_REGION_CRAWL | VIS_REGION_ENTER_CRAWL)) != 0; }

}  // namespace

// The command's own name counts in argc, so a second argument is there from 3 on. A return of 0
// means refused, and the command builds nothing then.
float Vis_Spacing(int32 argc, const char* second) {
    if (argc < 3 || !second) return VIS_DEFAULT_SPACING;
    // A word that is not wholly a number would read as 0 and leave only the
    // regions' corners as samples.
    char* end = nullptr;
    const double steps = std::strtod(second, &end);
    // "5" gives 51.2, while "", "abc", "3x", "inf" and "-1" all give 0.
    if (end == second || *end != '\0' || !std::isfinite(steps) || steps <= 0.0) return 0.0f;
    const float spacing = static_cast<float>(steps) * VIS_SPACING_UNIT;
    // Tested again after narrowing: a word such as 1e-60 is a positive double but becomes 0 as a
    // float.
    return std::isfinite(spacing) && spacing > 0.0f ? spacing : 0.0f;
}

// Rounds up to a multiple of 8 bytes: 0 placements take 0, 1 to 64 take 8, and 65 take 16.
int32 Vis_RowBytes(int32 placements) { return ((placements + 63) >> 3) & ~7; }

uint32 Vis_ColorCounter() { return s_colorCounter; }

void Vis_SetColorCounter(uint32 value) { s_colorCounter = value; }

// Zero is stepped over because its colour would be the background's. From 0xFFFFFFFF the next
// value is 104681: the sum wraps to 104680.
uint32 Vis_AdvanceColor(uint32 value) {
    do {
        value += VIS_COLOR_STEP;
        if (value == 0xFFFFFFFFu) value = 0;
    } while (value == 0);
    return value;
}

// Red is the lowest byte: 1, 2, 3 gives 0xFF030201. Each argument must stay below 256, or it would
// carry into the next colour.
uint32 Vis_PixelValue(uint32 red, uint32 green, uint32 blue) {
    return VIS_BACKGROUND + blue * 65536u + green * 256u + red;
}

int32 Vis_SplitTriangle(const qelVec3& p1, const qelVec3& p2, const qelVec3& p3, float spacing, qelVec3 out[4][3]) {
    const float spacingSq = spacing * spacing;
    const bool long12 = Long(p1, p2, spacingSq);
    const bool long23 = Long(p2, p3, spacingSq);
    const bool long13 = Long(p1, p3, spacingSq);
    const int32 longEdges = (long12 ? 1 : 0) + (long23 ? 1 : 0) + (long13 ? 1 : 0);
    const qelVec3 m12 = Midpoint(p1, p2), m23 = Midpoint(p2, p3), m13 = Midpoint(p1, p3);
    if (longEdges == 0) return 0;
    // Two long edges are cut like three, with the short edge halved as well. At a spacing of
    // 30.72, a right triangle with legs of 40 has a long side of about 56.6; it becomes four with
    // legs of 20 and sides of about 28.3, which need no more cuts.
    if (longEdges >= 2) {
        Set(out[0], m13, m12, m23);
        Set(out[1], p1, m12, m13);
        Set(out[2], m12, p2, m23);
        Set(out[3], m13, m23, p3);
        return 4;
    }
    // A single long edge is cut at its midpoint and joined to the corner opposite, which gives two
    // triangles.
    if (long23) {
        Set(out[0], p1, p2, m23);
        Set(out[1], p1, m23, p3);
    } else if (long12) {
        Set(out[0], p1, m12, p3);
        Set(out[1], m12, p2, p3);
    } else {
        Set(out[0], p1, p2, m13);
        Set(out[1], m13, p2, p3);
    }
    return 2;
}

void Vis_AddSample(qelArray<qelVec3>& samples, const qelVec3& point, float spacing) {
    const float spacingSq = spacing * spacing;
    for (const qelVec3& sample : samples) {
        // A point exactly one spacing away is kept; only a closer one is dropped.
        if ((sample - point).UnitSq() < spacingSq) return;
    }
    samples.Push(point);
}

// Works depth first: the last triangle pushed by a split is the next one taken. Which points
// survive depends on which came first, so another push or pop order can give other samples.
bool Vis_SubdivideTriangles(qelArray<qelVec3>& stack, float spacing, qelArray<qelVec3>& samples, int32 limit) {
    while (stack.Length() >= 3) {
        // Tested once per triangle, and a finished triangle adds at most three points, so the list
        // can pass the limit by up to three before this stops it.
        if (static_cast<int32>(samples.Length()) > limit) return false;
        const uint32 top = stack.Length();
        const qelVec3 p1 = stack[top - 1], p2 = stack[top - 2], p3 = stack[top - 3];
        for (int32 i = 0; i < 3; i++) stack.Remove(stack.Length() - 1);
        qelVec3 split[4][3];
        const int32 count = Vis_SplitTriangle(p1, p2, p3, spacing, split);
        if (count == 0) {
            Vis_AddSample(samples, p3, spacing);
            Vis_AddSample(samples, p2, spacing);
            Vis_AddSample(samples, p1, spacing);
        }
        for (int32 t = 0; t < count; t++) {
            for (const qelVec3& corner : split[t]) stack.Push(corner);
        }
    }
    return static_cast<int32>(samples.Length()) <= limit;
}

// The region's corners go straight into the samples, not through Vis_AddSample, so all three stay
// even when they lie closer together than the spacing.
bool Vis_GenerateSamples(const visRegion_t& region, float spacing, qelArray<qelVec3>& samples, int32 limit) {
    samples.Clear();
    qelArray<qelVec3> stack(64);
    for (const qelVec3& corner : region.floor) {
        stack.Push(corner);
        samples.Push(corner);
    }
    // A spacing of nothing (or not a number) would split for ever.
    if (!(spacing > 0.0f)) return true;
    return Vis_SubdivideTriangles(stack, spacing, samples, limit);
}

// Runs the same generator as the build, so the counts agree. Regions that cannot be read or that
// see everything are passed over, because the build takes no samples there. On true, `region` ends
// as the number of regions and names none.
bool Vis_CheckSpacing(const qelMapData& map, float spacing, int32& region) {
    qelArray<qelVec3> samples(64);
    for (region = 0; region < static_cast<int32>(map.regions.Length()); region++) {
        visRegion_t read;
        if (!Vis_ReadRegion(map, region, read) || (read.flags & VIS_REGION_SEES_ALL)) continue;
        if (!Vis_GenerateSamples(read, spacing, samples)) return false;
    }
    return true;
}

// Both results come from the floor corners alone; the ceiling heights play no part.
void Vis_RegionBounds(const visRegion_t& region, qelVec3& centre, qelBBox& bounds) {
    bounds.Clear();
    for (const qelVec3& corner : region.floor) bounds.AddPoint(corner);
    centre = (region.floor[0] + region.floor[1] + region.floor[2]) * (1.0f / 3.0f);
}

// Each index is checked before it is used. On false, `out` may already hold some corners, so it
// must not be used.
bool Vis_ReadRegion(const qelMapData& map, int32 index, visRegion_t& out) {
    if (!InList(index, map.regions.Length())) return false;
    const mapRegion_t& record = map.regions[static_cast<uint32>(index)];
    if (!InList(record.region_id, map.regionSets.Length())) return false;
    for (int32 v = 0; v < 3; v++) {
        if (!InList(record.points[v], map.points.Length())) return false;
        const mapPoint_t& point = map.points[static_cast<uint32>(record.points[v])];
        out.floor[v] = qelVec3(point.x, point.y, point.floorZ);
        out.ceiling[v] = qelVec3(point.x, point.y, point.ceilingZ);
    }
    out.flags = record.flags;
    out.zFar = map.regionSets[static_cast<uint32>(record.region_id)].zFar;
    return true;
}

int32 Vis_EyeHeights(const visRegion_t& region, const qelVec3& sample, float heights[4]) {
    // The crawl flags win over the ceiling flag: one eye, with no cap.
    if (IsCrawl(region)) {
        heights[0] = sample.z + VIS_CRAWL_EYE;
        return 1;
    }
    float cap = sample.z + VIS_EYE_CAP;
    if (region.flags & VIS_REGION_CEILING) {
        const qelVec3(&ceiling)[3] = region.ceiling;
        cap = qelTrianglePlane_HeightAt(ceiling, sample.x, sample.y) - VIS_CEILING_CLEARANCE;
    }
    // With a floor at 0 and a ceiling at 150 the cap is 98.8, and the eyes stand at 20.48, 51.2,
    // 98.8 and 98.8. Equal heights are not merged, so the count stays 4.
    for (int32 i = 0; i < 4; i++) heights[i] = std::min(sample.z + VIS_EYE_HEIGHTS[i], cap);
    return 4;
}

int32 Vis_RendersPerSample(const visRegion_t& region) {
    // Up, down and four level directions, each at every eye height.
    float heights[4];
    // Gives 6 for crawl regions and 24 for others. The count depends on the flags alone, so a zero
    // sample will do.
    return 6 * Vis_EyeHeights(region, qelVec3(), heights);
}

qelMatrix Vis_ProjectionMatrix(float fov, float zNear, float zFar) {
    qelMatrix p;
    for (float& element : p.m) element = 0.0f;
    // The angle is the full view in degrees, so pi / 360 gives half of it in radians: 120 becomes
    // 60 degrees, with a tangent of about 1.732 and a scale of about 0.577. The near and far
    // distances must differ, as their difference divides below.
    const float t = std::tan(fov * qelMath::PI / 360.0f);
    p.m[0] = 1.0f / t;
    p.m[5] = 1.0f / t;
    p.m[10] = -(zFar + zNear) / (zFar - zNear);
    p.m[11] = -1.0f;
    p.m[14] = -2.0f * zFar * zNear / (zFar - zNear);
    return p;
}

#include "tools/editor/editorShape.h"

namespace {

// Sums and products of the outline's floats in double precision are exact
// enough that the sign tests below never flip on a rounding.
double Cross(const qelVec2& o, const qelVec2& a, const qelVec2& b) {
    return (static_cast<double>(a.x) - o.x) * (static_cast<double>(b.y) - o.y) -
           (static_cast<double>(a.y) - o.y) * (static_cast<double>(b.x) - o.x);
}

int Sign(double value) { return (value > 0.0) - (value < 0.0); }

// p on the closed segment a-b, given that the three lie on one line.
bool WithinBox(const qelVec2& a, const qelVec2& b, const qelVec2& p) {
    return p.x >= (a.x < b.x ? a.x : b.x) && p.x <= (a.x > b.x ? a.x : b.x) && p.y >= (a.y < b.y ? a.y : b.y) &&
           p.y <= (a.y > b.y ? a.y : b.y);
}

// Whether the closed segments a-b and c-d share any point.
bool SegmentsMeet(const qelVec2& a, const qelVec2& b, const qelVec2& c, const qelVec2& d) {
    const int d1 = Sign(Cross(c, d, a));
    const int d2 = Sign(Cross(c, d, b));
    const int d3 = Sign(Cross(a, b, c));
    const int d4 = Sign(Cross(a, b, d));
    if (d1 * d2 < 0 && d3 * d4 < 0) return true;
    return (d1 == 0 && WithinBox(c, d, a)) || (d2 == 0 && WithinBox(c, d, b)) || (d3 == 0 && WithinBox(a, b, c)) ||
           (d4 == 0 && WithinBox(a, b, d));
}

double TwiceArea(const qelArray<qelVec2>& outline) {
    double sum = 0.0;
    const uint32 count = outline.Length();
    for (uint32 i = 0; i < count; i++) {
        const qelVec2& p = outline[i];
        const qelVec2& q = outline[(i + 1) % count];
        sum += static_cast<double>(p.x) * q.y - static_cast<double>(q.x) * p.y;
    }
    return sum;
}

// Neighbouring edges meet only at their shared corner unless the second
// turns straight back along the first.
bool TurnsBack(const qelVec2& a, const qelVec2& corner, const qelVec2& b) {
    if (Cross(corner, a, b) != 0.0) return false;
    const double dot = (static_cast<double>(a.x) - corner.x) * (static_cast<double>(b.x) - corner.x) +
                       (static_cast<double>(a.y) - corner.y) * (static_cast<double>(b.y) - corner.y);
    return dot > 0.0;
}

// p inside the counter-clockwise triangle a, b, c or on its border.
bool InClosedTriangle(const qelVec2& p, const qelVec2& a, const qelVec2& b, const qelVec2& c) {
    return Cross(a, b, p) >= 0.0 && Cross(b, c, p) >= 0.0 && Cross(c, a, p) >= 0.0;
}

// An ear at position i of the remaining corners: a strictly convex corner
// whose triangle holds no other remaining corner, not even on its border.
bool IsEar(const qelArray<qelVec2>& outline, const qelArray<int32>& left, uint32 i) {
    const uint32 count = left.Length();
    const qelVec2& a = outline[static_cast<uint32>(left[(i + count - 1) % count])];
    const qelVec2& b = outline[static_cast<uint32>(left[i])];
    const qelVec2& c = outline[static_cast<uint32>(left[(i + 1) % count])];
    if (Cross(a, b, c) <= 0.0) return false;
    for (uint32 k = 0; k < count; k++) {
        if (k == i || k == (i + 1) % count || k == (i + count - 1) % count) continue;
        if (InClosedTriangle(outline[static_cast<uint32>(left[k])], a, b, c)) return false;
    }
    return true;
}

}  // namespace

editorShapeFault EditorShape_Check(const qelArray<qelVec2>& outline) {
    const uint32 count = outline.Length();
    if (count < 3) return editorShapeFault::TOO_FEW_CORNERS;
    for (uint32 i = 0; i < count; i++) {
        const qelVec2& a = outline[i];
        const qelVec2& b = outline[(i + 1) % count];
        if (a == b || TurnsBack(a, b, outline[(i + 2) % count])) return editorShapeFault::CROSSES_ITSELF;
        for (uint32 j = i + 2; j < count; j++) {
            if (i == 0 && j == count - 1) continue;  // the closing edge's neighbour
            if (SegmentsMeet(a, b, outline[j], outline[(j + 1) % count])) return editorShapeFault::CROSSES_ITSELF;
        }
    }
    return TwiceArea(outline) == 0.0 ? editorShapeFault::NO_AREA : editorShapeFault::NONE;
}

bool EditorShape_Triangulate(const qelArray<qelVec2>& outline, qelArray<editorShapeTriangle_t>& triangles) {
    triangles.Empty();
    if (EditorShape_Check(outline) != editorShapeFault::NONE) return false;
    const int32 count = static_cast<int32>(outline.Length());
    // The corners still to clip, counter-clockwise.
    qelArray<int32> left;
    const bool clockwise = TwiceArea(outline) < 0.0;
    for (int32 i = 0; i < count; i++) left.Push(clockwise ? count - 1 - i : i);
    // The search goes on round the outline from where the last ear was cut
    // rather than from the first corner again: a cut changes the corners
    // next to it, so most ears are found within a few steps and the whole
    // cut stays near quadratic in the corners.
    uint32 ear = 0;
    uint32 triedSinceCut = 0;
    while (left.Length() > 3) {
        // A simple outline always has an ear; this guards the loop alone.
        if (triedSinceCut == left.Length()) {
            triangles.Empty();
            return false;
        }
        const uint32 n = left.Length();
        if (!IsEar(outline, left, ear)) {
            ear = (ear + 1) % n;
            triedSinceCut++;
            continue;
        }
        triangles.Push({left[(ear + n - 1) % n], left[ear], left[(ear + 1) % n]});
        left.Remove(ear);
        ear = (ear + n - 2) % (n - 1);
        triedSinceCut = 0;
    }
    if (Cross(outline[static_cast<uint32>(left[0])], outline[static_cast<uint32>(left[1])],
              outline[static_cast<uint32>(left[2])]) <= 0.0) {
        triangles.Empty();
        return false;
    }
    triangles.Push({left[0], left[1], left[2]});
    return true;
}

#pragma once
// A polygon drawn in the region shape mode, divided into triangles: first
// whether its outline is simple (no two edges meet but neighbours at their
// shared corner), then ear clipping that takes an ear only where no other
// corner lies in or on its triangle, so a concave outline (a dart, a comb,
// a spiral) is covered exactly and never across a notch. Corners are in the
// horizontal plane; the outline may run either way round and hold corners
// that lie on a straight line.

#include "core/types.h"
#include "framework/array.h"
#include "math/vector.h"

// Corners of one triangle as indices into the outline, counter-clockwise
// seen from above (x right, y up).
struct editorShapeTriangle_t {
    int32 a;
    int32 b;
    int32 c;
};

// Why an outline is refused (none for a simple one).
enum class editorShapeFault : int32 {
    NONE,
    TOO_FEW_CORNERS,
    CROSSES_ITSELF,  // edges meet away from a shared corner, or a corner repeats
    NO_AREA,
};

editorShapeFault EditorShape_Check(const qelArray<qelVec2>& outline);

// The outline's count - 2 triangles whose union is the outline; false (and
// nothing in triangles) when the outline is refused by EditorShape_Check.
bool EditorShape_Triangulate(const qelArray<qelVec2>& outline, qelArray<editorShapeTriangle_t>& triangles);

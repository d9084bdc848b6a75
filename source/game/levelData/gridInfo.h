#pragma once
// The grid of a level: static-mesh placements are kept in cells of a
// column-by-row grid laid over their extent. The editor puts each placement
// into the cell of its origin and the world looks up the cell of a point;
// both go through the one rule here, so they always agree.

#include "core/types.h"
#include "math/vector.h"

struct gridInfo_t {
    int32 blockSize[2] = {0, 0};  // columns, rows
    qelVec2 min;
    qelVec2 max;
    qelVec2 size;  // max - min
    // The editor keeps the cell scale per axis here; the world keeps the
    // size / 20480. The cell rule computes its scale itself.
    qelVec2 scale;
};

// The cell along one axis (columns along x, rows along y) of a coordinate:
// with scale = max(floor(2 count / size), 1),
//   ((int)coordinate - (int)minimum + (int)(count / scale)) / (int)(size / count)
// in integers truncating toward zero, clamped to 0 .. count - 1; 0 for an
// axis without cells.
int32 GridInfo_AxisCell(int32 count, float minimum, float size, float coordinate);

// Column and row of a point.
void GridInfo_ColumnRow(const gridInfo_t& info, const qelVec3& point, int32& column, int32& row);

// The cell index row x columns + column of a point; -1 for a grid without cells.
int32 GridInfo_CellOfPoint(const gridInfo_t& info, const qelVec3& point);

#include "game/levelData/gridInfo.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// A float truncated to int as a cast does, but held to the range of int
// first (NaN counts as 0): a grid without placements keeps its extents at
// +-1e30, and a point may lie anywhere.
int32 TruncateToInt(float value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483648.0f) return INT32_MAX;
    if (value <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32>(value);
}

}  // namespace

int32 GridInfo_AxisCell(int32 count, float minimum, float size, float coordinate) {
    if (count <= 0) return 0;
    const float cells = static_cast<float>(count);
    const float scale = std::max(std::floor(2.0f * cells / size), 1.0f);
    const int64 offset = static_cast<int64>(TruncateToInt(coordinate)) - TruncateToInt(minimum) +
                         TruncateToInt(cells / scale);
    // A grid narrower than its cell count would have cells of width 0.
    const int64 width = std::max(TruncateToInt(size / cells), 1);
    return static_cast<int32>(std::clamp<int64>(offset / width, 0, count - 1));
}

void GridInfo_ColumnRow(const gridInfo_t& info, const qelVec3& point, int32& column, int32& row) {
    column = GridInfo_AxisCell(info.blockSize[0], info.min.x, info.size.x, point.x);
    row = GridInfo_AxisCell(info.blockSize[1], info.min.y, info.size.y, point.y);
}

int32 GridInfo_CellOfPoint(const gridInfo_t& info, const qelVec3& point) {
    if (info.blockSize[0] <= 0 || info.blockSize[1] <= 0) return -1;
    int32 column = 0;
    int32 row = 0;
    GridInfo_ColumnRow(info, point, column, row);
    return row * info.blockSize[0] + column;
}

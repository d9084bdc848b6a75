/*
 * Cuts a bounding box into whole cells and works out each axis's cell count and scale, falling
 * back to one huge cell when either axis cannot hold a whole one.
 */
#include "game/levelData/gridBuild.h"

#include <algorithm>
#include <cmath>

#include "system/system.h"

namespace {

constexpr float SINGLE_CELL_SIZE = 1e30f;

int32 CellCount(float size, float gridSize) {
    // An empty box has a negative size: no cells, like one too small for one.
    if (!(size > 0.0f)) return 0;
    const float count = size / gridSize;
    // Truncation widens the cells: 2500 / 1126.4 is 2.2, so two cells of 1250 each. The cap keeps
    // counts within int16.
    return count >= 32767.0f ? 32767 : static_cast<int32>(count);
}

float CellScale(int32 count, float size) { return std::max(std::floor(2.0f * static_cast<float>(count) / size), 1.0f); }

}  // namespace

void BuildGridInfo(gridInfo_t& info, const qelBBox& bounds, float gridSize) {
    if (!(gridSize >= 1.0f)) {
        g_pSystem->Warning("BuildGridInfo: Grid size < 1.0\n");
        return;
    }
    info.min = qelVec2(bounds.min.x, bounds.min.y);
    info.max = qelVec2(bounds.max.x, bounds.max.y);
    info.size = info.max - info.min;
    info.blockSize[0] = CellCount(info.size.x, gridSize);
    info.blockSize[1] = CellCount(info.size.y, gridSize);
    // One short axis collapses both: 12000 by 500 at 1126.4 gives 10 and 0, so 1 by 1.
    if (info.blockSize[0] == 0 || info.blockSize[1] == 0) {
        info.blockSize[0] = 1;
        info.blockSize[1] = 1;
        info.size = qelVec2(SINGLE_CELL_SIZE, SINGLE_CELL_SIZE);
    }
    info.scale = qelVec2(CellScale(info.blockSize[0], info.size.x), CellScale(info.blockSize[1], info.size.y));
}

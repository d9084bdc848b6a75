/*
 * Finds the regions whose x, y bounds meet a given box by looking only at nearby grid cells. Build
 * sizes the grid from the candidates and packs the list positions of all cells into one array,
 * with a second array of offsets marking where each cell starts. Query walks the cells under its
 * box, drops repeats through a per-candidate mark and tests the real bounds. Both add to the
 * caller's running work count and stop once it passes the budget.
 */
#include "game/world/bridgeIndex.h"

#include <algorithm>
#include <cmath>

#include "game/world/region.h"

namespace {

// Cells no smaller than a typical candidate keep each one in a few cells;
// the cell count stays near the candidate count.
constexpr int64 CELLS_PER_CANDIDATE = 4;
constexpr int64 SPARE_CELLS = 16;

void Fill(qelArray<int32>& array, uint32 count, int32 value) {
    array.Clear();
    if (array.Size() < count + 1) array.Resize(count + 1);
    for (uint32 i = 0; i < count; i++) array.Push(value);
}

float LargerSide(const qelBBox& bounds) {
    return std::max(bounds.max.x - bounds.min.x, bounds.max.y - bounds.min.y);
}

// The median of the candidates' larger sides.
float TypicalSide(const qelArray<qelRegion*>& candidates) {
    qelArray<float> sides;
    sides.Resize(candidates.Length() + 1);
    for (const qelRegion* candidate : candidates) sides.Push(LargerSide(candidate->m_bounds));
    // Needs at least one candidate, which Build ensures by returning early on an empty list. Sides
    // of 4, 10 and 400 give 10, so one huge candidate does not coarsen the grid.
    float* middle = sides.begin() + sides.Length() / 2;
    std::nth_element(sides.begin(), middle, sides.end());
    return *middle;
}

bool MeetsXY(const qelBBox& a, const qelBBox& b) {
    return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y;
}

}  // namespace

// Monotonic in the value, so two ranges that meet share a cell.
int32 qelBridgeIndex::CellIndex(float value, float origin, int32 count) const {
    const float cell = std::floor((value - origin) / m_cellSize);
    // Clamping happens on the float, before the cast, because casting a value outside the int32
    // range is undefined; the negated test also sends NaN to cell 0. With origin 0, cell size 10
    // and 4 columns, -3 gives 0, 25 gives 2 and 99 gives 3.
    if (!(cell > 0.0f)) return 0;
    if (cell >= static_cast<float>(count - 1)) return count - 1;
    return static_cast<int32>(cell);
}

qelBridgeIndex::cellRange_t qelBridgeIndex::CellsOf(const qelBBox& bounds) const {
    return {CellIndex(bounds.min.x, m_minX, m_columns), CellIndex(bounds.min.y, m_minY, m_rows),
            CellIndex(bounds.max.x, m_minX, m_columns), CellIndex(bounds.max.y, m_minY, m_rows)};
}

bool qelBridgeIndex::Build(const qelArray<qelRegion*>& candidates, int64& work, int64 budget) {
    // Only the address is kept, so the list must outlive the queries and keep its order.
    m_pCandidates = &candidates;
    m_columns = m_rows = 0;
    m_queries = 0;
    const uint32 count = candidates.Length();
    if (count == 0) return true;
    qelBBox all;
    for (const qelRegion* candidate : candidates) all.AddBox(candidate->m_bounds);
    m_all = all;
    const double width = double(all.max.x) - all.min.x;
    const double height = double(all.max.y) - all.min.y;
    double cellSize = std::max<double>(TypicalSide(candidates), 1.0);
    const int64 maxCells = CELLS_PER_CANDIDATE * count + SPARE_CELLS;
    // Doubles the cell size until the grid fits the limit, in double so that the product cannot
    // overflow an integer. Ten candidates over 1000 by 1000 with a typical side of 10 allow 56
    // cells: the size goes 10, 20, 40, 80 (169 cells) and stops at 160 (49 cells).
    while ((std::floor(width / cellSize) + 1.0) * (std::floor(height / cellSize) + 1.0) > double(maxCells)) {
        cellSize *= 2.0;
    }
    m_minX = all.min.x;
    m_minY = all.min.y;
    m_cellSize = static_cast<float>(cellSize);
    m_columns = static_cast<int32>(std::floor(width / cellSize)) + 1;
    m_rows = static_cast<int32>(std::floor(height / cellSize)) + 1;

    // Two passes: count each cell's entries, then file them.
    const uint32 cells = static_cast<uint32>(m_columns) * static_cast<uint32>(m_rows);
    // Counts go one slot to the right of their cell, so the running sum below turns them into
    // start offsets: cells with 2, 0 and 3 entries give 0, 2, 2, 5.
    Fill(m_firstEntry, cells + 1, 0);
    for (const qelRegion* candidate : candidates) {
        const cellRange_t range = CellsOf(candidate->m_bounds);
        work += int64(range.x1 - range.x0 + 1) * (range.y1 - range.y0 + 1);
        if (work > budget) return false;
        for (int32 y = range.y0; y <= range.y1; y++) {
            for (int32 x = range.x0; x <= range.x1; x++) m_firstEntry[static_cast<uint32>(y * m_columns + x + 1)]++;
        }
    }
    for (uint32 c = 0; c < cells; c++) m_firstEntry[c + 1] += m_firstEntry[c];
    Fill(m_entries, static_cast<uint32>(m_firstEntry[cells]), 0);
    // A copy serves as the write cursors, since m_firstEntry must keep the starts for Query.
    qelArray<int32> next = m_firstEntry;
    for (uint32 i = 0; i < count; i++) {
        const cellRange_t range = CellsOf(candidates[i]->m_bounds);
        for (int32 y = range.y0; y <= range.y1; y++) {
            for (int32 x = range.x0; x <= range.x1; x++) {
                m_entries[static_cast<uint32>(next[static_cast<uint32>(y * m_columns + x)]++)] = static_cast<int32>(i);
            }
        }
    }
    // Query numbers restart at 0 with each build, so -1 matches none of them.
    Fill(m_seenBy, count, -1);
    return true;
}

bool qelBridgeIndex::Query(const qelBBox& bounds, qelArray<int32>& out, int64& work, int64 budget) {
    out.Clear();
    if (m_columns == 0 || !MeetsXY(bounds, m_all)) return true;
    const int32 query = m_queries++;
    const cellRange_t range = CellsOf(bounds);
    const qelArray<qelRegion*>& candidates = *m_pCandidates;
    for (int32 y = range.y0; y <= range.y1; y++) {
        for (int32 x = range.x0; x <= range.x1; x++) {
            const uint32 cell = static_cast<uint32>(y * m_columns + x);
            const int32 first = m_firstEntry[cell];
            const int32 last = m_firstEntry[cell + 1];
            work += 1 + (last - first);
            if (work > budget) return false;
            for (int32 e = first; e < last; e++) {
                const int32 i = m_entries[static_cast<uint32>(e)];
                if (m_seenBy[static_cast<uint32>(i)] == query) continue;
                // Marked before the bounds test, so a candidate that fails it is not tested again
                // from another cell.
                m_seenBy[static_cast<uint32>(i)] = query;
                if (MeetsXY(bounds, candidates[static_cast<uint32>(i)]->m_bounds)) out.Push(i);
            }
        }
    }
    // Cells are visited row by row, which does not yield candidates in list order.
    std::sort(out.begin(), out.end());
    return true;
}

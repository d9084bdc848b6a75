#pragma once
// The bridge candidates of a level by the cells of a grid that their bounds
// (x, y) cover, so that linking bridges asks each region only about the
// candidates near it instead of every candidate of the level.
//
// Every step counts its work (cells visited, entries looked at); a caller
// that gives a budget gets false once the work would pass it, so a hostile
// map cannot make the index cost more than its budget.

#include "framework/array.h"
#include "math/bounds.h"

class qelRegion;

class qelBridgeIndex {
public:
    // Files every candidate under the cells its bounds cover. False when the
    // entries would pass the budget (nothing is filed then).
    bool Build(const qelArray<qelRegion*>& candidates, int64& work, int64 budget);

    // The list positions of the candidates whose bounds meet the bounds in
    // x and y (touching counts), ascending, each once. False when the work
    // passes the budget.
    bool Query(const qelBBox& bounds, qelArray<int32>& out, int64& work, int64 budget);

private:
    struct cellRange_t {
        int32 x0, y0, x1, y1;
    };

    cellRange_t CellsOf(const qelBBox& bounds) const;
    int32 CellIndex(float value, float origin, int32 count) const;

    const qelArray<qelRegion*>* m_pCandidates = nullptr;
    qelBBox m_all;
    float m_minX = 0.0f;
    float m_minY = 0.0f;
    float m_cellSize = 1.0f;
    int32 m_columns = 0;
    int32 m_rows = 0;
    // Cell c's entries are m_entries[m_firstEntry[c] .. m_firstEntry[c + 1]).
    qelArray<int32> m_firstEntry;
    qelArray<int32> m_entries;
    // The last query that found each candidate, so each is found once.
    qelArray<int32> m_seenBy;
    int32 m_queries = 0;
};

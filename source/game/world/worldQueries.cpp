/*
 * Answers questions about a filled world: the grid cell or region at a point, whether the
 * visibility and reject rows let two things meet, and which regions carry a mark. Grid lookups end
 * in SectionAt, which bounds the index, and row lookups end in RowBit. Missing rows or null
 * arguments count as visible and not rejected. The region search needs the tree from
 * BuildRegionNodes and the marks need AllocateRegionMarks.
 */
#include <algorithm>

#include "core/assert.h"
#include "game/world/worldLocal.h"

namespace {

// A column or row held to a grid of count cells (0 without cells).
int32 ClampCell(int32 cell, int32 count) { return count > 0 ? std::clamp(cell, 0, count - 1) : 0; }

// Bit of a row; true (seen) past its end, which the caller has reported.
bool RowBit(const uint8* row, int32 rowSize, uint32 bit) {
    // The size test comes before the read. A 2-byte row holds bits 0 to 15, so bit 16 answers true
    // without touching memory.
    if (!row || bit >= 8u * static_cast<uint32>(std::max(rowSize, 0))) return true;
    // Bits count from the low end of a byte: bit 13 is byte 1, mask 1 << 5.
    return (row[bit >> 3] & (1u << (bit & 7))) != 0;
}

}  // namespace

void qelWorldLocal::PointToGridCell(const qelVec3& point, int32& column, int32& row) {
    GridInfo_ColumnRow(m_gridInfo, point, column, row);
}

qelGridSection* qelWorldLocal::GetGridCell(const qelVec3& point) {
    int32 column = 0;
    int32 row = 0;
    PointToGridCell(point, column, row);
    return SectionAt(static_cast<int64>(m_gridInfo.blockSize[0]) * row + column);
}

qelGridSection* qelWorldLocal::GetGridCellAt(int32 column, int32 row) {
    const int32 columns = m_gridInfo.blockSize[0];
    // Both coordinates are clamped before they are combined, so a column past the edge stays in
    // its row instead of wrapping into the next.
    return SectionAt(static_cast<int64>(columns) * ClampCell(row, m_gridInfo.blockSize[1]) + ClampCell(column, columns));
}

// The map's grid size is not checked against its section count: an index
// past the sections means the last one.
qelGridSection* qelWorldLocal::SectionAt(int64 index) {
    const uint32 count = m_gridBounds.Length();
    if (count == 0) return nullptr;
    // With 4 columns, column 3 of row 2 is index 11; a map with 10 sections answers with section
    // 9.
    if (index < 0 || index >= count) index = count - 1;
    return &m_gridBounds[static_cast<uint32>(index)];
}

qelRegion* qelWorldLocal::FindRegionAtPoint(const qelRegion* skip, const qelVec3& point) {
    qelRegion* best = nullptr;
    float bestHeight = 0.0f;
    for (qelAreaNode* node = m_regionNodes.Root(); node;) {
        for (qelAreaLink* link = node->First(); link != node->End(); link = link->m_pNext) {
            auto* region = static_cast<qelRegion*>(link->m_pOwner);
            if (!region || region == skip || !region->PointInside(point)) continue;
            const float floor = region->GetFloorHeight(point);
            // A floor at 64 accepts z 63.95, since that is above 63.9. The height is then -0.05,
            // which beats lower floors in the comparison below.
            if (!(point.z > floor - FLOOR_TOLERANCE)) continue;
            const float height = point.z - floor;
            if (!best || height < bestHeight) {
                best = region;
                bestHeight = height;
            }
        }
        if (node->IsLeaf()) break;
        // A point exactly on the split goes to the upper side.
        node = node->m_plane.Distance(point) >= 0.0f ? node->m_pUpper : node->m_pLower;
    }
    if (best || skip) return best;
    return NearestCentroid(point);
}

qelRegion* qelWorldLocal::NearestCentroid(const qelVec3& point) {
    qelRegion* nearest = nullptr;
    float nearestDistance = 0.0f;
    for (qelRegion& region : m_regions) {
        const float distance = region.Centroid().Distance(point);
        // On equal distances the region with the lower index stays.
        if (!nearest || distance < nearestDistance) {
            nearest = &region;
            nearestDistance = distance;
        }
    }
    return nearest;
}

bool qelWorldLocal::CheckVisibility(const qelStaticMeshPlacement* placement, const qelRegion* region) {
    if (!m_pVisibility || !region || !placement) return true;
    // The cast turns a negative index into a huge one, so one assert covers both ends.
    const uint32 regionNum = static_cast<uint32>(RegionIndex(region));
    qelAssert(regionNum < m_regions.Length());
    const uint8* row = m_pVisibility->GetChunk(static_cast<int32>(regionNum));
    const int32 rowSize = m_pVisibility->GetChunkSize();
    const uint32 placementNum = static_cast<uint32>(placement->index);
    qelAssert(placementNum < 8u * static_cast<uint32>(rowSize));
    return RowBit(row, rowSize, placementNum);
}

bool qelWorldLocal::CheckReject(const qelRegion* source, const qelRegion* destination) {
    if (!m_pReject || !source || !destination) return true;
    const uint32 nSource = static_cast<uint32>(RegionIndex(source));
    const uint32 nDest = static_cast<uint32>(RegionIndex(destination));
    qelAssert(nSource < m_regions.Length());
    qelAssert(nDest < m_regions.Length());
    const uint8* row = m_pReject->GetChunk(static_cast<int32>(nSource));
    return RowBit(row, m_pReject->GetChunkSize(), nDest);
}

void qelWorldLocal::ClearRegionBits() { m_regionMarks.Clear(); }

void qelWorldLocal::SetRegionBit(int32 index) {
    if (index < 0) return;
    m_regionMarks.SetBit(index);
}

bool qelWorldLocal::TestRegionBit(int32 index) {
    // A level without regions has no mask allocated, and its marks read as clear.
    if (index < 0 || !m_regionMarks.CheckAllocated()) return false;
    return m_regionMarks.TestBit(index);
}

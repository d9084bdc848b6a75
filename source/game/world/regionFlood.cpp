/*
 * Sets or clears REGION_BLOCKED across linked switchable regions of one tag, leaving
 * REGION_VISITED on each, so ClearMark has to run from the same start region before another flood
 * can pass there.
 */
#include "framework/array.h"
#include "game/levelData/regionFlags.h"
#include "game/world/region.h"

namespace {

constexpr uint16 REGION_SWITCHABLE = 0x2;
constexpr uint16 REGION_BLOCKED = 0x4;

}  // namespace

// Both walks keep their own stack: a level's regions can chain far deeper
// than the call stack would like.
void qelRegion::FloodSetBlocked(qelRegion* region, bool clear, int16 tag) {
    qelArray<qelRegion*> pending(64);
    pending.Push(region);
    while (pending.Length() > 0) {
        qelRegion* current = pending.Last();
        pending.Remove(pending.Length() - 1);
        // Several neighbours may push a region before it is taken, so the mark is tested here;
        // null links are dropped here too.
        if (!current || (current->m_flags & REGION_VISITED)) continue;
        if (!(current->m_flags & REGION_SWITCHABLE) || current->Tag() != tag) continue;
        current->m_flags |= REGION_VISITED;
        if (clear) {
            current->m_flags &= ~REGION_BLOCKED;
        } else {
            current->m_flags |= REGION_BLOCKED;
        }
        for (qelRegion* link : current->m_pLinks) pending.Push(link);
    }
}

void qelRegion::ClearMark() {
    qelArray<qelRegion*> pending(64);
    pending.Push(this);
    while (pending.Length() > 0) {
        qelRegion* current = pending.Last();
        pending.Remove(pending.Length() - 1);
        // Only marked regions are followed, so taking the mark off ends the walk even where links
        // form a ring.
        if (!current || !(current->m_flags & REGION_VISITED)) continue;
        current->m_flags &= ~REGION_VISITED;
        for (qelRegion* link : current->m_pLinks) pending.Push(link);
    }
}

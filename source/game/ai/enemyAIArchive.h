#pragma once
// The block layout of the enemy AI's saved state: the target records, the
// movement summary and the path finder, each a nested archive. Region
// pointers are saved as region indices (-1 for none), link pointers as the
// link's index (-1 for none) and counted references as serial numbers
// resolved through the save manager's pending links once the whole save is
// read. A reader fails the archive it was handed, naming the block, when a
// block is missing or holds a value that would reach past a table.

#include "core/blockArchive.h"
#include "game/ai/enemyAIComponent.h"
#include "game/ai/pathFinder.h"
#include "game/saves/saveManager.h"

namespace qelAIArchive {

void WriteRegionIndex(qelBlockArchive& archive, const qelRegion* region);
void WritePathLinkIndex(qelBlockArchive& archive, const qelPathLink* link);
void WriteAITargetInfo(qelBlockArchive& archive, const qelAITargetInfo& info);
// cPath first, then cSight.
void WriteAITargetInfoPair(qelBlockArchive& archive, const qelAITargetInfo& path, const qelAITargetInfo& sight);
void WriteAIMovementInfo(qelBlockArchive& archive, const qelAIMovementInfo& info);
void WritePathLink(qelBlockArchive& archive, const qelPathLink& link);
void WritePathFindStat(qelBlockArchive& archive, const qelPathFindStat& stat);
void WritePathPoint(qelBlockArchive& archive, const qelPathPoint& point);
void WritePathState(qelBlockArchive& archive, const qelPathState& state);
void WritePathStackEntry(qelBlockArchive& archive, const qelPathStackEntry& entry, const qelPathFindStat& stat);
void WritePathStack(qelBlockArchive& archive, qelStack<qelPathStackEntry>& stack, const qelPathFindStat& stat);
void WritePathFinder(qelBlockArchive& archive, qelPathFinder& finder);

// Each reads the next block of the archive; false when the archive has
// failed (then the message names the block).
bool ReadNextRegionIndex(qelBlockArchive& archive, qelRegion*& region, const char* what);
// A serial number; a non-zero one is queued as a pending link of the list.
bool ReadNextObjectLink(qelBlockArchive& archive, objectLinkList_t list, qelRef& reference, const char* what);
bool ReadNextAITargetInfo(qelBlockArchive& archive, qelAITargetInfo& info);
bool ReadNextAITargetInfoPair(qelBlockArchive& archive, qelAITargetInfo& path, qelAITargetInfo& sight);
bool ReadNextAIMovementInfo(qelBlockArchive& archive, qelAIMovementInfo& info);
bool ReadNextPathLink(qelBlockArchive& archive, qelPathLink& link);
bool ReadNextPathFindStat(qelBlockArchive& archive, qelPathFindStat& stat);
bool ReadNextPathPoint(qelBlockArchive& archive, qelPathPoint& point);
bool ReadNextPathState(qelBlockArchive& archive, qelPathState& state);
bool ReadNextPathStackEntry(qelBlockArchive& archive, qelPathStackEntry& entry, qelPathFindStat& stat);
bool ReadNextPathStack(qelBlockArchive& archive, qelStack<qelPathStackEntry>& stack, qelPathFindStat& stat);
bool ReadNextPathFinder(qelBlockArchive& archive, qelPathFinder& finder);

// A plain value of the next block, or the archive fails naming it.
bool ReadNextBlock(qelBlockArchive& archive, void* out, int32 size, const char* what);
template <typename T>
bool ReadNextValue(qelBlockArchive& archive, T& out, const char* what) {
    static_assert(std::is_trivially_copyable_v<T>, "saved blocks hold plain values");
    return ReadNextBlock(archive, &out, static_cast<int32>(sizeof(T)), what);
}
// The next block as a nested archive; a failure inside it is reported on
// the outer archive by the reader that found it.
bool ReadNextNested(qelBlockArchive& archive, qelBlockArchive& nested, const char* what);
// Fails the archive: the value of the named block lies outside lo..hi.
bool FailRange(qelBlockArchive& archive, const char* what, int32 value, int32 lo, int32 hi);

}  // namespace qelAIArchive

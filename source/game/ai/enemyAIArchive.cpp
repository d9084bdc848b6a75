// The enemy AI's saved blocks, written and read in one fixed order.

#include "game/ai/enemyAIArchive.h"

#include <cstring>

#include "framework/kstring.h"
#include "game/world/world.h"

namespace qelAIArchive {

namespace {

constexpr const char* OWNER = "qelEnemyAIComponent";
constexpr uint8 NO_LINK = 255;

// Checks the block after the cursor without reading it. A block longer than asked for passes; a
// missing or shorter one fails the archive with a message naming it. An archive that has already
// failed returns at once, so the first message stays.
bool HasNextBlock(qelBlockArchive& archive, int32 size, const char* what) {
    if (archive.HasFailed()) return false;
    const int32 next = archive.GetCursor() + 1;
    int32 stored = 0;
    if (next >= archive.GetBlockCount() || archive.GetBlockOffset(next, &stored) < 0 || stored < size) {
        archive.FailLoad(qelStr::Format("%s: the %s block is missing or short", OWNER, what));
        return false;
    }
    return true;
}

// Carries a failure inside a nested archive out to the one holding it.
bool Passed(qelBlockArchive& outer, const qelBlockArchive& nested) {
    // A clean nested archive still gives false if the outer one has failed, and an error the outer
    // one already holds is not replaced.
    if (!nested.HasFailed()) return !outer.HasFailed();
    if (!outer.HasFailed()) outer.FailLoad(nested.GetError());
    return false;
}

// The index passes through a signed byte, so 200 is saved as -56 and no link as -1. ReadNextLink
// masks the low byte, which turns these back into 200 and 255.
int32 LinkIndex(const qelPathLink* link) { return link ? static_cast<int32>(static_cast<int8>(link->index)) : -1; }

// A link index as saved: its first byte, unsigned. 255 and anything past the
// pool mean no link.
bool ReadNextLink(qelBlockArchive& archive, qelPathFindStat& stat, qelPathLink*& link, bool keepOnNone,
                  const char* what) {
    int32 saved = 0;
    if (!ReadNextValue(archive, saved, what)) return false;
    const uint8 index = static_cast<uint8>(saved & 0xFF);
    if (index == NO_LINK || index >= PATH_FIND_MAX_LINKS) {
        // With keepOnNone the pointer stays as it was, which the best link asks for; stack entries
        // ask for null instead. Neither case is a failure.
        if (!keepOnNone) link = nullptr;
        return true;
    }
    // Points into the pool of the stat passed in, so that stat must outlive the pointer and stay
    // in place.
    link = &stat.links[index];
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Plain blocks

bool ReadNextBlock(qelBlockArchive& archive, void* out, int32 size, const char* what) {
    if (!HasNextBlock(archive, size, what)) return false;
    // Copies raw bytes, so out must have room for size bytes and be of a type that can be copied
    // that way. Bytes beyond size in a longer block are ignored.
    std::memcpy(out, archive.GetBlock(archive.GetCursor() + 1), static_cast<size_t>(size));
    return true;
}

// Opens the next block as an archive of its own. A block under 8 bytes is refused before the
// attempt, and on failure the outer archive holds the error, so callers can simply return false.
bool ReadNextNested(qelBlockArchive& archive, qelBlockArchive& nested, const char* what) {
    if (!HasNextBlock(archive, 8, what)) return false;
    if (!archive.ReadNextArchive(nested) || nested.HasFailed()) {
        // Adds the general message only when the read has not already recorded its own error.
        if (!archive.HasFailed()) archive.FailLoad(qelStr::Format("%s: the %s block holds no archive", OWNER, what));
        return false;
    }
    return true;
}

// Records the error and returns false, so it can end a read in one statement. Both bounds are
// shown as allowed values.
bool FailRange(qelBlockArchive& archive, const char* what, int32 value, int32 lo, int32 hi) {
    archive.FailLoad(qelStr::Format("%s: the %s block holds %d, outside %d..%d", OWNER, what, value, lo, hi));
    return false;
}

// Regions are saved by their index in the world, since a pointer means nothing after a load. No
// world or no region is saved as -1.
void WriteRegionIndex(qelBlockArchive& archive, const qelRegion* region) {
    archive.Write(g_pWorld && region ? g_pWorld->RegionIndex(region) : int32{-1});
}

// An index that fits no region still returns true and leaves the pointer alone. With 10 regions,
// both -1 and 10 do this, so the caller must have set the pointer to something valid beforehand.
bool ReadNextRegionIndex(qelBlockArchive& archive, qelRegion*& region, const char* what) {
    int32 index = -1;
    if (!ReadNextValue(archive, index, what)) return false;
    // Outside this world's regions the pointer keeps what it held.
    if (g_pWorld && index >= 0 && static_cast<uint32>(index) < g_pWorld->m_regions.Length()) {
        region = &g_pWorld->m_regions[static_cast<uint32>(index)];
    }
    return true;
}

// The reference is not set here: its address and the saved serial go to the save manager under the
// given list. A serial of 0 adds no link and leaves the reference as it was.
bool ReadNextObjectLink(qelBlockArchive& archive, objectLinkList_t list, qelRef& reference, const char* what) {
    int32 serial = 0;
    if (!ReadNextValue(archive, serial, what)) return false;
    // Going through uint32 stops sign extension: a serial read as -1 becomes 4294967295, not a
    // value with all 64 bits set.
    if (serial != 0) g_pSaveManager->AddObjectLink(list, &reference, static_cast<uint64>(static_cast<uint32>(serial)));
    return true;
}

void WritePathLinkIndex(qelBlockArchive& archive, const qelPathLink* link) { archive.Write(LinkIndex(link)); }

// ---------------------------------------------------------------------------
// Target records and the movement summary

void WriteAITargetInfo(qelBlockArchive& archive, const qelAITargetInfo& info) {
    // The blocks carry no names, so their order is the format. A field added here needs its read
    // at the same place in ReadNextAITargetInfo.
    qelBlockArchive nested(qelBlockArchive::NEW);
    nested.Write(info.m_eType);
    nested.Write(info.m_fDeltaAngle);
    nested.Write(info.m_vTargetPos);
    nested.Write(info.m_vDeltaTargetPos);
    nested.Write(info.m_fDist);
    nested.Write(info.m_vTargetPosXY);
    nested.Write(info.m_vDeltaTargetPosXY);
    nested.Write(info.m_fDistXY);
    archive.AddArchive(nested);
}

bool ReadNextAITargetInfo(qelBlockArchive& archive, qelAITargetInfo& info) {
    qelBlockArchive nested;
    if (!ReadNextNested(archive, nested, "target record")) return false;
    // The chain stops at the first block that fails, leaving later fields untouched. Its result
    // can be dropped because the failure is recorded in the nested archive, where Passed finds it.
    ReadNextValue(nested, info.m_eType, "target kind") && ReadNextValue(nested, info.m_fDeltaAngle, "target angle") &&
        ReadNextValue(nested, info.m_vTargetPos, "target point") &&
        ReadNextValue(nested, info.m_vDeltaTargetPos, "target delta") &&
        ReadNextValue(nested, info.m_fDist, "target distance") &&
        ReadNextValue(nested, info.m_vTargetPosXY, "target point xy") &&
        ReadNextValue(nested, info.m_vDeltaTargetPosXY, "target delta xy") &&
        ReadNextValue(nested, info.m_fDistXY, "target distance xy");
    return Passed(archive, nested);
}

void WriteAITargetInfoPair(qelBlockArchive& archive, const qelAITargetInfo& path, const qelAITargetInfo& sight) {
    // The path record goes first and the sight record second; both have the same layout, so
    // swapping them would load without an error.
    qelBlockArchive nested(qelBlockArchive::NEW);
    WriteAITargetInfo(nested, path);
    WriteAITargetInfo(nested, sight);
    archive.AddArchive(nested);
}

bool ReadNextAITargetInfoPair(qelBlockArchive& archive, qelAITargetInfo& path, qelAITargetInfo& sight) {
    qelBlockArchive nested;
    if (!ReadNextNested(archive, nested, "target records")) return false;
    ReadNextAITargetInfo(nested, path) && ReadNextAITargetInfo(nested, sight);
    // A failure inside one record has already been carried into the pair's archive, and this step
    // takes it on to the caller's.
    return Passed(archive, nested);
}

void WriteAIMovementInfo(qelBlockArchive& archive, const qelAIMovementInfo& info) {
    // Same rule as for target records: ReadNextAIMovementInfo takes these values in exactly this
    // order.
    qelBlockArchive nested(qelBlockArchive::NEW);
    nested.Write(info.m_vVelocity);
    nested.Write(info.m_vDirection);
    nested.Write(info.m_fDirLength);
    nested.Write(info.m_vVelocityXY);
    nested.Write(info.m_vDirectionXY);
    nested.Write(info.m_fDirLengthXY);
    nested.Write(info.m_fSpawnYawDelta);
    archive.AddArchive(nested);
}

bool ReadNextAIMovementInfo(qelBlockArchive& archive, qelAIMovementInfo& info) {
    qelBlockArchive nested;
    if (!ReadNextNested(archive, nested, "movement summary")) return false;
    ReadNextValue(nested, info.m_vVelocity, "velocity") && ReadNextValue(nested, info.m_vDirection, "direction") &&
        ReadNextValue(nested, info.m_fDirLength, "direction length") &&
        ReadNextValue(nested, info.m_vVelocityXY, "velocity xy") &&
        ReadNextValue(nested, info.m_vDirectionXY, "direction xy") &&
        ReadNextValue(nested, info.m_fDirLengthXY, "direction length xy") &&
        ReadNextValue(nested, info.m_fSpawnYawDelta, "spawn yaw delta");
    return Passed(archive, nested);
}

// ---------------------------------------------------------------------------
// The path finder

void WritePathLink(qelBlockArchive& archive, const qelPathLink& link) {
    // The parent pointer is not written, so the links between parents and children do not survive
    // a save.
    qelBlockArchive nested(qelBlockArchive::NEW);
    nested.Write(link.depth);
    nested.Write(link.cost);
    WriteRegionIndex(nested, link.pRegion);
    nested.Write(static_cast<int32>(link.index));
    archive.AddArchive(nested);
}

// The link keeps its own place in the pool whatever the save says.
bool ReadNextPathLink(qelBlockArchive& archive, qelPathLink& link) {
    qelBlockArchive nested;
    if (!ReadNextNested(archive, nested, "path link")) return false;
    // The saved index is read into a local and dropped; reading it only confirms that the block is
    // there.
    int32 index = 0;
    ReadNextValue(nested, link.depth, "link depth") && ReadNextValue(nested, link.cost, "link cost") &&
        ReadNextRegionIndex(nested, link.pRegion, "link region") && ReadNextValue(nested, index, "link index");
    // Cleared even when a read above failed, so no parent from before the load remains.
    link.pParent = nullptr;
    return Passed(archive, nested);
}

void WritePathFindStat(qelBlockArchive& archive, const qelPathFindStat& stat) {
    qelBlockArchive nested(qelBlockArchive::NEW);
    nested.Write(qelGameObject::LinkID(stat.pActor.Get()));
    WriteRegionIndex(nested, stat.pStartRegion);
    nested.Write(stat.vStart);
    WriteRegionIndex(nested, stat.pTargetRegion);
    nested.Write(stat.vTarget);
    nested.Write(stat.bounds);
    // The next free link has no index of its own when the pool is full: it is
    // saved as the count of links in use and rebuilt from that count.
    nested.Write(static_cast<int32>(stat.pNextLink ? stat.pNextLink - stat.links : 0));
    nested.Write(stat.numLinks);
    WritePathLinkIndex(nested, stat.pBestLink);
    // The whole pool is written, links in use or not, because the reader goes through the whole
    // pool too and would fail on a shorter list.
    qelBlockArchive links(qelBlockArchive::NEW);
    for (const qelPathLink& link : stat.links) WritePathLink(links, link);
    nested.AddArchive(links);
    archive.AddArchive(nested);
}

bool ReadNextPathFindStat(qelBlockArchive& archive, qelPathFindStat& stat) {
    qelBlockArchive nested;
    if (!ReadNextNested(archive, nested, "path search")) return false;
    int32 nextLink = 0;
    qelBlockArchive links;
    // The best link can be resolved before the links themselves are read, since it only needs the
    // address of a slot in this stat's pool. The links archive is opened last and unpacked after
    // the count has been checked.
    const bool read = ReadNextObjectLink(nested, LINK_ACTOR, stat.pActor, "search actor") &&
                      ReadNextRegionIndex(nested, stat.pStartRegion, "search start region") &&
                      ReadNextValue(nested, stat.vStart, "search start") &&
                      ReadNextRegionIndex(nested, stat.pTargetRegion, "search target region") &&
                      ReadNextValue(nested, stat.vTarget, "search target") &&
                      ReadNextValue(nested, stat.bounds, "search bounds") &&
                      ReadNextValue(nested, nextLink, "next link") &&
                      ReadNextValue(nested, stat.numLinks, "link count") &&
                      ReadNextLink(nested, stat, stat.pBestLink, true, "best link") &&
                      ReadNextNested(nested, links, "links");
    // The count becomes a pointer offset below, so it is checked first. A count equal to the pool
    // size is valid and means a full pool; a bad one is reset to 0 so the stat does not keep it.
    if (read && (stat.numLinks < 0 || stat.numLinks > PATH_FIND_MAX_LINKS)) {
        const int32 count = stat.numLinks;
        stat.numLinks = 0;
        FailRange(nested, "link count", count, 0, PATH_FIND_MAX_LINKS);
    }
    if (read && !nested.HasFailed()) {
        // Rebuilt from the count, while the saved next link is read and ignored. A count of 3
        // gives the fourth slot; a full pool gives the address one past the end, which must not be
        // dereferenced.
        stat.pNextLink = stat.links + stat.numLinks;
        for (qelPathLink& link : stat.links) {
            if (!ReadNextPathLink(links, link)) break;
        }
        // A link that failed stopped the loop and left its error in the links archive; it moves up
        // one level here and another in the return.
        Passed(nested, links);
    }
    return Passed(archive, nested);
}

void WritePathPoint(qelBlockArchive& archive, const qelPathPoint& point) {
    qelBlockArchive nested(qelBlockArchive::NEW);
    WriteRegionIndex(nested, point.pRegion);
    nested.Write(point.vPoint);
    archive.AddArchive(nested);
}

bool ReadNextPathPoint(qelBlockArchive& archive, qelPathPoint& point) {
    qelBlockArchive nested;
    if (!ReadNextNested(archive, nested, "path point")) return false;
    // A region outside this world leaves the point with its earlier region, while the position is
    // still read.
    ReadNextRegionIndex(nested, point.pRegion, "path point region") && ReadNextValue(nested, point.vPoint, "path point");
    return Passed(archive, nested);
}

void WritePathState(qelBlockArchive& archive, const qelPathState& state) {
    qelBlockArchive nested(qelBlockArchive::NEW);
    // The state goes first because the reader checks it before it takes anything else from this
    // archive.
    nested.Write(state.state);
    nested.Write(qelGameObject::LinkID(state.pPathActor.Get()));
    nested.Write(state.pointIndex);
    archive.AddArchive(nested);
}

bool ReadNextPathState(qelBlockArchive& archive, qelPathState& state) {
    qelBlockArchive nested;
    if (!ReadNextNested(archive, nested, "patrol")) return false;
    int32 walk = 0;
    if (ReadNextValue(nested, walk, "patrol state")) {
        // The value is tested in a local, so a bad one leaves the patrol as it was. The test
        // treats the states as one unbroken range, so a new state has to lie between these two
        // ends or move them.
        if (walk < PATHSTATE_NONE || walk > PATHSTATE_BACKWARD_ON) {
            FailRange(nested, "patrol state", walk, PATHSTATE_NONE, PATHSTATE_BACKWARD_ON);
        } else {
            state.state = walk;
            ReadNextObjectLink(nested, LINK_ACTOR, state.pPathActor, "patrol path actor") &&
                ReadNextValue(nested, state.pointIndex, "patrol point");
        }
    }
    return Passed(archive, nested);
}

void WritePathStackEntry(qelBlockArchive& archive, const qelPathStackEntry& entry, const qelPathFindStat& stat) {
    qelBlockArchive nested(qelBlockArchive::NEW);
    // The link is saved as an index into the search pool, so the entry can only be read back
    // against that same search's stat.
    WritePathLinkIndex(nested, entry.pLink);
    WriteRegionIndex(nested, entry.pRegion);
    archive.AddArchive(nested);
}

bool ReadNextPathStackEntry(qelBlockArchive& archive, qelPathStackEntry& entry, qelPathFindStat& stat) {
    qelBlockArchive nested;
    if (!ReadNextNested(archive, nested, "search stack entry")) return false;
    // An entry without a link gets null here, unlike the best link, which keeps its old pointer.
    ReadNextLink(nested, stat, entry.pLink, false, "stack entry link") &&
        ReadNextRegionIndex(nested, entry.pRegion, "stack entry region");
    return Passed(archive, nested);
}

void WritePathStack(qelBlockArchive& archive, qelStack<qelPathStackEntry>& stack, const qelPathFindStat& stat) {
    qelBlockArchive nested(qelBlockArchive::NEW);
    // No count is saved: the reader takes the number of entries from the number of blocks, so
    // nothing else may be written into this archive.
    for (uint32 i = 0; i < stack.Count(); i++) WritePathStackEntry(nested, stack[i], stat);
    archive.AddArchive(nested);
}

bool ReadNextPathStack(qelBlockArchive& archive, qelStack<qelPathStackEntry>& stack, qelPathFindStat& stat) {
    qelBlockArchive nested;
    if (!ReadNextNested(archive, nested, "search stack")) return false;
    // Cleared only once the archive has opened, so a missing stack block leaves the old entries in
    // place.
    stack.Clear();
    const int32 count = nested.GetBlockCount();
    for (int32 i = 0; i < count; i++) {
        // A fresh entry each time round, so a region index that fits no region cannot pick up the
        // region of the entry before.
        qelPathStackEntry entry;
        // Entries pushed before the failing one stay on the stack; the caller learns of the
        // failure from the return value.
        if (!ReadNextPathStackEntry(nested, entry, stat)) break;
        stack.Push(entry);
    }
    return Passed(archive, nested);
}

void WritePathFinder(qelBlockArchive& archive, qelPathFinder& finder) {
    // The parts of the finder go into one archive, in the order ReadNextPathFinder expects. The
    // stack is written with the stat whose pool its links point into.
    qelBlockArchive nested(qelBlockArchive::NEW);
    WritePathFindStat(nested, finder.m_pathFindStat);
    WritePathPoint(nested, finder.m_pathPoint);
    nested.Write(static_cast<int32>(finder.m_dwClipFlags));
    WritePathState(nested, finder.m_pathState);
    WritePathStack(nested, finder.m_pathStack, finder.m_pathFindStat);
    nested.WriteBitMask(finder.m_cRegionMask);
    archive.AddArchive(nested);
}

bool ReadNextPathFinder(qelBlockArchive& archive, qelPathFinder& finder) {
    qelBlockArchive nested;
    if (!ReadNextNested(archive, nested, "path finder")) return false;
    // Stops at the first part that fails, so the parts after it keep their old values. The mask
    // block is only checked here, for at least 8 bytes, and read below.
    const bool read = ReadNextPathFindStat(nested, finder.m_pathFindStat) &&
                      ReadNextPathPoint(nested, finder.m_pathPoint) &&
                      ReadNextValue(nested, finder.m_dwClipFlags, "path clip flags") &&
                      ReadNextPathState(nested, finder.m_pathState) &&
                      ReadNextPathStack(nested, finder.m_pathStack, finder.m_pathFindStat) &&
                      HasNextBlock(nested, 8, "region mask");
    // The general message is added only if the mask read returned false without recording an
    // error, so a more exact one is kept.
    if (read && !nested.ReadNextBitMask(finder.m_cRegionMask) && !nested.HasFailed()) {
        nested.FailLoad(qelStr::Format("%s: the region mask block holds no mask", OWNER));
    }
    return Passed(archive, nested);
}

}  // namespace qelAIArchive

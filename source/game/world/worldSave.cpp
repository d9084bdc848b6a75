// The world's save form: the changeable level data (points, region sets,
// regions with their run-time flags and bridges) and the ambience, with the
// map's name so that the rest is read again from the map file. A save game
// is outside data: every size and index is checked before a pointer is
// built from it, and a damaged save leaves an empty world.

#include <cmath>
#include <cstring>

#include "core/chunkArchive.h"
#include "core/memHeap.h"
#include "core/pakFile.h"
#include "game/gameLoop.h"
#include "game/world/worldLoad.h"
#include "game/world/worldLocal.h"

namespace {

// The order is the save format: Serialize adds the blocks in this sequence and the restore steps
// find them by these numbers. A block put in the middle would shift the ones behind it.
enum worldBlock_t { WB_NAME, WB_POINTS, WB_REGION_SETS, WB_REGIONS, WB_AMBIENCE, WB_COUNT };
// The three edges take blocks 2 to 4, their planes 5 to 7, floor, ceiling and bounds 8 to 10, and
// the bridges 11, which makes RB_COUNT 12. SerializeRegion has to write in this same order.
enum regionBlock_t {
    RB_MAP,
    RB_FLAGS,
    RB_EDGES,
    RB_EDGE_PLANES = RB_EDGES + 3,
    RB_FLOOR = RB_EDGE_PLANES + 3,
    RB_CEILING,
    RB_BOUNDS,
    RB_BRIDGES,
    RB_COUNT
};

// Elements are as large as the whole set, but Serialize fills just the first MAP_RECORD_SIZE
// bytes. The members behind them would mean nothing in a later run.
constexpr int32 SAVED_SET_SIZE = sizeof(qelRegionSet);
// RestoreRegionGeometry repeats these sizes as plain numbers. A changed layout stops the build
// here instead of misreading saves.
static_assert(sizeof(regionEdge_t) == 40 && sizeof(qelPlane) == 16 && sizeof(qelBBox) == 24, "saved layouts");

// A chunk list of count elements copied from the items, each element
// holding the first `used` bytes of an item (the rest zero).
template <typename T>
qelChunkArchive ChunkListOf(const qelArray<T>& items, int32 elementSize, int32 used) {
    const int32 count = static_cast<int32>(items.Length());
    qelChunkArchive list(elementSize, count);
    uint8* out = list.GetChunks();
    for (int32 i = 0; i < count; i++) std::memcpy(out + static_cast<int64>(i) * elementSize, &items[i], used);
    return list;
}

// Reads the bytes as consecutive floats and refuses NaN and infinity, which would spoil later
// comparisons. The copy through memcpy is needed because a block's bytes need not be aligned for a
// float. Leftover bytes below four are not examined.
bool Finite(const void* bytes, int32 size) {
    for (int32 i = 0; i + 4 <= size; i += 4) {
        float value;
        std::memcpy(&value, static_cast<const uint8*>(bytes) + i, sizeof(value));
        if (!std::isfinite(value)) return false;
    }
    return true;
}

// A name read from a package: relative, and never climbing out of it.
bool SafePackageName(const char* name) {
    if (name[0] == '\0' || name[0] == '/' || name[0] == '\\') return false;
    // The test looks for two dots anywhere, so a name like "a..b" is refused as well.
    return std::strstr(name, "..") == nullptr;
}

}  // namespace

// One restore in progress: where it is and, on a fault, why it stopped.
struct worldRestore_t {
    qelBlockArchive& archive;
    qelStr error;

    // Keeps the first reason, so an outer step that fails in turn does not hide the more exact
    // inner message. It returns false so that a step can report and leave in one statement.
    bool Fail(const char* what) {
        if (error.Length() == 0) error = what;
        return false;
    }
    // Block `block` of `from` with at least minSize bytes.
    const uint8* Block(qelBlockArchive& from, int32 block, int32 minSize, int32* size = nullptr) {
        // The size goes to the caller only on success; after a null result the caller's variable
        // is unchanged.
        int32 blockSize = 0;
        if (block >= from.GetBlockCount()) return nullptr;
        const uint8* data = from.GetBlock(block, &blockSize);
        if (blockSize < minSize) return nullptr;
        if (size) *size = blockSize;
        return data;
    }
    // A chunk list whose elements are at least minSize bytes.
    bool ChunkList(qelBlockArchive& from, int32 block, int32 minSize, qelChunkArchive& out) {
        int32 size = 0;
        const uint8* data = Block(from, block, 8, &size);
        if (!data) return false;
        out = qelChunkArchive(const_cast<uint8*>(data), size);
        // An empty list passes whatever its element size, as there is no element to read. Larger
        // elements pass too, so readers must step by GetChunkSize and not by the size of their own
        // type.
        return out.IsValid() && (out.GetChunkCount() == 0 || out.GetChunkSize() >= minSize);
    }
};

// Nests the blocks in an archive of their own and adds that as one block. Deserialize expects to
// be handed this inner archive, not the one around it.
void qelWorldLocal::Serialize(qelBlockArchive& archive) {
    qelBlockArchive world(qelBlockArchive::NEW);
    world.WriteString(m_mapName);
    world.AddChunkList(ChunkListOf(m_points, sizeof(mapPoint_t), sizeof(mapPoint_t)));
    world.AddChunkList(ChunkListOf(m_regionSets, SAVED_SET_SIZE, qelRegionSet::MAP_RECORD_SIZE));
    qelBlockArchive regions(qelBlockArchive::NEW);
    for (const qelRegion& region : m_regions) SerializeRegion(regions, region);
    world.AddArchive(regions);
    world.Write(m_ambienceID);
    archive.AddArchive(world);
}

// Pointers are left out: the set, points and neighbours are found again from the indexes in the
// map record. Flags and geometry are written as they stand now, so changes made during play
// survive the restore.
void qelWorldLocal::SerializeRegion(qelBlockArchive& archive, const qelRegion& region) {
    qelBlockArchive saved(qelBlockArchive::NEW);
    qelChunkArchive map(sizeof(mapRegion_t), 1);
    std::memcpy(map.GetChunks(), &region.m_map, sizeof(mapRegion_t));
    saved.AddChunkList(map);
    saved.Write(region.m_flags);
    for (const regionEdge_t& edge : region.m_edges) saved.Write(edge);
    for (const qelPlane& plane : region.m_edgePlanes) saved.Write(plane);
    saved.Write(region.m_floorPlane);
    saved.Write(region.m_ceilingPlane);
    saved.Write(region.m_bounds);
    qelBlockArchive bridges(qelBlockArchive::NEW);
    // A bridge is saved as its index in the region array, because its address has no meaning in
    // another run. RestoreBridges turns the index back into a pointer.
    for (const qelRegion* bridge : region.m_bridges) bridges.Write(RegionIndex(bridge));
    saved.AddArchive(bridges);
    archive.AddArchive(saved);
}

// Works in two stages: the saved blocks first, because they supply the map name, then the map file
// for the sky, grid, visibility, reject rows and lightmaps. The trees and marks follow once both
// are in place.
void qelWorldLocal::Deserialize(qelBlockArchive& archive) {
    // What the world held goes first, as a load does.
    ReleaseLevelData();
    // Stays false until the last line, so both early returns leave the world marked as not loaded.
    // After a missing map the restored points, sets and regions are still there.
    m_bLoaded = false;
    worldRestore_t restore{archive, {}};
    if (!RestoreSavedData(restore)) {
        // A step may have stopped halfway, with pointers set in some regions and not in others, so
        // everything is dropped. ReleaseLevelData keeps the map name, which is why the name and
        // the ambience are reset separately.
        ReleaseLevelData();
        m_ambienceID = -1;
        m_mapName = "";
        archive.FailLoad(restore.error.c_str());
        qelGame::cLocal->Error("qelWorldLocal::Deserialize - %s\n", restore.error.c_str());
        return;
    }
    void* data = nullptr;
    const int32 size = g_pPakFile->OpenFile(m_mapName.c_str(), &data, g_tagStatic);
    if (size <= 0) {
        if (data) QEL_FREE(data);
        qelGame::cLocal->Error("qelWorldLocal::Deserialize - %s not found\n", m_mapName.c_str());
        return;
    }
    worldLoad_t load;
    load.name = m_mapName.c_str();
    load.file = qelBlockArchive(data, size);
    // The regions, their bridges and flags come from the save; the actors
    // come back with the save's game objects.
    LoadSky(load);
    LoadGridBounds(load);
    LoadGridSections(load);
    LoadVisibilitySet(load);
    LoadReject(load);
    LoadLightmaps(load);
    // The archive was built on the file's buffer, so it is emptied before the buffer is freed.
    load.file = qelBlockArchive();
    QEL_FREE(data);
    // The region tree needs the restored points and regions, the actor tree also the grid sections
    // just read, and the marks the final region count. Running these before the load steps would
    // build the actor tree without the sections' bounds.
    BuildRegionNodes();
    BuildActorNodes();
    AllocateRegionMarks();
    m_bLoaded = true;
}

bool qelWorldLocal::RestoreSavedData(worldRestore_t& restore) {
    qelBlockArchive& in = restore.archive;
    if (!in.IsValid() || in.GetBlockCount() < WB_COUNT) return restore.Fail("the world block is missing blocks");
    int32 size = 0;
    const uint8* name = restore.Block(in, WB_NAME, 1, &size);
    // The NUL has to lie inside the block; otherwise the string assignment below would read on
    // past its end.
    if (!name || !std::memchr(name, 0, static_cast<size_t>(size))) {
        return restore.Fail("block 0: the map name has no terminating NUL");
    }
    m_mapName = reinterpret_cast<const char*>(name);
    if (!SafePackageName(m_mapName.c_str())) return restore.Fail("block 0: the map name is not a package name");
    // Points and sets come before the regions, because RestoreRegionLinks checks indexes against
    // their lengths and takes the addresses of their elements.
    if (!RestorePoints(restore) || !RestoreRegionSets(restore)) return false;
    qelBlockArchive regions;
    if (!in.GetArchive(WB_REGIONS, regions)) return restore.Fail("block 3: the regions are not an archive");
    const int32 count = regions.GetBlockCount();
    // A region archive takes at least its header and twelve padded blocks:
    // the count is checked against the bytes before the array is sized.
    const int64 minRegionBytes = qelBlockArchive::HeaderSize(RB_COUNT) + 8 * RB_COUNT;
    // The padded blocks alone come to 8 * 12 = 96 bytes, so 1000 regions need at least 96000 bytes
    // plus their headers. The product is 64-bit so that a damaged count cannot wrap round and
    // pass.
    if (static_cast<int64>(count) * minRegionBytes > regions.GetSize()) {
        return restore.Fail(qelStr::Format("block 3: %d regions cannot fit in its %d bytes", count, regions.GetSize()));
    }
    // Regions point at each other: the array is sized once and never moves.
    m_regions.Resize(static_cast<uint32>(count) + 1);
    // The whole array is filled before the first region is read. Region 0 may link to region 5,
    // and that index passes the length check only if region 5 already exists.
    for (int32 i = 0; i < count; i++) m_regions.PushNew();
    for (int32 i = 0; i < count; i++) {
        if (!DeserializeRegion(m_regions[static_cast<uint32>(i)], regions, restore)) {
            // Written directly, because Fail would keep the shorter text. The result reads like
            // "block 3: region 7: block 0 names point 90 of 80".
            restore.error = qelStr::Format("block 3: region %d: %s", i, restore.error.c_str());
            return false;
        }
    }
    const uint8* ambience = restore.Block(in, WB_AMBIENCE, 4);
    if (!ambience) return restore.Fail("block 4: the ambience is missing");
    std::memcpy(&m_ambienceID, ambience, sizeof(m_ambienceID));
    return true;
}

bool qelWorldLocal::RestorePoints(worldRestore_t& restore) {
    qelChunkArchive list;
    if (!restore.ChunkList(restore.archive, WB_POINTS, sizeof(mapPoint_t), list)) {
        return restore.Fail("block 1: the points are not a list of 16-byte points");
    }
    const int32 count = list.GetChunkCount();
    // Room for the full list is made up front because regions keep pointers into this array;
    // growing it after they are linked could move the points.
    m_points.Resize(static_cast<uint32>(count) + 1);
    for (int32 i = 0; i < count; i++) {
        // Steps by the saved element size, which may be larger than a point; the surplus bytes are
        // skipped.
        const uint8* element = list.GetChunks() + static_cast<int64>(i) * list.GetChunkSize();
        if (!Finite(element, sizeof(mapPoint_t))) return restore.Fail("block 1: a point is not a number");
        std::memcpy(m_points.PushNew(), element, sizeof(mapPoint_t));
    }
    return true;
}

// The saved sets keep their secret numbers: they are not counted again.
bool qelWorldLocal::RestoreRegionSets(worldRestore_t& restore) {
    qelChunkArchive list;
    if (!restore.ChunkList(restore.archive, WB_REGION_SETS, qelRegionSet::MAP_RECORD_SIZE, list)) {
        return restore.Fail("block 2: the region sets are not a list of region sets");
    }
    const int32 count = list.GetChunkCount();
    m_regionSets.Resize(static_cast<uint32>(count) + 1);
    for (int32 i = 0; i < count; i++) {
        qelRegionSet* set = m_regionSets.PushNew();
        *set = qelRegionSet();
        // Overwrites just the front of the set; the members behind the map record keep the default
        // values assigned above.
        std::memcpy(static_cast<void*>(set), list.GetChunks() + static_cast<int64>(i) * list.GetChunkSize(),
                    qelRegionSet::MAP_RECORD_SIZE);
    }
    return true;
}

// Takes the next archive in sequence, not one by number, so the caller has to restore the regions
// in index order.
bool qelWorldLocal::DeserializeRegion(qelRegion& region, qelBlockArchive& regions, worldRestore_t& restore) {
    qelBlockArchive saved;
    if (!regions.ReadNextArchive(saved)) return restore.Fail("not an archive");
    if (saved.GetBlockCount() < RB_COUNT) return restore.Fail("fewer than 12 blocks");
    qelChunkArchive map;
    if (!restore.ChunkList(saved, RB_MAP, sizeof(mapRegion_t), map) || map.GetChunkCount() < 1) {
        return restore.Fail("block 0 holds no region record");
    }
    std::memcpy(&region.m_map, map.GetChunks(), sizeof(mapRegion_t));
    const uint8* flags = restore.Block(saved, RB_FLAGS, 2);
    if (!flags) return restore.Fail("block 1 holds no flag word");
    std::memcpy(&region.m_flags, flags, sizeof(region.m_flags));
    // The links are worked out from region.m_map, so the record must be copied before this call.
    if (!RestoreRegionGeometry(region, saved, restore) || !RestoreRegionLinks(region, restore)) return false;
    return RestoreBridges(region, saved, restore);
}

// Copies the saved geometry back instead of deriving it from the points as SetupRegion does, so
// the region returns exactly as it was saved.
bool qelWorldLocal::RestoreRegionGeometry(qelRegion& region, qelBlockArchive& saved, worldRestore_t& restore) {
    struct {
        void* member;
        int32 size;
    } const blocks[] = {
        {&region.m_edges[0], 40},      {&region.m_edges[1], 40},      {&region.m_edges[2], 40},
        {&region.m_edgePlanes[0], 16}, {&region.m_edgePlanes[1], 16}, {&region.m_edgePlanes[2], 16},
        {&region.m_floorPlane, 16},    {&region.m_ceilingPlane, 16},  {&region.m_bounds, 24},
    };
    // Row i of the table belongs to block RB_EDGES + i: i = 3 is block 5, the first edge plane,
    // and i = 8 is block 10, the bounds. The rows must keep the order of regionBlock_t.
    for (int32 i = 0; i < 9; i++) {
        const uint8* data = restore.Block(saved, RB_EDGES + i, blocks[i].size);
        if (!data || !Finite(data, blocks[i].size)) {
            return restore.Fail(qelStr::Format("block %d is short or not a number", RB_EDGES + i));
        }
        std::memcpy(blocks[i].member, data, static_cast<size_t>(blocks[i].size));
    }
    return true;
}

// Checks the set, the three points and the three links before it sets a pointer, so no pointer is
// formed from a bad index.
bool qelWorldLocal::RestoreRegionLinks(qelRegion& region, worldRestore_t& restore) {
    const mapRegion_t& map = region.m_map;
    const auto inside = [](int32 index, uint32 length) { return index >= 0 && static_cast<uint32>(index) < length; };
    if (!inside(map.region_id, m_regionSets.Length())) {
        return restore.Fail(qelStr::Format("block 0 names region set %d of %u", map.region_id, m_regionSets.Length()));
    }
    for (int32 i = 0; i < 3; i++) {
        if (!inside(map.points[i], m_points.Length())) {
            return restore.Fail(qelStr::Format("block 0 names point %d of %u", map.points[i], m_points.Length()));
        }
        // A negative link means no neighbour on that edge and becomes null below. A negative point
        // or set index is an error.
        if (map.links[i] >= 0 && !inside(map.links[i], m_regions.Length())) {
            return restore.Fail(qelStr::Format("block 0 links region %d of %u", map.links[i], m_regions.Length()));
        }
    }
    region.m_pRegionSet = &m_regionSets[static_cast<uint32>(map.region_id)];
    for (int32 i = 0; i < 3; i++) {
        region.m_pPoints[i] = &m_points[static_cast<uint32>(map.points[i])];
        region.m_pLinks[i] = map.links[i] >= 0 ? &m_regions[static_cast<uint32>(map.links[i])] : nullptr;
    }
    // Leaves the region outside the tree; BuildRegionNodes links it once the map file has been
    // read. The owner must be set, since FindRegionAtPoint passes over links without one.
    region.m_areaLink.Unlink();
    region.m_areaLink.m_pOwner = &region;
    region.m_areaLink.m_pNode = nullptr;
    region.m_members.Unlink();
    region.m_pSpare = nullptr;
    return true;
}

bool qelWorldLocal::RestoreBridges(qelRegion& region, qelBlockArchive& saved, worldRestore_t& restore) {
    qelBlockArchive bridges;
    region.m_bridges.Empty();
    if (!saved.GetArchive(RB_BRIDGES, bridges)) return restore.Fail("block 11 is not an archive");
    for (int32 b = 0; b < bridges.GetBlockCount(); b++) {
        const uint8* data = restore.Block(bridges, b, 4);
        // A short or absent block leaves -1 here, so it fails the same range test as a bad index
        // and is reported as region -1.
        int32 index = -1;
        if (data) std::memcpy(&index, data, sizeof(index));
        if (index < 0 || static_cast<uint32>(index) >= m_regions.Length()) {
            return restore.Fail(qelStr::Format("block 11 names bridge region %d of %u", index, m_regions.Length()));
        }
        region.m_bridges.Push(&m_regions[static_cast<uint32>(index)]);
    }
    return true;
}

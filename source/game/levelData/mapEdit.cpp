/*
 * Turns a checked map into records that can be edited one by one, and such records back into a map
 * on disk. On the way in, each region takes its own copy of its set, each placement gets fresh
 * bounds, and the grid cells are flattened into one list. On the way out, BuildLevel checks counts
 * and point numbers and rebuilds sets, links and grid, and the save reads its own archive back
 * before writing it. Save and digest share BuildLevel, so a digest follows what a save would
 * build; only the save adds the tables of the last file.
 */
#include "game/levelData/mapEdit.h"

#include "game/levelData/mapDisk.h"
#include "game/levelData/mapPlacement.h"
#include "game/levelData/mapWriter.h"
#include "math/angle.h"
#include "system/system.h"

namespace {

// An axis of stored bounds that is flat or inverted gets a little depth.
constexpr float FLAT_AXIS_HALF_DEPTH = 4.0f;
// Links and set numbers are 16-bit.
constexpr uint32 MAX_REGIONS = 32767;

// An axis already in order is left alone. Otherwise the old maximum becomes the middle: 10 to 10
// and 20 to 10 both give 6 to 14.
void WidenFlatAxes(mapStaticMesh_t& record) {
    for (int32 axis = 0; axis < 3; axis++) {
        if (record.boundsMin[axis] < record.boundsMax[axis]) continue;
        const float at = record.boundsMax[axis];
        record.boundsMin[axis] = at - FLAT_AXIS_HALF_DEPTH;
        record.boundsMax[axis] = at + FLAT_AXIS_HALF_DEPTH;
    }
}

mapPlacementEntry_t EditPlacement(const mapPlacementEntry_t& read, mapMeshBoundsFn_t meshBounds) {
    mapPlacementEntry_t placement = read;
    mapStaticMesh_t& record = placement.record;
    WidenFlatAxes(record);
    qelBBox mesh;
    const bool hasMesh = meshBounds && meshBounds(placement.meshName.c_str(), mesh);
    // A null box selects the missing-mesh box, so a placement whose mesh is not found still gets
    // bounds. The angles are used as read; wrapping them below only takes off whole turns, which
    // leaves the same rotation.
    const qelBBox bounds = MapPlacement_Bounds(record, hasMesh ? &mesh : nullptr);
    record.boundsMin = bounds.min;
    record.boundsMax = bounds.max;
    record.yaw = qelAngle::Wrap(record.yaw);
    record.pitch = qelAngle::Wrap(record.pitch);
    record.roll = qelAngle::Wrap(record.roll);
    return placement;
}

mapActorEntry_t EditActor(const mapActorEntry_t& read) {
    mapActorEntry_t actor = read;
    actor.header.yaw = qelAngle::Wrap(actor.header.yaw);
    actor.header.pitch = qelAngle::Wrap(actor.header.pitch);
    actor.header.roll = qelAngle::Wrap(actor.header.roll);
    return actor;
}

// The tables of the file last loaded: rows only with a size and a count,
// lightmaps only when the file has them. A file that cannot be read gives
// none, with a warning: its tables would otherwise vanish unnoticed.
void CarryTables(const char* lastLoadedPath, qelMapData& out) {
    if (!lastLoadedPath || !lastLoadedPath[0]) return;
    // Read into a map of its own, so that only the three tables can reach out and a failed read
    // leaves out as it was.
    qelMapData last;
    mapReadReport_t report;
    if (!MapFile_ReadDisk(lastLoadedPath, last, report)) {
        g_pSystem->Warning("MapFile_Save: no tables carried from %s: %s\n", lastLoadedPath, report.error.c_str());
        return;
    }
    if (last.visibility.rowBytes > 0 && last.visibility.rowCount > 0) out.visibility = last.visibility;
    if (last.reject.rowBytes > 0 && last.reject.rowCount > 0) out.reject = last.reject;
    if (last.lightmaps.present) out.lightmaps = last.lightmaps;
}

// A lightmap block must hold one section per cell, or no reader takes the
// map: after the grid changed it waits for the lightmap builder.
void DropLightmapsUnlikeTheGrid(qelMapData& map) {
    // Columns and rows are those BuildLevel has just laid, so this must run after it. A grid of 6
    // x 4 needs exactly 24 sections.
    const int32 cells = map.columns * map.rows;
    const int32 sections = static_cast<int32>(map.lightmaps.sections.Length());
    if (!map.lightmaps.present || sections == cells) return;
    g_pSystem->Warning("MapFile_Save: lightmaps dropped, %d sections for %d cells\n", sections, cells);
    map.lightmaps = mapLightmaps_t();
}

// Fills in the level's own blocks and leaves the three carried tables alone, which is why
// MapEdit_Save can put them in out beforehand. On false, out must not be used: it may be half
// built.
bool BuildLevel(const mapEditLevel_t& level, qelMapData& out, qelStr& error) {
    const uint32 pointCount = level.points.Length();
    if (level.regions.Length() > MAX_REGIONS) {
        error = qelStr::Format("the level holds %u regions, more than %u", level.regions.Length(), MAX_REGIONS);
        return false;
    }
    // Checked before the builders run, because they look points up by these numbers. With 100
    // points, 99 passes and both 100 and -1 are refused.
    for (uint32 r = 0; r < level.regions.Length(); r++) {
        for (int16 point : level.regions[r].points) {
            if (point >= 0 && static_cast<uint32>(point) < pointCount) continue;
            error = qelStr::Format("region %u names point %d of %u", r, point, pointCount);
            return false;
        }
    }
    out.sky = level.sky;
    out.points = level.points;
    // The builder gets a copy, so the caller's level comes out of a save or a digest unchanged.
    qelArray<mapBuildRegion_t> regions = level.regions;
    MapFile_BuildRegions(out.points, regions, out);
    if (!MapFile_BuildGrid(level.placements, out.points, out)) {
        error = qelStr::Format("the static meshes span more than %d grid cells", MAP_GRID_MAX_CELLS);
        return false;
    }
    out.actors = level.actors;
    return true;
}

// Returns false so that a caller can report and fail in one statement.
bool Refuse(const char* path, const qelStr& why, qelStr* out) {
    if (out) *out = why;
    g_pSystem->Warning("MapFile_Save: %s is not written: %s\n", path, why.c_str());
    return false;
}

}  // namespace

void MapEdit_FromMapData(const qelMapData& map, mapMeshBoundsFn_t meshBounds, mapEditLevel_t& out) {
    out = mapEditLevel_t();
    out.points = map.points;
    for (const mapRegion_t& read : map.regions) {
        mapBuildRegion_t* region = out.regions.PushNew();
        *region = mapBuildRegion_t();
        // The index is used unchecked: CheckRegion in the reader has held it to the set list, so
        // map must come from a read that succeeded.
        region->record = map.regionSets[static_cast<uint32>(read.region_id)];
        region->record.flags |= read.flags;
        for (int32 v = 0; v < 3; v++) {
            region->points[v] = read.points[v];
            region->links[v] = read.links[v];
        }
        region->drawOrder = read.drawOrder;
    }
    for (const mapGridSection_t& section : map.sections) {
        for (const mapPlacementEntry_t& placement : section.placements) {
            out.placements.Push(EditPlacement(placement, meshBounds));
        }
    }
    for (const mapActorEntry_t& actor : map.actors) out.actors.Push(EditActor(actor));
    out.sky = map.sky;
}

bool MapEdit_Save(const mapEditLevel_t& level, const char* path, const char* lastLoadedPath, qelStr* why) {
    qelMapData map;
    // Comes before any writing, since lastLoadedPath and path may name the same file.
    CarryTables(lastLoadedPath, map);
    qelStr error;
    if (!BuildLevel(level, map, error)) return Refuse(path, error, why);
    DropLightmapsUnlikeTheGrid(map);
    qelBlockArchive archive;
    MapFile_Build(map, archive);
    void* data = nullptr;
    int32 size = 0;
    archive.GetData(&data, &size);
    // Read back only for the verdict: check is thrown away, and what gets written is the very
    // archive that passed.
    qelMapData check;
    mapReadReport_t report;
    if (!MapFile_Read(data, size, check, report)) return Refuse(path, report.error, why);
    // Rows unlike the region count still load (the game ignores them); the
    // author learns they wait for their builder.
    for (const qelStr& note : report.notes) g_pSystem->Warning("MapFile_Save: %s: %s\n", path, note.c_str());
    if (!MapFile_WriteArchive(archive, path, error)) return Refuse(path, error, why);
    return true;
}

qelHash MapEdit_LevelDigest(const mapEditLevel_t& level) {
    qelHash digest;
    qelMapData map;
    qelStr error;
    if (!BuildLevel(level, map, error)) {
        // Refused levels all share this digest, so equal digests say nothing about two levels that
        // cannot be built.
        digest.Compute(HASH_SHA1, nullptr, 0, true);
        return digest;
    }
    qelBlockArchive archive;
    MapFile_Build(map, archive);
    void* data = nullptr;
    int32 size = 0;
    archive.GetData(&data, &size);
    digest.Compute(HASH_SHA1, data, static_cast<uint64>(size), true);
    return digest;
}
